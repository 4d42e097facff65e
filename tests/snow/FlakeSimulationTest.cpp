#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <optional>
#include <vector>

#include "snow/FlakeSimulation.h"
#include "snow/FlatSurface.h"
#include "state/WinterContent.h"

namespace tevra {
namespace {

// A model whose flakes only fall: no wind, no sway, so a test can say where a flake will be.
FallModel stillModel() {
    FallModel m;
    m.perMegapoint = {0, 10};
    m.size = {2, 2};
    m.speed = {50, 50};
    m.alpha = {1, 1};
    m.swayRate = {1, 1};
    m.deposition = 0.25;
    return m;
}

Flake flakeAt(double x, double y, double fall = 100, bool lands = true) {
    Flake f;
    f.x = x;
    f.y = y;
    f.vy = -fall;
    f.fallSpeed = fall;
    f.size = 2;
    f.alpha = 1;
    f.lands = lands;
    return f;
}

// A 1000 × 800 pt screen with target 0 unless a test sets it.
FlakeSimulation stillSimulation() {
    FlakeSimulation sim(stillModel());
    sim.width = 1000;
    sim.height = 800;
    return sim;
}

LandingField::Surface windowTop(uint32_t number, double top, double from, double to) {
    return test::flatSurface(SurfaceID::window(number), top, from, to);
}

TEST(FlakeSimulation, StartsWithTheSeededGenerator) {
    FlakeSimulation sim(stillModel());
    EXPECT_EQ(sim.random.state, 989774u);
    EXPECT_EQ(sim.random.nextUnit(), 0.8298334516289905);
    EXPECT_EQ(sim.intensity, 0.35);
    EXPECT_EQ(sim.multiplier, 1);
    EXPECT_EQ(sim.sizeScale, 1);
    EXPECT_TRUE(sim.flakes.empty());
}

TEST(FlakeSimulation, ZeroStepChangesNothing) {
    FlakeSimulation sim = stillSimulation();
    sim.flakes = {flakeAt(10, 10), flakeAt(20, 500)};
    const std::vector<Flake> before = sim.flakes;
    sim.step(PointerInput{{10, 10}, {2000, 0}}, 0, 1);
    EXPECT_EQ(sim.flakes, before);
    EXPECT_EQ(sim.time, 0);
    EXPECT_TRUE(sim.gusts.empty());
}

// A flake that falls out at the bottom comes back 4 to 40 pt above the top while the screen needs
// it, and is dropped when there are more flakes than the target.
struct RecycleCase {
    const char* name;
    int64_t target;
    size_t flakesAfter;
};

class FlakeRecycling : public testing::TestWithParam<RecycleCase> {};

TEST_P(FlakeRecycling, RespawnsAboveTheTopOrDrops) {
    FlakeSimulation sim = stillSimulation();
    sim.target = GetParam().target;
    sim.flakes = {flakeAt(500, -3.5), flakeAt(100, 400)};  // the first is 0.5 pt from leaving
    sim.step(std::nullopt, 0.1, 0);
    ASSERT_EQ(sim.flakes.size(), GetParam().flakesAfter);
    EXPECT_NEAR(sim.flakes.back().y, 400 - 10, 0.5);  // the other still falls
    if (GetParam().flakesAfter == 2) {
        EXPECT_GE(sim.flakes[0].y, 800 + 4);
        EXPECT_LE(sim.flakes[0].y, 800 + 40);
        EXPECT_EQ(sim.flakes[0].fallSpeed, 50);  // fresh from the model
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlakeRecycling,
                         testing::Values(RecycleCase{"AtTarget", 2, 2}, RecycleCase{"Surplus", 1, 1}),
                         [](const auto& info) { return info.param.name; });

struct WrapCase {
    const char* name;
    double x;
    double vx;
    double expected;  // x after one 0.1 s step: vx eases by 12 % toward 0 first
};

class FlakeWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(FlakeWrap, ReentersOnTheOtherSide) {
    FlakeSimulation sim = stillSimulation();
    sim.target = 1;
    Flake f = flakeAt(GetParam().x, 400);
    f.vx = GetParam().vx;
    sim.flakes = {f};
    sim.step(std::nullopt, 0.1, 0);
    ASSERT_EQ(sim.flakes.size(), 1u);
    EXPECT_NEAR(sim.flakes[0].x, GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlakeWrap,
                         testing::Values(WrapCase{"PastTheRight", 1025, 100, 1025 + 8.8 - 1060},
                                         WrapCase{"PastTheLeft", -25, -100, -25 - 8.8 + 1060},
                                         WrapCase{"InsideTheMargin", 1015, 100, 1015 + 8.8}),
                         [](const auto& info) { return info.param.name; });

// One flake falling from `from` to about from - 10 over windows, the screen `height` tall.
struct LandCase {
    const char* name;
    bool lands;
    double from;
    double height;
    std::optional<SurfaceID> expected;
};

class FlakeLanding : public testing::TestWithParam<LandCase> {};

TEST_P(FlakeLanding, LandsOnTheHighestTopCrossed) {
    const LandCase& c = GetParam();
    FlakeSimulation sim = stillSimulation();
    sim.height = c.height;
    sim.target = 1;
    sim.flakes = {flakeAt(150, c.from, 100, c.lands)};
    LandingField field;
    field.surfaces = {windowTop(1, 495, 100, 200), windowTop(2, 498, 100, 200), windowTop(3, 700, 300, 400)};
    std::vector<Landing> landings;
    sim.stepLanding(std::nullopt, 0.1, 0, field, landings);
    if (!c.expected) {
        EXPECT_TRUE(landings.empty());
        ASSERT_EQ(sim.flakes.size(), 1u);
        EXPECT_LT(sim.flakes[0].y, c.from - 9);  // passed through
        return;
    }
    ASSERT_EQ(landings.size(), 1u);
    EXPECT_EQ(landings[0].surface, *c.expected);
    EXPECT_EQ(landings[0].x, 150);
    EXPECT_EQ(landings[0].volume, 2 * 2 * 0.25);
    EXPECT_EQ(landings[0].spread, 0);
    ASSERT_EQ(sim.flakes.size(), 1u);
    EXPECT_GE(sim.flakes[0].y, c.height + 4);  // recycled
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlakeLanding,
    testing::Values(LandCase{"HigherOfTwoTops", true, 500, 800, SurfaceID::window(2)},
                    LandCase{"ForegroundPassesThrough", false, 500, 800, std::nullopt},
                    LandCase{"AboveTheTopOfTheScreen", true, 500, 490, std::nullopt},
                    LandCase{"JustBelowTheTopOfTheScreen", true, 500, 491, SurfaceID::window(2)}),
    [](const auto& info) { return info.param.name; });

TEST(FlakeSimulation, WithoutSurfacesNothingLands) {
    FlakeSimulation sim = stillSimulation();
    sim.target = 1;
    sim.flakes = {flakeAt(150, 5)};
    std::vector<Landing> landings;
    sim.stepLanding(std::nullopt, 0.1, 0, LandingField{}, landings);
    EXPECT_TRUE(landings.empty());
}

TEST(FlakeSimulation, LoweringTheIntensityThinsOnlyAboveTheTop) {
    FlakeSimulation sim = stillSimulation();
    sim.width = sim.height = 1000;
    for (int i = 0; i < 10; ++i) sim.flakes.push_back(flakeAt(i, 500));   // on screen
    for (int i = 0; i < 10; ++i) sim.flakes.push_back(flakeAt(i, 1500));  // above the top
    // The same draws the thinning takes: one per flake above the top, kept when u <= 5 / 20.
    SplitMix64 draws = sim.random;
    std::vector<double> kept;
    for (int i = 0; i < 10; ++i)
        if (draws.nextUnit() <= 0.25) kept.push_back(i);
    ASSERT_FALSE(kept.empty()) << "the seed must keep some flakes to tell a ratio from integer division";

    sim.setIntensity(0.5, 1);  // [0, 10] per 10^6 pt² at 0.5 on 1000 × 1000: 5 flakes

    EXPECT_EQ(sim.target, 5);
    ASSERT_EQ(sim.flakes.size(), 10 + kept.size());
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(sim.flakes[i].x, double(i));
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(sim.flakes[10 + i].x, kept[i]);  // order kept
    EXPECT_EQ(sim.random.state, draws.state);
}

TEST(FlakeSimulation, TargetScalesByTheMultiplierAndTruncates) {
    FlakeSimulation sim = stillSimulation();
    sim.width = sim.height = 1000;
    sim.setIntensity(1, 0.55);  // 10 × 0.55
    EXPECT_EQ(sim.target, 5);
    sim.setIntensity(1, -1);
    EXPECT_EQ(sim.target, 0);
}

// Gust creation from one pointer sample; `lastGust` is where and how old the newest gust is.
struct GustCase {
    const char* name;
    double speed;
    std::optional<FlakeSimulation::Gust> lastGust;
    size_t gustsAfter;
};

class GustCreation : public testing::TestWithParam<GustCase> {};

TEST_P(GustCreation, FollowsFastStrokesWithSpacing) {
    FlakeSimulation sim = stillSimulation();
    if (GetParam().lastGust) sim.gusts = {*GetParam().lastGust};
    sim.updateGusts(PointerInput{{500, 400}, {0, GetParam().speed}}, 0);
    ASSERT_EQ(sim.gusts.size(), GetParam().gustsAfter);
    if (sim.gusts.size() == (GetParam().lastGust ? 2u : 1u)) {
        const FlakeSimulation::Gust& g = sim.gusts.back();
        EXPECT_EQ(g.point, (Point{500, 400}));
        EXPECT_EQ(g.age, 0);
        EXPECT_NEAR(g.velocity.y, GetParam().speed * std::min(700 / GetParam().speed, 1.0) * 0.5, 1e-9);
        // Alternates with the last one; the first turns clockwise.
        EXPECT_EQ(g.spin, GetParam().lastGust ? -GetParam().lastGust->spin : -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GustCreation,
    testing::Values(GustCase{"TooSlow", 899.9, std::nullopt, 0}, GustCase{"Fast", 900, std::nullopt, 1},
                    GustCase{"YoungAndNear", 1500, FlakeSimulation::Gust{{500, 317}, {}, 0.49, -1}, 1},
                    GustCase{"YoungAndFar", 1500, FlakeSimulation::Gust{{500, 316}, {}, 0.49, -1}, 2},
                    GustCase{"OldAndNear", 1500, FlakeSimulation::Gust{{500, 400}, {}, 0.5, 1}, 2}),
    [](const auto& info) { return info.param.name; });

TEST(FlakeSimulation, TheNinthGustPushesOutTheOldest) {
    FlakeSimulation sim = stillSimulation();
    for (int i = 0; i < 8; ++i) sim.gusts.push_back({{double(i) * 200, 0}, {}, 1.0 - i * 0.1, i % 2 ? 1.0 : -1.0});
    sim.updateGusts(PointerInput{{5000, 0}, {1000, 0}}, 0);
    ASSERT_EQ(sim.gusts.size(), 8u);
    EXPECT_EQ(sim.gusts.front().point.x, 200);
    EXPECT_EQ(sim.gusts.back().point.x, 5000);
}

TEST(FlakeSimulation, GustsAgeDriftAndExpire) {
    FlakeSimulation sim = stillSimulation();
    sim.gusts = {{{0, 0}, {100, 0}, 1.2, 1}, {{0, 0}, {100, 0}, 0.2, -1}};
    sim.updateGusts(std::nullopt, 0.1);
    ASSERT_EQ(sim.gusts.size(), 1u);  // 1.3 s old: gone
    EXPECT_NEAR(sim.gusts[0].age, 0.3, 1e-12);
    EXPECT_NEAR(sim.gusts[0].point.x, 10, 1e-12);
    EXPECT_NEAR(sim.gusts[0].velocity.x, 75, 1e-12);  // damped by 1 - 2.5 dt
}

// Whether a flake at a distance from a gust or the pointer is moved. The gust's reach grows from
// 84 pt at birth to 120 × (0.5 + 0.7) = 144 pt at the end of its life.
struct ReachCase {
    const char* name;
    double gustAge;      // < 0: no gust
    double pointerSpeed; // 0: no pointer
    double distance;
    bool moved;
};

class FlakeDisturbance : public testing::TestWithParam<ReachCase> {};

TEST_P(FlakeDisturbance, ReachesOnlyWithinItsRadius) {
    const ReachCase& c = GetParam();
    FlakeSimulation sim = stillSimulation();
    sim.target = 1;
    sim.flakes = {flakeAt(500 + c.distance, 400)};
    if (c.gustAge >= 0) sim.gusts = {{{500, 400}, {0, 0}, c.gustAge, 1}};
    FlakeSimulation calm = sim;
    calm.gusts.clear();
    std::optional<PointerInput> pointer;
    if (c.pointerSpeed > 0) pointer = PointerInput{{500, 400}, {0, c.pointerSpeed}};
    sim.step(pointer, 0.01, 0);
    calm.step(std::nullopt, 0.01, 0);
    EXPECT_EQ(sim.flakes[0] != calm.flakes[0], c.moved);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlakeDisturbance,
                         testing::Values(ReachCase{"NewGustNear", 0, 0, 80, true},
                                         ReachCase{"NewGustBeyond84", 0, 0, 86, false},
                                         ReachCase{"OldGustAt130", 1.2, 0, 130, true},
                                         ReachCase{"OldGustBeyondItsReach", 1.2, 0, 140, false},
                                         ReachCase{"SlowPointer", -1, 19, 10, false},
                                         ReachCase{"PointerNear", -1, 25, 10, true},
                                         ReachCase{"PointerBeyond80", -1, 400, 81, false}),
                         [](const auto& info) { return info.param.name; });

// Pinned values of the winter snowfall, so a change in the order of draws or in the maths shows
// (worked out by a separate script, not by this code).
// A panel's bar under the snow: no flake is drawn over it (one that may land on the bar's pile
// reaches at most the top edge with its centre), while beside it the flakes fall on to the screen's
// bottom.
TEST(FlakeSimulation, NoFlakeCrossesTheCoveredBar) {
    FlakeSimulation sim(*winterParticles().fall);
    sim.width = 1000;
    sim.height = 400;
    sim.setIntensity(1, 1);
    sim.reset();
    LandingField field;
    field.cover = Rect(0, 0, 600, 20);
    std::vector<Landing> landings;
    int over = 0, beside = 0;
    for (int frame = 0; frame < 30 * 20; ++frame) {
        sim.stepLanding(std::nullopt, 1.0 / 30, 0.3, field, landings);
        for (const Flake& f : sim.flakes) {
            const double reach = f.lands ? 0 : f.size / 2;  // how far below its centre it may not reach
            if (f.x >= 0 && f.x <= 600 && f.y - reach < 20 && f.y + f.size / 2 > 0) ++over;
            if (f.x > 620 && f.y < 10) ++beside;
        }
    }
    EXPECT_EQ(over, 0);
    EXPECT_GT(beside, 100);

    // With the bar's pile on its top edge (no garland lifting it), the snow still lands there.
    field.surfaces = {windowTop(1, 20, 0, 600)};
    landings.clear();
    for (int frame = 0; frame < 30 * 20; ++frame) sim.stepLanding(std::nullopt, 1.0 / 30, 0.3, field, landings);
    EXPECT_GT(std::count_if(landings.begin(), landings.end(), [](const Landing& l) { return l.x <= 600; }), 100);
}

TEST(FlakeSimulation, WinterPrewarmIsRepeatable) {
    FlakeSimulation sim(*winterParticles().fall);
    sim.width = 200;
    sim.height = 100;
    sim.setIntensity(1, 1);
    ASSERT_EQ(sim.target, 28);  // 1400 per 10^6 pt² on 20 000 pt²
    sim.reset();
    ASSERT_EQ(sim.flakes.size(), 28u);
    const Flake& f = sim.flakes[0];
    EXPECT_DOUBLE_EQ(f.x, 58.12610507377774);
    EXPECT_DOUBLE_EQ(f.y, 99.58001419547885);
    EXPECT_DOUBLE_EQ(f.size, 4.4420680136089);
    EXPECT_DOUBLE_EQ(f.fallSpeed, 50.020748708837814);
    EXPECT_EQ(sim.random.state, 2334088225143309029u);
}

TEST(FlakeSimulation, WinterFirstLandingIsRepeatable) {
    FlakeSimulation sim(*winterParticles().fall);
    sim.width = 200;
    sim.height = 100;
    sim.setIntensity(1, 1);
    sim.reset();
    LandingField field;
    field.surfaces = {windowTop(7, 40, 0, 200)};
    std::vector<Landing> landings;
    int frames = 0;
    while (landings.empty() && frames < 300) {
        sim.stepLanding(std::nullopt, 1.0 / 30, 0.2, field, landings);
        ++frames;
    }
    ASSERT_FALSE(landings.empty());
    EXPECT_EQ(landings.size(), 1u);
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(landings[0].surface, SurfaceID::window(7));
    EXPECT_DOUBLE_EQ(landings[0].x, 180.10443052546344);
    EXPECT_DOUBLE_EQ(landings[0].volume, 4.439408511128532);
}

}  // namespace
}  // namespace tevra
