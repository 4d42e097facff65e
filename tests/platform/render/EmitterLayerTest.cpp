/*
 * Checks a particle emitter by asking which particles are alive at a chosen age and comparing
 * their times, positions and looks with values worked out by hand, then by drawing some of them
 * through a compositor. The fixture sets a virtual clock to t0, make() builds the emitter from a
 * cell, and at() reads its particles. Changes to a running emitter take effect at the clock's
 * current time, so a test must advance the loop before it changes a birth rate or a cell's value.
 * The age passed to at() is independent of that clock and may lie ahead of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/BitmapContext.h"
#include "platform/render/Animation.h"
#include "platform/render/Compositor.h"
#include "platform/render/EmitterLayer.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

constexpr double kPi = std::numbers::pi;

Image square(Color c, int side = 4) {
    BitmapContext ctx(side, side);
    ctx.setFillColor(c);
    ctx.fillRect({0, 0, double(side), double(side)});
    return ctx.makeImage();
}

// A still particle cell: no motion, no spread, long-lived, 10 births a second.
EmitterCell stillCell() {
    EmitterCell c;
    // Key paths such as emitterCells.flake.velocity find the cell by this name.
    c.name = "flake";
    c.contents = square(Color::white(1));
    // Long enough to outlast the tests that leave it alone, so there the number of living
    // particles equals the number of births.
    c.birthRate = 10;
    c.lifetime = 100;
    return c;
}

// A point emitter at (50, 50) of a 100 × 100 layer, begun at t0 on the virtual clock.
class EmitterTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    double t0 = 0;
    std::shared_ptr<EmitterLayer> emitter;

    // The start at 10 is also written into age() below, which cannot see t0; change both together.
    void SetUp() override {
        loop.advanceTo(10);
        t0 = loop.time();
    }
    // Must run before at(), which reads through the emitter pointer. The clock still stands at t0
    // afterwards, so a setter chained to the result applies from the very first birth.
    EmitterLayer& make(const EmitterCell& cell) {
        emitter = EmitterLayer::make();
        emitter->setFrame({0, 0, 100, 100});
        emitter->setEmitterPosition({50, 50});
        emitter->setCells({cell});
        return *emitter;
    }
    const std::vector<EmitterLayer::Particle>& at(double age) { return emitter->particlesAt(t0 + age); }
};

// --- births ---

struct BirthCase {
    const char* name;
    double cellRate;
    // Multiplies the cell's rate: 4 a second times 0.5 gives 2 a second.
    double layerRate;
    double span;  // s after the begin time
    // For a positive rate this is the whole part of rate times span, plus one for the birth at the
    // begin time itself: 2 a second over 3 s gives 6 + 1 = 7, and 10 a second over 0.0999 s gives
    // 0 + 1 = 1.
    size_t born;
};

class EmitterBirths : public EmitterTest, public testing::WithParamInterface<BirthCase> {};

TEST_P(EmitterBirths, ComeAtFixedTimesFromTheBeginTime) {
    const BirthCase& c = GetParam();
    EmitterCell cell = stillCell();
    cell.birthRate = c.cellRate;
    make(cell).setBirthRate(c.layerRate);
    const auto& particles = at(c.span);
    ASSERT_EQ(particles.size(), c.born);
    // A zero rate leaves the list empty, so the division by the rate below is not reached.
    for (size_t k = 0; k < particles.size(); ++k)
        EXPECT_NEAR(particles[k].birthTime, t0 + double(k) / (c.cellRate * c.layerRate), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Spans, EmitterBirths,
                         testing::Values(BirthCase{"TenASecondForOneSecondBothEndsIncluded", 10, 1, 1, 11},
                                         BirthCase{"LayerRateMultiplies", 4, 0.5, 3, 7},
                                         BirthCase{"JustBeforeTheNextBirth", 10, 1, 0.0999, 1},
                                         BirthCase{"AZeroLayerRateGivesNone", 10, 0, 5, 0},
                                         BirthCase{"AZeroCellRateGivesNone", 0, 1, 5, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EmitterTest, ABirthRateDroppedToZeroStopsBirthsThere) {
    // A burst: 40 a second for 0.05 s is two particles.
    EmitterCell cell = stillCell();
    cell.birthRate = 40;
    make(cell);
    loop.advanceTo(t0 + 0.05);
    // Births fall at 0 and 0.025 s; the third would be due at 0.05 s, the very moment the rate
    // drops, and must not come.
    emitter->setBirthRate(0);
    EXPECT_EQ(at(1).size(), 2u);
}

// --- ranges: each spreads its value over value ± range (the emission range is the cone's width) ---

struct RangeCase {
    const char* name;
    std::function<void(EmitterCell&)> set;
    // Works the spread property back out of the particle's state, since position and rotation hold
    // the result of motion rather than the speed drawn at birth.
    std::function<double(const EmitterLayer::Particle&)> measure;  // at age 1 s
    double low, high;
};

class EmitterRanges : public EmitterTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(EmitterRanges, SpreadUniformlyOverTheRange) {
    const RangeCase& c = GetParam();
    EmitterCell cell = stillCell();
    // Half a second at this rate gives enough samples to find the ends of the range. With 1000
    // uniform draws, the chance that none lands in the lowest 3% is 0.97 to the power 1000, about
    // 6e-14.
    cell.birthRate = 2000;
    c.set(cell);
    make(cell);
    emitter->setBirthRate(1);
    loop.advanceTo(t0 + 0.5);
    emitter->setBirthRate(0);  // 1000 particles, all 0.5...1 s old at age 1
    double lo = 1e9, hi = -1e9;
    size_t n = 0;
    for (const auto& p : at(1)) {
        const double v = c.measure(p);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ++n;
    }
    ASSERT_GT(n, 500u);
    // The outer limits are strict but for rounding, while the extremes need only come within 3% of
    // the width: for velocities of 15 to 25, below 15.3 and above 24.7.
    const double slack = (c.high - c.low) * 0.03;
    EXPECT_GE(lo, c.low - 1e-9);
    EXPECT_LE(hi, c.high + 1e-9);
    EXPECT_LT(lo, c.low + slack) << "the range's low end is reached";
    EXPECT_GT(hi, c.high - slack) << "the range's high end is reached";
}

// The measuring lambdas capture nothing, so the time of observation is fixed here. Every age is at
// least 0.5 s in the range test, so dividing by it is sound.
double age(const EmitterLayer::Particle& p) { return 11 - p.birthTime; }  // t0 = 10, seen at t0 + 1

// With longitude 0 a particle falls straight down from y = 50, so its drop over its age is its
// speed. The atan2 call undoes the (sin, -cos) direction to recover the angle. A cone 0.4 wide
// about 0.5 reaches 0.2 to either side, giving 0.3 to 0.7, whereas the other ranges reach their
// full amount to either side.
INSTANTIATE_TEST_SUITE_P(
    Properties, EmitterRanges,
    testing::Values(
        RangeCase{"Velocity", [](EmitterCell& c) { c.velocity = 20, c.velocityRange = 5; },
                  [](const auto& p) { return (50 - p.position.y) / age(p); }, 15, 25},
        RangeCase{"EmissionRangeIsTheConesWidth",
                  [](EmitterCell& c) { c.velocity = 10, c.emissionLongitude = 0.5, c.emissionRange = 0.4; },
                  [](const auto& p) { return std::atan2(p.position.x - 50, 50 - p.position.y); }, 0.3, 0.7},
        RangeCase{"Scale", [](EmitterCell& c) { c.scale = 1, c.scaleRange = 0.25; },
                  [](const auto& p) { return p.scale; }, 0.75, 1.25},
        RangeCase{"Alpha", [](EmitterCell& c) { c.color.a = 0.6, c.alphaRange = 0.2; },
                  [](const auto& p) { return p.alpha; }, 0.4, 0.8},
        RangeCase{"Spin", [](EmitterCell& c) { c.spin = 1, c.spinRange = 0.5; },
                  [](const auto& p) { return p.rotation / age(p); }, 0.5, 1.5}),
    [](const auto& info) { return info.param.name; });

TEST_F(EmitterTest, LifetimeRangeSpreadsTheDeaths) {
    EmitterCell cell = stillCell();
    cell.birthRate = 1000;
    cell.lifetime = 2;
    cell.lifetimeRange = 0.5;
    make(cell);
    loop.advanceTo(t0 + 0.1);
    emitter->setBirthRate(0);  // 100 particles born in the first 0.1 s
    EXPECT_EQ(at(1.49).size(), 100u) << "none dies before 1.5 s";
    // Ages now run from 1.951 to 2.05 s, near the middle of the 1.5 to 2.5 s lifetimes, so about
    // half should be alive; the wide limits allow for chance.
    const size_t halfway = at(2.05).size();
    EXPECT_GT(halfway, 25u);
    EXPECT_LT(halfway, 75u);
    // The youngest was born at 0.099 s and is 2.501 s old here, just past the longest lifetime.
    EXPECT_EQ(at(2.6).size(), 0u) << "all have died by 2.5 s";
}

// --- motion ---

struct DirectionCase {
    const char* name;
    double longitude;
    // Unit vector with y pointing up, so falling is -1.
    Point direction;
};

class EmitterDirections : public EmitterTest, public testing::WithParamInterface<DirectionCase> {};

TEST_P(EmitterDirections, FollowSinMinusCosOfTheLongitude) {
    EmitterCell cell = stillCell();
    cell.velocity = 30;
    cell.emissionLongitude = GetParam().longitude;
    make(cell);
    // The oldest particle comes first. At 30 points a second it has gone 60 points in 2 s.
    const auto& p = at(2).front();  // born at t0, 2 s old
    EXPECT_NEAR(p.position.x, 50 + 60 * GetParam().direction.x, 1e-9);
    EXPECT_NEAR(p.position.y, 50 + 60 * GetParam().direction.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Longitudes, EmitterDirections,
                         testing::Values(DirectionCase{"ZeroFalls", 0, {0, -1}},
                                         DirectionCase{"PiRises", kPi, {0, 1}},
                                         DirectionCase{"HalfPiDriftsRight", kPi / 2, {1, 0}},
                                         DirectionCase{"MinusHalfPiDriftsLeft", -kPi / 2, {-1, 0}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EmitterTest, PinnedPositionsUnderAcceleration) {
    EmitterCell cell = stillCell();
    cell.birthRate = 2;
    cell.velocity = 10;
    cell.emissionLongitude = kPi / 2;  // along +x
    cell.xAcceleration = -4;
    cell.yAcceleration = -10;
    make(cell);
    // Two births a second over 3 s, both ends included, give 7 particles.
    const auto& ps = at(3);
    ASSERT_EQ(ps.size(), 7u);
    // Born at 0, 0.5 and 3 s: ages 3, 2.5 and 0.
    EXPECT_NEAR(ps[0].position.x, 50 + 30 - 18, 1e-9);
    // Displacement is velocity times age plus half the acceleration times age squared: at age 3, x
    // moves 10 * 3 - 4 * 9 / 2 = 30 - 18 and y moves -10 * 9 / 2 = -45.
    EXPECT_NEAR(ps[0].position.y, 50 - 45, 1e-9);
    EXPECT_NEAR(ps[1].position.x, 50 + 25 - 12.5, 1e-9);
    EXPECT_NEAR(ps[1].position.y, 50 - 31.25, 1e-9);
    EXPECT_EQ(ps[6].position, (Point{50, 50}));
}

TEST_F(EmitterTest, AlphaSpeedFadesAndAFadedParticleDrawsNothing) {
    EmitterCell cell = stillCell();
    cell.birthRate = 0.1;  // one particle in the span
    cell.color.a = 0.8;
    cell.alphaSpeed = -0.5;
    cell.scaleSpeed = 0.5;
    make(cell);
    EXPECT_NEAR(at(1).front().alpha, 0.3, 1e-9);
    EXPECT_NEAR(at(1).front().scale, 1.5, 1e-9);
    // contentBounds takes no time and answers for the particles last worked out, so the at() call
    // before each of these checks matters.
    EXPECT_FALSE(emitter->contentBounds(emitter->model()).isNull());
    // 0.8 - 0.5 * 2 would be -0.2; alpha stops at 0, and the particle stays in the list because
    // its lifetime has not run out.
    EXPECT_EQ(at(2).front().alpha, 0);
    EXPECT_TRUE(emitter->contentBounds(emitter->model()).isNull()) << "alive but invisible";
}

TEST_F(EmitterTest, ParticlesExpireAtTheirLifetime) {
    EmitterCell cell = stillCell();
    cell.birthRate = 0.1;
    cell.lifetime = 2;
    make(cell);
    EXPECT_EQ(at(1.999).size(), 1u);
    // A particle lives while its age is below its lifetime, so at exactly 2 s it is gone.
    EXPECT_EQ(at(2).size(), 0u);
}

// --- determinism ---

EmitterCell busyCell() {
    // Spreads lifetime, speed, direction, scale and spin at once, so two emitters agree only if
    // they draw the same random values for the same births.
    EmitterCell c = stillCell();
    c.birthRate = 30;
    c.lifetime = 4;
    c.lifetimeRange = 1;
    c.velocity = 40;
    c.velocityRange = 20;
    c.emissionRange = 1;
    c.yAcceleration = -5;
    c.scaleRange = 0.3;
    c.spinRange = 2;
    return c;
}

// Compares by index, so the order must match too. A failed ASSERT leaves this helper but not the
// calling test, and the check for an empty list keeps two empty results from passing as equal.
void expectSameParticles(const std::vector<EmitterLayer::Particle>& a, const std::vector<EmitterLayer::Particle>& b) {
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].position.x, b[i].position.x, 1e-6);
        EXPECT_NEAR(a[i].position.y, b[i].position.y, 1e-6);
        EXPECT_DOUBLE_EQ(a[i].scale, b[i].scale);
        EXPECT_DOUBLE_EQ(a[i].rotation, b[i].rotation);
    }
}

TEST_F(EmitterTest, APrewarmedLayerShowsWhatALayerRunFromItsBeginTimeShows) {
    make(busyCell());
    emitter->setEmitterShape(EmitterShape::Line);
    emitter->setEmitterSize({80, 1});
    emitter->setSeed(7);
    Compositor compositor;
    // The uneven steps show that the result does not depend on when frames were drawn. Nine
    // seconds exceed the longest lifetime of 5 s, so early particles have already died.
    for (double t = t0; t < t0 + 9; t += 0.37) compositor.render(*emitter, t, {100, 100}, 1);  // frames at odd times
    const auto run = emitter->particlesAt(t0 + 9);

    loop.advanceTo(t0 + 9);
    auto late = EmitterLayer::make();
    late->setFrame({0, 0, 100, 100});
    late->setEmitterPosition({50, 50});
    late->setEmitterShape(EmitterShape::Line);
    late->setEmitterSize({80, 1});
    late->setSeed(7);
    late->setCells({busyCell()});
    // The clock stands at t0 + 9 and this layer has drawn no frames, so its whole past must be
    // worked out in one go.
    late->setBeginTime(t0);
    expectSameParticles(late->particlesAt(t0 + 9), run);

    late->setSeed(8);
    EXPECT_NE(late->particlesAt(t0 + 9).front().position, run.front().position) << "another seed, other particles";
}

TEST_F(EmitterTest, AKeyPathChangeTouchesOnlyLaterBirths) {
    EmitterCell cell = stillCell();
    cell.velocity = 10;
    make(cell);
    loop.advanceTo(t0 + 1);
    EXPECT_TRUE(emitter->setValue("emitterCells.flake.velocity", 50));
    EXPECT_EQ(emitter->value("emitterCells.flake.velocity"), 50);
    for (const auto& p : at(2)) {
        const double speed = (50 - p.position.y) / (t0 + 2 - p.birthTime);
        // Leaves out the particle born at the moment of observation: its age is 0, so it has no
        // measurable speed. The small margins absorb rounding in birth times, and the birth at
        // exactly t0 + 1 already counts as having the new velocity.
        if (p.birthTime < t0 + 2 - 1e-9) {
            EXPECT_NEAR(speed, p.birthTime < t0 + 1 - 1e-9 ? 10 : 50, 1e-6);
        }
    }
    EXPECT_EQ(at(2).size(), 21u) << "the birth count runs on across the change";
    // An unknown cell, an unknown property and a path without the cell prefix are each refused.
    EXPECT_FALSE(emitter->setValue("emitterCells.other.velocity", 5));
    EXPECT_FALSE(emitter->setValue("emitterCells.flake.colour", 5));
    EXPECT_FALSE(emitter->setValue("velocity", 5));
}

TEST_F(EmitterTest, AnEmitterPositionAnimationMovesWhereLaterParticlesAreBorn) {
    make(stillCell());
    BasicAnimation move("emitterPosition");
    move.from = Point{0, 50};
    move.to = Point{100, 50};
    move.duration = 1;
    // The eleventh particle is born at 1 s, just as the move ends, so the end value has to hold at
    // that instant.
    move.fillMode = FillMode::Forwards;
    move.removedOnCompletion = false;
    emitter->addAnimation(move, "move", t0);
    const auto& ps = at(1);
    ASSERT_EQ(ps.size(), 11u);
    // The particles do not move, so each stays where the emitter was at its birth: one born at 0.3
    // s sits at x = 30.
    for (const auto& p : ps) EXPECT_NEAR(p.position.x, 100 * (p.birthTime - t0), 1e-6);
}

TEST_F(EmitterTest, LiveUntilTheLastDeathOnceTheBirthRateDropsToZero) {
    EXPECT_FALSE(EmitterLayer::make()->isLive()) << "no cells, nothing to draw";
    EmitterCell cell = stillCell();
    cell.lifetime = 1.5;
    make(cell);
    EXPECT_TRUE(emitter->isLive());
    EXPECT_TRUE(std::isinf(emitter->liveUntil(t0)));
    loop.advanceTo(t0 + 1);
    emitter->setBirthRate(0);
    // The last birth came at 0.9 s.
    EXPECT_NEAR(emitter->liveUntil(t0 + 1), t0 + 0.9 + 1.5, 1e-9);
    // The last particle lives until 2.4 s; the one before it, born at 0.8 s, died at 2.3 s.
    EXPECT_EQ(at(2.39).size(), 1u);
    EXPECT_EQ(at(2.41).size(), 0u);
}

// --- drawing ---

// Two faint red particles (alpha 0.4) on the same spot, drawn by a compositor.
struct BlendCase {
    const char* name;
    EmitterRenderMode mode;
    int alpha;  // of the overlap, 0...255
};

class EmitterBlending : public EmitterTest, public testing::WithParamInterface<BlendCase> {};

TEST_P(EmitterBlending, OverlapsAddOnlyInAdditiveMode) {
    EmitterCell cell = stillCell();
    cell.contents = square(Color::rgba(1, 0, 0, 0.4), 8);
    // Births at 0 and 1 s put two motionless particles on the same spot by the time of the frame.
    cell.birthRate = 1;
    make(cell).setRenderMode(GetParam().mode);
    Compositor compositor;
    const Image frame = compositor.render(*emitter, t0 + 1, {100, 100}, 1);
    const uint32_t px = frame.pixelYUp(50, 50);
    EXPECT_NEAR(int(px >> 24), GetParam().alpha, 2);
    EXPECT_EQ(px & 0xff, 0u) << "red stays red";
    EXPECT_EQ(frame.pixelYUp(60, 50), 0u) << "nothing beside the 8 px picture";
}

// Drawing over gives 0.4 + 0.4 * (1 - 0.4) = 0.64, which is 163 of 255; adding gives 0.8, which is
// 204.
INSTANTIATE_TEST_SUITE_P(Modes, EmitterBlending,
                         testing::Values(BlendCase{"UnorderedDrawsOver", EmitterRenderMode::Unordered, 163},
                                         BlendCase{"AdditiveAdds", EmitterRenderMode::Additive, 204}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EmitterTest, FramesRedrawOnlyWhereTheParticlesFly) {
    auto root = Layer::make();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, 400, 400});
    EmitterCell cell = stillCell();
    cell.velocity = 20;
    cell.lifetime = 1;
    make(cell);
    // The layer covers the whole target, so a small damage box can come only from the particles'
    // own extent, not from the layer's frame.
    emitter->setFrame({0, 0, 400, 400});
    emitter->setEmitterPosition({100, 300});
    root->addSublayer(emitter);
    Compositor compositor;
    // Gives the compositor an earlier frame, so that the next one is damaged by movement alone.
    compositor.render(*root, t0 + 0.5, {400, 400}, 1);
    compositor.render(*root, t0 + 0.55, {400, 400}, 1);
    // Particles lie between y = 280 and 300 at x = 100 (a 4 pt picture).
    const DamageRect box = compositor.lastDamage().bounds();
    // The particles share one column 4 points wide and fall at most 20 points in their 1 s life,
    // so 4 by 24 is the most they cover; the limits leave room for edges.
    EXPECT_LE(box.width, 10);
    EXPECT_LE(box.height, 30);
    EXPECT_GE(box.x, 94);
    EXPECT_TRUE(std::isinf(compositor.animatingUntil()));
    loop.advanceTo(t0 + 1);
    emitter->setBirthRate(0);
    // The last birth before the rate dropped came at 0.9 s and died at 1.9 s, well before this
    // frame.
    compositor.render(*root, t0 + 3, {400, 400}, 1);
    EXPECT_LT(compositor.animatingUntil(), t0 + 3) << "every particle has died";
}

}  // namespace
