/*
 * Runs LinuxPowerNotices against scripted D-Bus services on a private bus and checks which notices
 * come out and what its low power and reduce motion getters answer. A test adds services to the
 * fake, builds the client with make(), attaches the callback with start() and waits in settled()
 * before it emits signals. The callback appends to one list, which receive() compares as a whole.
 * The tests at the end leave the private bus: one listens on the machine's own buses, and two read
 * the display sleep state from an X server that is absent or freshly started.
 */
#include <gtest/gtest.h>

#include "QtTestApp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "platform/Log.h"
#include "platform/linux/LinuxPowerDisplaySleep.h"
#include "platform/linux/LinuxPowerNotices.h"
#include "platform/linux/QtMainLoop.h"
#include "support/FakePowerBus.h"
#include "support/TempDir.h"

using namespace tevra;
using namespace tevra::test;

namespace {

class LinuxPowerNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtTestApp();
        MainLoop::setMain(&m_loop);
        // A skip here passes over the test body, but TearDown() still runs, so it has to cope with
        // a client and a fake that were never made.
        if (m_bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
        freshServices();
    }
    // Replaces every scripted service with none.
    void freshServices() {
        // The client goes first, so it never outlives the services it is talking to.
        notices.reset();
        received.clear();
        // Without this reset, make_unique would build the new fake while the old one was still
        // alive on the same bus.
        m_fake.reset();
        m_fake = std::make_unique<FakePowerBus>(m_bus.address());
        ASSERT_TRUE(m_fake->connected());
    }
    void TearDown() override {
        // The client's callback writes to `received`, which member order would destroy before
        // `notices`. Resetting it here ends the client while the list, the bus and the main loop
        // still exist.
        notices.reset();
        m_fake.reset();
        // The global pointer is cleared before m_loop is destroyed, so it can't dangle between
        // tests.
        MainLoop::setMain(nullptr);
    }

    // The usual machine: logind, power-profiles-daemon (older name) and a current portal.
    void addAllServices() {
        fake().addLogind();
        fake().addProfiles("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles");
        fake().addPortal(false);
    }
    void make() {
        const std::string address = m_bus.address().toStdString();
        // Both bus addresses are the private one, so system services such as logind and session
        // services such as the portal are found on the same fake.
        notices = std::make_unique<LinuxPowerNotices>(LinuxPowerNotices::Options{address, address, false});
    }
    void start() {
        notices->startNotices([this](PowerNotice n) { received.push_back(n); });
    }
    // The client has asked every service what it needs (so its signal subscriptions are in place).
    bool settled() {
        // The counters show that requests reached the fake, not that the replies were handled, so
        // the extra 0.2 seconds give the answers time to arrive. Either portal method counts,
        // because the client may use the older one. All three services must be present, or this
        // waits in vain.
        return spinUntil([&] {
            auto& session = fake().object(FakePowerBus::kSessionPath);
            auto& portal = fake().object("/org/freedesktop/portal/desktop");
            return session.calls["org.freedesktop.DBus.Properties.Get"] > 0 &&
                   fake().object(fake().profilesPath).calls["org.freedesktop.DBus.Properties.Get"] > 0 &&
                   portal.calls["org.freedesktop.portal.Settings.ReadOne"] +
                           portal.calls["org.freedesktop.portal.Settings.Read"] > 0;
        }) && spinFor(0.2);
    }
    // The condition is never met, so the event loop runs for the full time. The constant true lets
    // the call be chained with && in settled().
    static bool spinFor(double seconds) {
        spinUntil([] { return false; }, seconds);
        return true;
    }
    // `expected` is the full history since the last freshServices(), not just the new notices,
    // because nothing is cleared between calls. Order matters too. If the list is already long
    // enough, the first wait ends at once and only the short second one can catch a surplus
    // notice.
    bool receive(std::vector<PowerNotice> expected) {
        spinUntil([&] { return received.size() >= expected.size(); });
        spinFor(0.1);  // nothing more arrives
        return received == expected;
    }
    FakePowerBus& fake() { return *m_fake; }

    std::unique_ptr<LinuxPowerNotices> notices;
    std::vector<PowerNotice> received;
    LogCapture log;

private:
    // Members are constructed in the order they are declared, so the application exists before the
    // loop and the bus.
    QCoreApplication& m_app = test::qtTestApp();
    QtMainLoop m_loop;
    PrivateBus m_bus;
    std::unique_ptr<FakePowerBus> m_fake;
};

TEST_F(LinuxPowerNoticesTest, SleepAndWakeFromLogind) {
    addAllServices();
    make();
    start();
    ASSERT_TRUE(settled());
    // PrepareForSleep carries one flag: true just before the machine sleeps, false once it is
    // awake again.
    fake().signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    fake().signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    EXPECT_TRUE(receive({PowerNotice::WillSleep, PowerNotice::DidWake}));
}

TEST_F(LinuxPowerNoticesTest, LockFromTheSessionSignalsAndLockedHintAsOneNoticeEach) {
    addAllServices();
    make();
    start();
    ASSERT_TRUE(settled());
    const QString path = FakePowerBus::kSessionPath;
    // The signal and the property report the same lock, so the second must not add a notice.
    fake().signal(path, "org.freedesktop.login1.Session", "Lock", {});
    fake().propertiesChanged(path, "org.freedesktop.login1.Session", {{"LockedHint", true}});
    EXPECT_TRUE(receive({PowerNotice::ScreenLocked}));
    // The order is now reversed, property first and signal second, so the client can't rely on
    // either source arriving first.
    fake().propertiesChanged(path, "org.freedesktop.login1.Session", {{"LockedHint", false}});
    fake().signal(path, "org.freedesktop.login1.Session", "Unlock", {});
    EXPECT_TRUE(receive({PowerNotice::ScreenLocked, PowerNotice::ScreenUnlocked}));
    // Another session's lock is not ours.
    fake().signal("/org/freedesktop/login1/session/_99", "org.freedesktop.login1.Session", "Lock", {});
    EXPECT_TRUE(receive({PowerNotice::ScreenLocked, PowerNotice::ScreenUnlocked}));
}

TEST_F(LinuxPowerNoticesTest, AnswersBeforeStartAreDeliveredAfterIt) {
    addAllServices();
    fake().lockedHint = true;
    fake().activeProfile = QString("power-saver");
    fake().animations = false;
    make();
    // start() has not been called, yet the client already queries the services. The getters must
    // be right by now, while the notices are held back.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(notices->lowPowerEnabled());
    EXPECT_TRUE(notices->reduceMotionEnabled());
    EXPECT_TRUE(received.empty());
    start();
    spinUntil([&] { return received.size() >= 3; });
    // The three answers come from separate services, so their order is not fixed. Sorting makes
    // the comparison stable, and the expected list has to follow the order of the enum values.
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<PowerNotice>{PowerNotice::ScreenLocked, PowerNotice::PowerStateChanged,
                                                  PowerNotice::DisplayOptionsChanged}));
}

TEST_F(LinuxPowerNoticesTest, LowPowerFollowsThePowerSaverProfile) {
    for (const char* service : {"org.freedesktop.UPower.PowerProfiles", "net.hadess.PowerProfiles"}) {
        SCOPED_TRACE(service);
        // Each pass needs an empty bus and an empty list, or the service and notices of the first
        // name would carry over into the second.
        freshServices();
        fake().addLogind();
        fake().addPortal(false);
        // The object path mirrors the service name: net.hadess.PowerProfiles becomes
        // /net/hadess/PowerProfiles.
        const QString path = "/" + QString(service).replace('.', '/');
        fake().addProfiles(service, path);
        make();
        start();
        ASSERT_TRUE(settled());
        EXPECT_FALSE(notices->lowPowerEnabled());
        fake().propertiesChanged(path, service, {{"ActiveProfile", QString("power-saver")}});
        EXPECT_TRUE(receive({PowerNotice::PowerStateChanged}));
        EXPECT_TRUE(notices->lowPowerEnabled());
        // These two changes together may add only one notice, taking the total from one to two.
        fake().propertiesChanged(path, service, {{"ActiveProfile", 7}});  // not a profile name
        fake().propertiesChanged(path, service, {{"ActiveProfile", QString("performance")}});
        EXPECT_TRUE(receive({PowerNotice::PowerStateChanged, PowerNotice::PowerStateChanged}));
        EXPECT_FALSE(notices->lowPowerEnabled());
    }
}

TEST_F(LinuxPowerNoticesTest, ReduceMotionFollowsTheDesktopAnimationSetting) {
    for (bool oldApi : {false, true}) {
        SCOPED_TRACE(oldApi ? "Read" : "ReadOne");
        freshServices();
        fake().addLogind();
        fake().addProfiles("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles");
        auto& portal = fake().addPortal(oldApi);
        // With ReadOne gone, the client has to obtain the value through Read.
        if (oldApi) portal.methods.erase("org.freedesktop.portal.Settings.ReadOne");
        // The setting is the inverse of the flag: animations off means reduce motion on. As this
        // differs from the starting state, the first answer alone gives a notice, without a
        // signal.
        fake().animations = false;
        make();
        start();
        ASSERT_TRUE(settled());
        EXPECT_TRUE(receive({PowerNotice::DisplayOptionsChanged}));
        EXPECT_TRUE(notices->reduceMotionEnabled());
        const QString p = "/org/freedesktop/portal/desktop", i = "org.freedesktop.portal.Settings";
        // Same settings group but another key, so it must not count: after both signals the total
        // is two notices, not three. The value travels as a D-Bus variant, hence the QDBusVariant
        // wrapper.
        fake().signal(p, i, "SettingChanged",
                      {QString("org.gnome.desktop.interface"), QString("cursor-size"), QVariant::fromValue(QDBusVariant(48))});
        fake().signal(p, i, "SettingChanged",
                      {QString("org.gnome.desktop.interface"), QString("enable-animations"),
                       QVariant::fromValue(QDBusVariant(true))});
        EXPECT_TRUE(receive({PowerNotice::DisplayOptionsChanged, PowerNotice::DisplayOptionsChanged}));
        EXPECT_FALSE(notices->reduceMotionEnabled());
    }
}

TEST_F(LinuxPowerNoticesTest, MissingServicesReadAsOffAndAreLogged) {
    make();
    start();
    // settled() can't serve here, because no service exists to count calls. The log lines show
    // that each lookup has ended.
    spinUntil([&] { return log.contains("animation setting") && log.contains("power-profiles-daemon") &&
                           log.contains("logind"); });
    spinFor(0.2);
    EXPECT_TRUE(log.contains("Tevra power: no logind session"));
    EXPECT_TRUE(log.contains("Tevra power: power-profiles-daemon is not running; low power reads as off"));
    EXPECT_TRUE(log.contains("Tevra power: the desktop's animation setting is not readable"));
    EXPECT_FALSE(notices->lowPowerEnabled());
    EXPECT_FALSE(notices->reduceMotionEnabled());
    EXPECT_TRUE(received.empty());
}

TEST_F(LinuxPowerNoticesTest, MalformedAnswersAreIgnored) {
    // Every answer here is wrong in path or type: a session path other than the expected one, text
    // where a flag belongs, and a number for the profile name. None may turn a flag on or cause a
    // notice.
    fake().addLogind("/elsewhere/session");
    fake().lockedHint = QString("yes");
    fake().addProfiles("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles");
    fake().activeProfile = 3;
    fake().addPortal(false);
    fake().animations = QString("no");
    make();
    start();
    // Waiting in settled() would fail, since it needs a property read on the session object and
    // this test demands that none happens.
    spinUntil([&] { return log.contains("unexpected session"); });
    spinFor(0.3);
    EXPECT_TRUE(log.contains("Tevra power: logind named an unexpected session"));
    EXPECT_EQ(fake().object(FakePowerBus::kSessionPath).calls.size(), 0u) << "the odd path was not used";
    EXPECT_FALSE(notices->lowPowerEnabled());
    EXPECT_FALSE(notices->reduceMotionEnabled());
    EXPECT_TRUE(received.empty());
}

// The machine's own buses, where they run.
TEST(LinuxPowerNoticesSystem, WatchesTheMachinesBuses) {
    if (!std::filesystem::exists("/run/dbus/system_bus_socket") && !qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"))
        GTEST_SKIP() << "no system bus runs on this machine (/run/dbus/system_bus_socket missing)";
    test::qtTestApp();
    QtMainLoop loop;
    MainLoop::setMain(&loop);
    {
        LogCapture log;
        LinuxPowerNotices notices(LinuxPowerNotices::Options{{}, {}, false});
        std::vector<PowerNotice> received;
        notices.startNotices([&](PowerNotice n) { received.push_back(n); });
        // Two seconds leave the real services time to answer. The check below then requires each
        // captured line to begin with the prefix, since rfind with position 0 matches only at the
        // start.
        spinUntil([] { return false; }, 2);
        // Whatever the services say, the answers are flags; a missing one was logged, not fatal.
        for (const auto& line : log.messages()) EXPECT_EQ(line.rfind("Tevra power: ", 0), 0u) << line;
    }
    MainLoop::setMain(nullptr);
}

TEST(DisplaySleepReader, WithoutAnXServerTheStateIsUnknown) {
    DisplaySleepReader reader(":4093");  // nobody serves this display
    EXPECT_EQ(reader.read(), DisplaySleepReader::State::Unknown);
    // A repeated read after the failure must give the same answer.
    EXPECT_EQ(reader.read(), DisplaySleepReader::State::Unknown);
}

TEST(DisplaySleepReader, ReadsARealXServer) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    test::qtTestApp();
    QProcess server;
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output once it is ready, so no number has to be guessed.
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(5000));
    spinUntil([&] { return server.canReadLine(); }, 10);
    // An output line of "99" becomes ":99". If nothing arrived within ten seconds, only ":" is
    // left and the next check fails.
    const std::string display = ":" + QString::fromUtf8(server.readLine()).trimmed().toStdString();
    ASSERT_NE(display, ":");
    {
        // The inner scope destroys the reader before the server is told to stop.
        DisplaySleepReader reader(display);
        const auto state = reader.read();
        // Debian's Xvfb has no DPMS; a server that has it reports its monitors on.
        EXPECT_NE(state, DisplaySleepReader::State::Asleep);
    }
    server.terminate();
    server.waitForFinished(5000);
}

}  // namespace
