/*
 * Checks the code that turns raw desktop state into what the application works with: the filtered
 * window list, tracked windows and their motion, and the position of the dock. Each test arranges
 * windows, applications and a dock on a fake desktop, binds a reader, tracker or watcher to it,
 * and runs the virtual loop so that readings arrive. The queue factory and the dock's environment
 * are static, so the fixture sets them back after each test.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "shell/DesktopBindings.h"
#include "support/FakeDesktop.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::FakeDesktop;
using tevra::test::VirtualMainLoop;

namespace {

class BoundDesktop : public testing::Test {
protected:
    BoundDesktop() {
        // Set before a test makes a tracker or watcher, so that the queues they ask for are the
        // inline ones.
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
        fake.addScreen(1, {0, 0, 1280, 1024});
    }
    ~BoundDesktop() override {
        SerialQueue::setFactory({});
        // A test may hand the dock environment a pointer to its own local settings. Clearing it,
        // together with the last remembered dock, keeps the next test from starting with either.
        DockInfo::setEnvironment({});
        DockInfo::forgetLast();
    }
    // Gives null when no tracked window has this id. The callers look the window up again after
    // the loop has run, because the list may have changed.
    const TrackedWindow* find(const WindowTracker& t, uint32_t id) {
        for (const auto& w : t.windows())
            if (w.id == id) return &w;
        return nullptr;
    }

    VirtualMainLoop loop;
    FakeDesktop fake;
};

}  // namespace

TEST_F(BoundDesktop, ReaderFiltersTheWindowList) {
    // Each of the first three windows has one reason to be dropped: a width of 79, an alpha of
    // 0.01, or the popup layer. The widget is kept although it isn't an ordinary window.
    WindowInfo tiny{};
    tiny.frame = {0, 0, 79, 300};
    tiny.onScreen = true;
    WindowInfo faint{};
    faint.frame = {0, 0, 300, 300};
    faint.alpha = 0.01;
    faint.onScreen = true;
    WindowInfo menu{};
    menu.frame = {0, 0, 300, 300};
    menu.layer = WindowLayer::popup;
    menu.onScreen = true;
    WindowInfo widget{};
    widget.frame = {0, 0, 300, 300};
    widget.layer = WindowLayer::widget;
    widget.onScreen = true;
    widget.ownerPid = 42;
    struct Case {
        const char* name;
        WindowInfo info;
        bool kept;
    } cases[] = {{"tiny", tiny, false}, {"faint", faint, false}, {"menu", menu, false}, {"widget", widget, true}};
    for (const auto& c : cases) {
        const auto raw = WindowListReader::rawWindow(c.info, 1000);
        EXPECT_EQ(raw.has_value(), c.kept) << c.name;
    }
    // The second argument is the reader's own process id. 42 matches the widget's owner, so the
    // window counts as our own, and its layer puts it at desktop level.
    EXPECT_TRUE(WindowListReader::rawWindow(widget, 42)->own);
    EXPECT_TRUE(WindowListReader::rawWindow(widget, 42)->desktopLevel);
}

TEST_F(BoundDesktop, DockBarShownFollowsTheDockAndFullScreen) {
    auto& server = fake.windowServer;
    EXPECT_FALSE(WindowListReader::read(server, 1000).dockBarShown);  // empty list
    server.setReadable(false);
    // A list that can't be read says nothing about the dock, so the bar is taken as shown, unlike
    // with a list that is readable and empty.
    EXPECT_TRUE(WindowListReader::read(server, 1000).dockBarShown);  // unreadable list
    server.setReadable(true);
    const uint32_t app = fake.openApplication(7, "xterm", {100, 200, 600, 400});
    EXPECT_FALSE(WindowListReader::read(server, 1000).dockBarShown);
    fake.addDock(1, {340, 0, 600, 40});
    EXPECT_TRUE(WindowListReader::read(server, 1000).dockBarShown);
    // The dock's window is still in the list, but a full-screen window now covers its screen, so
    // the bar counts as hidden.
    server.setFrame(app, {0, 0, 1280, 1024});
    server.setFullScreen(app, true);
    EXPECT_FALSE(WindowListReader::read(server, 1000).dockBarShown);
}

TEST_F(BoundDesktop, TrackedWindowsFollowADragWithTheButtonHeld) {
    const uint32_t id = fake.openApplication(7, "xterm", {100, 200, 600, 400});
    auto tracker = WindowTracker::make(windowTrackerEnvironment(fake.desktop()));
    tracker->start();
    loop.runPending();
    ASSERT_TRUE(find(*tracker, id));
    std::vector<MotionKind> seen;
    tracker->onUpdate = [&](const std::vector<TrackedWindow>& list) {
        for (const auto& w : list)
            if (w.id == id) seen.push_back(w.motion);
    };
    fake.dragWindow(id, {500, 300}, 0.5);
    // Slightly longer than the drag's 0.5 seconds, so the updates made during the whole movement
    // are collected.
    loop.advance(0.6);
    EXPECT_NE(std::find(seen.begin(), seen.end(), MotionKind::dragging), seen.end());
    // With no more movement the tracker settles: the window is still at its new place and the
    // polling falls back to the idle interval.
    loop.advance(2);
    ASSERT_TRUE(find(*tracker, id));
    EXPECT_EQ(find(*tracker, id)->frame.origin, (Point{500, 300}));
    EXPECT_EQ(find(*tracker, id)->motion, MotionKind::still);
    EXPECT_EQ(tracker->interval(), WindowTracker::kIdleInterval);

    fake.windowServer.moveTo(id, {100, 100}, 0.5);  // an animation with the button up
    // The motions of the drag are cleared before time moves on, so only the movement without a
    // button is judged. It must come out as sliding, never as dragging.
    seen.clear();
    loop.advance(0.6);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), MotionKind::dragging), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), MotionKind::sliding), seen.end());
    fake.quitApplication(7);
    loop.advance(1);
    EXPECT_FALSE(find(*tracker, id));
}

TEST_F(BoundDesktop, DockInfoAndReaderUseTheDockWindow) {
    MemoryDefaults defaults;
    DockInfo::setEnvironment(dockInfoEnvironment(fake.desktop(), &defaults));
    const auto screens = ScreenInfo::all(fake.screens);
    EXPECT_FALSE(DockInfo::current(screens, true, std::nullopt));  // no dock: no gap
    // The application, the owner of the dock's window and the dock record all get process id 55,
    // so the three sources describe the same dock.
    fake.applications.add({55, "tint2", "/usr/bin/tint2"}, false);
    const uint32_t dockNumber = fake.addDock(1, {340, 0, 600, 40});
    fake.windowServer.update(dockNumber, [](WindowInfo& w) { w.ownerPid = 55; });
    fake.dockWindow.set([&] {
        auto d = fake.dockWindow.dock();
        d->pid = 55;
        return d;
    }());

    auto watcher = DockAXWatcher::make(dockWatcherEnvironment(fake.desktop()),
                                       std::make_shared<DockWindowAccessibility>(fake.dockWindow));
    // The reading arrives through the loop, so it is asked for only after the loop has run.
    watcher->setOn(true);
    loop.runPending();
    ASSERT_TRUE(watcher->reading());
    EXPECT_EQ(watcher->reading()->bar, Rect(340, 0, 600, 40));

    const auto info = DockInfo::current(ScreenInfo::all(fake.screens), true, watcher->reading()->bar);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bar, Rect(340, 0, 600, 40));  // the panel fills its reserved strip
    // The tile size comes out as the height of the 600 by 40 bar, and the same 40 ends the
    // signature.
    EXPECT_EQ(info->tile, 40);
    EXPECT_EQ(info->screenID, 1u);
    EXPECT_EQ(DockInfo::signature().back(), "tilesize=40");
}
