/*
 * Drives the power watcher through fakes, with virtual time and background queues that run only
 * when a test lets them. System notices set flags at once, while the periodic poll updates the
 * minute and starts reads of the process table and, if asked to, of camera and microphone. Those
 * reads wait in held queues; a test runs them and then the main loop, which is when their answers
 * reach the watcher. This split lets the tests stop halfway and check overlapping, late and
 * orphaned answers. Log lines count as behaviour and are compared by text.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "platform/Log.h"
#include "platform/Observation.h"
#include "state/PowerManager.h"
#include "support/FakePowerSources.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using namespace tevra::test;

namespace {

// Names of the watcher's background queues. They have to match those used by PowerManager,
// otherwise pending and runNext would look at the wrong queue.
const std::string kProcesses = "tevra.power.processes";
const std::string kCalls = "tevra.power.calls";
// 2027-01-15 13:47:00 UTC: minute 827.
constexpr double kWallStart = 1'800'020'820.0;

class PowerManagerTest : public ::testing::Test {
protected:
    // The tz member has already set TZ when this runs; tzset makes the C library read it again, so
    // local time is UTC in the tests.
    void SetUp() override { tzset(); }
    void TearDown() override {
        // The watcher goes first, while the loop, queues and log it works with still exist.
        power.reset();
        tzset();
    }

    // Call watching is set before start, because start polls at once and that first poll should
    // already include the call check.
    void makeAndStart(bool watchCalls = false) {
        power = PowerManager::make(notices, probe);
        power->setWatchCalls(watchCalls);
        power->start();
    }
    // Lets every held background read answer and hands the answers to the main thread.
    void answerAll() {
        // Two steps are needed: the first runs the reads, the second delivers their posted
        // answers. After the first alone the watcher's state is unchanged, which some tests rely
        // on.
        queues.runAll();
        loop.runPending();
    }
    // Counts messages that contain the fragment, not occurrences; a message with it twice counts
    // once.
    size_t linesWith(const std::string& fragment) const {
        size_t n = 0;
        for (const auto& m : log.messages()) n += m.find(fragment) != std::string::npos;
        return n;
    }

    // Members are built in this order and destroyed in reverse, so time zone, loop, queues and log
    // capture exist before any watcher and outlive it.
    ScopedEnv tz{"TZ", "UTC"};
    VirtualMainLoop loop{kWallStart};
    HeldQueues queues;
    LogCapture log;
    std::shared_ptr<FakePowerNotices> notices = std::make_shared<FakePowerNotices>();
    std::shared_ptr<FakePresenceProbe> probe = std::make_shared<FakePresenceProbe>();
    std::shared_ptr<PowerManager> power;
};

TEST_F(PowerManagerTest, StartsFromTheSystemFlagsAndWatchesNothingUntilStarted) {
    notices->setLowPower(true);
    notices->setReduceMotion(true);
    power = PowerManager::make(notices, probe);
    EXPECT_FALSE(power->isAsleep());
    EXPECT_FALSE(power->displaysAsleep());
    EXPECT_FALSE(power->isLocked());
    EXPECT_TRUE(power->lowPower());
    EXPECT_TRUE(power->reduceMotion());
    EXPECT_FALSE(power->isScreenSharing());
    EXPECT_FALSE(power->inCall());
    EXPECT_EQ(power->minuteOfDay(), 13 * 60 + 47);
    EXPECT_FALSE(power->watchCalls());

    // 20 s would cover four poll intervals, so an early timer would show up here.
    loop.advance(20);
    EXPECT_EQ(notices->startCount(), 0);
    EXPECT_EQ(queues.queuesMade(kProcesses), 0);

    power->start();
    power->start();  // only the first call counts
    EXPECT_EQ(notices->startCount(), 1);
    EXPECT_EQ(queues.pending(kProcesses), 1u) << "start polls once at once";
}

// Each notice sets its flag, notifies observers only on a real change, and logs the status line
// whether or not anything changed.
struct NoticeCase {
    const char* name;
    std::vector<PowerNotice> before;  // sent first
    // Changes the system setting in the fake before the notice under test is sent. An empty
    // function means that there is nothing to change.
    std::function<void(FakePowerNotices&)> script;
    PowerNotice notice;
    // Pointer to the getter under test, so one test body can serve all five flags.
    bool (PowerManager::*flag)() const;
    bool expected;
    bool changes;
    const char* line;
};

class PowerNoticeTest : public PowerManagerTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(PowerNoticeTest, SetsTheFlagAndLogsTheStatusLine) {
    const NoticeCase& c = GetParam();
    makeAndStart();
    for (auto n : c.before) notices->send(n);
    if (c.script) c.script(*notices);
    // The preparing notices log status lines too. Clearing here lets the final check demand
    // exactly one line, from the notice under test.
    log.clear();

    bool notified = false;
    // The first function reads the flag and so subscribes to it; the second runs when a value read
    // there changes. The result is checked right after send without running the loop, so the
    // notification must arrive synchronously.
    withObservationTracking([&] { (power.get()->*c.flag)(); }, [&] { notified = true; });
    notices->send(c.notice);

    EXPECT_EQ((power.get()->*c.flag)(), c.expected);
    EXPECT_EQ(notified, c.changes);
    EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("Tevra power: ") + c.line});
}

// The power and display option notices carry no value, so the watcher has to read the setting
// again; PowerStateUnchanged shows that the notice alone changes nothing. Unlocked also puts the
// system to sleep first, to show that unlocking leaves the other flags as they are.
const NoticeCase kNoticeCases[] = {
    {"WillSleep", {}, {}, PowerNotice::WillSleep, &PowerManager::isAsleep, true, true,
     "asleep=1 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=0"},
    {"DidWake", {PowerNotice::WillSleep}, {}, PowerNotice::DidWake, &PowerManager::isAsleep, false, true,
     "asleep=0 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=0"},
    {"WakeWithoutSleep", {}, {}, PowerNotice::DidWake, &PowerManager::isAsleep, false, false,
     "asleep=0 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=0"},
    {"ScreensDidSleep", {}, {}, PowerNotice::ScreensDidSleep, &PowerManager::displaysAsleep, true, true,
     "asleep=0 displaysAsleep=1 locked=0 lowPower=0 reduceMotion=0"},
    {"ScreensDidWake", {PowerNotice::ScreensDidSleep}, {}, PowerNotice::ScreensDidWake,
     &PowerManager::displaysAsleep, false, true, "asleep=0 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=0"},
    {"Locked", {}, {}, PowerNotice::ScreenLocked, &PowerManager::isLocked, true, true,
     "asleep=0 displaysAsleep=0 locked=1 lowPower=0 reduceMotion=0"},
    {"LockedTwice", {PowerNotice::ScreenLocked}, {}, PowerNotice::ScreenLocked, &PowerManager::isLocked, true,
     false, "asleep=0 displaysAsleep=0 locked=1 lowPower=0 reduceMotion=0"},
    {"Unlocked", {PowerNotice::ScreenLocked, PowerNotice::WillSleep}, {}, PowerNotice::ScreenUnlocked,
     &PowerManager::isLocked, false, true, "asleep=1 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=0"},
    {"LowPowerOn", {}, [](FakePowerNotices& n) { n.setLowPower(true); }, PowerNotice::PowerStateChanged,
     &PowerManager::lowPower, true, true, "asleep=0 displaysAsleep=0 locked=0 lowPower=1 reduceMotion=0"},
    {"PowerStateUnchanged", {}, {}, PowerNotice::PowerStateChanged, &PowerManager::lowPower, false, false,
     "asleep=0 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=0"},
    {"ReduceMotionOn", {}, [](FakePowerNotices& n) { n.setReduceMotion(true); },
     PowerNotice::DisplayOptionsChanged, &PowerManager::reduceMotion, true, true,
     "asleep=0 displaysAsleep=0 locked=0 lowPower=0 reduceMotion=1"},
};

INSTANTIATE_TEST_SUITE_P(Notices, PowerNoticeTest, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reading order matters to observers: a flag that was not reached is not subscribed to.
// Reordering the flags would change which notices wake a reader.
TEST_F(PowerManagerTest, IsPausedReadsInOrderAndStopsAtTheFirstTrueFlag) {
    makeAndStart();
    EXPECT_FALSE(power->isPaused());
    notices->send(PowerNotice::WillSleep);
    EXPECT_TRUE(power->isPaused());

    // Only isAsleep was read, so a lock does not re-run the reader; waking does.
    int runs = 0;
    withObservationTracking([&] { power->isPaused(); }, [&] { ++runs; });
    notices->send(PowerNotice::ScreenLocked);
    EXPECT_EQ(runs, 0);
    notices->send(PowerNotice::DidWake);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(power->isPaused()) << "still locked";
}

TEST_F(PowerManagerTest, PollsEveryFiveSecondsAndLogsSharingOnlyWhenItChanges) {
    makeAndStart();
    answerAll();
    EXPECT_EQ(probe->processReads(), 1);
    EXPECT_FALSE(power->isScreenSharing());

    probe->setProcesses({"bash", "x11vnc", "Xorg"});
    // 4.9 s and then 0.1 s pin the interval from both sides: no second read just before 5 s, one
    // exactly at 5 s.
    loop.advance(4.9);
    answerAll();
    EXPECT_EQ(probe->processReads(), 1);
    loop.advance(0.1);
    answerAll();
    EXPECT_EQ(probe->processReads(), 2);
    EXPECT_TRUE(power->isScreenSharing());
    EXPECT_EQ(linesWith("Tevra power: screen sharing=1"), 1u);

    for (int i = 0; i < 3; ++i) {
        loop.advance(5);
        answerAll();
    }
    // One read at start, one at 5 s and three in the loop make five, yet sharing was logged just
    // once because its value stayed the same.
    EXPECT_EQ(probe->processReads(), 5);
    EXPECT_EQ(linesWith("screen sharing"), 1u);

    probe->setProcesses({"bash"});
    loop.advance(5);
    answerAll();
    EXPECT_FALSE(power->isScreenSharing());
    EXPECT_EQ(linesWith("Tevra power: screen sharing=0"), 1u);
}

TEST_F(PowerManagerTest, EverySharingProcessNameCounts) {
    makeAndStart();
    answerAll();
    for (const auto& name : PowerManager::sharingProcesses()) {
        SCOPED_TRACE(name);
        probe->setProcesses({"init", name});
        loop.advance(5);
        answerAll();
        EXPECT_TRUE(power->isScreenSharing());
        // An added letter must turn sharing off, so names are compared whole and not as prefixes.
        // It also resets the state, so the next name has to switch it on by itself.
        probe->setProcesses({"init", name + "x"});
        loop.advance(5);
        answerAll();
        EXPECT_FALSE(power->isScreenSharing());
    }
}

TEST_F(PowerManagerTest, AnUnreadableProcessTableKeepsTheLastSharingState) {
    probe->setProcesses({"krfb"});
    makeAndStart();
    answerAll();
    ASSERT_TRUE(power->isScreenSharing());

    probe->failProcessTable();
    // Three failed scans in a row must give a single log line, and failure must not be taken for
    // an empty process list, which would switch sharing off.
    for (int i = 0; i < 3; ++i) {
        loop.advance(5);
        answerAll();
    }
    EXPECT_TRUE(power->isScreenSharing());
    EXPECT_EQ(linesWith("Tevra power: cannot read the process table"), 1u);
    EXPECT_EQ(linesWith("screen sharing=0"), 0u);

    // A successful scan ends the run of failures, which is what allows the next failure to be
    // logged.
    probe->setProcesses({"bash"});
    loop.advance(5);
    answerAll();
    EXPECT_FALSE(power->isScreenSharing());

    probe->failProcessTable();  // a new run of failures is logged again
    loop.advance(5);
    answerAll();
    EXPECT_EQ(linesWith("Tevra power: cannot read the process table"), 2u);
}

TEST_F(PowerManagerTest, OneProcessScanAtATime) {
    makeAndStart();
    // Two more polls fall due in 10 s while the scan from start is still held. The count stays at
    // 1 because they add none.
    loop.advance(10);
    EXPECT_EQ(queues.pending(kProcesses), 1u) << "polls wait for the scan in flight";
    answerAll();
    loop.advance(5);
    EXPECT_EQ(queues.pending(kProcesses), 1u);
}

TEST_F(PowerManagerTest, EachPollRefreshesTheMinuteOfDay) {
    makeAndStart();
    EXPECT_EQ(power->minuteOfDay(), 827);
    loop.setWallTime(kWallStart + 10 * 3600 + 12 * 60 + 54);  // 23:59:54
    // No background read is answered in this test, so the minute comes from the poll itself. The
    // clock goes from 23:59:54 to 23:59:59, still minute 1439, and then past midnight to 0.
    loop.advance(5);
    EXPECT_EQ(power->minuteOfDay(), 1439);
    loop.advance(5);  // 00:00:04 the next day
    EXPECT_EQ(power->minuteOfDay(), 0);
}

TEST_F(PowerManagerTest, MinuteOfDayIsLocalTime) {
    ScopedEnv zone("TZ", "UTC-2");  // two hours east of UTC
    // SetUp has already made the C library read UTC, so the new zone takes effect only after
    // another tzset. 13:47 then becomes 15:47.
    tzset();
    makeAndStart();
    EXPECT_EQ(power->minuteOfDay(), 15 * 60 + 47);
}

// The call check reads the camera, and the microphone only when the camera is free.
struct CallCase {
    const char* name;
    bool camera, microphone;
    bool inCall;
    int deviceReads;
};

class PowerCallTest : public PowerManagerTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(PowerCallTest, ChecksCameraThenMicrophone) {
    const CallCase& c = GetParam();
    probe->setCamera(c.camera);
    probe->setMicrophone(c.microphone);
    makeAndStart(true);
    // The check counts as running from the moment it is queued until its answer is handled on the
    // main loop.
    EXPECT_TRUE(power->checkingCall());
    answerAll();
    EXPECT_FALSE(power->checkingCall());
    EXPECT_EQ(power->inCall(), c.inCall);
    EXPECT_EQ(probe->deviceReads(), c.deviceReads);
    // Only a change is logged. The flag starts out false, so a check that finds both devices free
    // writes no line.
    EXPECT_EQ(linesWith("Tevra power: camera or microphone in use=1"), c.inCall ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, PowerCallTest,
                         ::testing::Values(CallCase{"Camera", true, false, true, 1},
                                           CallCase{"CameraAndMicrophone", true, true, true, 1},
                                           CallCase{"Microphone", false, true, true, 2},
                                           CallCase{"Neither", false, false, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerManagerTest, APollDuringACheckChangesOnlyTheMinuteAndSharing) {
    probe->setCamera(true);
    makeAndStart(true);
    // Answers the process scan alone and leaves the call check waiting, so that the next poll
    // meets a check in flight.
    queues.runNext(kProcesses);
    loop.runPending();
    ASSERT_EQ(queues.pending(kCalls), 1u);

    probe->setProcesses({"x0vncserver"});
    loop.setWallTime(kWallStart + 120);
    loop.advance(5);
    queues.runNext(kProcesses);
    loop.runPending();
    // 13:47 plus 120 s plus the 5 s advance is 13:49:05, which is minute 829.
    EXPECT_EQ(power->minuteOfDay(), 829);
    EXPECT_TRUE(power->isScreenSharing());
    EXPECT_EQ(queues.pending(kCalls), 1u) << "one check at a time";
    EXPECT_FALSE(power->inCall());

    answerAll();
    EXPECT_TRUE(power->inCall());
    loop.advance(5);
    EXPECT_EQ(queues.pending(kCalls), 1u) << "the next poll checks again";
}

TEST_F(PowerManagerTest, NoCheckStartsWhilePausedAndInCallKeepsItsValue) {
    for (PowerNotice pause : {PowerNotice::WillSleep, PowerNotice::ScreensDidSleep, PowerNotice::ScreenLocked}) {
        SCOPED_TRACE(int(pause));
        // The pass before left the camera free, so it is switched on again to get inCall true at
        // the start.
        probe->setCamera(true);
        makeAndStart(true);
        answerAll();
        ASSERT_TRUE(power->inCall());

        notices->send(pause);
        probe->setCamera(false);
        // Three polls pass while paused. The camera is already free, but no check is queued to
        // notice it, so inCall keeps its old value.
        loop.advance(15);
        EXPECT_EQ(queues.pending(kCalls), 0u);
        answerAll();
        EXPECT_TRUE(power->inCall());
        // The next pass gets a new watcher and a new notice source, so the pause sent in this one
        // does not carry over.
        power.reset();
        notices = std::make_shared<FakePowerNotices>();
    }
}

TEST_F(PowerManagerTest, SwitchingCallWatchingOffClearsInCallAtTheNextPoll) {
    probe->setCamera(true);
    makeAndStart(true);
    answerAll();
    ASSERT_TRUE(power->inCall());
    log.clear();

    power->setWatchCalls(false);
    // The setter alone does not touch inCall; the value is cleared at the next poll, without a new
    // device check and without a log line.
    EXPECT_TRUE(power->inCall());
    loop.advance(5);
    answerAll();
    EXPECT_FALSE(power->inCall());
    EXPECT_EQ(queues.pending(kCalls), 0u);
    EXPECT_EQ(linesWith("camera or microphone"), 0u);
}

TEST_F(PowerManagerTest, ACheckThatNeverAnswersIsGivenUpAndItsLateAnswerDropped) {
    makeAndStart(true);
    answerAll();
    probe->setCamera(true);
    loop.advance(5);  // this check will not answer in time
    ASSERT_TRUE(power->checkingCall());

    // The polls before the time-out start no other check.
    loop.advance(PowerManager::readTimeout - 0.5);
    EXPECT_EQ(queues.pending(kCalls), 1u);
    EXPECT_EQ(linesWith("did not answer"), 0u);
    // Given up; the poll at the same moment starts a fresh check on a fresh worker.
    loop.advance(0.5);
    // Matches the full text of the call check, because a process scan that times out writes a line
    // of its own.
    EXPECT_EQ(linesWith("Tevra power: the call check did not answer in 15 s"), 1u);
    EXPECT_TRUE(power->checkingCall());
    // The first worker is still stuck in its read, so a check queued behind it would never run. A
    // second queue is therefore made, while the old read stays pending in the first.
    EXPECT_EQ(queues.queuesMade(kCalls), 2);
    ASSERT_EQ(queues.pending(kCalls), 2u);

    // An answer must be matched to the check that asked for it. If it were accepted by kind alone,
    // this one would set inCall and end the check that is still running.
    queues.runNext(kCalls);  // the given-up check answers late, while the fresh one is in flight
    loop.runPending();
    EXPECT_TRUE(power->checkingCall()) << "the late answer must not end the fresh check";
    EXPECT_FALSE(power->inCall());
    EXPECT_EQ(linesWith("camera or microphone in use"), 0u);

    queues.runNext(kCalls);
    loop.runPending();
    EXPECT_FALSE(power->checkingCall());
    EXPECT_TRUE(power->inCall());
    EXPECT_EQ(linesWith("Tevra power: camera or microphone in use=1"), 1u);
}

TEST_F(PowerManagerTest, AnAnswerForAReleasedWatcherIsDropped) {
    probe->setCamera(true);
    probe->setProcesses({"krfb"});
    makeAndStart(true);
    power.reset();
    // The reads were queued before the release, so they still run. Only their answers find no
    // watcher left.
    answerAll();
    // Long enough for six polls, any of which would raise the read count if the timer kept the
    // watcher alive.
    loop.advance(30);
    EXPECT_EQ(probe->processReads(), 1) << "the poll timer held the watcher weakly";
    EXPECT_EQ(linesWith("Tevra power"), 0u);
}

TEST_F(PowerManagerTest, LateAnswersAfterTheLoopIsRemovedAreDropped) {
    makeAndStart(true);
    loop.advance(PowerManager::readTimeout);  // both reads given up; their workers retired
    // One line each for the process scan and the call check, which shows that both had been given
    // up before the watcher is released.
    ASSERT_EQ(linesWith("did not answer"), 2u);
    power.reset();
    MainLoop::setMain(nullptr);  // the program quits while the workers are still busy
    queues.runAll();             // their answers find no loop: dropped, no abort
    // Put back so that the fixture is torn down with its loop in place. The zero count below shows
    // that the late answers were not posted to it.
    MainLoop::setMain(&loop);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
