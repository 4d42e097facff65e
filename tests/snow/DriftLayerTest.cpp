#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/render/Compositor.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/GradientLayer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/SurfaceLayer.h"
#include "platform/render/Transaction.h"
#include "snow/DriftLayer.h"
#include "snow/PileScene.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

PilePaths outline(std::shared_ptr<const Path> fill, std::shared_ptr<const Path> crest) {
    PilePaths paths;
    paths.fill = std::move(fill);
    paths.crest = std::move(crest);
    return paths;
}

// A mound on the flat from x to x + 100 at height y, 10 pt high, as new shared objects.
PilePaths mound(double x, double y = 50) {
    Path fill;
    fill.addLines({{x, y}, {x + 50, y + 10}, {x + 100, y}});
    fill.close();
    Path crest;
    crest.addLines({{x + 10, y + 2}, {x + 50, y + 10}, {x + 90, y + 2}});
    return outline(std::make_shared<const Path>(std::move(fill)), std::make_shared<const Path>(std::move(crest)));
}

SettlingRule ruleFilled(Color fill, Color edge) {
    SettlingRule r;
    r.fill = fill;
    r.edge = edge;
    return r;
}

class DriftLayerTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    DriftLayer drifts;
    SettlingRule rule = ruleFilled(Color::rgba(1, 1, 1, 1), Color::rgba(0.8, 0.87, 1, 1));
    int commits = 0;
    uint64_t observer = Transaction::addCommitObserver([this] { ++commits; });

    DriftLayerTest() { drifts.resize(400, 160, 2); }
    ~DriftLayerTest() override { Transaction::removeCommitObserver(observer); }

    const PileSurface& pile(SurfaceID id) const { return drifts.shapes().at(id); }
    // The colour a pile painted at (x, y), overlay-local points.
    static Color colorIn(const PileSurface& p, double x, double y) {
        const Rect f = p.layer()->frame();
        const double s = p.layer()->drawableScale();
        return p.layer()->drawable().makeImage().colorAtYUp(int((x - f.minX()) * s), int((y - f.minY()) * s));
    }
};

TEST_F(DriftLayerTest, PilesAreMadeInTheirContainerBelowThePuffs) {
    EXPECT_EQ(drifts.dockLayer()->frame(), (Rect{0, 0, 400, 160}));
    EXPECT_EQ(drifts.bursts()->frame(), (Rect{0, 0, 400, 160}));
    auto dockGarland = Layer::make();  // what the Dock panel's container may already hold
    drifts.dockLayer()->addSublayer(dockGarland);

    drifts.update({{SurfaceID::window(5), mound(0)}, {SurfaceID::ground(1), mound(150, 0)},
                   {SurfaceID::dock(1), mound(250, 20)}},
                  rule);

    const Layer& layer = *drifts.layer();
    EXPECT_EQ(layer.sublayers().back(), drifts.bursts()) << "the puffs stay above every pile";
    EXPECT_EQ(layer.sublayers().size(), 3u);
    for (SurfaceID id : {SurfaceID::window(5), SurfaceID::ground(1)})
        EXPECT_EQ(pile(id).layer()->superlayer(), &layer) << id;
    const Layer& dock = *drifts.dockLayer();
    const PileSurface& d = pile(SurfaceID::dock(1));
    ASSERT_EQ(dock.sublayers().size(), 2u);
    EXPECT_EQ(dock.sublayers()[0], dockGarland) << "the Dock pile goes on top of what is there";
    EXPECT_EQ(dock.sublayers()[1], d.layer());

    // The mound from (250, 20) up to (300, 30): its body's colour near the top, its foot's below.
    const Color top = colorIn(d, 300, 28), foot = colorIn(d, 300, 20.75);
    EXPECT_NEAR(top.r, rule.fill.r, 0.01);
    EXPECT_LT(foot.r, 0.9) << "shaded towards the foot's colour";
    EXPECT_GT(foot.b, 0.95);
    EXPECT_EQ(colorIn(d, 300, 33).a, 0) << "nothing above the crest";

    // A later rule colours new piles only.
    const SettlingRule grey = ruleFilled(Color::white(0.7), Color::white(0.5));
    drifts.update({{SurfaceID::window(5), mound(0)}, {SurfaceID::window(6), mound(0, 100)}}, grey);
    EXPECT_NEAR(colorIn(pile(SurfaceID::window(5)), 50, 58).r, 1, 0.01);
    EXPECT_NEAR(colorIn(pile(SurfaceID::window(6)), 50, 108).r, 0.7, 0.01);
}

TEST_F(DriftLayerTest, PilesNoLongerGivenAreRemoved) {
    drifts.update({{SurfaceID::window(5), mound(0)}, {SurfaceID::window(6), mound(150)},
                   {SurfaceID::dock(1), mound(250, 20)}},
                  rule);
    const PileSurface gone = pile(SurfaceID::window(6));
    const PileSurface dock = pile(SurfaceID::dock(1));

    drifts.update({{SurfaceID::window(5), mound(0)}}, rule);
    EXPECT_EQ(drifts.shapes().size(), 1u);
    for (const auto& l : {gone.layer(), dock.layer()}) EXPECT_EQ(l->superlayer(), nullptr) << l->name();
    EXPECT_TRUE(drifts.dockLayer()->sublayers().empty());

    drifts.update({}, rule);
    EXPECT_TRUE(drifts.shapes().empty());
    EXPECT_EQ(drifts.layer()->sublayers(), std::vector<std::shared_ptr<Layer>>{drifts.bursts()});
}

TEST_F(DriftLayerTest, TheSameFillObjectIsSkippedAndAnotherIsTaken) {
    const PilePaths first = mound(0);
    drifts.update({{SurfaceID::window(5), first}}, rule);
    loop.runPending();
    const Layer& layer = *drifts.layer();
    const uint64_t version = layer.treeVersion();
    commits = 0;

    // The same objects with a crest that would differ: nothing is even looked at.
    const int64_t painted = pile(SurfaceID::window(5)).paintedColumns();
    drifts.update({{SurfaceID::window(5), outline(first.fill, mound(50).crest)}}, rule);
    loop.runPending();
    EXPECT_EQ(layer.treeVersion(), version);
    EXPECT_EQ(commits, 0);

    // An equal new object is taken: the pile holds it from now on, and finds nothing to repaint.
    const PilePaths equal = mound(0);
    drifts.update({{SurfaceID::window(5), equal}}, rule);
    loop.runPending();
    EXPECT_EQ(pile(SurfaceID::window(5)).shownFill(), equal.fill);
    EXPECT_EQ(pile(SurfaceID::window(5)).paintedColumns(), painted);
    EXPECT_EQ(layer.treeVersion(), version);

    // A moved pile is repainted, in one commit, on a surface that follows the outline.
    const PilePaths moved = mound(20, 60);
    drifts.update({{SurfaceID::window(5), moved}}, rule);
    loop.runPending();
    EXPECT_GT(layer.treeVersion(), version);
    EXPECT_EQ(commits, 1);
    const PileSurface& p = pile(SurfaceID::window(5));
    EXPECT_EQ(p.shownFill(), moved.fill);
    EXPECT_TRUE(p.layer()->frame().contains(moved.fill->boundingBox().insetBy(-PileSurface::kReach, -PileSurface::kReach)));
    EXPECT_NEAR(colorIn(p, 70, 68).r, 1, 0.01);
    EXPECT_EQ(colorIn(p, 20, 68).a, 0) << "where the pile was";
}

struct PuffCase {
    const char* name;
    DriftLayer::Puff puff;
    double birthRate;
    double stopAfter, linger;
};

class DriftLayerPuff : public testing::TestWithParam<PuffCase> {};

TEST_P(DriftLayerPuff, BirthRateAndLifeStayWithinTheirBounds) {
    const PuffCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.puff.birthRate, c.birthRate);
    EXPECT_DOUBLE_EQ(c.puff.stopAfter, c.stopAfter);
    EXPECT_DOUBLE_EQ(c.puff.linger, c.linger);
}

INSTANTIATE_TEST_SUITE_P(
    Puffs, DriftLayerPuff,
    testing::Values(PuffCase{"burstOfOne", DriftLayer::burstPuff(0, 0, 0, 0, 1), 40, 0.05, 1.5},
                    PuffCase{"burstAtTheTwoClumpEdge", DriftLayer::burstPuff(0, 0, 0, 0, 3), 40, 0.05, 1.5},
                    PuffCase{"burstOfThreeClumps", DriftLayer::burstPuff(0, 0, 0, 0, 4.5), 60, 0.05, 1.5},
                    PuffCase{"burstCapped", DriftLayer::burstPuff(0, 0, 0, 0, 300), 800, 0.05, 1.5},
                    PuffCase{"settleOfFifty", DriftLayer::settlingPuff(0, 0, 10, 50), 50, 0.08, 1.05},
                    PuffCase{"settleAtTheMinimumEdge", DriftLayer::settlingPuff(0, 0, 10, 100), 50, 0.08, 1.05},
                    PuffCase{"settleOfTen", DriftLayer::settlingPuff(0, 0, 10, 250), 125, 0.08, 1.05},
                    PuffCase{"settleCapped", DriftLayer::settlingPuff(0, 0, 10, 5000), 750, 0.08, 1.05}),
    [](const auto& info) { return std::string(info.param.name); });

// The direction a cell's longitude L points to: (sin L, −cos L), y up.
Point heading(const DriftLayer::Puff& p) { return {std::sin(p.emissionLongitude), -std::cos(p.emissionLongitude)}; }

TEST(DriftLayerPuffs, BurstsGoUpAndWithTheKick) {
    const auto still = DriftLayer::burstPuff(30, 40, 0, 0, 10);
    EXPECT_NEAR(heading(still).x, 0, 1e-12);
    EXPECT_NEAR(heading(still).y, 1, 1e-12) << "straight up";
    EXPECT_DOUBLE_EQ(still.velocity, 60);
    EXPECT_EQ(still.position, (Point{30, 40}));

    // Kicked right at 100 pt/s: up = 35 + 40, so the heading leans 100 : 75 to the right.
    const auto kicked = DriftLayer::burstPuff(0, 0, 100, 0, 10);
    EXPECT_NEAR(heading(kicked).x / heading(kicked).y, 100.0 / 75, 1e-12);
    EXPECT_DOUBLE_EQ(kicked.velocity, 105);
    EXPECT_DOUBLE_EQ(DriftLayer::burstPuff(0, 0, -2000, 500, 10).velocity, 320) << "capped";

    const auto settle = DriftLayer::settlingPuff(10, 20, 30, 50);
    EXPECT_NEAR(heading(settle).y, 1, 1e-12);
    EXPECT_EQ(settle.position, (Point{25, 22})) << "the middle of the span, just above it";
    EXPECT_EQ(settle.size, (Size{30, 1}));
}

TEST_F(DriftLayerTest, PuffsEmitAboveThePilesAndLeaveByThemselves) {
    drifts.update({{SurfaceID::window(7), mound(10)}}, rule);
    drifts.burst(rule, 60, 60, 0, 0, 10);
    drifts.settlePuff(rule, 100, 50, 40, 200);
    const auto& puffs = drifts.bursts()->sublayers();
    ASSERT_EQ(puffs.size(), 2u);
    auto burst = std::dynamic_pointer_cast<EmitterLayer>(puffs[0]);
    auto settle = std::dynamic_pointer_cast<EmitterLayer>(puffs[1]);
    ASSERT_TRUE(burst && settle);
    EXPECT_EQ(burst->emitterPosition(), (Point{60, 60}));
    EXPECT_GT(burst->cells().at(0).birthRate * burst->birthRate(), 0);

    loop.advance(0.06);
    EXPECT_EQ(burst->birthRate(), 0) << "births stop after 0.05 s";
    EXPECT_EQ(settle->birthRate(), 1) << "a settle puff emits for 0.08 s";
    loop.advance(1.08);  // 1.14 s
    ASSERT_EQ(puffs.size(), 1u) << "the settle puff is gone after 0.08 + 1.05 s";
    EXPECT_EQ(puffs[0], burst);
    loop.advance(0.42);  // 1.56 s
    EXPECT_TRUE(puffs.empty()) << "the burst after 0.05 + 1.5 s";
    EXPECT_EQ(drifts.shapes().size(), 1u) << "the piles stay";
}

// A picture (build/tests/test-artifacts/drift-layers.png) of the window pile with rounded ends, the
// Dock pile on a three-swag shelf and a burst of clumps as the drift layer draws them: white bodies
// shading to a blue foot, with a faint shadow below and a rim along the crest.
TEST_F(DriftLayerTest, RenderedPilesShadeTowardsTheirFoot) {
    const test::PileScene scene;
    const auto window = PilePaths::make(scene.window, scene.windowMap, scene.screen);
    const auto dock = PilePaths::make(scene.dock, scene.dockMap, scene.screen);
    ASSERT_TRUE(window && dock);
    drifts.update({{scene.window.id, *window}, {scene.dock.id, *dock}}, rule);
    {
        Transaction::Scope transaction;
        Transaction::setMediaTime(0);
        SettlingRule winter = rule;
        winter.clumpTexture = AssetName("winter_drift_clump_01");
        drifts.burst(winter, 300, 120, 0, 0, 30);  // in the sky right of the window
    }

    auto root = test::PileScene::backdrop();
    root->addSublayer(drifts.layer());
    root->addSublayer(drifts.dockLayer());  // stands in for the Dock panel over the bar
    Compositor compositor;
    const Image frame = compositor.render(*root, 0.1, test::PileScene::size, 2);
    std::filesystem::create_directories("test-artifacts");
    EXPECT_TRUE(frame.writePNG("test-artifacts/drift-layers.png"));

    const auto at = [&](double x, double y) { return frame.colorAtYUp(int(x * 2), int(y * 2)); };
    const double windowTop = 100 + scene.windowMap.height(90);
    const Color crown = at(110, windowTop - 1.5);
    EXPECT_GT(crown.r, 0.97) << "white under the crest";
    EXPECT_LT(at(110, 98.25).r, at(110, 90).r - 0.05) << "a shadow just under the pile, on the window";
    EXPECT_LT(at(110, windowTop + 2).r, 0.2) << "the sky above it";
    EXPECT_LT(at(20.5, 101 + scene.windowMap.heights[0]).r, 0.6) << "the rounded end";
    // The Dock pile hangs into the middle of each swag, its foot there clearly blue.
    const Color swagFoot = at(220 + 10 + 140.0 / 6, 37.75);
    EXPECT_LT(swagFoot.r, crown.r - 0.1);
    EXPECT_GT(swagFoot.b, 0.95);
    EXPECT_LT(at(210, 101).r, 0.2) << "nothing between the piles";
    int clumps = 0;  // bright pixels of the burst around its source, 0.1 s in
    for (double x = 285; x < 315; x += 0.5)
        for (double y = 105; y < 135; y += 0.5) clumps += at(x, y).r > 0.5;
    EXPECT_GT(clumps, 20) << "the burst's clumps show";
}

}  // namespace
}  // namespace tevra
