/*
 * Checks how a ParticleField turns a particle style and a snow area into emitters, three for each
 * style layer. The constructor makes the emitters, but their cells come only with the first resize
 * to a real size, so most tests resize before they read cells. Wind then moves, widens and tilts
 * the emitter lines, while intensity, size and opacity adjust what is already there. Time comes
 * from a virtual main loop that the tests advance by hand, which makes commits and begin times
 * exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/render/Animation.h"
#include "platform/render/Transaction.h"
#include "snow/ParticleField.h"
#include "state/WinterContent.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

// The tangent of 0.6 radians, the steepest tilt the wind gives a flake.
constexpr double kTan06 = 0.6841368083416923;

// The ranges are fixed because the expected numbers below derive from them: speed 20 to 40 becomes
// velocity 30 with range 10, and alpha 0.4 to 0.6 becomes 0.5 with range 0.1.
ParticleLayer specWith(double windResponse, double sway, ClosedRange<double> swayPeriod) {
    ParticleLayer spec;
    spec.textures = {"winter_particle_flake_01"};
    spec.density = 12;
    spec.speed = {20, 40};
    spec.scale = {0.2, 0.4};
    spec.alpha = {0.4, 0.6};
    spec.windResponse = windResponse;
    spec.sway = sway;
    spec.swayPeriod = swayPeriod;
    return spec;
}

ParticleStyle styleOf(std::vector<ParticleLayer> layers) {
    ParticleStyle style;
    style.layers = std::move(layers);
    return style;
}

class ParticleFieldTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    // Starting at 50 leaves room for the prewarm test to set begin times about 41 s back without
    // going below zero.
    void SetUp() override { loop.advanceTo(50); }
};

TEST_F(ParticleFieldTest, ThreeEmittersPerStyleLayerWithSeedsAndRatesButNoCellsBeforeAResize) {
    ParticleField field(winterParticles());
    ASSERT_EQ(field.emitters().size(), 12u);
    // Seeds step by 7 within a style layer and by 31 between layers: 1 + 31 + 7 = 39 for the
    // second emitter of the second layer.
    const uint32_t seeds[] = {1, 8, 15, 32, 39, 46};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(field.emitters()[i].emitter->seed(), seeds[i]);
    for (const auto& e : field.emitters()) {
        EXPECT_TRUE(e.emitter->cells().empty());
        // The starting intensity is 0.35, which enters squared: 3.8 * 0.1225 + 0.2 = 0.6655.
        EXPECT_NEAR(e.emitter->birthRate(), 3.8 * 0.35 * 0.35 + 0.2, 1e-12);
        EXPECT_EQ(e.emitter->emitterShape(), EmitterShape::Line);
        EXPECT_EQ(e.emitter->zPosition(), e.spec.zPosition);
    }
}

TEST_F(ParticleFieldTest, CellsFollowTheStyleAndTheSnowArea) {
    const ParticleLayer spec = specWith(1, 0, {4, 8});
    ParticleField field(styleOf({spec}));
    field.resize(800, 600, 2);
    const auto& cells = field.emitters()[0].emitter->cells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].name, "winter_particle_flake_01");
    // Each of the three emitters takes a third of the density, per 1000 pt of line. The line is
    // counted at its steepest-tilt length even though no wind was set: 880 + 465.2 = 1345.2 pt, so
    // 4 * 1.3452 gives about 5.38 flakes a second.
    EXPECT_NEAR(cells[0].birthRate, 12.0 / 3 * (880 + kTan06 * 680) / 1000, 1e-12);
    // Long enough for the slowest flake on the longest path: 680 pt at 20 pt/s is 34 s, and
    // dividing by the cosine of 0.6 makes it about 41.2 s.
    EXPECT_NEAR(cells[0].lifetime, 680 / 20 / 0.8253356149096783, 1e-9);
    EXPECT_EQ(cells[0].velocity, 30);
    EXPECT_EQ(cells[0].velocityRange, 10);
    EXPECT_NEAR(cells[0].scale, 0.3, 1e-12);
    EXPECT_NEAR(cells[0].color.a, 0.5, 1e-12);
    EXPECT_NEAR(cells[0].alphaRange, 0.1, 1e-12);
}

struct ResizeCase {
    const char* name;
    std::vector<AssetName> textures;
    double width, height;
    bool cells;
};

class ParticleFieldResize : public ParticleFieldTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ParticleFieldResize, GivesCellsOnlyForARealSizeAndTextures) {
    ParticleLayer spec = specWith(1, 0, {4, 8});
    spec.textures = GetParam().textures;
    ParticleField field(styleOf({spec}));
    field.resize(GetParam().width, GetParam().height, 1);
    ASSERT_EQ(field.emitters().size(), 3u);
    for (const auto& e : field.emitters()) EXPECT_EQ(e.emitter->cells().empty(), !GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ParticleFieldResize,
                         testing::Values(ResizeCase{"Sized", {"winter_particle_flake_01"}, 800, 600, true},
                                         ResizeCase{"ZeroWidth", {"winter_particle_flake_01"}, 0, 600, false},
                                         ResizeCase{"ZeroHeight", {"winter_particle_flake_01"}, 800, 0, false},
                                         ResizeCase{"NoTextures", {}, 800, 600, false}),
                         [](const auto& info) { return info.param.name; });

// A zero size after a real one is ignored, unlike a zero first size, which leaves the emitters
// without cells.
TEST_F(ParticleFieldTest, ResizingToTheSameOrAZeroSizeLeavesTheCellsAsTheyWere) {
    ParticleField field(styleOf({specWith(1, 0, {4, 8})}));
    field.resize(800, 600, 1);
    const auto before = field.emitters()[0].emitter->cells();
    field.resize(800, 600, 1);
    field.resize(0, 300, 1);
    field.resize(300, 0, 1);
    EXPECT_EQ(field.emitters()[0].emitter->cells(), before);
    EXPECT_EQ(field.size(), (Size{800, 600}));
}

struct AimCase {
    const char* name;
    double wind;
    double x;      // of the emitter line's centre
    double width;  // of the line
};

class ParticleFieldAim : public ParticleFieldTest, public testing::WithParamInterface<AimCase> {};

// The line grows only on the upwind side. Wind 1 centres it at 167.4 with width 1345.2, so it runs
// from -505.2 to 840, and 840 is also its right end in calm.
TEST_P(ParticleFieldAim, TiltsAndLengthensTheLineUpwind) {
    ParticleField field(styleOf({specWith(1, 0, {4, 8})}));
    field.resize(800, 600, 1);
    field.setWind(GetParam().wind);
    for (const auto& e : field.emitters()) {
        EXPECT_NEAR(e.emitter->emitterPosition().x, GetParam().x, 1e-9);
        EXPECT_EQ(e.emitter->emitterPosition().y, 620);
        EXPECT_NEAR(e.emitter->emitterSize().width, GetParam().width, 1e-9);
        EXPECT_EQ(e.emitter->emitterSize().height, 1);
        EXPECT_NEAR(e.emitter->cells()[0].emissionLongitude, std::clamp(GetParam().wind, -1.0, 1.0) * 0.6, 1e-12);
    }
}

constexpr double kTilt = kTan06 * 680;  // how far a flake at the steepest tilt drifts over 600 + 80 pt

INSTANTIATE_TEST_SUITE_P(Winds, ParticleFieldAim,
                         testing::Values(AimCase{"Calm", 0, 400, 880},
                                         AimCase{"FullRight", 1, 400 - kTilt / 2, 880 + kTilt},
                                         AimCase{"FullLeft", -1, 400 + kTilt / 2, 880 + kTilt},
                                         AimCase{"ClampedBeyondOne", 3, 400 - kTilt / 2, 880 + kTilt}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ParticleFieldTest, SwayPeriodsSpreadOverTheRangeAsWholeCyclesOfTwoMinutes) {
    ParticleField field(styleOf({specWith(1, 5, {4, 8})}));
    field.resize(800, 600, 1);
    // 120 s divided by the period; with 8 values a cycle plus the closing one, 30 cycles need 241
    // values.
    const int cycles[] = {30, 20, 15};  // periods 4, 6 and 8 s
    for (int k = 0; k < 3; ++k) {
        const auto* sway = dynamic_cast<const KeyframeAnimation*>(field.emitters()[size_t(k)].emitter->animation("sway"));
        ASSERT_NE(sway, nullptr);
        EXPECT_EQ(sway->keyPath(), "transform.translation.x");
        EXPECT_EQ(sway->values.size(), size_t(8 * cycles[k] + 1));
        EXPECT_EQ(sway->duration, 120);
        EXPECT_TRUE(std::isinf(sway->repeatCount));
        EXPECT_EQ(sway->calculationMode, CalculationMode::Cubic);
        EXPECT_NEAR(std::get<double>(sway->values.front()), std::get<double>(sway->values.back()), 1e-9)
            << "the loop is seamless";
    }
}

TEST_F(ParticleFieldTest, NoSwayLeavesTheEmittersUnanimated) {
    ParticleField field(styleOf({specWith(1, 0, {4, 8})}));
    field.resize(800, 600, 1);
    for (const auto& e : field.emitters()) EXPECT_EQ(e.emitter->animation("sway"), nullptr);
}

TEST_F(ParticleFieldTest, AnUnchangedWindCommitsNothing) {
    ParticleField field(styleOf({specWith(1, 0, {4, 8})}));
    field.resize(800, 600, 1);
    // Lets the changes from the setup commit before counting starts.
    loop.advance(0.1);
    int commits = 0;
    const uint64_t observer = Transaction::addCommitObserver([&] { ++commits; });
    field.setWind(0.5);
    loop.advance(0.1);
    EXPECT_EQ(commits, 1);
    field.setWind(0.5);
    loop.advance(0.1);
    EXPECT_EQ(commits, 1);
    // The observer refers to a local counter, so it must go before the test returns.
    Transaction::removeCommitObserver(observer);
}

TEST_F(ParticleFieldTest, PrewarmBeginsEachEmitterALifetimeAgo) {
    ParticleLayer bare = specWith(1, 0, {4, 8});
    bare.textures.clear();
    ParticleField field(styleOf({specWith(1, 0, {4, 8}), bare}));
    field.resize(800, 600, 1);
    loop.advance(1);
    field.prewarm();
    const double now = loop.time();
    for (size_t i = 0; i < 3; ++i) {
        const auto& e = *field.emitters()[i].emitter;
        // At 51 s the emitters begin near 9.8 s. Over one lifetime, 5.38 * 0.6655 * 41.2 comes to
        // roughly 147 flakes, well above the 100 asked for.
        EXPECT_NEAR(e.beginTime(), now - e.cells()[0].lifetime, 1e-9);
        EXPECT_GT(e.particlesAt(now).size(), 100u) << "the screen is already full of snow";
    }
    // Without cells there is no lifetime to go back by.
    for (size_t i = 3; i < 6; ++i) EXPECT_EQ(field.emitters()[i].emitter->beginTime(), now) << "no cells";
}

TEST_F(ParticleFieldTest, IntensitySizeAndOpacityReachTheEmitters) {
    ParticleField field(styleOf({specWith(1, 0, {4, 8})}));
    field.resize(800, 600, 1);
    field.setIntensity(1, 0.5);
    field.setSizeScale(10);
    field.setOpacity(0.25);
    const auto& e = *field.emitters()[0].emitter;
    // Full intensity gives 3.8 + 0.2 = 4, which the second argument halves to 2.
    EXPECT_NEAR(e.birthRate(), 0.5 * 4, 1e-12);
    EXPECT_NEAR(e.cells()[0].scale, 3 * 0.3, 1e-12) << "the size factor is clamped to 3";
    EXPECT_NEAR(e.cells()[0].scaleRange, 3 * 0.1, 1e-12);
    EXPECT_EQ(field.layer()->opacity(), 0.25);
}

}  // namespace
}  // namespace tevra
