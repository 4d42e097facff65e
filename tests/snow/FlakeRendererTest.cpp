/*
 * These tests run the snowfall renderer on a fake panel with a virtual main loop. Firing the
 * panel's display link with a chosen timestamp runs one frame: the renderer derives the elapsed
 * time, steps its simulation and draws. The checks then read the simulation, the surface, the
 * layer or the rendered panel. Flakes are placed by hand where a test needs to predict their path,
 * and timed releases happen only when the test advances the loop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/render/Layer.h"
#include "platform/render/SurfaceLayer.h"
#include "snow/FlakeRenderer.h"
#include "snow/FlatSurface.h"
#include "state/WinterContent.h"
#include "support/FakePanel.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

// A flake that falls straight down at 30 pt/s without sway.
Flake plainFlake(double x, double y) {
    Flake f;
    f.x = x;
    f.y = y;
    // Velocity is y-up and already equals the fall speed, so the flake neither speeds up nor slows
    // down.
    f.vy = -30;
    f.fallSpeed = 30;
    f.size = 6;
    f.alpha = 1;
    return f;
}

// Members are destroyed in reverse order, so the renderer goes before the panel and the loop it is
// attached to.
class FlakeRendererTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    test::FakePanel panel{1, PanelLevel::AboveWindows, Rect{0, 0, 400, 300}, "overlay"};
    std::unique_ptr<FlakeRenderer> renderer = FlakeRenderer::make(*winterParticles().fall);

    void SetUp() override {
        // A fatal failure here skips the test body, so no test dereferences a null renderer.
        ASSERT_TRUE(renderer);
        panel.contentLayer()->addSublayer(renderer->layer());
        panel.orderFront();
        renderer->connect(panel);
        renderer->resize(400, 300, 1);
    }
    DisplayLink& link() { return *renderer->link(); }
    // Fires the link at `time`; false when it is paused.
    bool fire(double time) { return panel.fireDisplayLinks(time) == 1; }
};

TEST_F(FlakeRendererTest, LinkRunsAt20To30FramesOnlyWhileActive) {
    EXPECT_EQ(link().preferredFrameRateRange(), (FrameRateRange{20, 30, 30}));
    EXPECT_TRUE(link().isPaused());
    renderer->setActive(true);
    EXPECT_FALSE(link().isPaused());
}

TEST_F(FlakeRendererTest, FirstFrameSimulatesAThirtiethAndAStallAtMostATenth) {
    renderer->setActive(true);
    ASSERT_TRUE(fire(100));
    // There is no earlier timestamp to subtract, so the link's 100 must not count as elapsed time.
    EXPECT_DOUBLE_EQ(renderer->simulation().time, 1.0 / 30);
    ASSERT_TRUE(fire(100.5));
    EXPECT_DOUBLE_EQ(renderer->simulation().time, 1.0 / 30 + 0.1);
    renderer->setActive(false);
    renderer->setActive(true);  // starts over: the first frame is a thirtieth again
    // Without the restart, the 99.5 s gap would count as a capped 0.1 s.
    ASSERT_TRUE(fire(200));
    EXPECT_DOUBLE_EQ(renderer->simulation().time, 2.0 / 30 + 0.1);
}

TEST_F(FlakeRendererTest, DrawsItsFlakesAsWhiteDiscsOnThePanel) {
    // Zero intensity makes the target 0, so no other flakes appear beside the one placed here.
    renderer->setIntensity(0, 1);
    renderer->simulation().flakes = {plainFlake(100, 200)};
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    const Image shown = panel.render(1);
    // Read after the frame, which has moved the flake about 1 pt down from 200.
    const double y = renderer->simulation().flakes.at(0).y;
    EXPECT_GT(shown.colorAtYUp(100, int(y)).a, 0.8);
    EXPECT_EQ(shown.pixelYUp(200, int(y)), 0u);
    EXPECT_EQ(shown.pixelYUp(100, int(y) + 20), 0u);
}

TEST_F(FlakeRendererTest, IdleRendererPausesAfterOneBlankFrameAndReleasesTwoSecondsLater) {
    renderer->setIntensity(0, 1);
    Flake fast = plainFlake(100, 0);
    fast.vy = -300;
    fast.fallSpeed = 300;
    renderer->simulation().flakes = {fast};
    renderer->setActive(true);
    // A thirtieth at 300 pt/s takes the flake to about -10, which is not yet far enough below the
    // edge to drop it.
    ASSERT_TRUE(fire(1));
    EXPECT_FALSE(link().isPaused());
    ASSERT_TRUE(fire(1.1));  // the flake falls out: one frame clears the surface
    EXPECT_TRUE(renderer->simulation().flakes.empty());
    EXPECT_TRUE(renderer->isClear());
    EXPECT_TRUE(link().isPaused());
    ASSERT_NE(renderer->surface().surface(), nullptr);
    loop.advance(1.9);
    EXPECT_NE(renderer->surface().surface(), nullptr);
    loop.advance(0.2);
    EXPECT_EQ(renderer->surface().surface(), nullptr);
    // New intensity alone wakes the paused link; the renderer was never deactivated.
    renderer->setIntensity(0.5, 1);
    EXPECT_FALSE(link().isPaused());
}

TEST_F(FlakeRendererTest, DeactivatingReleasesTheSurfaceAtOnceAndPauses) {
    renderer->setIntensity(1, 1);
    renderer->prewarm();
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    ASSERT_NE(renderer->surface().surface(), nullptr);
    renderer->setActive(false);
    // The loop is not advanced here, so the release cannot be waiting on the idle delay.
    EXPECT_EQ(renderer->surface().surface(), nullptr);
    EXPECT_TRUE(link().isPaused());
    EXPECT_FALSE(fire(2));
}

TEST_F(FlakeRendererTest, SizeFactorIsClampedAndRescalesLiveFlakes) {
    renderer->simulation().flakes = {plainFlake(10, 10)};
    renderer->setSizeScale(5);
    EXPECT_EQ(renderer->simulation().sizeScale, 3);
    EXPECT_DOUBLE_EQ(renderer->simulation().flakes[0].size, 18);
    renderer->setSizeScale(0.1);
    EXPECT_EQ(renderer->simulation().sizeScale, 0.3);
    // The old factor is divided out: 18 × 0.3 / 3 = 1.8, not 18 × 0.3 = 5.4.
    EXPECT_DOUBLE_EQ(renderer->simulation().flakes[0].size, 1.8);
}

TEST_F(FlakeRendererTest, OpacityIsClampedToOne) {
    renderer->setOpacity(1.4);
    EXPECT_EQ(renderer->layer()->opacity(), 1);
    renderer->setOpacity(0.3);
    // The value passes through a float, so comparing with the double 0.3 would fail.
    EXPECT_EQ(renderer->layer()->opacity(), double(0.3f));
    renderer->setOpacity(-2);
    EXPECT_EQ(renderer->layer()->opacity(), 0);
}

TEST_F(FlakeRendererTest, WindIsClamped) {
    renderer->setWind(3);
    EXPECT_EQ(renderer->wind(), 1);
    renderer->setWind(-1.5);
    EXPECT_EQ(renderer->wind(), -1);
}

// Does without the fixture, whose SetUp would already have used up the first sizing.
TEST(FlakeRenderer, ShrinkingDropsFlakesBeyondTheNewAreaButTheFirstSizingDropsNone) {
    test::VirtualMainLoop loop;
    auto renderer = FlakeRenderer::make(*winterParticles().fall);
    renderer->simulation().flakes = {plainFlake(5000, 10), plainFlake(10, 10)};
    renderer->resize(400, 300, 1);
    EXPECT_EQ(renderer->simulation().flakes.size(), 2u);
    // These straddle the limits for 200 × 200: about 30 pt past the right edge and about 200 pt
    // above the top.
    renderer->simulation().flakes = {plainFlake(231, 10), plainFlake(229, 10), plainFlake(10, 401),
                                     plainFlake(10, 399)};
    renderer->resize(200, 200, 1);
    ASSERT_EQ(renderer->simulation().flakes.size(), 2u);
    EXPECT_EQ(renderer->simulation().flakes[0].x, 229);
    EXPECT_EQ(renderer->simulation().flakes[1].y, 399);
    // The target follows the new area at the starting intensity of 0.35.
    EXPECT_EQ(renderer->simulation().target, winterParticles().fall->flakeCount(0.35, 200, 200));
}

TEST_F(FlakeRendererTest, LandingsAreDeliveredOncePerFrameOnlyWithSurfaces) {
    // The callbacks refer to these locals, so frames may be fired only within this body.
    LandingField field;
    int deliveries = 0;
    size_t delivered = 0;
    renderer->landingField = [&] { return &field; };
    renderer->deliver = [&](std::span<const Landing> landings) {
        ++deliveries;
        delivered += landings.size();
    };
    renderer->setIntensity(0, 1);
    renderer->simulation().flakes = {plainFlake(100, 50), plainFlake(120, 50)};
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    EXPECT_EQ(deliveries, 0);  // a field without surfaces catches nothing

    field.surfaces = {test::flatSurface(SurfaceID::window(3), 49.5, 0, 400)};
    // Put back at 50 because the first frame took them below 49.5; the next 0.04 s moves them 1.2
    // pt, across the top.
    renderer->simulation().flakes = {plainFlake(100, 50), plainFlake(120, 50)};
    ASSERT_TRUE(fire(1.04));
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(delivered, 2u);
}

TEST_F(FlakeRendererTest, PointerVelocityIsSmoothedFromSamples) {
    std::optional<Point> pointer = Point{100, 100};
    renderer->cursor = [&] { return pointer; };
    renderer->setActive(true);
    // The first sample only gives a position to measure from.
    ASSERT_TRUE(fire(1));
    pointer = Point{130, 100};
    ASSERT_TRUE(fire(1.1));  // 300 pt/s raw, half of it taken
    // A 150 pt/s pointer pushes nearby flakes but leaves no gust.
    EXPECT_TRUE(renderer->simulation().gusts.empty());
    pointer = Point{330, 100};
    ASSERT_TRUE(fire(1.2));  // 2000 pt/s raw: 150 + 0.5 × (2000 − 150) = 1075, a gust
    ASSERT_EQ(renderer->simulation().gusts.size(), 1u);
    // The gust takes the stroke's speed capped at 700 pt/s, then halved: 350.
    EXPECT_NEAR(renderer->simulation().gusts[0].velocity.x, 1075 * (700.0 / 1075) * 0.5, 1e-6);
}

TEST(FlakeRenderer, IsNotMadeWithoutAPainter) {
    DiscPainterTestAccess::setUnavailable(true);
    // EXPECT rather than ASSERT, so a failure still reaches the line that makes painters available
    // again for later tests.
    EXPECT_EQ(FlakeRenderer::make(*winterParticles().fall), nullptr);
    DiscPainterTestAccess::setUnavailable(false);
}

}  // namespace
}  // namespace tevra
