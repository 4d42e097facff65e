/*
 * Runs the debris renderer on a fake 400 by 300 panel and checks its frame rate, time steps,
 * drawing, landings and release of its surface. Pieces go straight into the simulation, each
 * fire() runs one display link frame at a given time, and landings come back through the deliver
 * callback, where the fixture records them. Gravity is 900 pt/s² downward with y pointing up,
 * which is where the speeds in the checks come from. The link pauses when nothing falls, so a
 * frame can run only after the renderer is active and has pieces.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/render/Layer.h"
#include "platform/render/SurfaceLayer.h"
#include "snow/DebrisPiece.h"
#include "snow/DebrisRenderer.h"
#include "snow/FlatSurface.h"
#include "support/FakePanel.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

// A piece at rest that starts to fall.
Debris still(double x, double y, double volume, bool lump = false, double size = 8) {
    return test::debris(x, y, 0, 0, volume, lump, size);
}

class DebrisRendererTest : public testing::Test {
protected:
    static constexpr double scale = 2;
    test::VirtualMainLoop loop;
    test::FakePanel panel{1, PanelLevel::AboveWindows, Rect{0, 0, 400, 300}, "overlay"};
    std::unique_ptr<DebrisRenderer> renderer = DebrisRenderer::make(scale);
    LandingField field;
    std::vector<std::vector<Landing>> deliveries;

    void SetUp() override {
        // make() can return null, and the lines below would then use it; a fatal check ends the
        // set-up first.
        ASSERT_TRUE(renderer);
        panel.contentLayer()->addSublayer(renderer->layer());
        panel.orderFront();
        renderer->connect(panel);
        renderer->resize(400, 300, scale);
        renderer->landingField = [this] { return &field; };
        // Copies the landings, because a span only borrows memory that the renderer may reuse
        // after the call.
        renderer->deliver = [this](std::span<const Landing> l) { deliveries.emplace_back(l.begin(), l.end()); };
    }
    DisplayLink& link() { return *renderer->link(); }
    // Hands pieces over the way the settling controller does.
    void add(std::vector<Debris> pieces) {
        auto& all = renderer->simulation().pieces;
        all.insert(all.end(), pieces.begin(), pieces.end());
        // The pieces were put in behind the renderer's back, so it has to be told to look again,
        // or a paused link would stay paused.
        renderer->updatePause();
    }
    // True when exactly one link ran, so asserting it also proves that the renderer's link was not
    // paused.
    bool fire(double time) { return panel.fireDisplayLinks(time) == 1; }
    // Premultiplied alpha of the panel at an overlay point.
    double alphaAt(double x, double y) { return panel.render(1, scale).colorAtYUp(int(x * scale), int(y * scale)).a; }
};

TEST_F(DebrisRendererTest, LinkRunsFasterOnlyWhileALumpFalls) {
    EXPECT_EQ(link().preferredFrameRateRange(), DebrisRenderer::lumpRate);
    EXPECT_EQ(DebrisRenderer::lumpRate, (FrameRateRange{30, 60, 60}));
    EXPECT_EQ(DebrisRenderer::calmRate, (FrameRateRange{20, 30, 30}));
    renderer->setActive(true);
    // Being active is not enough to run the link; it starts with the first piece.
    EXPECT_TRUE(link().isPaused());  // nothing falls
    add({still(100, 250, 1)});
    EXPECT_FALSE(link().isPaused());
    ASSERT_TRUE(fire(1));
    EXPECT_EQ(link().preferredFrameRateRange(), DebrisRenderer::calmRate);
    add({still(200, 250, 20, true)});
    ASSERT_TRUE(fire(1.03));
    EXPECT_EQ(link().preferredFrameRateRange(), DebrisRenderer::lumpRate);
    // Takes away the lump, which was added last. The ordinary piece remains and keeps the link
    // running, so the next frame can drop the rate.
    renderer->simulation().pieces.pop_back();
    ASSERT_TRUE(fire(1.06));
    EXPECT_EQ(link().preferredFrameRateRange(), DebrisRenderer::calmRate);
}

// The first frame has no earlier time to measure from, so it counts as 1/60 s: 900 / 60 = 15 pt/s.
// The next comes a full second later but counts as 0.05 s, adding 45 for a speed of 60 downward.
// Without the cap a stall would make pieces jump.
TEST_F(DebrisRendererTest, FirstFrameStepsASixtiethAndAStallAtMostATwentieth) {
    renderer->setActive(true);
    add({still(100, 250, 0)});
    ASSERT_TRUE(fire(10));
    EXPECT_DOUBLE_EQ(renderer->simulation().pieces.at(0).vy, -900.0 / 60);
    ASSERT_TRUE(fire(11));
    EXPECT_DOUBLE_EQ(renderer->simulation().pieces.at(0).vy, -900.0 / 60 - 900 * 0.05);
}

// The expected surface is three 128-pt cells wide, enough for x 100 and 300. It starts at y 128
// and is cut at the panel's top, 300, which leaves 172 of height.
TEST_F(DebrisRendererTest, DrawsPiecesAsDiscsFadingWithTheirLifeOnlyNearThem) {
    Debris fading = still(300, 250, 0);
    fading.life = fading.lifetime = 1;
    fading.life = 0.5;
    add({still(100, 250, 0), fading});
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    const auto& pieces = renderer->simulation().pieces;
    // Read at the pieces' current positions, since the frame has already moved them down from y
    // 250.
    const double full = alphaAt(pieces[0].x, pieces[0].y);
    EXPECT_GT(full, 0.8);
    // life 0.5 - 1/60 of 1: about half as opaque.
    EXPECT_NEAR(alphaAt(pieces[1].x, pieces[1].y) / full, (0.5 - 1.0 / 60), 0.05);
    EXPECT_EQ(alphaAt(200, 250), 0);
    EXPECT_EQ(alphaAt(100, 100), 0);
    // The surface covers the 128-pt cells around the next 0.4 s, not the whole overlay.
    EXPECT_EQ(renderer->surface().frame(), (Rect{0, 128, 384, 172}));
}

// Both pieces start 0.1 pt above the surface at 300 pt/s, so one step of 1/60 s, about 5 pt, takes
// them through it. Their landings arrive in a single delivery. The splash count works out as
// int(2.1 + 2) = 4, and those fragments are the only pieces left.
TEST_F(DebrisRendererTest, LumpLandsOncePerFrameSpreadOverItsSizeAndSplashes) {
    field.surfaces = {test::flatSurface(SurfaceID::window(4), 200, 0, 400)};
    Debris lump = still(150, 200.1, 30, true, 10);
    lump.vy = -300;
    add({lump, still(250, 200.1, 5, false, 3)});
    renderer->simulation().pieces[1].vy = -300;
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_EQ(deliveries[0].size(), 2u);
    for (const Landing& l : deliveries[0]) {
        EXPECT_EQ(l.surface, SurfaceID::window(4));
        // Landing in flight, a lump spreads over its size, 10, while an ordinary piece lands at a
        // point, with spread 0.
        EXPECT_EQ(l.spread, l.volume == 30 ? 10 : 0);
    }
    // c = 315 / 900 → 0.35: int(0.6 × 10 × 0.35 + 2) weightless fragments.
    EXPECT_EQ(renderer->simulation().pieces.size(), 4u);
    // The lump is gone and its fragments are not lumps, so the faster rate ends within the same
    // frame.
    EXPECT_FALSE(renderer->isAtLumpRate());
}

// Snow still in the air is delivered at once rather than lost. At x 100 the window at 150 is the
// highest surface below; the piece at x 120 came from that window, so it passes it and goes to the
// ground. The weightless piece delivers nothing. In a flush the spread is the size for ordinary
// pieces as well.
TEST_F(DebrisRendererTest, DeactivatingFlushesOntoTheHighestSurfaceBelowAndClearsThePicture) {
    field.surfaces = {test::flatSurface(SurfaceID::window(3), 150, 0, 200),
                      test::flatSurface(SurfaceID::ground(1), 10, 0, 400)};
    Debris fromWindow = still(120, 250, 3, false, 4);
    fromWindow.source = SurfaceID::window(3);
    add({still(100, 250, 4, true, 5), fromWindow, still(300, 250, 2, false, 6), still(300, 250, 0),
         still(300, 5, 7)});
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    ASSERT_GT(alphaAt(100, renderer->simulation().pieces[0].y), 0.5);
    renderer->setActive(false);
    ASSERT_EQ(deliveries.size(), 1u);
    const std::vector<Landing> expected = {{SurfaceID::window(3), 100, 4, 5},
                                           {SurfaceID::ground(1), 120, 3, 4},
                                           {SurfaceID::ground(1), 300, 2, 6}};
    EXPECT_EQ(deliveries[0], expected);  // the piece below the ground is dropped
    EXPECT_TRUE(renderer->simulation().pieces.empty());
    EXPECT_TRUE(renderer->isClear());
    // Deactivating releases the surface immediately, without the two-second wait of an idle
    // renderer.
    EXPECT_EQ(renderer->surface().surface(), nullptr);
    EXPECT_TRUE(link().isPaused());
    EXPECT_EQ(alphaAt(100, 250), 0);
}

TEST_F(DebrisRendererTest, AFlushFromInsideADeliveryLeavesTheFirstDeliveryIntact) {
    field.surfaces = {test::flatSurface(SurfaceID::ground(1), 10, 0, 400)};
    std::vector<Landing> outer;
    bool nested = false;
    renderer->deliver = [&](std::span<const Landing> l) {
        if (!nested) {
            // Set before the inner flush, which calls this same callback again; otherwise it would
            // recurse without end.
            nested = true;  // the settling controller drops more snow while it takes this
            renderer->flush(std::vector<Debris>{still(300, 200, 9), still(310, 200, 9), still(320, 200, 9)});
            // Copied after the inner flush on purpose: if both deliveries shared a buffer, the
            // three inner landings would have overwritten this one by now.
            outer.assign(l.begin(), l.end());
        }
    };
    renderer->flush(std::vector<Debris>{still(100, 200, 4)});
    EXPECT_EQ(outer, (std::vector<Landing>{{SurfaceID::ground(1), 100, 4, 8}}));
}

TEST_F(DebrisRendererTest, WithoutALandingFieldFlushedSnowIsDropped) {
    renderer->landingField = [] { return static_cast<const LandingField*>(nullptr); };
    renderer->flush(std::vector<Debris>{still(100, 250, 4)});
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(DebrisRendererTest, IdleRendererPausesAfterOneBlankFrameAndReleasesTwoSecondsLater) {
    Debris leaving = still(100, 20, 1);
    // The first frame drops it about 10 pt from y 20, so it is still drawn; the next, 0.05 s long,
    // takes it more than 30 pt further and out of the panel.
    leaving.vy = -600;
    add({leaving});
    renderer->setActive(true);
    ASSERT_TRUE(fire(1));
    EXPECT_FALSE(renderer->isClear());
    ASSERT_TRUE(fire(1.05));  // falls out: one frame clears the surface
    EXPECT_TRUE(renderer->simulation().pieces.empty());
    EXPECT_TRUE(renderer->isClear());
    EXPECT_TRUE(link().isPaused());
    ASSERT_NE(renderer->surface().surface(), nullptr);
    // 1.9 s is just short of the two-second wait and 2.1 s just past it, so the two checks enclose
    // the moment of release.
    loop.advance(1.9);
    EXPECT_NE(renderer->surface().surface(), nullptr);
    loop.advance(0.2);
    EXPECT_EQ(renderer->surface().surface(), nullptr);
    // A released surface must not keep the renderer asleep: a new piece starts the link again.
    add({still(100, 250, 1)});
    EXPECT_FALSE(link().isPaused());
}

TEST_F(DebrisRendererTest, WindIsClampedAndNaNIsCalm) {
    renderer->setWind(3);
    EXPECT_EQ(renderer->wind(), 1);
    // NaN compares false with both limits, so clamping alone would let it through into the pieces'
    // motion.
    renderer->setWind(std::nan(""));
    EXPECT_EQ(renderer->wind(), 0);
}

TEST(DebrisRenderer, IsNotMadeWithoutAPainter) {
    DiscPainterTestAccess::setUnavailable(true);
    EXPECT_EQ(DebrisRenderer::make(1), nullptr);
    // The switch outlives this test, so it is put back for tests that run later in the same
    // process.
    DiscPainterTestAccess::setUnavailable(false);
}

}  // namespace
}  // namespace tevra
