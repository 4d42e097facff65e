// Flights of snowballs and snowmen and how they end: landing on window tops, figures and the
// ground, bounces, splats and the blobs they leave.

#include <gtest/gtest.h>

#include <algorithm>

#include "companions/FigureFixture.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"

using namespace tevra;
using tevra::test::FigureAccess;
using tevra::test::FigureFixture;
using tevra::test::openWindow;

namespace {

using Kind = PileFigureController::FlightEnd::Kind;

class Flight : public FigureFixture {
protected:
    Flight() {
        figures.burst = [this](Point centre, double radius, Point velocity) {
            bursts.push_back({centre, radius, velocity});
        };
        addScreen(1, {0, 0, 1000, 800});
        enable();
    }
    // A ball (or figure) in the air at a local point, set flying with that velocity.
    std::shared_ptr<FigureNode> launch(Point at, Point v, std::vector<double> radii = {20}, bool thrown = false,
                                       bool animated = false, std::optional<uint32_t> leaving = std::nullopt) {
        auto node = place(1, at.x, std::move(radii), Rest::ground(), at.y).node;
        using C = PileFigureController;
        figures.fly(node, *overlays.at(1),
                    {.at = at,
                     .velocity = v,
                     .leaving = leaving,
                     .launch = thrown ? C::Launch::thrown : C::Launch::dropped,
                     .motion = animated ? C::Motion::animated : C::Motion::immediate});
        return node;
    }
    const std::vector<Point>& path() const { return FigureAccess::lastFlight(figures).path; }
    struct Burst {
        Point centre;
        double radius;
        Point velocity;
    };
    std::vector<Burst> bursts;
};

TrackedWindow withTop(TrackedWindow w, IntervalSet top) {
    w.visibleTop = std::move(top);
    return w;
}

// Dropped with no speed over an empty desktop, a figure comes to rest on the ground.
TEST_F(Flight, ADropOverEmptyDesktopEndsOnTheGround) {
    const auto node = launch({500, 400}, {0, 0});
    const Figure* f = find(1, node);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->y, 0);
    EXPECT_EQ(f->x, 500);
    EXPECT_EQ(f->rest, Rest::ground());
    EXPECT_EQ(FigureAccess::lastFlight(figures).end, PileFigureController::FlightEnd::ground());
    EXPECT_FALSE(f->flying);
    EXPECT_EQ(node->root->position(), (Point{500, 0}));
}

struct TopCase {
    std::string name;
    std::vector<TrackedWindow> windows;
    Point start, velocity;
    std::optional<uint32_t> leaving;
    PileFigureController::Rest rest;
    double y;
};

class Tops : public Flight, public testing::WithParamInterface<TopCase> {};

// A figure lands on a window top only while falling, only where the top is in sight, never on the
// window it was knocked off, and on the higher of two tops crossed in one step.
TEST_P(Tops, LandOnlyWhileFallingOnTopsInSight) {
    const TopCase& c = GetParam();
    show(c.windows);
    const auto node = launch(c.start, c.velocity, {20}, false, false, c.leaving);
    const Figure* f = find(1, node);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->rest, c.rest);
    EXPECT_NEAR(f->y, c.y, 1e-9);
}

using Rest = PileFigureController::Rest;

INSTANTIATE_TEST_SUITE_P(
    Cases, Tops,
    testing::Values(
        TopCase{"a top it falls past", {openWindow(7, {400, 0, 200, 300})}, {500, 400}, {0, 0}, {},
                Rest::onWindow(7, 100), 300},
        TopCase{"a top out of sight there", {withTop(openWindow(7, {400, 0, 200, 300}), IntervalSet{{{400, 450}}})},
                {500, 400}, {0, 0}, {}, Rest::ground(), 0},
        TopCase{"a top passed on the way up", {openWindow(7, {400, 0, 200, 300})}, {500, 100}, {0, 900}, {},
                Rest::onWindow(7, 100), 300},
        TopCase{"the higher of two in one step",
                {openWindow(8, {300, 0, 400, 660}, 0), openWindow(7, {300, 0, 400, 680}, 1)}, {500, 700},
                {0, -3000}, {}, Rest::onWindow(7, 200), 680},
        TopCase{"the window it left", {openWindow(7, {400, 0, 200, 300})}, {500, 300}, {0, 120}, 7u, Rest::ground(),
                0}),
    test::caseName);

// The way up past a top leaves points above it on the path; the landing comes on the way down.
TEST_F(Flight, ARisingBallPassesATopAndLandsOnItComingDown) {
    show({openWindow(7, {400, 0, 200, 300})});
    launch({500, 100}, {0, 900});
    const auto highest = std::max_element(path().begin(), path().end(), [](Point a, Point b) { return a.y < b.y; });
    EXPECT_GT(highest->y, 400);
    EXPECT_EQ(path().back().y, 300);
}

// Below the splat speed a ball bounces: off a side with 45 % of its sideways speed, off the top
// with 30 % of its upward speed, starting 2r below the top.
TEST_F(Flight, BouncesOffTheSideAndTheTop) {
    launch({900, 300}, {1000, 0}, {20}, true);
    auto side = std::find_if(path().begin(), path().end(), [](Point p) { return p.x == 980; });
    ASSERT_NE(side, path().end());
    ASSERT_LT(side + 1, path().end());
    EXPECT_NEAR((side + 1)->x - side->x, -0.45 * 1000 / 60, 1e-9);

    launch({500, 700}, {0, 1000}, {20}, true);
    auto top = std::find_if(path().begin(), path().end(), [](Point p) { return p.y == 760; });
    ASSERT_NE(top, path().end());
    const double steps = double(top - path().begin());
    const double vyAtTop = 1000 - 20 * steps;
    EXPECT_NEAR((top + 1)->y - top->y, (-0.3 * vyAtTop - 20) / 60, 1e-9);
}

struct SplatCase {
    std::string name;
    std::vector<TrackedWindow> windows;
    Point start, velocity;
    Kind end;
    Point burst;            // velocity of the falling snow
    bool blob;
};

class Splats : public Flight, public testing::WithParamInterface<SplatCase> {};

// A single ball thrown at 1200 pt/s or more splats: on the first window face it crosses unless that
// window was under it at the start (or lies behind one that was), as a wall splat on a side or the
// top, and as a plain splat anywhere else. The figure is gone and the next save drops it.
TEST_P(Splats, AHardThrowSplats) {
    const SplatCase& c = GetParam();
    show(c.windows);
    const auto node = launch(c.start, c.velocity, {20}, true);
    EXPECT_EQ(FigureAccess::lastFlight(figures).end.kind, c.end);
    EXPECT_FALSE(find(1, node));
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR(bursts[0].velocity.x, c.burst.x, 1e-6);
    EXPECT_NEAR(bursts[0].velocity.y, c.burst.y, 1e-6);
    EXPECT_EQ(bursts[0].radius, 20);
    EXPECT_EQ(FigureAccess::splats(figures).size(), c.blob ? 1u : 0u);
    EXPECT_TRUE(node->root->animation("splat"));
    loop.advance(0.2);
    EXPECT_EQ(node->root->superlayer(), nullptr);
    loop.advance(1);
    EXPECT_FALSE(store.state().figures.count("display-1"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Splats,
    testing::Values(
        SplatCase{"a window face", {openWindow(7, {300, 200, 200, 400})}, {100, 400}, {1300, 0}, Kind::face,
                  {1300 * 0.12, 90}, true},
        SplatCase{"past the window it started on and one behind it",
                  {openWindow(7, {300, 200, 400, 400}, 0), openWindow(8, {400, 250, 200, 200}, 1)}, {350, 400},
                  {1300, 0}, Kind::wall, {1300 * -0.2, 140}, false},
        SplatCase{"a side", {}, {500, 400}, {1300, 0}, Kind::wall, {1300 * -0.2, 140}, false},
        SplatCase{"the top", {}, {500, 400}, {0, 1500}, Kind::wall, {0, 140}, false},
        SplatCase{"the ground", {}, {500, 400}, {0, -1300}, Kind::ground, {0, 220}, false},
        SplatCase{"a window top", {openWindow(7, {400, 0, 200, 300})}, {500, 322}, {0, -1300}, Kind::surface,
                  {0, 220}, false}),
    test::caseName);

// The blob sits where the ball hit the face, below every figure, and its offset names that spot of
// the window.
TEST_F(Flight, AFaceSplatLeavesABlobWhereTheBallHit) {
    show({openWindow(7, {300, 200, 200, 400})});
    place(1, 800, {20});
    launch({100, 400}, {1300, 0}, {20}, true);
    ASSERT_EQ(FigureAccess::splats(figures).size(), 1u);
    const auto splat = FigureAccess::splats(figures).begin()->second;
    const Point hit{path().back().x, path().back().y + 20};
    EXPECT_EQ(splat.window, 7u);
    EXPECT_EQ(splat.screen, 1u);
    EXPECT_NEAR(splat.offset.x, hit.x - 300, 1e-9);
    EXPECT_NEAR(splat.offset.y, hit.y - 200, 1e-9);
    EXPECT_EQ(overlays.at(1)->interactive()->sublayers().front(), splat.layer);
    EXPECT_TRUE(splat.layer->sublayers().front()->animation("slide"));
    loop.advance(5);
    EXPECT_TRUE(FigureAccess::splats(figures).empty());
    EXPECT_EQ(splat.layer->superlayer(), nullptr);
}

// A thrown ball that overlaps another figure when let go lands on it at once: stacked, or, thrown
// hard, splatted there with no speed.
TEST_F(Flight, ABallReleasedOverAFigureEndsOnItAtOnce) {
    const auto base = place(1, 500, {20}).node;
    launch({510, 10}, {300, 0}, {12}, true);
    EXPECT_EQ(FigureAccess::lastFlight(figures).end, PileFigureController::FlightEnd::onFigure(0));
    EXPECT_EQ(path().size(), 1u);
    ASSERT_EQ(on(1).size(), 1u);
    EXPECT_EQ(on(1)[0].node, base);
    EXPECT_EQ(on(1)[0].radii, (std::vector<double>{20, 12}));

    launch({505, 30}, {1300, 0}, {12}, true);
    EXPECT_EQ(FigureAccess::lastFlight(figures).end.kind, Kind::figure);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].velocity, (Point{0, 220}));
    EXPECT_EQ(on(1).size(), 1u);
    EXPECT_EQ(on(1)[0].radii.size(), 2u);
}

// A snowman of two balls or more is no snowball: it lands beside figures, never on them, and never
// splats.
TEST_F(Flight, SnowmenNeitherStackNorSplat) {
    place(1, 500, {20});
    show({openWindow(7, {600, 0, 200, 500})});
    const auto man = launch({490, 300}, {0, 0}, {20, 14}, true);
    ASSERT_TRUE(find(1, man));
    EXPECT_EQ(on(1).size(), 2u);
    EXPECT_GE(std::abs(find(1, man)->x - 500), 40.0);

    const auto thrown = launch({300, 300}, {1500, 0}, {20, 14}, true);
    ASSERT_TRUE(find(1, thrown));
    EXPECT_TRUE(bursts.empty());
    EXPECT_TRUE(FigureAccess::splats(figures).empty());
}

struct SpacingCase {
    std::string name;
    std::vector<double> others;  // x of balls of radius 20 on the ground
    double dropAt;
    double x;
};

class Spacing : public Flight, public testing::WithParamInterface<SpacingCase> {};

// Landing among figures at its height pushes the figure just clear of them, at most three times,
// never past the display's sides.
TEST_P(Spacing, PushesTheLandedFigureClear) {
    for (double x : GetParam().others) place(1, x, {20});
    const auto node = launch({GetParam().dropAt, 200}, {0, 0}, {10});
    EXPECT_EQ(find(1, node)->x, GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(Cases, Spacing,
                         testing::Values(SpacingCase{"beside one", {500}, 510, 531},
                                         SpacingCase{"to the left of one", {500}, 490, 469},
                                         SpacingCase{"at most three moves", {500, 520, 545, 570}, 505, 576},
                                         SpacingCase{"held on the display", {960}, 970, 990}),
                         test::caseName);

struct RestoreCase {
    std::string name;
    double savedY;
    PileFigureController::Rest rest;
    double y;
};

class Restored : public Flight, public testing::WithParamInterface<RestoreCase> {};

// A figure saved on a window falls from 2 pt above its saved place once the windows are known,
// at once and without a save; even from far off the display it ends on the ground.
TEST_P(Restored, FallsAtOnceWithoutASave) {
    SavedFigure s = saved(250, {20, 14});
    s.y = GetParam().savedY;
    s.rest = "window";
    storeFigures({{"display-1", {s}}});
    enable();
    EXPECT_TRUE(on(1).empty());
    show({openWindow(7, {100, 300, 400, 200})});
    ASSERT_EQ(on(1).size(), 1u);
    EXPECT_EQ(on(1)[0].rest, GetParam().rest);
    EXPECT_EQ(on(1)[0].y, GetParam().y);
    EXPECT_FALSE(on(1)[0].flying);
    EXPECT_FALSE(on(1)[0].node->root->animation("fly"));
    EXPECT_FALSE(FigureAccess::savePending(figures));
    EXPECT_TRUE(FigureAccess::pending(figures).empty());
    EXPECT_LE(path().size(), 901u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Restored,
                         testing::Values(RestoreCase{"onto its window", 500, Rest::onWindow(7, 150), 500},
                                         RestoreCase{"from far above", 1e6, Rest::ground(), 0}),
                         test::caseName);

// After 900 steps in the air a flight ends as a ground landing where it is.
TEST_F(Flight, AFlightEndsAfterNineHundredSteps) {
    launch({500, 1e6}, {0, 0});
    EXPECT_EQ(path().size(), 901u);
    EXPECT_EQ(FigureAccess::lastFlight(figures).end, PileFigureController::FlightEnd::ground());
    EXPECT_GT(path().back().y, 1e5);
    EXPECT_EQ(on(1).back().rest, Rest::ground());
    EXPECT_EQ(on(1).back().y, 0);
}

struct TargetCase {
    std::string name;
    bool fillsUp;
};

class Targets : public Flight, public testing::WithParamInterface<TargetCase> {};

// A ball flying onto a figure is stacked when it lands, unless that figure filled up meanwhile:
// then it stays where it touched, moved clear of figures at its height, and keeps its old rest.
TEST_P(Targets, StackedOnlyWhileTheTargetHasRoom) {
    const auto base = place(1, 500, {20}).node;
    Figure& ball = place(1, 515, {10}, Rest::dock(), 5);
    const auto node = ball.node;
    figures.fly(node, *overlays.at(1),
                {.at = {515, 5}, .velocity = {100, 0}, .launch = PileFigureController::Launch::thrown});
    EXPECT_TRUE(find(1, node)->flying);
    if (GetParam().fillsUp) FigureAccess::placed(figures)[1][0].radii = {20, 14, 10};
    loop.advance(0.1);
    if (GetParam().fillsUp) {
        const Figure* f = find(1, node);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->flying);
        EXPECT_EQ(f->x, 531);
        EXPECT_EQ(f->rest, Rest::dock());
        EXPECT_EQ(find(1, base)->radii.size(), 3u);
    } else {
        EXPECT_FALSE(find(1, node));
        EXPECT_EQ(find(1, base)->radii, (std::vector<double>{20, 10}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Targets,
                         testing::Values(TargetCase{"with room", false}, TargetCase{"filled up meanwhile", true}),
                         test::caseName);

// Animated flights play the planned path and land when it is over, with a squash; with calm on
// there is no squash, a splat takes the ball away at once, and its blob stays still until it goes.
TEST_F(Flight, CalmLeavesOutSquashesAndSlides) {
    const auto node = launch({500, 300}, {0, 0}, {20}, false, true);
    EXPECT_TRUE(find(1, node)->flying);
    EXPECT_EQ(flightPath(*node).size(), path().size());
    loop.advance(FigureAccess::lastFlight(figures).duration + 0.001);
    EXPECT_FALSE(find(1, node)->flying);
    EXPECT_TRUE(node->root->animation("squash"));

    figures.calm = true;
    const auto calmNode = launch({500, 300}, {0, 0}, {20}, false, false);
    EXPECT_FALSE(calmNode->root->animation("squash"));

    show({openWindow(7, {300, 200, 200, 400})});
    const auto thrown = launch({100, 400}, {1300, 0}, {20}, true);
    EXPECT_EQ(thrown->root->superlayer(), nullptr);
    ASSERT_EQ(FigureAccess::splats(figures).size(), 1u);
    const auto blob = FigureAccess::splats(figures).begin()->second.layer;
    EXPECT_FALSE(blob->sublayers().front()->hasAnimations());
    loop.advance(4.9);
    EXPECT_EQ(blob->superlayer(), overlays.at(1)->interactive().get());
    loop.advance(0.1);
    EXPECT_EQ(blob->superlayer(), nullptr);
}

// The same impact point always makes the same blob; seeds that differ only in their lowest bit too.
TEST_F(Flight, OnePointMakesOneBlob) {
    EXPECT_EQ(PileFigureController::snowballOutline(1234, 20), PileFigureController::snowballOutline(1234, 20));
    EXPECT_EQ(PileFigureController::snowballOutline(1234, 20), PileFigureController::snowballOutline(1235, 20));
    EXPECT_NE(PileFigureController::snowballOutline(1234, 20), PileFigureController::snowballOutline(1236, 20));
    // A core, seven lobes and five flecks.
    const Path blob = PileFigureController::snowballOutline(7, 20);
    EXPECT_EQ(std::count_if(blob.elements().begin(), blob.elements().end(),
                            [](const Path::Element& e) { return e.kind == Path::Kind::Move; }),
              13);

    const TrackedWindow w = openWindow(7, {300, 200, 200, 400});
    show({w});
    figures.leaveSplat(*overlays.at(1), w, 350, 300, 12);
    figures.leaveSplat(*overlays.at(1), w, 350, 300, 12);
    ASSERT_EQ(FigureAccess::splats(figures).size(), 2u);
    auto shape = [](const PileFigureController::Splat& s) {
        return std::static_pointer_cast<ShapeLayer>(s.layer->sublayers().front())->path();
    };
    EXPECT_EQ(shape(FigureAccess::splats(figures).begin()->second), shape(std::next(FigureAccess::splats(figures).begin())->second));
}

}  // namespace
