#pragma once
// A private D-Bus daemon with scripted stand-ins for logind, power-profiles-daemon and the desktop
// settings portal, for tests of the real Linux power notices. Header only: it needs Qt D-Bus, which
// only the Linux backend's tests link.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <map>
#include <memory>

namespace tevra::test {

// Runs the Qt event loop until pred holds or `seconds` pass (a watchdog, not a timing check).
inline bool spinUntil(const std::function<bool()>& pred, double seconds = 5) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > qint64(seconds * 1000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A dbus-daemon of our own, stopped with the object.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) return;
        m_process.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!m_process.waitForStarted(5000)) return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateBus() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(3000);
    }
    const QString& address() const { return m_address; }  // empty when no daemon could start

private:
    QProcess m_process;
    QString m_address;
};

// One scripted object: methods answer from a table of handlers keyed "interface.member".
class ScriptedObject final : public QDBusVirtualObject {
public:
    using Method = std::function<QDBusMessage(const QDBusMessage&)>;
    std::map<QString, Method> methods;
    std::map<QString, int> calls;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString key = message.interface() + "." + message.member();
        ++calls[key];
        auto it = methods.find(key);
        QDBusMessage reply = it == methods.end()
            ? message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no " + key)
            : it->second(message);
        connection.send(reply);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

inline QDBusMessage answer(const QDBusMessage& call, const QVariant& value) {
    return call.createReply(QVariant::fromValue(QDBusVariant(value)));
}

// The services on a private connection of their own, as separate programs would be.
class FakePowerBus {
public:
    inline static const QString kSessionPath = "/org/freedesktop/login1/session/_31";

    explicit FakePowerBus(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, "tevra-fake-power-" + QString::number(++s_count))) {}
    ~FakePowerBus() {
        for (const auto& [path, object] : m_objects) m_bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    bool connected() const { return m_bus.isConnected(); }

    // logind with one session; `sessionPath` is what it names as ours.
    ScriptedObject& addLogind(QString sessionPath = kSessionPath) {
        m_bus.registerService("org.freedesktop.login1");
        auto& manager = object("/org/freedesktop/login1");
        auto name = [sessionPath](const QDBusMessage& m) {
            return m.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath)));
        };
        manager.methods["org.freedesktop.login1.Manager.GetSessionByPID"] = name;
        manager.methods["org.freedesktop.login1.Manager.GetSession"] = name;
        auto& session = object(kSessionPath);
        session.methods["org.freedesktop.DBus.Properties.Get"] = [this](const QDBusMessage& m) {
            return answer(m, lockedHint);
        };
        return session;
    }
    ScriptedObject& addProfiles(const QString& service, const QString& path) {
        m_bus.registerService(service);
        profilesService = service;
        profilesPath = path;
        auto& o = object(path);
        o.methods["org.freedesktop.DBus.Properties.Get"] = [this](const QDBusMessage& m) {
            return answer(m, activeProfile);
        };
        return o;
    }
    // oldApi: only Read, whose answer wraps the value in one more variant.
    ScriptedObject& addPortal(bool oldApi) {
        m_bus.registerService("org.freedesktop.portal.Desktop");
        auto& o = object("/org/freedesktop/portal/desktop");
        const QString method = oldApi ? "org.freedesktop.portal.Settings.Read" : "org.freedesktop.portal.Settings.ReadOne";
        o.methods[method] = [this, oldApi](const QDBusMessage& m) {
            const auto args = m.arguments();
            if (args.size() != 2 || args[0].toString() != "org.gnome.desktop.interface" ||
                args[1].toString() != "enable-animations")
                return m.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting");
            const QVariant v = oldApi ? QVariant::fromValue(QDBusVariant(animations)) : animations;
            return answer(m, v);
        };
        return o;
    }

    void signal(const QString& path, const QString& interface, const QString& name, const QVariantList& args) {
        auto message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(args);
        m_bus.send(message);
    }
    void propertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed) {
        signal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
               {interface, changed, QStringList{}});
    }

    ScriptedObject& object(const QString& path) {
        auto& slot = m_objects[path];
        if (!slot) {
            slot = std::make_unique<ScriptedObject>();
            m_bus.registerVirtualObject(path, slot.get(), QDBusConnection::SingleNode);
        }
        return *slot;
    }

    QVariant lockedHint = false;
    QVariant activeProfile = QString("balanced");
    QVariant animations = true;
    QString profilesService, profilesPath;

private:
    inline static int s_count = 0;
    QDBusConnection m_bus;
    std::map<QString, std::unique_ptr<ScriptedObject>> m_objects;
};

}  // namespace tevra::test
