/*
 * Drives the window tracker with hand-made window lists and virtual time, and checks what it
 * publishes, how it sorts windows into lists and how often it reads. The fixture replaces the
 * tracker's environment with lambdas: a test changes the snapshot, lets the loop run, and the next
 * read hands the new list to the tracker. Button presses and change notices are played by calling
 * the callbacks the tracker registered. The visible-top tests need none of this, as they call a
 * static function. Two tests near the end swap in a queue that holds its jobs, so that a read can
 * be kept unfinished.
 */
#include <gtest/gtest.h>

#include "stage/WindowTracker.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::VirtualMainLoop;
using RawWindow = WindowListReader::RawWindow;

namespace {

// One 1000 x 800 screen with a 24 pt menu-bar strip.
ScreenInfo screen() {
    ScreenInfo s;
    s.id = 1;
    // The y axis points up, so a window's top edge is y plus height: a window at y 476 with height
    // 300 ends at 776, exactly where the strip begins.
    s.frame = {0, 0, 1000, 800};
    s.overlayFrame = {0, 0, 1000, 776};
    return s;
}


class TrackerFixture : public testing::Test {
protected:
    TrackerFixture() {
        // Reads run inline on the test's thread. The factory has to be in place before make(),
        // because the tracker gets its queue from it.
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
        WindowTracker::Environment env;
        // The lambda returns the fixture's current snapshot at each call, so a test changes what
        // the tracker sees without touching the tracker.
        env.read = [this](int32_t) {
            ++reads;
            return snapshot;
        };
        env.screens = [] { return std::vector<ScreenInfo>{screen()}; };
        env.hostsWidgets = [](int32_t pid) { return pid == 77; };
        env.monitorLeftButton = [this](std::function<void(bool)> f) {
            button = std::move(f);
            return std::make_shared<int>(0);
        };
        env.monitorWindowChanges = [this](std::function<void()> f) {
            windowsChanged = std::move(f);
            auto token = std::make_shared<int>(0);
            // The fixture keeps just a weak reference, so the token expires as soon as the tracker
            // lets go of it.
            windowMonitor = token;
            return token;
        };
        env.ownPid = 500;
        tracker = WindowTracker::make(env);
        tracker->onUpdate = [this](const std::vector<TrackedWindow>& w) { updates.push_back(w); };
    }
    // The factory is shared by the whole process; an empty one takes the inline queue away again,
    // so it doesn't leak into later tests.
    ~TrackerFixture() override { SerialQueue::setFactory({}); }

    // Replaces the list for later reads and triggers nothing itself; the loop must run before the
    // tracker can notice.
    void show(std::vector<RawWindow> windows, bool dock = true) { snapshot = {std::move(windows), dock}; }
    // Pid 100 is neither the widget host 77 nor the tracker's own pid 500, so these count as
    // ordinary windows unless a test changes the fields.
    static RawWindow win(uint32_t id, Rect bounds, double alpha = 1) { return {id, 100, bounds, alpha, false, false}; }
    MotionKind motionOf(uint32_t id) const {
        for (const auto& w : tracker->windows())
            if (w.id == id) return w.motion;
        // ADD_FAILURE marks the test as failed but doesn't leave the function, so a value still
        // has to be returned.
        ADD_FAILURE() << "window " << id << " not tracked";
        return MotionKind::still;
    }
    bool tracked(uint32_t id) const {
        for (const auto& w : tracker->windows())
            if (w.id == id) return true;
        return false;
    }

    // Declared before the tracker, so the loop is built first and outlives it.
    VirtualMainLoop loop;
    WindowListReader::Snapshot snapshot;
    std::shared_ptr<WindowTracker> tracker;
    std::vector<std::vector<TrackedWindow>> updates;
    std::function<void(bool)> button;
    std::function<void()> windowsChanged;
    std::weak_ptr<void> windowMonitor;
    int reads = 0;
};

}  // namespace

TEST(WindowTrackerVisibleTops, CoversMenuBarFrontWindowsAndSlivers) {
    const std::vector<ScreenInfo> screens{screen()};
    struct Case {
        const char* name;
        std::vector<Rect> frames;  // front to back; the last one is checked
        IntervalSet expected;
    } cases[] = {
        {"open", {{100, 100, 400, 300}}, {{{100, 500}}}},
        {"topAtMenuBar", {{100, 476, 400, 300}}, {}},
        {"clampedToScreen", {{-50, 100, 400, 300}}, {{{0, 350}}}},
        {"coveredAcrossMiddle", {{250, 380, 100, 200}, {100, 100, 400, 300}}, {{{100, 250}, {350, 500}}}},
        {"frontWindowInBandAbove", {{250, 405, 100, 200}, {100, 100, 400, 300}}, {{{100, 250}, {350, 500}}}},
        {"frontWindowHigherThanBand", {{250, 406, 100, 200}, {100, 100, 400, 300}}, {{{100, 500}}}},
        {"frontWindowBelowTop", {{250, 100, 100, 300}, {100, 100, 400, 300}}, {{{100, 500}}}},
        {"cutSliverOf12Dropped", {{112, 380, 100, 200}, {100, 100, 400, 300}}, {{{212, 500}}}},
        {"cutSliverOf13Kept", {{113, 380, 100, 200}, {100, 100, 400, 300}}, {{{100, 113}, {213, 500}}}},
        {"narrowWindowOf12Stays", {{100, 100, 12, 300}}, {{{100, 112}}}},
        {"narrowWindowOf11Goes", {{100, 100, 11, 300}}, {}},
    };
    // Worked example: the last window's top edge lies at y 400. A front window over x 250 to 350
    // cuts it when its bottom is at 405, but no longer at 406. A front window whose own top is
    // also at 400 cuts nothing. The 12 pt rule differs by origin: a piece left over by a cut goes
    // at 12 and stays at 13, while an uncut window of 12 stays and one of 11 goes.
    for (const auto& c : cases) {
        const auto tops = WindowTracker::visibleTops(c.frames, screens);
        EXPECT_EQ(tops.back(), c.expected) << c.name;
    }
}

TEST(WindowTrackerVisibleTops, SpansTwoScreensAsOneRange) {
    ScreenInfo left = screen(), right = screen();
    right.id = 2;
    right.frame = {1000, 0, 1000, 800};
    right.overlayFrame = {1000, 0, 1000, 776};
    const auto tops = WindowTracker::visibleTops({{900, 100, 200, 100}}, {left, right});
    // The window crosses the seam at x 1000. One range from 900 to 1100 is expected, not two that
    // meet at the seam.
    EXPECT_EQ(tops[0], (IntervalSet{{{900, 1100}}}));
}

TEST_F(TrackerFixture, PublishesOnlyOnChange) {
    show({win(1, Rect(100, 100, 400, 300))});
    tracker->start();
    loop.runPending();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0][0].frame, Rect(100, 100, 400, 300));
    EXPECT_EQ(updates[0][0].zIndex, 0);
    // Five more seconds of the same list lead to further reads but to no further update.
    loop.advance(5);
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_GT(reads, 5);
}

TEST_F(TrackerFixture, WidgetsOwnWindowsAndDesktopLevels) {
    // A desktop-level window of an ordinary process belongs in none of the three lists; the next
    // two reach the widgets, one through its host pid and one through the own flag.
    RawWindow plainDesktop = win(1, Rect(0, 0, 200, 200));
    plainDesktop.desktopLevel = true;
    RawWindow hostWidget = win(2, Rect(300, 0, 200, 200));
    hostWidget.pid = 77;
    hostWidget.desktopLevel = true;
    RawWindow ownPanel = win(3, Rect(600, 0, 200, 200));
    ownPanel.own = true;
    ownPanel.desktopLevel = true;
    RawWindow ownWindow = win(4, Rect(600, 300, 200, 200));
    ownWindow.own = true;
    show({plainDesktop, hostWidget, ownPanel, ownWindow, win(5, Rect(100, 400, 200, 200))});
    tracker->start();
    loop.runPending();
    ASSERT_EQ(tracker->widgets().size(), 2u);
    EXPECT_EQ(tracker->widgets()[0].id, 2u);
    // Widget frames are inset by 8 pt on each side: x 300 becomes 308, and the width of 200
    // becomes 184.
    EXPECT_EQ(tracker->widgets()[0].frame, Rect(308, 8, 184, 184));
    EXPECT_TRUE(tracker->widgets()[0].isWidget);
    EXPECT_EQ(tracker->widgets()[1].id, 3u);
    ASSERT_EQ(tracker->ownWindows().size(), 1u);
    // The plain desktop window takes no number, so windows 2, 3, 4 and 5 count 0, 1, 2 and 3 from
    // front to back.
    EXPECT_EQ(tracker->ownWindows()[0].zIndex, 2);  // one numbering for every list
    ASSERT_EQ(tracker->windows().size(), 1u);
    EXPECT_EQ(tracker->windows()[0].zIndex, 3);
}

TEST_F(TrackerFixture, FadingWindowsVanishAndReturnWithHysteresis) {
    struct Step {
        double alpha;
        // The steps share one tracker, so each alpha is judged after those before it. From 0.8 to
        // 0.805 is too small a rise to bring the window back, while from 0.85 to 0.87 is enough.
        bool listed;
    } steps[] = {{1.0, true}, {0.8, false}, {0.8, false}, {0.805, false}, {0.95, true}, {0.85, false}, {0.87, true}};
    tracker->start();
    for (const auto& s : steps) {
        show({win(1, Rect(100, 100, 400, 300), s.alpha)});
        loop.advance(0.5);
        EXPECT_EQ(tracked(1), s.listed) << "alpha " << s.alpha;
    }
}

TEST_F(TrackerFixture, FirstSeenTranslucentCountsAsFalling) {
    show({win(1, Rect(100, 100, 400, 300), 0.8)});
    tracker->start();
    // Two seconds at a steady 0.8 don't get the window listed: there was no rise, and no earlier
    // alpha to compare the first one with.
    loop.advance(2);
    EXPECT_FALSE(tracked(1));
}

TEST_F(TrackerFixture, DragNeedsTheButtonHeld) {
    tracker->start();
    loop.runPending();
    // Both passes make the same moves, first with the button up and then with it held, so the
    // button alone accounts for the different verdicts.
    for (int held = 0; held < 2; ++held) {
        if (held) button(true);
        else tracker->keepActive(1.5);  // poll fast, as after activity
        for (int i = 0; i < 6; ++i) {
            // 50 pt every thirtieth of a second is 1500 pt/s, far above the 500 that the
            // classifier calls dragging. Without the button the tracker still reports sliding.
            show({win(1, Rect(100 + 50.0 * i, 100, 400, 300))});
            loop.advance(1.0 / 30);
        }
        EXPECT_EQ(motionOf(1), held ? MotionKind::dragging : MotionKind::sliding);
        for (int i = 0; i < 8; ++i) {
            // The window jumps between x 100 and 150, so each step is a turn of 50 pt and the
            // eight steps take under 0.3 s. That is a shake by its samples, yet it is reported as
            // one only with the button held.
            show({win(1, Rect(i % 2 ? 150 : 100, 100, 400, 300))});
            loop.advance(1.0 / 30);
        }
        EXPECT_EQ(motionOf(1), held ? MotionKind::shaking : MotionKind::sliding);
        show({win(1, Rect(100, 100, 400, 300))});
        // A rest of two seconds brings the window back to still, so the second pass starts without
        // leftovers from the first.
        loop.advance(2);
        EXPECT_EQ(motionOf(1), MotionKind::still);
    }
}

TEST_F(TrackerFixture, PeriodFollowsActivityAndButton) {
    show({win(1, Rect(100, 100, 400, 300))});
    tracker->start();
    loop.advance(1);
    EXPECT_EQ(tracker->interval(), WindowTracker::kIdleInterval);
    show({win(1, Rect(150, 100, 400, 300))});  // moved: activity
    loop.advance(0.5);
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
    // This is 1.4 s after the list changed, and the quick period still holds, because the second
    // counts from the read that noticed the move and not from show().
    loop.advance(0.9);
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
    loop.advance(0.3);  // more than a second after the last activity
    EXPECT_EQ(tracker->interval(), WindowTracker::kIdleInterval);
    const int before = reads;
    button(true);
    // No virtual time is advanced between the press and the check, so the one extra read comes
    // from the press and not from the timer.
    loop.runPending();
    EXPECT_EQ(reads, before + 1);  // immediate read on press
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
    button(false);
    loop.advance(1.5);
    EXPECT_EQ(tracker->interval(), WindowTracker::kIdleInterval);
    // The period changes within the call, before the loop runs. The 1.5 s asked for are then
    // bracketed: still quick after 1.4 s, idle again after 1.6 s.
    tracker->keepActive(1.5);
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
    loop.advance(1.4);
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
    loop.advance(0.2);
    EXPECT_EQ(tracker->interval(), WindowTracker::kIdleInterval);
}

// The desktop saying a window moved is activity: the list is read at once, not at the next idle
// tick, and the quick cadence holds for a second after it.
TEST_F(TrackerFixture, AWindowChangeNoticeReadsAtOnce) {
    show({win(1, Rect(100, 100, 400, 300))});
    tracker->start();
    loop.advance(1);
    ASSERT_EQ(tracker->interval(), WindowTracker::kIdleInterval);
    // Calling an empty std::function would throw, so make sure the tracker registered its callback
    // first.
    ASSERT_TRUE(windowsChanged);
    show({win(1, Rect(300, 100, 400, 300))});
    const int before = reads;
    windowsChanged();
    loop.runPending();
    EXPECT_EQ(reads, before + 1);
    // at() throws on an empty list, where an index would be undefined behaviour.
    EXPECT_EQ(tracker->windows().at(0).frame.minX(), 300);
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
    loop.advance(1.2);
    EXPECT_EQ(tracker->interval(), WindowTracker::kIdleInterval);
    tracker->stop();
    EXPECT_TRUE(windowMonitor.expired()) << "a stopped tracker keeps listening";
}

TEST_F(TrackerFixture, ResizeIsActivityAndReported) {
    show({win(1, Rect(100, 100, 400, 300))});
    tracker->start();
    loop.advance(1);
    // Only the width changes, from 400 to 420, while the origin stays; a comparison of positions
    // alone would miss it.
    show({win(1, Rect(100, 100, 420, 300))});
    loop.advance(0.5);
    // A fatal check, since the next line indexes the list without looking at its size.
    ASSERT_TRUE(tracked(1));
    EXPECT_TRUE(tracker->windows()[0].resized);
    EXPECT_EQ(tracker->interval(), WindowTracker::kActiveInterval);
}

TEST_F(TrackerFixture, UnreadableListPublishesEmptyAndStopClears) {
    show({win(1, Rect(100, 100, 400, 300))}, false);
    tracker->start();
    loop.runPending();
    EXPECT_FALSE(tracker->dockBarShown());
    show({}, true);  // what an unreadable list reads as
    loop.advance(0.5);
    // The first update carried the window and the second the empty list; going empty is a change
    // and has to be published.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates[1].empty());
    EXPECT_TRUE(tracker->dockBarShown());
    tracker->stop();
    tracker->stop();
    // Both calls to stop() publish, the second one too although the tracker is already stopped:
    // two updates before, four after.
    EXPECT_EQ(updates.size(), 4u);
    const int before = reads;
    loop.advance(5);
    EXPECT_EQ(reads, before);
    // Passing the list straight to process() plays a read that finishes after the stop. Its result
    // has to be dropped, or a stopped tracker would show windows again.
    tracker->process({win(1, Rect(0, 0, 400, 300))}, true, 100);  // late snapshot after stop
    EXPECT_TRUE(tracker->windows().empty());
}

TEST_F(TrackerFixture, TrackerGoneStopsTheTimerQuietly) {
    tracker->start();
    loop.runPending();
    // Drops the tracker without stop(). Its timer must neither keep it alive nor go on
    // rescheduling itself, so the loop ends up with nothing pending.
    tracker.reset();
    loop.advance(3);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

namespace {
// Holds its jobs until the test runs them: a read that takes as long as the test wants.
class HeldQueue final : public SerialQueue {
public:
    // The job list is shared because the tracker's side owns the queue, while the test needs to
    // see and run what was queued.
    explicit HeldQueue(std::shared_ptr<std::vector<Job>> jobs) : m_jobs(std::move(jobs)) {}
    void dispatch(Job job) override { m_jobs->push_back(std::move(job)); }
    const std::string& name() const override { return m_name; }

private:
    std::shared_ptr<std::vector<Job>> m_jobs;
    std::string m_name = "held";
};
}  // namespace

TEST_F(TrackerFixture, ASlowReadIsNeverJoinedByMoreReads) {
    auto held = std::make_shared<std::vector<SerialQueue::Job>>();
    // The fixture's constructor has already made a tracker on an inline queue. The new factory
    // takes effect only for a tracker made after this line, which is why the tracker is replaced
    // below.
    SerialQueue::setFactory([held](const std::string&) { return std::make_unique<HeldQueue>(held); });
    tracker = WindowTracker::make([&] {
        WindowTracker::Environment env;
        env.read = [this](int32_t) {
            ++reads;
            return snapshot;
        };
        env.screens = [] { return std::vector<ScreenInfo>{screen()}; };
        return env;
    }());
    show({win(1, Rect(100, 100, 400, 300))});
    tracker->start();
    tracker->keepActive(5);
    loop.advance(1);  // 30 ticks fall due while the first read hangs
    ASSERT_EQ(held->size(), 1u);
    // Take the job out and clear the list before running it. Running it in place would be fragile,
    // as a job dispatched meanwhile goes into the same vector and could move its elements.
    auto first = std::move(held->front());
    held->clear();
    first();
    loop.runPending();
    EXPECT_TRUE(tracked(1));
    // The ticks missed meanwhile make one read, at once.
    EXPECT_EQ(held->size(), 1u);
    // The second read is now the one held back, so another second of ticks adds nothing to the
    // queue.
    loop.advance(1);
    EXPECT_EQ(held->size(), 1u);
    tracker->stop();
}

// Stopping lets the reader pause on the tracker's queue, after a read still under way, once per
// stop of a running tracker; a start reads again.
TEST_F(TrackerFixture, StopPausesTheReaderOnItsQueueAfterTheLastRead) {
    auto held = std::make_shared<std::vector<SerialQueue::Job>>();
    SerialQueue::setFactory([held](const std::string&) { return std::make_unique<HeldQueue>(held); });
    std::vector<std::string> calls;
    tracker = WindowTracker::make([&] {
        WindowTracker::Environment env;
        env.read = [&calls](int32_t) {
            calls.push_back("read");
            return WindowListReader::Snapshot{};
        };
        env.pause = [&calls] { calls.push_back("pause"); };
        env.screens = [] { return std::vector<ScreenInfo>{screen()}; };
        return env;
    }());
    tracker->stop();  // never started: nothing to pause
    EXPECT_TRUE(held->empty());
    tracker->start();
    loop.runPending();
    tracker->stop();
    tracker->stop();
    // One job is the read and the other the pause; the second stop() finds the tracker stopped and
    // queues nothing.
    ASSERT_EQ(held->size(), 2u);
    // std::exchange empties the shared list first, so the loop walks its own vector even if a job
    // were to queue another.
    for (auto& job : std::exchange(*held, {})) job();
    EXPECT_EQ(calls, (std::vector<std::string>{"read", "pause"}));
    loop.advance(5);
    EXPECT_TRUE(held->empty());  // paused means no more reads
    tracker->start();
    loop.runPending();
    EXPECT_EQ(held->size(), 1u);
    tracker->stop();
}
