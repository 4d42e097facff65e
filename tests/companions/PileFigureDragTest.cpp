// Picking figures up with the pointer, carrying them, aiming a ball at a figure, and letting go.

#include <gtest/gtest.h>

#include "companions/FigureFixture.h"
#include "platform/render/Layer.h"
#include "stage/Hotspot.h"

using namespace tevra;
using tevra::test::FigureAccess;
using tevra::test::FigureFixture;

namespace {

class Drag : public FigureFixture {
protected:
    Drag() {
        figures.pointerLocation = [this] { return std::optional<Point>(pointer); };
        addScreen(1, {0, 0, 1000, 800});
        enable();
    }
    void press(Point p, double t) { figures.pickUp(*overlays.at(1), p, t); }
    static bool glows(const FigureNode& node) {
        for (const auto& ball : node.balls)
            if (ball.body->shadowOpacity() != 0.95 || !ball.body->shadowPath()) return false;
        return !node.balls.empty();
    }
    static bool dark(const FigureNode& node) {
        for (const auto& ball : node.balls)
            if (ball.body->shadowOpacity() != 0) return false;
        return true;
    }
    Point pointer{0, 0};
};

// The pointer router finds the figure under the pointer; of two overlapping ones the later, drawn
// above, is picked up and carried above everything else.
TEST_F(Drag, TheLaterOfTwoOverlappingFiguresIsPickedUp) {
    place(1, 500, {20});
    const auto later = place(1, 520, {20}).node;
    place(1, 800, {20});
    pointer = {510, 20};
    const auto& hotspot = *FigureAccess::hotspot(figures);
    ASSERT_EQ(hotspot.hotspotOverlay(), overlays.at(1));
    EXPECT_TRUE(FigureAccess::hotspot(figures)->hitTest({510, 20}));
    EXPECT_FALSE(FigureAccess::hotspot(figures)->hitTest({650, 20}));
    FigureAccess::hotspot(figures)->mouseDown({510, 20}, loop.media());
    ASSERT_TRUE(FigureAccess::held(figures));
    EXPECT_EQ(FigureAccess::held(figures)->node, later);
    EXPECT_EQ(FigureAccess::held(figures)->grip, (Point{-10, 0}));
    EXPECT_EQ(overlays.at(1)->interactive()->sublayers().back(), later->root);
    EXPECT_TRUE(later->root->animation("held"));
    // While held the drag stays with its display wherever the pointer goes.
    pointer = {5000, 5000};
    EXPECT_EQ(hotspot.hotspotOverlay(), overlays.at(1));
}

struct RefusalCase {
    std::string name;
    void (*prepare)(PileFigureController&, PileFigureController::Figure&);
};

class Refusals : public Drag, public testing::WithParamInterface<RefusalCase> {};

// A figure in flight or out of sight cannot be picked up; neither can anything while one is held
// or while snowmen are off.
TEST_P(Refusals, NothingIsPickedUp) {
    place(1, 200, {20});
    Figure& f = place(1, 500, {20});
    press({200, 20}, 0);
    figures.releaseHeld();
    GetParam().prepare(figures, f);
    const auto before = FigureAccess::held(figures) ? FigureAccess::held(figures)->node : nullptr;
    press({500, 20}, 1);
    EXPECT_EQ(FigureAccess::held(figures) ? FigureAccess::held(figures)->node : nullptr, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        RefusalCase{"flying", [](PileFigureController&, PileFigureController::Figure& f) { f.flying = true; }},
        RefusalCase{"hidden", [](PileFigureController&, PileFigureController::Figure& f) { f.node->root->setHidden(true); }},
        RefusalCase{"while another is held",
                    [](PileFigureController& c, PileFigureController::Figure&) {
                        c.pickUp(*c.overlays().at(1), {200, 20}, 0.5);
                    }},
        RefusalCase{"switched off", [](PileFigureController& c, PileFigureController::Figure&) { c.enabled = false; }}),
    test::caseName);

// A press and release within 3 pt is a click: no flight, and the figure stands where it stood.
TEST_F(Drag, AClickPutsTheFigureBack) {
    const auto node = place(1, 500, {20}).node;
    press({500, 20}, 0);
    figures.dragHeld({502, 22}, 0.05);
    figures.releaseHeld();
    EXPECT_FALSE(FigureAccess::held(figures));
    EXPECT_FALSE(node->root->animation("held"));
    EXPECT_FALSE(node->root->animation("fly"));
    EXPECT_EQ(node->root->position(), (Point{500, 0}));
    EXPECT_EQ(on(1).at(0).x, 500);
}

// Held still for more than a tenth of a second, a release has no speed: a single ball over a
// figure is stacked on it, a snowman drops straight down.
TEST_F(Drag, AReleaseAfterHoldingStillStacksOrDrops) {
    const auto base = place(1, 500, {20}).node;
    const auto ball = place(1, 300, {10}).node;
    press({300, 10}, 0);
    figures.dragHeld({500, 70}, 0.1);
    figures.dragHeld({500, 70}, 0.5);
    EXPECT_EQ(FigureAccess::aimed(figures), base);
    figures.releaseHeld();
    EXPECT_FALSE(find(1, ball));
    EXPECT_EQ(find(1, base)->radii, (std::vector<double>{20, 10}));
    EXPECT_TRUE(dark(*base));

    const auto man = place(1, 200, {20, 14}).node;
    press({200, 20}, 1);
    figures.dragHeld({700, 400}, 1.1);
    figures.dragHeld({700, 400}, 1.5);
    figures.releaseHeld();
    for (const Point& p : FigureAccess::lastFlight(figures).path) EXPECT_EQ(p.x, 700);
    loop.advance(2);
    EXPECT_EQ(find(1, man)->x, 700);
    EXPECT_EQ(find(1, man)->y, 0);
}

// A ball let go at 700 pt/s or more is thrown even while a figure glows under it; the glow goes.
TEST_F(Drag, AFastBallIsThrownDespiteAGlow) {
    const auto base = place(1, 500, {20}).node;
    const auto ball = place(1, 300, {10}).node;
    press({300, 10}, 0);
    figures.dragHeld({430, 70}, 0.9);
    figures.dragHeld({500, 70}, 1.0);
    EXPECT_EQ(FigureAccess::aimed(figures), base);
    EXPECT_TRUE(glows(*base));
    figures.releaseHeld();
    EXPECT_FALSE(FigureAccess::aimed(figures));
    EXPECT_TRUE(dark(*base));
    ASSERT_TRUE(find(1, ball));
    EXPECT_TRUE(find(1, ball)->flying);
    EXPECT_EQ(find(1, base)->radii.size(), 1u);
}

// A throw's speed is the last tenth of a second of the drag, held within 1600 sideways and 1300
// up or down.
TEST_F(Drag, AThrowIsClampedTo1600By1300) {
    place(1, 300, {20, 14});
    press({300, 20}, 0);
    figures.dragHeld({350, 60}, 0.5);
    figures.dragHeld({550, 210}, 0.6);
    figures.releaseHeld();
    const Point v = launchVelocity(FigureAccess::lastFlight(figures).path);
    EXPECT_NEAR(v.x, 1600, 1e-6);
    EXPECT_NEAR(v.y, 1300, 1e-6);
}

struct PaceCase {
    std::string name;
    bool burst;  // the events handled late, all at once, as a busy main thread handles them
};

class Pace : public Drag, public testing::WithParamInterface<PaceCase> {};

// Through the figures' hotspot a throw's speed comes from when the events happened, not from when
// they were handled: a fling handled in one burst flies as far as one handled as it came.
TEST_P(Pace, AFlingFliesHoweverLateItIsHandled) {
    place(1, 300, {20, 14});
    pointer = {300, 20};
    Hotspot& hotspot = *FigureAccess::hotspot(figures);
    const double start = loop.media() + 1;
    // Event i happens 20 ms after event i - 1, 10 pt further right and 5 pt higher.
    auto at = [&](int i) {
        const double time = start + 0.02 * i;
        loop.advanceTo(GetParam().burst ? start + 0.2 : time);
        return time;
    };
    hotspot.mouseDown({300, 20}, at(0));
    for (int i = 1; i < 6; ++i) hotspot.mouseDragged({300 + 10.0 * i, 20 + 5.0 * i}, at(i));
    hotspot.mouseUp({360, 50}, at(6));
    const Point v = launchVelocity(FigureAccess::lastFlight(figures).path);
    EXPECT_NEAR(v.x, 500, 1e-6);
    EXPECT_NEAR(v.y, 250, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pace,
                         testing::Values(PaceCase{"as it came", false}, PaceCase{"in one burst", true}),
                         test::caseName);

struct AimCase {
    std::string name;
    std::vector<double> held;    // radii of the carried figure
    std::vector<double> target;  // radii of the figure under it
    bool flying, hidden;
    bool aims;
};

class Aiming : public Drag, public testing::WithParamInterface<AimCase> {};

// Only a carried single ball aims, and only at a figure with room that is neither flying nor
// hidden; what does not glow is not stacked on.
TEST_P(Aiming, GlowsOnlyOnEligibleTargets) {
    const AimCase& c = GetParam();
    Figure& target = place(1, 500, c.target);
    const auto node = target.node;
    target.flying = c.flying;
    node->root->setHidden(c.hidden);
    place(1, 200, c.held);
    press({200, c.held[0]}, 0);
    figures.dragHeld({500, 160}, 0.1);
    figures.dragHeld({500, 160}, 0.5);
    EXPECT_EQ(FigureAccess::aimed(figures) == node, c.aims);
    EXPECT_EQ(glows(*node), c.aims);
    figures.releaseHeld();
    EXPECT_EQ(find(1, node)->radii.size(), c.target.size() + (c.aims ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, Aiming,
                         testing::Values(AimCase{"a ball over a ball", {10}, {20}, false, false, true},
                                         AimCase{"a ball over a full snowman", {10}, {20, 14, 10}, false, false, false},
                                         AimCase{"a ball over a flying ball", {10}, {20}, true, false, false},
                                         AimCase{"a ball over a hidden ball", {10}, {20}, false, true, false},
                                         AimCase{"a snowman over a ball", {20, 14}, {20}, false, false, false}),
                         test::caseName);

// At a screen edge the carried ball stops wholly on the display, and follows the pointer again
// with the same grip once it comes back.
TEST_F(Drag, EdgesHoldTheBallAndKeepTheGrip) {
    const auto node = place(1, 300, {20}).node;
    press({305, 25}, 0);
    figures.dragHeld({-100, -50}, 0.1);
    EXPECT_EQ(FigureAccess::held(figures)->center, (Point{20, 20}));
    EXPECT_EQ(node->root->position(), (Point{20, 0}));
    figures.dragHeld({2000, 2000}, 0.2);
    EXPECT_EQ(FigureAccess::held(figures)->center, (Point{980, 780}));
    figures.dragHeld({405, 325}, 0.3);
    EXPECT_EQ(FigureAccess::held(figures)->center, (Point{400, 320}));
}

// Carried from one figure to another, the glow follows; letting go ends it.
TEST_F(Drag, TheGlowFollowsTheBall) {
    const auto first = place(1, 400, {20}).node;
    const auto second = place(1, 700, {20}).node;
    place(1, 100, {10});
    press({100, 10}, 0);
    figures.dragHeld({400, 120}, 0.1);
    EXPECT_TRUE(glows(*first));
    EXPECT_TRUE(dark(*second));
    figures.dragHeld({700, 120}, 0.2);
    EXPECT_TRUE(dark(*first));
    EXPECT_TRUE(glows(*second));
    figures.dragHeld({850, 500}, 0.3);
    EXPECT_TRUE(dark(*second));
    EXPECT_FALSE(FigureAccess::aimed(figures));
    figures.dragHeld({700, 120}, 0.4);
    figures.releaseHeld();
    EXPECT_TRUE(dark(*first));
    EXPECT_TRUE(dark(*second));
}

}  // namespace
