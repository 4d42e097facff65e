// The fake desktop must behave like the real one where features depend on it: notices arrive as
// later main-loop jobs, motions end exactly on their targets, drags hold the button.

#include <gtest/gtest.h>

#include "support/FakeDesktop.h"
#include "support/VirtualMainLoop.h"
#include "platform/desktop/Subscription.h"

namespace tevra::test {
namespace {

// The first notice runs a, which cancels b ahead of its turn, then c, which cancels itself. The
// second finds only a, whose repeated cancel of b has no effect, so the calls are a1, c1, a2 and
// one handler stays registered.
TEST(NoticeListTest, HandlersMayCancelThemselvesAndOthersDuringDelivery) {
    NoticeList<int> list;
    std::vector<std::string> calls;
    Subscription b;
    Subscription a = list.add([&](int v) {
        calls.push_back("a" + std::to_string(v));
        b.cancel();  // b was registered, but is removed before its turn
    });
    b = list.add([&](int v) { calls.push_back("b" + std::to_string(v)); });
    // Declared apart from its assignment because the handler captures the token by reference and
    // cancels through it later.
    Subscription c;
    c = list.add([&](int v) {
        calls.push_back("c" + std::to_string(v));
        c.cancel();
    });
    list.notify(1);
    list.notify(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1", "a2"}));
    EXPECT_EQ(list.size(), 1u);
}

TEST(NoticeListTest, TokenOutlivingItsListDoesNothing) {
    Subscription token;
    auto captured = std::make_shared<int>(0);
    // Watches the handler's state without owning it. The shared pointer is moved into the handler
    // below, so the weak pointer expires exactly when the list's destruction has freed that
    // handler.
    std::weak_ptr<int> handlerState = captured;
    {
        NoticeList<> list;
        token = list.add([captured = std::move(captured)] {});
    }
    EXPECT_TRUE(handlerState.expired()) << "the token must not keep its list's handlers alive";
    // A token stays true after its list is gone; only the cancel further down turns it false.
    EXPECT_TRUE(token);

    // A list made next may reuse the freed memory and hands out the same first id: the old token
    // must still leave its handler alone.
    NoticeList<> next;
    int calls = 0;
    Subscription kept = next.add([&] { ++calls; });
    token.cancel();
    EXPECT_FALSE(token);
    next.notify();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(next.size(), 1u);
}

class FakeDesktopTest : public ::testing::Test {
protected:
    // Declared before the fake desktop, so the loop exists first and is destroyed last.
    VirtualMainLoop loop;
    FakeDesktop fake;
};

TEST_F(FakeDesktopTest, NoticesArriveAsLaterJobsAndStopWithTheirToken) {
    int screenNotices = 0, spaces = 0;
    std::vector<int32_t> activated, launched, terminated;
    auto s1 = fake.screens.onChange([&] { ++screenNotices; });
    auto s2 = fake.workspace.onActiveSpaceChanged([&] { ++spaces; });
    auto s3 = fake.workspace.onApplicationActivated([&](int32_t p) { activated.push_back(p); });
    auto s4 = fake.workspace.onApplicationLaunched([&](int32_t p) { launched.push_back(p); });
    auto s5 = fake.workspace.onApplicationTerminated([&](int32_t p) { terminated.push_back(p); });

    fake.addScreen(1, {0, 0, 1440, 900});
    fake.openApplication(42, "xterm", {100, 100, 400, 300});
    // Both changes are already made, but their notices still wait in the loop; the counts move
    // only once runPending has delivered them.
    EXPECT_EQ(screenNotices, 0);
    EXPECT_TRUE(activated.empty());
    loop.runPending();
    EXPECT_EQ(screenNotices, 1);
    EXPECT_EQ(launched, std::vector<int32_t>{42});
    EXPECT_EQ(activated, std::vector<int32_t>{42});
    ASSERT_TRUE(fake.workspace.frontmostApplication());
    EXPECT_EQ(fake.workspace.frontmostApplication()->name, "xterm");

    fake.workspace.switchSpace(2);
    fake.quitApplication(42);
    loop.runPending();
    EXPECT_EQ(spaces, 1);
    EXPECT_EQ(terminated, std::vector<int32_t>{42});
    EXPECT_FALSE(fake.workspace.frontmostApplication());
    EXPECT_TRUE(fake.windowServer.windowList()->empty());

    // The screen removal below still takes effect, but with this token cancelled the count stays
    // at 1.
    s1.cancel();
    fake.screens.remove(1);
    loop.runPending();
    EXPECT_EQ(screenNotices, 1);
    EXPECT_TRUE(fake.screens.screens().empty());
}

TEST_F(FakeDesktopTest, WindowListIsFrontToBackAndHonoursItsOptions) {
    auto& ws = fake.windowServer;
    const uint32_t back = ws.add({0, 0, 300, 200});
    const uint32_t front = ws.add({50, 50, 300, 200});
    WindowInfo desk;
    desk.frame = {0, 0, 1440, 900};
    desk.layer = WindowLayer::desktop;
    desk.type = WindowType::Desktop;
    desk.onScreen = true;
    // Added third, between front and hidden. The unfiltered list below shows it in that place, so
    // the fake stacks windows by order of adding and raising rather than by layer.
    const uint32_t desktopWindow = ws.add(desk);
    const uint32_t hidden = ws.add({10, 10, 100, 100});
    ws.setOnScreen(hidden, false);

    auto numbers = [](const std::vector<WindowInfo>& l) {
        std::vector<uint32_t> out;
        for (auto& w : l) out.push_back(w.number);
        return out;
    };
    // The default options leave out both the desktop window and the off-screen one.
    EXPECT_EQ(numbers(*ws.windowList()), (std::vector<uint32_t>{front, back}));
    EXPECT_EQ(numbers(*ws.windowList({.onScreenOnly = false, .excludeDesktopElements = false})),
              (std::vector<uint32_t>{hidden, desktopWindow, front, back}));
    ws.raise(back);
    EXPECT_EQ(numbers(*ws.windowList()), (std::vector<uint32_t>{back, front}));
    // Listing by owner keeps the off-screen window but omits the desktop one. Raising back has put
    // it ahead of hidden, which was frontmost until then.
    EXPECT_EQ(numbers(ws.windowsOf(500)), (std::vector<uint32_t>{back, hidden, front}));

    ws.setReadable(false);
    // An unreadable list is an empty optional, which callers can tell apart from a readable list
    // with no windows. Asking about a single window still works in that state.
    EXPECT_FALSE(ws.windowList().has_value());
    EXPECT_TRUE(ws.windowExists(back));
    ws.close(back);
    EXPECT_FALSE(ws.windowExists(back));
}

TEST_F(FakeDesktopTest, MotionsEndExactlyOnTheirTargets) {
    auto& ws = fake.windowServer;
    const uint32_t a = ws.add({0, 0, 200, 100});
    const uint32_t b = ws.add({500, 500, 200, 100});
    const uint32_t c = ws.add({900, 100, 200, 100});
    Path path;
    path.moveTo({0, 0});
    path.lineTo({300, 0});
    path.lineTo({300, 400});
    bool doneA = false;
    // The path starts at the window's own origin, so there is no jump at the start. Its legs are
    // 300 and 400 pt long, 700 in all over one second.
    ws.moveAlong(a, path, 1.0, [&] { doneA = true; });
    // With y growing upwards the top edge is at 500 + 100 = 600, so a height of 300 puts the
    // origin's y at 300.
    ws.resize(b, {400, 300}, 0.5);
    ws.fade(c, 0.2, 0.25);

    loop.advance(0.5);
    // Half the path length (350 of 700 pt) lies 50 pt up the second leg.
    EXPECT_NEAR(ws.window(a)->frame.origin.x, 300, 6);
    EXPECT_NEAR(ws.window(a)->frame.origin.y, 50, 6);
    EXPECT_TRUE(ws.isMoving(a));
    // Resizing keeps the top edge where it was.
    EXPECT_EQ(ws.window(b)->frame, (Rect{500, 300, 400, 300}));
    EXPECT_DOUBLE_EQ(ws.window(c)->alpha, 0.2);

    // Brings the clock to 1.1 seconds, past the end of the one-second motion, so the final frame
    // can be compared exactly rather than within a tolerance.
    loop.advance(0.6);
    EXPECT_TRUE(doneA);
    EXPECT_FALSE(ws.isMoving(a));
    EXPECT_EQ(ws.window(a)->frame, (Rect{300, 400, 200, 100}));

    ws.fadeAndClose(b, 0.3);
    // At 0.2 of 0.3 seconds the window is partly faded but still exists; the next 0.2 seconds pass
    // the end and it is closed.
    loop.advance(0.2);
    EXPECT_TRUE(ws.windowExists(b));
    EXPECT_LT(ws.window(b)->alpha, 1.0);
    loop.advance(0.2);
    EXPECT_FALSE(ws.windowExists(b));
}

TEST_F(FakeDesktopTest, ShakeReversesTheGivenNumberOfTimesAndReturns) {
    auto& ws = fake.windowServer;
    const uint32_t w = ws.add({100, 100, 200, 100});
    ws.shake(w, 40, 4, 1.0);
    std::vector<double> xs;
    // Seventy steps of a sixtieth cover about 1.17 seconds, so the last samples are taken after
    // the one-second shake has come to rest.
    for (int i = 0; i < 70; ++i) {
        loop.advance(1.0 / 60);
        xs.push_back(ws.window(w)->frame.origin.x);
    }
    int reversals = 0;
    double lastDirection = 0;
    for (size_t i = 1; i < xs.size(); ++i) {
        const double d = xs[i] - xs[i - 1];
        // Equal samples have no direction. Skipping them keeps the last real direction, so a pause
        // at a turning point can't hide a reversal.
        if (d == 0) continue;
        // A negative product means the sign of the movement changed. The initial zero keeps the
        // first movement from counting as a reversal.
        if (lastDirection * d < 0) ++reversals;
        lastDirection = d;
    }
    EXPECT_EQ(reversals, 4);
    // The amplitude of 40 applies to both sides of the starting x of 100, giving extremes of 140
    // and 60.
    EXPECT_NEAR(*std::max_element(xs.begin(), xs.end()), 140, 1);
    EXPECT_NEAR(*std::min_element(xs.begin(), xs.end()), 60, 1);
    EXPECT_EQ(xs.back(), 100);
}

TEST_F(FakeDesktopTest, DragHoldsTheButtonAndMovesPointerWithTheWindow) {
    const uint32_t w = fake.windowServer.add({100, 100, 400, 300});
    std::vector<PointerEvent> events;
    auto m = fake.pointer.addGlobalMonitor(
        PointerEventMask::leftMouseDown | PointerEventMask::leftMouseUp | PointerEventMask::leftMouseDragged,
        [&](const PointerEvent& e) { events.push_back(e); });
    int moves = 0;
    auto moved = fake.pointer.addGlobalMonitor(PointerEventMask::mouseMoved, [&](const PointerEvent&) { ++moves; });

    fake.dragWindow(w, {600, 200}, 0.5);
    loop.advance(1.0);
    // A press, at least one drag and a release are needed before front, back and the loop between
    // them mean anything.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().type, PointerEventType::LeftMouseDown);
    // The grab point is the middle of the window's width, 100 + 200, and 10 pt below its top edge,
    // 400 - 10.
    EXPECT_EQ(events.front().location, (Point{300, 390}));
    EXPECT_EQ(events.back().type, PointerEventType::LeftMouseUp);
    for (size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].type, PointerEventType::LeftMouseDragged);
        EXPECT_EQ(events[i].buttons & MouseButtons::left, MouseButtons::left);
    }
    EXPECT_EQ(fake.windowServer.window(w)->frame, (Rect{600, 200, 400, 300}));
    // The window moved by (500, 100), and the pointer moved with it from (300, 390) to (800, 490).
    EXPECT_EQ(fake.pointer.location(), (Point{800, 490}));
    EXPECT_EQ(fake.pointer.pressedButtons(), 0u);
    EXPECT_EQ(moves, 1);  // only the move onto the title bar, before the press

    m.cancel();
    moved.cancel();
    EXPECT_EQ(fake.pointer.monitorCount(), 0u);
}

TEST_F(FakeDesktopTest, PointerCarriesAltAsTheOptionFlag) {
    std::vector<uint64_t> flags;
    auto m = fake.pointer.addGlobalMonitor(PointerEventMask::mouseMoved,
                                           [&](const PointerEvent& e) { flags.push_back(e.modifiers); });
    // Changing the key sends no event of its own: two moves give just two entries. Alt is already
    // released when the loop runs, so the first event has to carry the modifiers from the time of
    // its move.
    fake.pointer.setAlt(true);
    fake.pointer.moveTo({10, 10});
    fake.pointer.setAlt(false);
    fake.pointer.moveTo({20, 10});
    fake.pointer.moveTo({20, 10});  // no motion, no event
    loop.runPending();
    EXPECT_EQ(flags, (std::vector<uint64_t>{ModifierFlags::option, 0}));
}

TEST_F(FakeDesktopTest, DockFollowsItsWindowAndReservesSpace) {
    fake.addScreen(1, {0, 0, 1440, 900});
    const uint32_t n = fake.addDock(1, {420, 0, 600, 48});
    // The dock's height of 48 is taken off the bottom across the full screen width, although the
    // dock is only 600 wide: 900 - 48 leaves 852.
    EXPECT_EQ(fake.screens.screens()[0].visibleFrame, (Rect{0, 48, 1440, 852}));
    auto d = fake.dockWindow.dock();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->window, n);
    EXPECT_EQ(d->edge, ScreenEdge::Bottom);
    EXPECT_EQ(fake.windowServer.window(n)->layer, WindowLayer::dock);

    // Changes only the window; the dock reports the new frame without being told separately.
    fake.windowServer.setFrame(n, {400, 0, 640, 48});
    EXPECT_EQ(fake.dockWindow.dock()->frame, (Rect{400, 0, 640, 48}));
    fake.removeDock();
    EXPECT_FALSE(fake.dockWindow.dock());
    // Removing the dock also gives its reserved strip back to the screen.
    EXPECT_EQ(fake.screens.screens()[0].visibleFrame, (Rect{0, 0, 1440, 900}));
}

}  // namespace
}  // namespace tevra::test
