#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "stage/Hotspot.h"
#include "stage/HotspotController.h"
#include "stage/OverlayWindow.h"
#include "state/WinterSeason.h"
#include "support/FakeDesktop.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// A rectangle on an overlay that records what reaches it.
class Box final : public Hotspot {
public:
    Box(std::shared_ptr<OverlayWindow> overlay, Rect local) : overlay(overlay), area(local) {}
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override { return overlay.lock(); }
    bool hitTest(Point p) override { return area.contains(p); }
    void mouseDown(Point p, double t) override { record('d', p, t); }
    void mouseDragged(Point p, double t) override { record('m', p, t); }
    void mouseUp(Point p, double t) override { record('u', p, t); }
    void record(char kind, Point p, double t) {
        events.push_back({kind, p});
        times.push_back(t);
    }

    std::weak_ptr<OverlayWindow> overlay;
    Rect area;
    std::vector<std::pair<char, Point>> events;
    std::vector<double> times;
};

// Two 1000 × 800 screens side by side, each with an active overlay.
class RoutingFixture : public testing::Test {
protected:
    RoutingFixture() {
        for (uint32_t id : {1u, 2u}) {
            ScreenInfo s;
            s.id = id;
            s.frame = {1000.0 * (id - 1), 0, 1000, 800};
            s.overlayFrame = {1000.0 * (id - 1), 0, 1000, 776};
            auto overlay = std::make_shared<OverlayWindow>(desk.panels, s, style, defaults);
            overlay->setActive(Active::Yes, DockShown::No);
            overlays.push_back(overlay);
        }
        routing->isOn = true;
    }
    std::shared_ptr<Box> box(int overlay, Rect local) {
        auto b = std::make_shared<Box>(overlays[overlay], local);
        routing->registerHotspot(b);
        return b;
    }
    Panel& panel(int overlay) { return overlays[overlay]->panel(); }
    test::FakePanel& fake(int overlay) { return static_cast<test::FakePanel&>(panel(overlay)); }
    void pointAt(Point global) {
        desk.pointer.moveTo(global);
        loop.advance(HotspotController::pollInterval);
    }

    test::VirtualMainLoop loop;
    test::FakeDesktop desk;
    MemoryDefaults defaults;
    // The season's style.
    const ParticleStyle& style = WinterSeason().particles();
    std::vector<std::shared_ptr<OverlayWindow>> overlays;
    std::shared_ptr<HotspotController> routing = HotspotController::make(desk.pointer);
};

}  // namespace

TEST_F(RoutingFixture, PollsOnlyWhileOnWithSomethingRegistered) {
    routing->start();
    EXPECT_FALSE(routing->isPolling());  // nothing registered
    auto b = box(0, {100, 100, 50, 50});
    EXPECT_TRUE(routing->isPolling());   // the first registration while on starts it
    routing->isOn = false;
    routing->stop();
    routing->registerHotspot(std::make_shared<Box>(overlays[1], Rect{0, 0, 10, 10}));
    EXPECT_FALSE(routing->isPolling());  // registering while off does not
}

TEST_F(RoutingFixture, OnlyTheOverlayUnderAHitObjectTakesTheMouseAndForwardsToIt) {
    auto b = box(1, {100, 100, 50, 50});
    pointAt({1120, 120});
    EXPECT_FALSE(panel(1).ignoresMouse());
    EXPECT_TRUE(panel(0).ignoresMouse());
    EXPECT_EQ(routing->activeOverlay(), overlays[1]);

    // Handled together, each with the time it happened.
    const double t = loop.media();
    ASSERT_TRUE(fake(1).press({120, 120}, t - 0.04));
    fake(1).drag({125, 121}, t - 0.02);
    fake(1).release({126, 122}, t);
    ASSERT_EQ(b->events.size(), 3u);
    EXPECT_EQ(b->events[0], (std::pair<char, Point>{'d', {120, 120}}));
    EXPECT_EQ(b->events[2].first, 'u');
    EXPECT_EQ(b->times, (std::vector<double>{t - 0.04, t - 0.02, t}));

    pointAt({1300, 500});  // off the object: click-through again
    EXPECT_TRUE(panel(1).ignoresMouse());
    EXPECT_EQ(routing->activeOverlay(), nullptr);
}

TEST_F(RoutingFixture, TheFirstObjectThatAnswersReceivesThePress) {
    auto first = box(0, {100, 100, 50, 50});
    auto second = box(0, {120, 120, 50, 50});
    pointAt({130, 130});
    ASSERT_TRUE(fake(0).press({130, 130}, loop.media()));
    fake(0).release({130, 130}, loop.media());
    EXPECT_EQ(first->events.size(), 2u);
    EXPECT_TRUE(second->events.empty());

    // Over the second one alone, on the same overlay: the presses go to it from the next poll.
    pointAt({160, 160});
    ASSERT_TRUE(fake(0).press({160, 160}, loop.media()));
    EXPECT_EQ(first->events.size(), 2u);
    EXPECT_EQ(second->events.size(), 1u);
}

TEST_F(RoutingFixture, RoutingHoldsWhilePressedAndMovesBetweenScreensWithinOnePoll) {
    auto left = box(0, {100, 100, 50, 50});
    auto right = box(1, {100, 100, 50, 50});
    pointAt({120, 120});
    desk.pointer.press();
    ASSERT_TRUE(fake(0).press({120, 120}, loop.media()));

    pointAt({1120, 120});  // over the other object, button still down
    loop.advance(1);
    EXPECT_FALSE(panel(0).ignoresMouse());
    EXPECT_TRUE(panel(1).ignoresMouse());
    fake(0).drag({900, 120}, loop.media());
    desk.pointer.release();
    fake(0).release({900, 120}, loop.media());
    EXPECT_EQ(left->events.back(), (std::pair<char, Point>{'u', {900, 120}}));
    EXPECT_TRUE(right->events.empty());

    loop.advance(HotspotController::pollInterval);  // released: one poll moves the routing
    EXPECT_TRUE(panel(0).ignoresMouse());
    EXPECT_FALSE(panel(1).ignoresMouse());
}

TEST_F(RoutingFixture, StopAndTheLastUnregisterRestoreClickThrough) {
    for (bool byUnregister : {false, true}) {
        auto b = box(0, {100, 100, 50, 50});
        pointAt({120, 120});
        ASSERT_FALSE(panel(0).ignoresMouse());
        if (byUnregister) routing->unregisterHotspot(b.get());
        else routing->stop();
        EXPECT_TRUE(panel(0).ignoresMouse()) << byUnregister;
        EXPECT_FALSE(routing->isPolling()) << byUnregister;
        routing->unregisterHotspot(b.get());
    }
}

TEST_F(RoutingFixture, AnObjectOnAHiddenOverlayIsNeverClickable) {
    auto b = box(0, {100, 100, 50, 50});
    overlays[0]->setActive(Active::No, DockShown::No);
    pointAt({120, 120});
    loop.advance(1);
    EXPECT_TRUE(panel(0).ignoresMouse());
    EXPECT_FALSE(fake(0).press({120, 120}, loop.media()));
    EXPECT_TRUE(b->events.empty());
}

TEST_F(RoutingFixture, ATornDownOverlayOrADroppedControllerLeavesNothingBehind) {
    auto b = box(0, {100, 100, 50, 50});
    pointAt({120, 120});
    routing.reset();  // the overlay's callbacks still reach the object but record nothing
    EXPECT_TRUE(panel(0).ignoresMouse());
    overlays[0].reset();  // the routing held it only weakly
    EXPECT_EQ(b->hotspotOverlay(), nullptr);
}

TEST_F(RoutingFixture, APressThatWentThroughBeforeAPollStillReachesTheObjectOnce) {
    auto b = box(1, {100, 100, 50, 50});
    pointAt({1600, 500});
    // Arrived and pressed between two polls: the overlay still lets clicks through.
    desk.pointer.moveTo({1120, 120});
    desk.pointer.press();
    desk.pointer.moveTo({1130, 125});
    desk.pointer.release();
    loop.runPending();
    EXPECT_TRUE(panel(1).ignoresMouse());
    ASSERT_EQ(b->events.size(), 3u);
    EXPECT_EQ(b->events[0], (std::pair<char, Point>{'d', {120, 120}}));
    EXPECT_EQ(b->events[1], (std::pair<char, Point>{'m', {130, 125}}));
    EXPECT_EQ(b->events[2], (std::pair<char, Point>{'u', {130, 125}}));

    // Beside it: nothing.
    desk.pointer.moveTo({1300, 500});
    desk.pointer.click();
    loop.runPending();
    EXPECT_EQ(b->events.size(), 3u);
}

TEST_F(RoutingFixture, APressTheOverlayTookIsOnePressWhicheverWayItIsHeardOfFirst) {
    // The overlay's own events and the pointer's monitors come on different roads, in either order.
    for (bool monitorsFirst : {false, true}) {
        auto b = box(1, {100, 100, 50, 50});
        pointAt({1120, 120});
        ASSERT_FALSE(panel(1).ignoresMouse());
        desk.pointer.press();
        if (monitorsFirst) loop.runPending();
        ASSERT_TRUE(fake(1).press({120, 120}, loop.media()));
        desk.pointer.moveTo({1140, 130});
        if (monitorsFirst) loop.runPending();
        fake(1).drag({140, 130}, loop.media());
        fake(1).release({140, 130}, loop.media());
        desk.pointer.release();
        loop.runPending();
        std::string kinds;
        for (const auto& [kind, _] : b->events) kinds += kind;
        EXPECT_EQ(kinds, "dmu") << monitorsFirst;
        EXPECT_EQ(b->events.back(), (std::pair<char, Point>{'u', {140, 130}})) << monitorsFirst;

        // The next press that goes through is taken again.
        routing->unregisterHotspot(b.get());
        loop.advance(1);
    }
    auto b = box(1, {100, 100, 50, 50});
    pointAt({1600, 500});
    desk.pointer.moveTo({1120, 120});
    desk.pointer.click();
    loop.runPending();
    EXPECT_EQ(b->events.size(), 2u);
}

TEST_F(RoutingFixture, OnlyASquareAroundThePointerTakesTheMouseAndItFollowsThePointer) {
    // A click just after the pointer left the object, before the next poll, reaches what lies below.
    auto b = box(1, {100, 100, 50, 50});
    pointAt({1120, 120});
    EXPECT_FALSE(fake(1).press({400, 500}, loop.media()));  // a window shown far off meanwhile
    EXPECT_FALSE(fake(1).press({145, 120}, loop.media()));  // still the object, but a long way off
    pointAt({1140, 140});
    EXPECT_FALSE(fake(1).press({120, 120}, loop.media()));
    EXPECT_TRUE(fake(1).press({145, 145}, loop.media()));
    EXPECT_EQ(b->events.size(), 1u);
}
