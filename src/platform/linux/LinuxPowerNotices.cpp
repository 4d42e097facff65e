/*
 * Turns reports from the system bus, the session bus and the X server into PowerNotice values. The
 * constructor sends its first D-Bus questions without waiting; whenAnswered hands each reply to
 * code that asks further or subscribes to a signal and takes a first value. Changes of lock, low
 * power and reduce motion pass through setters that drop repeats, store the state and call notify.
 * Notices raised before start are held until the handler is known. The X read blocks, so it runs
 * on a serial queue and its answer comes back through the main loop.
 */
#include "platform/linux/LinuxPowerNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QRegularExpression>
#include <QVariantMap>
#include <atomic>
#include <set>
#include <unistd.h>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/linux/LinuxPowerDisplaySleep.h"

namespace tevra {

namespace {

const QString kLogin = "org.freedesktop.login1";
const QString kLoginPath = "/org/freedesktop/login1";
const QString kLoginManager = "org.freedesktop.login1.Manager";
const QString kLoginSession = "org.freedesktop.login1.Session";
const QString kProperties = "org.freedesktop.DBus.Properties";
const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kPortalPath = "/org/freedesktop/portal/desktop";
const QString kPortalSettings = "org.freedesktop.portal.Settings";
const QString kAnimationsNamespace = "org.gnome.desktop.interface";
const QString kAnimationsKey = "enable-animations";

// power-profiles-daemon: the current name first, then the one older releases (Debian 12) use.
struct ProfilesService {
    const char* service;
    const char* path;
    const char* interface;
};
const ProfilesService kProfiles[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
};

// D-Bus answers may wrap a value in variants (the portal's older Read does twice).
QVariant unwrap(QVariant v) {
    // At most four layers are removed: a bool inside two variants takes two turns, while a fifth
    // layer would stay wrapped and be refused by asBool and asString.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

std::optional<bool> asBool(const QVariant& v) {
    const QVariant plain = unwrap(v);
    // The type must match exactly. toBool would also convert numbers and texts, and an answer of
    // the wrong type has to count as no answer.
    if (plain.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return plain.toBool();
}

std::optional<QString> asString(const QVariant& v) {
    const QVariant plain = unwrap(v);
    if (plain.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    return plain.toString();
}

}  // namespace

// A QObject, so that D-Bus signals can reach its slots and its end also ends the connections and
// the watchers of open calls.
class LinuxPowerNoticesImpl : public QObject {
    Q_OBJECT
public:
    using Options = LinuxPowerNotices::Options;
    using Handler = PowerNotices::Handler;
    explicit LinuxPowerNoticesImpl(Options options);
    ~LinuxPowerNoticesImpl() override;

    void start(Handler handler);
    // Both flags start false and change only in setLowPower and setReduceMotion, so a service that
    // never answers leaves them false.
    bool lowPower = false;
    bool reduceMotion = false;

public slots:
    // QtDBus finds these slots by the signatures in the SLOT() strings below; a changed parameter
    // list must be changed there too.
    void onPrepareForSleep(bool start);
    void onLock();
    void onUnlock();
    void onSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onProfilesProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void notify(PowerNotice notice);
    void logMissing(const char* key, const std::string& message);
    void setLocked(bool locked);
    void setLowPower(bool on);
    void setReduceMotion(bool on);
    template <class F>
    void whenAnswered(const QDBusPendingCall& call, F&& f);

    void watchLogin();
    void watchSession(const QString& path);
    void watchProfiles(size_t index);
    void watchAnimations(bool oldApi);
    void pollDisplays();

    std::vector<QString> m_privateConnections;  // before the connections: filled while they open
    QDBusConnection m_system;
    QDBusConnection m_session;
    Handler m_handler;
    std::vector<PowerNotice> m_pending;  // notices before start
    // Empty until the first lock report, which therefore passes the repeat check in setLocked
    // whichever way it goes.
    std::optional<bool> m_locked;
    std::set<std::string> m_logged;  // each missing service is logged once

    bool m_readDisplays;
    std::shared_ptr<DisplaySleepReader> m_displayReader;
    std::unique_ptr<SerialQueue> m_displayQueue;
    TimerHandle m_displayTimer;
    // True from dispatch until the answer arrives on the main thread, so at most one read is under
    // way.
    bool m_readingDisplays = false;
    // A notice needs a change against this value: Awake, Asleep, Asleep, Awake gives one
    // ScreensDidSleep and one ScreensDidWake.
    std::optional<bool> m_displaysAsleep;
    Lifetime m_lifetime;
};

namespace {
QDBusConnection openBus(const std::string& address, bool system, std::vector<QString>& privateNames) {
    if (address.empty()) return system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    static std::atomic<int> counter{0};
    // connectToBus returns the existing connection when a name is already taken, so each one gets
    // a new number: tevra-power-1, then tevra-power-2.
    const QString name = QString("tevra-power-%1").arg(++counter);
    // Only connections opened by address are listed for closing. The shared system and session
    // buses may have other users in the process.
    privateNames.push_back(name);
    return QDBusConnection::connectToBus(QString::fromStdString(address), name);
}
}  // namespace

LinuxPowerNoticesImpl::LinuxPowerNoticesImpl(Options options)
    : m_system(openBus(options.systemBus, true, m_privateConnections)),
      m_session(openBus(options.sessionBus, false, m_privateConnections)),
      m_readDisplays(options.displaySleep) {
    // Each bus is checked by itself: without a system bus, reduce motion can still be watched, and
    // the other way round.
    if (m_system.isConnected()) {
        watchLogin();
        watchProfiles(0);
    } else {
        logMissing("systemBus", "no system bus; sleep, lock and low power read as off");
    }
    if (m_session.isConnected()) watchAnimations(false);
    else logMissing("sessionBus", "no session bus; reduce motion reads as off");
    if (m_readDisplays) {
        m_displayQueue = SerialQueue::make("tevra.power.displays");
        m_displayReader = std::make_shared<DisplaySleepReader>();
        // The first read goes out now, not at the first timer tick. It needs the queue and the
        // reader made just above.
        pollDisplays();
        m_displayTimer = MainLoop::main().every(5, 1, m_lifetime.guard([this] { pollDisplays(); }));
    }
}

LinuxPowerNoticesImpl::~LinuxPowerNoticesImpl() {
    // Cancelled first, so that no tick queues another read while the queue is being taken down.
    m_displayTimer.cancel();
    m_displayQueue.reset();  // waits for a read in progress
    for (const auto& name : m_privateConnections) QDBusConnection::disconnectFromBus(name);
}

void LinuxPowerNoticesImpl::start(Handler handler) {
    // Set before the post below, because the posted call uses m_handler. From here on notify calls
    // the handler directly.
    m_handler = std::move(handler);
    if (m_pending.empty()) return;
    MainLoop::main().post(m_lifetime.guard([this, pending = std::move(m_pending)] {
        for (auto n : pending) m_handler(n);
    }));
    // A moved-from vector has no promised content; this makes it empty for certain.
    m_pending.clear();
}

void LinuxPowerNoticesImpl::notify(PowerNotice notice) {
    if (m_handler) m_handler(notice);
    else m_pending.push_back(notice);
}

void LinuxPowerNoticesImpl::logMissing(const char* key, const std::string& message) {
    // insert tells whether the key is new, so a second failure under the same key is not logged.
    // Both logind messages share one key.
    if (m_logged.insert(key).second) Log::write(LogLevel::Notice, {}, "Tevra power: " + message);
}

template <class F>
void LinuxPowerNoticesImpl::whenAnswered(const QDBusPendingCall& call, F&& f) {
    // The watcher is a child of this object. If the object goes before the answer, so does the
    // watcher, and f, which uses this, does not run.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [f = std::forward<F>(f)](QDBusPendingCallWatcher* w) {
                         // The watcher is still emitting its signal here, so its deletion is left
                         // to the event loop.
                         w->deleteLater();
                         f(QDBusMessage(w->reply()));
                     });
}

// --- logind: sleep, wake, lock ---

void LinuxPowerNoticesImpl::watchLogin() {
    // PrepareForSleep comes from the manager object and needs no session, so it is subscribed
    // before the lookup.
    m_system.connect(kLogin, kLoginPath, kLoginManager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
    // Our session: the one logind names for this process, or the one the environment names.
    QDBusMessage ask;
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    static const QRegularExpression plainId("^[A-Za-z0-9_-]{1,64}$");
    // Only ids of 1 to 64 letters, digits, "_" or "-" are passed on. With the variable unset the
    // match fails and the lookup goes by pid.
    if (plainId.match(sessionId).hasMatch()) {
        ask = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, "GetSession");
        ask << sessionId;
    } else {
        ask = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, "GetSessionByPID");
        ask << quint32(::getpid());
    }
    whenAnswered(m_system.asyncCall(ask), [this](const QDBusMessage& reply) {
        // The reply must hold exactly one object path. An error or another shape ends here, and no
        // session is watched.
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() != 1 ||
            reply.arguments()[0].metaType() != QMetaType::fromType<QDBusObjectPath>()) {
            logMissing("logind", "no logind session (" + reply.errorName().toStdString() +
                                     "); sleep and lock read as off");
            return;
        }
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments()[0]).path();
        // The path becomes the target of subscriptions and a call, so it must lie below
        // /org/freedesktop/login1/session/.
        if (!path.startsWith(kLoginPath + "/session/")) {
            logMissing("logind", "logind named an unexpected session; lock reads as off");
            return;
        }
        watchSession(path);
    });
}

void LinuxPowerNoticesImpl::watchSession(const QString& path) {
    // The signals are subscribed before LockedHint is asked for, so a change that comes while the
    // question is open is not missed.
    m_system.connect(kLogin, path, kLoginSession, "Lock", this, SLOT(onLock()));
    m_system.connect(kLogin, path, kLoginSession, "Unlock", this, SLOT(onUnlock()));
    m_system.connect(kLogin, path, kProperties, "PropertiesChanged", this,
                     SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
    auto get = QDBusMessage::createMethodCall(kLogin, path, kProperties, "Get");
    get << kLoginSession << QString("LockedHint");
    whenAnswered(m_system.asyncCall(get), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return;
        // Only true is passed on. While m_locked is empty, false would get through setLocked and
        // raise ScreenUnlocked with no lock before it.
        if (auto locked = asBool(reply.arguments()[0]); locked && *locked) setLocked(true);
    });
}

void LinuxPowerNoticesImpl::onPrepareForSleep(bool start) {
    // logind sends true before the machine sleeps and false after it has woken.
    notify(start ? PowerNotice::WillSleep : PowerNotice::DidWake);
}

void LinuxPowerNoticesImpl::onLock() { setLocked(true); }
void LinuxPowerNoticesImpl::onUnlock() { setLocked(false); }

void LinuxPowerNoticesImpl::onSessionProperties(const QString& interface, const QVariantMap& changed,
                                                  const QStringList&) {
    // PropertiesChanged serves all interfaces of the object; the name picks out the session's own
    // properties.
    if (interface != kLoginSession) return;
    auto it = changed.find("LockedHint");
    if (it == changed.end()) return;
    if (auto locked = asBool(*it)) setLocked(*locked);
}

// The Lock signal and the locker's LockedHint tell of the same lock: one notice.
void LinuxPowerNoticesImpl::setLocked(bool locked) {
    if (m_locked == locked) return;
    m_locked = locked;
    notify(locked ? PowerNotice::ScreenLocked : PowerNotice::ScreenUnlocked);
}

// --- power-profiles-daemon: low power ---

void LinuxPowerNoticesImpl::watchProfiles(size_t index) {
    // Ends the search. If index 0 answers with an error, index 1 is tried; if that fails too,
    // index 2 is past the table and the miss is logged.
    if (index >= std::size(kProfiles)) {
        logMissing("profiles", "power-profiles-daemon is not running; low power reads as off");
        return;
    }
    const ProfilesService& s = kProfiles[index];
    auto get = QDBusMessage::createMethodCall(s.service, s.path, kProperties, "Get");
    get << QString(s.interface) << QString("ActiveProfile");
    whenAnswered(m_system.asyncCall(get), [this, index](const QDBusMessage& reply) {
        const ProfilesService& s = kProfiles[index];
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
            watchProfiles(index + 1);
            return;
        }
        // Subscribed only once this service has answered, so a name that failed gets no
        // subscription.
        m_system.connect(s.service, s.path, kProperties, "PropertiesChanged", this,
                         SLOT(onProfilesProperties(QString, QVariantMap, QStringList)));
        // Every other profile, such as "balanced", means off. An answer that is not a string
        // leaves lowPower as it was.
        if (auto profile = asString(reply.arguments()[0])) setLowPower(*profile == "power-saver");
    });
}

void LinuxPowerNoticesImpl::onProfilesProperties(const QString&, const QVariantMap& changed,
                                                   const QStringList&) {
    auto it = changed.find("ActiveProfile");
    // Changes of the service's other properties arrive by the same signal and are passed over.
    if (it == changed.end()) return;
    if (auto profile = asString(*it)) setLowPower(*profile == "power-saver");
}

void LinuxPowerNoticesImpl::setLowPower(bool on) {
    if (lowPower == on) return;
    // Stored before notify, so a handler that asks lowPowerEnabled() gets the new value. As the
    // flag starts false, a first answer of off raises no notice.
    lowPower = on;
    notify(PowerNotice::PowerStateChanged);
}

// --- settings portal: reduce motion ---

void LinuxPowerNoticesImpl::watchAnimations(bool oldApi) {
    // ReadOne answers the value; portals before version 2 only have Read, which wraps it twice.
    auto read = QDBusMessage::createMethodCall(kPortal, kPortalPath, kPortalSettings, oldApi ? "Read" : "ReadOne");
    read << kAnimationsNamespace << kAnimationsKey;
    whenAnswered(m_session.asyncCall(read), [this, oldApi](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Only an unknown method leads to a second try, and oldApi rules out a third. Any
            // other error ends the watch.
            if (!oldApi && reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") {
                watchAnimations(true);
                return;
            }
            logMissing("animations", "the desktop's animation setting is not readable (" +
                                         reply.errorName().toStdString() + "); reduce motion reads as off");
            return;
        }
        m_session.connect(kPortal, kPortalPath, kPortalSettings, "SettingChanged", this,
                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        if (reply.arguments().isEmpty()) return;
        // The sense is reversed: animations enabled means reduce motion is off.
        if (auto enabled = asBool(reply.arguments()[0])) setReduceMotion(!*enabled);
    });
}

void LinuxPowerNoticesImpl::onSettingChanged(const QString& nameSpace, const QString& key,
                                               const QDBusVariant& value) {
    // The portal sends this signal for its other settings too; only this namespace and key count.
    if (nameSpace != kAnimationsNamespace || key != kAnimationsKey) return;
    if (auto enabled = asBool(value.variant())) setReduceMotion(!*enabled);
}

void LinuxPowerNoticesImpl::setReduceMotion(bool on) {
    if (reduceMotion == on) return;
    reduceMotion = on;
    notify(PowerNotice::DisplayOptionsChanged);
}

// --- X server: display sleep ---

void LinuxPowerNoticesImpl::pollDisplays() {
    // A tick is skipped while the last read is still open, so a slow X server cannot make reads
    // pile up on the queue.
    if (m_readingDisplays || !m_displayQueue) return;
    m_readingDisplays = true;
    auto answer = m_lifetime.guard([this](DisplaySleepReader::State state) {
        m_readingDisplays = false;
        if (state == DisplaySleepReader::State::Unknown) {
            logMissing("dpms", "the X server reports no DPMS state; displays read as awake");
            m_displayTimer.cancel();
            return;
        }
        const bool asleep = state == DisplaySleepReader::State::Asleep;
        // The first answer only reports sleeping displays; awake is where everyone starts.
        if (m_displaysAsleep.value_or(false) == asleep) {
            m_displaysAsleep = asleep;
            return;
        }
        m_displaysAsleep = asleep;
        notify(asleep ? PowerNotice::ScreensDidSleep : PowerNotice::ScreensDidWake);
    });
    // The task works on its own copies of the reader pointer and the answer. The members belong to
    // the main thread, so the result is posted there before they are touched.
    m_displayQueue->dispatch([answer = std::move(answer), reader = m_displayReader] {
        const auto state = reader->read();
        MainLoop::postToMain([answer, state]() mutable { answer(state); });
    });
}

// --- front ---

LinuxPowerNotices::LinuxPowerNotices() : LinuxPowerNotices(Options{}) {}
LinuxPowerNotices::LinuxPowerNotices(Options options) : m_impl(std::make_unique<LinuxPowerNoticesImpl>(std::move(options))) {}
// Defined here because unique_ptr needs the complete LinuxPowerNoticesImpl to delete it, and the
// header only declares that class.
LinuxPowerNotices::~LinuxPowerNotices() = default;

bool LinuxPowerNotices::lowPowerEnabled() const { return m_impl->lowPower; }
bool LinuxPowerNotices::reduceMotionEnabled() const { return m_impl->reduceMotion; }
void LinuxPowerNotices::startNotices(Handler handler) { m_impl->start(std::move(handler)); }

}  // namespace tevra

#include "LinuxPowerNotices.moc"
