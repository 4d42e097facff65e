#include "decorations/WindowCapController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>

#include "platform/Defaults.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "snow/SettlingFixture.h"
#include "state/WindowCap.h"
#include "state/WinterSeason.h"
#include "support/FakeDesktop.h"
#include "support/FakeSceneServices.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

using test::screenAt;
using test::windowAt;
using Surface = WindowCapController::Surface;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Two 1000-pt screens side by side with their overlays, scripted pile heights (`depth` on every
// window top), the winter hat and a fake pointer. The window `front` is 400 × 200 at (100, 400):
// its hat's anchor sits at (486, 582).
class CapFixture : public testing::Test {
protected:
    CapFixture() {
        for (const ScreenInfo& s : {screenAt(1, 0), screenAt(2, 1000)})
            overlays[s.id] = std::make_shared<OverlayWindow>(panels, s, winter.particles(), defaults);
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.windowPileFn = [this](uint32_t, double) { return depth; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        services.dockBarFn = [this] { return dock; };
        controller = std::make_unique<WindowCapController>(services, &pointer);
        controller->configure({.cap = &spec, .enabled = true});
        h = controller->capSize(spec).height;
        loop.runPending();  // what the overlays posted at their start
    }
    const WindowCapController::Cap* hatOf(uint32_t window) const {
        auto it = controller->worn().find(window);
        return it == controller->worn().end() ? nullptr : &it->second;
    }
    const std::shared_ptr<Layer>& interactive(uint32_t screen = 1) { return overlays.at(screen)->interactive(); }
    size_t hatLayers(uint32_t screen = 1) { return interactive(screen)->sublayers().size(); }
    double knockedAt(uint32_t window) {
        auto it = controller->knocked().find(window);
        return it == controller->knocked().end() ? -1 : it->second;
    }
    // Two pointer events `dt` apart.
    void sweep(Point from, Point to, double dt = 0.016) {
        controller->pointerMoved(from);
        loop.advance(dt);
        controller->pointerMoved(to);
    }
    TrackedWindow shaking(TrackedWindow w, Point velocity) {
        w.motion = MotionKind::shaking;
        w.velocity = velocity;
        return w;
    }

    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    test::FakePointer pointer;
    MemoryDefaults defaults;
    WinterSeason winter;
    WindowCap spec = *winter.windowCap();
    OverlayMap overlays;
    std::vector<TrackedWindow> own;
    std::optional<Rect> dock;
    double depth = 10;
    double h = 0;
    test::FakeSceneServices services;
    std::unique_ptr<WindowCapController> controller;
    TrackedWindow front = windowAt(10, {100, 400, 400, 200}, 0);
};

// MARK: - Placement

TEST_F(CapFixture, TheWinterHatIsDrawnWithItsBrimOnTheAnchor) {
    const Image image = AssetName::image(spec.image);
    ASSERT_GT(image.pixelWidth(), 0);
    // Not the magenta placeholder: the white fur brim's middle lies on the anchor, a red cone above
    // it and a white pompom to the right, below the cone's top.
    const int w = image.pixelWidth(), ih = image.pixelHeight();
    auto at = [&](double fx, double fy) { return image.colorAtYUp(int(fx * w), int(fy * ih)); };
    const Color brim = at(spec.anchor.x, spec.anchor.y), cone = at(0.35, 0.5), pompom = at(0.85, 0.6);
    EXPECT_GT(brim.a, 0.99);
    EXPECT_GT(std::min({brim.r, brim.g, brim.b}), 0.9);
    EXPECT_GT(cone.r, 0.6);
    EXPECT_LT(std::max(cone.g, cone.b), 0.2);
    EXPECT_GT(std::min({pompom.r, pompom.g, pompom.b}), 0.8);
    EXPECT_LT(at(0.05, 0.9).a, 0.01);  // clear beside the cone
    EXPECT_NEAR(h, spec.width * image.pixelHeight() / image.pixelWidth(), 1e-9);
    const std::optional<CapPlacement> p = controller->placement(front, {screenAt(1, 0)});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->anchor, (Point{486, 582}));
    EXPECT_NEAR(p->rect.minX(), 486 - 0.4 * 66, 1e-9);
    EXPECT_NEAR(p->rect.minY(), 582 - 0.15 * h, 1e-9);
    EXPECT_NEAR(p->hit.width(), 0.8 * 66, 1e-9);
    EXPECT_NEAR(p->hit.height(), 0.8 * h, 1e-9);
    EXPECT_EQ(p->screen.id, 1u);
}

struct PlacementCase {
    const char* name;
    Rect frame;
    std::vector<ClosedRange<double>> top;  // empty: the whole top
    bool wears;
};

TEST_F(CapFixture, PlacementRules) {
    // The hat's top lies 0.85 h above the anchor, which is 18 pt under the window's top; the
    // overlay's top is 776.
    const double highest = 776 + 0.3 * h + 18 - 0.85 * h;
    const PlacementCase cases[] = {
        {"exactly minWindow", {100, 300, 220, 120}, {}, true},
        {"one point narrower", {100, 300, 219, 120}, {}, false},
        {"one point lower", {100, 300, 220, 119}, {}, false},
        {"corner 10 pt in hidden", {100, 300, 400, 200}, {{100, 489}}, false},
        {"0.6 width in hidden", {100, 300, 400, 200}, {{100, 300}, {461, 500}}, false},
        {"both points in two ranges", {100, 300, 400, 200}, {{100, 460.4}, {490, 500}}, true},
        {"top at the 30 % line", Rect::fromEdges(100, 300, 500, highest - 1e-6), {}, true},
        {"top just past the 30 % line", Rect::fromEdges(100, 300, 500, highest + 0.01), {}, false},
        {"corner off every screen", {1700, 300, 400, 200}, {}, false},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackedWindow w = windowAt(7, c.frame);
        if (!c.top.empty()) w.visibleTop = IntervalSet(c.top);
        EXPECT_EQ(controller->placement(w, {screenAt(1, 0), screenAt(2, 1000)}).has_value(), c.wears);
        controller->update({w});
        EXPECT_EQ(hatOf(7) != nullptr, c.wears);
    }
}

TEST_F(CapFixture, OnlyAWindowInFrontReachingMoreThanFourPointsIntoTheHatCoversIt) {
    const Rect hat = controller->placement(front, {screenAt(1, 0)})->rect;
    struct Case {
        const char* name;
        double reach;  // pt the other window reaches into the hat from its right
        int z;
        bool own;
        bool covered;
    };
    const Case cases[] = {
        {"in front, 4 pt", 4, -1, false, false},
        {"in front, 4.5 pt", 4.5, -1, false, true},
        {"behind, all of it", 200, 1, false, false},
        {"own window in front, 5 pt", 5, -1, true, true},
    };
    TrackedWindow target = front;
    target.zIndex = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackedWindow other = windowAt(20, Rect::fromEdges(hat.maxX() - c.reach, 0, 900, 700), c.z + 1);
        own.clear();
        std::vector<TrackedWindow> list{target};
        (c.own ? own : list).push_back(other);
        controller->update(list);
        EXPECT_EQ(hatOf(target.id) == nullptr, c.covered);
    }
    // A window moved over the corner takes the hat at once, without an animation.
    own.clear();
    controller->update({target});
    const std::shared_ptr<Layer> layer = hatOf(target.id)->layer;
    controller->update({windowAt(20, Rect::fromEdges(hat.maxX() - 10, 0, 900, 700), 0), target});
    EXPECT_EQ(hatOf(target.id), nullptr);
    EXPECT_EQ(layer->superlayer(), nullptr);
}

TEST_F(CapFixture, ANewHatDropsTwentyFourPointsWhileFadingInUnlessCalm) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm);
        controller->clear();
        controller->configure({.cap = &spec, .calm = calm, .enabled = true});
        TrackedWindow w = front;
        w.visibleTop = IntervalSet({{100, 480}});  // its corner under another window
        controller->update({w});
        ASSERT_EQ(hatOf(w.id), nullptr);
        w.visibleTop = IntervalSet({{100, 500}});  // the window in front moved away
        controller->update({w});
        ASSERT_NE(hatOf(w.id), nullptr);
        const Layer& layer = *hatOf(w.id)->layer;
        const double t = loop.time();
        EXPECT_EQ(layer.position(), (Point{486, 582}));  // local = global on screen 1
        EXPECT_NEAR(layer.presentation(t).position.y, 582 + (calm ? 0 : 24), 1e-9);
        EXPECT_NEAR(layer.presentation(t).opacity, 0, 1e-9);
        EXPECT_NEAR(layer.presentation(t + 0.15).opacity, 0.5, 1e-9);
        EXPECT_NEAR(layer.presentation(t + 0.3).position.y, 582, 1e-9);
        EXPECT_NEAR(layer.presentation(t + 0.3).opacity, 1, 1e-9);
        EXPECT_NEAR(TransformParts::of(layer.transform()).rotation, spec.tilt, 1e-9);
        EXPECT_EQ(layer.anchorPoint(), spec.anchor);
    }
}

TEST_F(CapFixture, OnlyChangesOfTheHatsLookOrPlaceReplaceTheHats) {
    struct Case {
        const char* name;
        void (*change)(WindowCap&);
        bool replaced;
    };
    const Case cases[] = {
        {"returnDelay", [](WindowCap& c) { c.returnDelay = 5; }, false},
        {"minWindow", [](WindowCap& c) { c.minWindow = {100, 100}; }, false},
        {"tilt", [](WindowCap& c) { c.tilt = 0.1; }, true},
        {"offset", [](WindowCap& c) { c.offset = {-10, -10}; }, true},
        {"width", [](WindowCap& c) { c.width = 60; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowCap before = *winter.windowCap(), after = before;
        c.change(after);
        spec = before;
        controller->update({front});
        const std::shared_ptr<Layer> layer = hatOf(front.id)->layer;
        controller->configure({.cap = &after, .enabled = true});
        ASSERT_NE(hatOf(front.id), nullptr);
        EXPECT_EQ(hatOf(front.id)->layer != layer, c.replaced);
        EXPECT_EQ(layer->superlayer() == nullptr, c.replaced);
        controller->configure({.cap = &spec, .enabled = true});
        controller->clear();
    }
    // No hat in the season: no hats.
    controller->update({front});
    controller->configure({.cap = nullptr, .enabled = true});
    EXPECT_TRUE(controller->worn().empty());
    EXPECT_EQ(hatLayers(), 0u);
}

// Configure applies only what differs from the last configuration.
TEST_F(CapFixture, ConfigureSwitchesHatsAndIgnoresAnUnchangedConfiguration) {
    controller->update({front});
    loop.runPending();
    ASSERT_NE(hatOf(front.id), nullptr);
    ASSERT_EQ(pointer.monitorCount(), 1u);
    // Off: every hat comes off and the pointer is no longer watched.
    controller->configure({.cap = &spec});
    loop.runPending();
    EXPECT_TRUE(controller->worn().empty());
    EXPECT_EQ(hatLayers(), 0u);
    EXPECT_EQ(pointer.monitorCount(), 0u);
    // On again: the last window list wears its hats without a new update.
    controller->configure({.cap = &spec, .enabled = true});
    ASSERT_NE(hatOf(front.id), nullptr);
    // Calm alone puts no hat on again.
    const std::shared_ptr<Layer> layer = hatOf(front.id)->layer;
    controller->configure({.cap = &spec, .calm = true, .enabled = true});
    ASSERT_NE(hatOf(front.id), nullptr);
    EXPECT_EQ(hatOf(front.id)->layer, layer);
    // The same configuration again does nothing: hats taken off stay off until the next update.
    controller->clear();
    controller->configure({.cap = &spec, .calm = true, .enabled = true});
    EXPECT_TRUE(controller->worn().empty());
    EXPECT_EQ(hatLayers(), 0u);
}

// MARK: - Life cycle

TEST_F(CapFixture, AShakenWindowWaitsForItsHatsEndAndTheReturnDelay) {
    controller->update({front});
    const std::shared_ptr<Layer> layer = hatOf(front.id)->layer;
    controller->update({shaking(front, {3000, 0})});
    EXPECT_EQ(hatOf(front.id), nullptr);
    EXPECT_EQ(knockedAt(front.id), kInf);
    ASSERT_NE(layer->animation("fall"), nullptr);
    EXPECT_EQ(layer->superlayer(), interactive().get());
    // Still shaking or still: no hat while its hat is out.
    controller->update({shaking(front, {3000, 0})});
    controller->update({front});
    EXPECT_EQ(hatOf(front.id), nullptr);
    // It lands on the floor, squashes, stays 1.2 s and fades over 0.6 s.
    const auto* fall = layer->animation("fall");
    const double landing = fall->beginTime + fall->duration;
    ASSERT_NE(layer->animation("land"), nullptr);
    EXPECT_NEAR(layer->animation("land")->beginTime, landing, 1e-9);
    EXPECT_NEAR(TransformParts::of(layer->presentation(landing + 0.075).transform).sy, 0.82, 1e-6);  // at 30 %
    EXPECT_EQ(layer->position().y, 0);  // the floor: the overlay frame's bottom
    ASSERT_NE(layer->animation("fade"), nullptr);
    EXPECT_NEAR(layer->animation("fade")->beginTime, landing + 1.2, 1e-9);
    loop.advanceTo(landing + 1.8 - 0.01);
    EXPECT_EQ(layer->superlayer(), interactive().get());
    EXPECT_EQ(knockedAt(front.id), kInf);
    loop.advanceTo(landing + 1.8 + 0.001);
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_NEAR(knockedAt(front.id), landing + 1.8 + spec.returnDelay, 1e-6);
    EXPECT_TRUE(controller->hasReturnTimer());
    controller->update({front});  // an update before the delay has passed changes nothing
    EXPECT_EQ(hatOf(front.id), nullptr);
    loop.advanceTo(landing + 1.8 + spec.returnDelay + 0.05 - 0.005);
    EXPECT_EQ(hatOf(front.id), nullptr);
    loop.advanceTo(landing + 1.8 + spec.returnDelay + 0.05 + 0.005);
    ASSERT_NE(hatOf(front.id), nullptr);
    EXPECT_TRUE(controller->knocked().empty());
    EXPECT_NE(hatOf(front.id)->layer->animation("appear"), nullptr);
}

TEST_F(CapFixture, ClearForgetsHatsStillOutButKeepsPendingReturns) {
    const TrackedWindow other = windowAt(11, {600, 100, 300, 200}, 1);
    controller->update({front, other});
    controller->update({shaking(front, {0, 0}), other});
    loop.advance(5);  // front's hat has fallen and faded: its return is pending
    const double due = knockedAt(front.id);
    ASSERT_TRUE(std::isfinite(due));
    controller->update({front, shaking(other, {0, 0})});
    ASSERT_EQ(knockedAt(other.id), kInf);
    controller->clear();
    EXPECT_TRUE(controller->worn().empty());
    EXPECT_EQ(knockedAt(front.id), due);
    EXPECT_EQ(knockedAt(other.id), -1);
    EXPECT_FALSE(controller->isMonitoring());
    controller->update({front, other});
    EXPECT_NE(hatOf(other.id), nullptr);
    EXPECT_EQ(hatOf(front.id), nullptr);
    // The falling hat of `other` ends without scheduling anything.
    loop.advance(5);
    EXPECT_EQ(knockedAt(other.id), -1);
    EXPECT_EQ(hatLayers(), 1u);
}

TEST_F(CapFixture, ThePointerIsWatchedOnlyWhileAHatIsWornOrLying) {
    controller->update({});
    EXPECT_EQ(pointer.monitorCount(), 0u);
    EXPECT_FALSE(controller->hasReturnTimer());
    EXPECT_EQ(loop.pendingCount(), 0u);
    controller->update({front});
    EXPECT_EQ(pointer.monitorCount(), 1u);
    // The monitor's events reach the sweep: a fast move through the hat knocks it off.
    const Rect hit = hatOf(front.id)->hitRect;
    pointer.moveTo({hit.minX() - 30, hit.midY()});
    loop.runPending();
    EXPECT_EQ(controller->trailSize(), 1u);
    loop.advance(0.016);
    pointer.moveTo({hit.maxX() + 30, hit.midY()});
    loop.runPending();
    EXPECT_EQ(hatOf(front.id), nullptr);
    EXPECT_EQ(pointer.monitorCount(), 0u);
    EXPECT_EQ(controller->trailSize(), 0u);
    // Disabled: nothing shown, nothing watched, no job once the fall is over.
    loop.advance(60);
    controller->configure({.cap = &spec});
    controller->update({front});
    EXPECT_EQ(pointer.monitorCount(), 0u);
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_EQ(hatLayers(), 0u);
}

TEST_F(CapFixture, TwoKnocksDueTogetherAreServedByOneTimer) {
    const TrackedWindow other = windowAt(11, {550, 400, 400, 200}, 1);  // same top: same fall
    controller->update({front, other});
    controller->update({shaking(front, {0, 0}), other});
    loop.advance(0.08);
    controller->update({front, shaking(other, {0, 0})});
    loop.advance(5);
    const double a = knockedAt(front.id), b = knockedAt(other.id);
    ASSERT_NEAR(b - a, 0.08, 1e-9);
    EXPECT_EQ(loop.pendingCount(), 1u);  // the one return timer
    loop.advanceTo(a + 0.05 + 0.001);
    EXPECT_NE(hatOf(front.id), nullptr);
    EXPECT_EQ(hatOf(other.id), nullptr);
    EXPECT_EQ(loop.pendingCount(), 1u);  // armed again for the later one, at least 0.1 s on
    loop.advanceTo(a + 0.15 - 0.001);
    EXPECT_EQ(hatOf(other.id), nullptr);
    loop.advanceTo(a + 0.15 + 0.001);
    EXPECT_NE(hatOf(other.id), nullptr);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

// MARK: - Sweeps

TEST_F(CapFixture, APauseOfAQuarterSecondBreaksTheSweep) {
    for (const auto& [pause, knocks] : {std::pair{0.25, false}, {0.2499, true}}) {
        SCOPED_TRACE(pause);
        controller->update({front});
        const Rect hit = hatOf(front.id)->hitRect;
        sweep({hit.minX() - 20, hit.midY()}, {hit.maxX() + 20, hit.midY()}, pause);
        EXPECT_EQ(hatOf(front.id) == nullptr, knocks);
        if (!knocks) {
            // The next event within 0.25 s does knock.
            loop.advance(0.01);
            controller->pointerMoved({hit.minX() - 20, hit.midY()});
            EXPECT_EQ(hatOf(front.id), nullptr);
        }
        loop.advance(60);
    }
}

TEST_F(CapFixture, AThousandPointJumpIsSampledInSixtyFourSteps) {
    spec.width = 10;  // hit rectangle 8 pt wide: from anchor − 3 to anchor + 5 (483 ... 491)
    const double y = 585;
    controller->update({front});
    ASSERT_NE(hatOf(front.id), nullptr);
    ASSERT_NEAR(hatOf(front.id)->hitRect.maxX(), 491, 1e-9);
    // Samples every 15.625 pt: the 32nd lands on the rectangle's right edge (outside), the 31st
    // 15.6 pt left of it; in 4-pt steps one would fall inside.
    sweep({-9, y}, {991, y});
    EXPECT_NE(hatOf(front.id), nullptr);
    loop.advance(1);
    sweep({235, y}, {491, y});  // 256 pt: 64 steps of 4 pt
    EXPECT_EQ(hatOf(front.id), nullptr);
}

// MARK: - Falls

struct LaunchCase {
    const char* name;
    Point v;
    double vx;  // first horizontal speed before drag
    double vy;  // first vertical speed before gravity
};

TEST(CapFallPath, LaunchSpeeds) {
    const LaunchCase cases[] = {
        {"3000 pt/s to the left", {-3000, 0}, -700, 500},
        {"3000 pt/s to the left and 400 up", {-3000, 400}, -700, 560},
        {"3000 pt/s to the left and 2000 up", {-3000, 2000}, -700, 650},
        {"-40 pt/s flies left", {-41, 0}, -(650 * 41 / 2800.0 + 50), 430 * 41 / 2800.0 + 70},
        {"-39 pt/s flies right", {-39, 0}, 650 * 39 / 2800.0 + 50, 430 * 39 / 2800.0 + 70},
        {"at rest", {0, 0}, 50, 70},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowCapController::Fall f = WindowCapController::fallPath({}, {500, 500}, c.v, 60, 0);
        ASSERT_GE(f.points.size(), 2u);
        EXPECT_NEAR(f.points[1].x - 500, c.vx * 0.995 / 60, 1e-9);
        EXPECT_NEAR(f.points[1].y - 500, (c.vy - 1600.0 / 60) / 60, 1e-9);
        EXPECT_TRUE(f.landed);
        EXPECT_EQ(f.landedOn, std::nullopt);
        EXPECT_EQ(f.points.back().y, 0);
        const double steps = double(f.points.size() - 1);
        EXPECT_NEAR(f.duration, steps / 60, 1e-12);
        const double m = std::min(std::hypot(c.v.x, c.v.y) / 2800, 1.0);
        const double spins = std::max(0.0, std::min(std::floor(steps / 60 / 0.35), std::floor(2.4 * m)));
        EXPECT_NEAR(f.endAngle, -(2 * std::numbers::pi * spins + 0.2) * (c.vx < 0 ? -1 : 1), 1e-12);
    }
}

TEST(CapFallPath, LandsOnTheHighestCrossedSurface) {
    const std::vector<Surface> surfaces{
        {100, {0, 1000}, 1},
        {300, {0, 400}, 2},   // never under the hat
        {200, {0, 1000}, 3},
        {200, {0, 1000}, 4},  // as high: the first counts
        {450, {0, 1000}, 5},  // above the start: never crossed while falling
    };
    const WindowCapController::Fall f = WindowCapController::fallPath(surfaces, {500, 400}, {0, 0}, 60, 0);
    EXPECT_TRUE(f.landed);
    EXPECT_EQ(f.landedOn, std::optional<uint32_t>(3));
    EXPECT_EQ(f.points.back().y, 200);
}

TEST(CapFallPath, ShortFallsAndSpins) {
    // A start far below the floor ends after one step, 2 h under it: 1/60 s, no landing, no spin.
    const WindowCapController::Fall one = WindowCapController::fallPath({}, {500, -500}, {0, 0}, 60, 0);
    ASSERT_EQ(one.points.size(), 2u);
    EXPECT_FALSE(one.landed);
    EXPECT_NEAR(one.duration, 1.0 / 60, 1e-12);
    EXPECT_NEAR(one.endAngle, -0.2, 1e-12);
    // Flights under 0.35 s never spin, however hard the throw: land just past the top of the arc.
    const WindowCapController::Fall arc = WindowCapController::fallPath({}, {500, 500}, {3000, 0}, 60, 0);
    double top = 500;
    for (const Point& p : arc.points) top = std::max(top, p.y);
    const WindowCapController::Fall quick =
        WindowCapController::fallPath({{top - 0.5, {0, 2000}, std::nullopt}}, {500, 500}, {3000, 0}, 60, 0);
    ASSERT_TRUE(quick.landed);
    ASSERT_LT(quick.duration, 0.35);
    EXPECT_NEAR(quick.endAngle, -0.2, 1e-12);
    // A long hard throw spins at most floor(2.4 m) = 2 turns.
    const WindowCapController::Fall high = WindowCapController::fallPath({}, {500, 3000}, {3000, 0}, 60, 0);
    EXPECT_GT(high.duration, 3 * 0.35);
    EXPECT_NEAR(high.endAngle, -(4 * std::numbers::pi + 0.2), 1e-12);
    // Nothing runs longer than 600 steps.
    const WindowCapController::Fall endless = WindowCapController::fallPath({}, {500, 1e6}, {0, 0}, 60, 0);
    EXPECT_FALSE(endless.landed);
    EXPECT_EQ(endless.points.size(), 601u);
}

TEST_F(CapFixture, AHatLyingOnAWindowFollowsItHidesAndFallsAgainOnlyToTheDockOrTheFloor) {
    TrackedWindow below = windowAt(12, {0, 100, 1000, 100}, 1);  // too low to wear a hat
    controller->update({front, below});
    const std::shared_ptr<Layer> layer = hatOf(front.id)->layer;
    const Point start = hatOf(front.id)->anchor;
    controller->update({shaking(front, {0, 0}), below});  // straight up a little and down
    loop.advance(2);
    ASSERT_EQ(controller->lying().size(), 1u);
    const WindowCapController::Lying& lying = controller->lying()[0];
    EXPECT_EQ(lying.window, below.id);
    EXPECT_EQ(lying.cap.home, front.id);
    EXPECT_NEAR(lying.angle, -0.2, 1e-12);
    EXPECT_NEAR(layer->position().y, 200 + 0.8 * depth, 1e-9);
    EXPECT_EQ(layer->animation("fade"), nullptr);
    EXPECT_EQ(knockedAt(front.id), kInf);
    const double x = layer->position().x;
    EXPECT_GT(x, start.x);

    // It rides with the window.
    below.frame = {-20, 80, 1000, 100};
    below.visibleTop = IntervalSet({{-20, 980}});
    controller->update({front, below});
    EXPECT_NEAR(layer->position().x, x - 20, 1e-9);
    EXPECT_NEAR(layer->position().y, 180 + 0.8 * depth, 1e-9);
    // Hidden while the window's top at its x is covered, back when it clears.
    below.visibleTop = IntervalSet({{-20, x - 100}});
    controller->update({front, below});
    EXPECT_TRUE(layer->isHidden());
    EXPECT_TRUE(controller->lying()[0].cap.hitRect.isNull());
    below.visibleTop = IntervalSet({{-20, 980}});
    controller->update({front, below});
    EXPECT_FALSE(layer->isHidden());

    // Knocked again by the pointer, with a window lower still and the Dock bar on screen: it
    // passes the window and lands on the bar.
    const TrackedWindow lower = windowAt(13, {0, 60, 1000, 20}, 2);
    dock = Rect{0, 0, 1000, 30};
    controller->update({front, below, lower});
    // Slowly (0.2 s between the events): it flies gently and lands on the bar below.
    const Rect hit = controller->lying()[0].cap.hitRect;
    sweep({hit.minX() - 20, hit.midY()}, {hit.maxX() + 20, hit.midY()}, 0.2);
    EXPECT_TRUE(controller->lying().empty());
    loop.advance(0.05);
    const auto* fall = layer->animation("fall");
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(layer->position().y, 30);
    ASSERT_NE(layer->animation("fade"), nullptr);
    loop.advance(10);
    EXPECT_TRUE(controller->lying().empty());
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_TRUE(std::isfinite(knockedAt(front.id)));
}

TEST_F(CapFixture, ALyingHatFallsWithItsWindowAndVanishesWhenKnockedWhileHidden) {
    struct Case {
        const char* name;
        bool hidden;
        bool gone;  // the window leaves the list instead of shaking
    };
    for (const Case& c : {Case{"shaken", false, false}, Case{"closed", false, true}, Case{"shaken while hidden", true, false}}) {
        SCOPED_TRACE(c.name);
        TrackedWindow below = windowAt(12, {0, 100, 1000, 100}, 1);
        controller->update({front, below});
        const std::shared_ptr<Layer> layer = hatOf(front.id)->layer;
        controller->update({shaking(front, {0, 0}), below});
        loop.advance(2);
        ASSERT_EQ(controller->lying().size(), 1u);
        if (c.hidden) {
            below.visibleTop = IntervalSet({{0, 10}});
            controller->update({front, below});
            ASSERT_TRUE(layer->isHidden());
        }
        if (c.gone) controller->update({front});
        else controller->update({front, shaking(below, {0, 0})});
        EXPECT_TRUE(controller->lying().empty());
        if (c.hidden) {
            EXPECT_EQ(layer->superlayer(), nullptr);
            EXPECT_NEAR(knockedAt(front.id), loop.time() + spec.returnDelay, 1e-9);
        } else {
            EXPECT_NE(layer->animation("fall"), nullptr);
            EXPECT_EQ(layer->position().y, 0);  // the floor
            EXPECT_EQ(knockedAt(front.id), kInf);
        }
        loop.advance(100);
        controller->clear();
    }
}

TEST_F(CapFixture, CalmHatsFadeWhereTheyAre) {
    controller->configure({.cap = &spec, .calm = true, .enabled = true});
    const TrackedWindow below = windowAt(12, {0, 100, 1000, 100}, 1);
    controller->update({front, below});
    const std::shared_ptr<Layer> layer = hatOf(front.id)->layer;
    const double t = loop.time();
    controller->update({shaking(front, {-3000, 0}), below});
    EXPECT_EQ(layer->animation("fall"), nullptr);
    EXPECT_EQ(layer->position(), (Point{486, 582}));
    EXPECT_NEAR(layer->presentation(t + 0.3).opacity, 0.5, 1e-9);
    loop.advance(0.6 + 0.001);
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_TRUE(controller->lying().empty());
    EXPECT_NEAR(knockedAt(front.id), t + 0.6 + spec.returnDelay, 1e-9);
}

TEST_F(CapFixture, AHatWhoseScreenWentIsRemovedAndComesBackLater) {
    TrackedWindow right = windowAt(14, {1200, 300, 400, 200});
    controller->update({right});
    const std::shared_ptr<Layer> layer = hatOf(right.id)->layer;
    EXPECT_EQ(layer->superlayer(), interactive(2).get());
    overlays.erase(2);
    controller->update({shaking(right, {0, 0})});
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_NEAR(knockedAt(right.id), loop.time() + spec.returnDelay, 1e-9);
}

}  // namespace
}  // namespace tevra
