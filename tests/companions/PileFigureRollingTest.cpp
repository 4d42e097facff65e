// Rolling snowballs with the pointer and stacking them, on fake screens: the stroke's steps, where a
// ball may start, pushing along a surface, the display's limit and the stacking rules.

#include <gtest/gtest.h>

#include "companions/FigureFixture.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"

using namespace tevra;
using tevra::test::FigureAccess;

namespace {

class Rolling : public test::FigureFixture {
protected:
    Rolling() { addScreen(1, {0, 0, 2000, 800}); }
    OverlayWindow& overlay() { return *overlays.at(1); }
    bool step(double x, double y, double dx) { return figures.rollStep(spec, overlay(), x, y, dx); }
    static bool hasEmitter(const FigureNode& node) {
        for (const auto& layer : node.root->sublayers())
            if (dynamic_cast<EmitterLayer*>(layer.get())) return true;
        return false;
    }
};

// A pause of 0.3 s starts a new stroke: the sample is only remembered.
TEST_F(Rolling, ASampleAfterAPauseOnlyBecomesTheLastOne) {
    enable();
    figures.build({100, 10}, 5);
    figures.build({200, 10}, 5.3);
    EXPECT_EQ(pileCalls, 0);
    EXPECT_TRUE(on(1).empty());
    ASSERT_TRUE(FigureAccess::lastCursor(figures));
    EXPECT_EQ(FigureAccess::lastCursor(figures)->first, Point(203, 3));  // right of and below the hot spot
    EXPECT_EQ(FigureAccess::lastCursor(figures)->second, 5.3);
}

// A 1000-pt stroke in one sample is cut into 60 steps (not 223); over bare ground nothing starts.
TEST_F(Rolling, ALongStrokeIsCutIntoAtMostSixtySteps) {
    enable();
    depth[SurfaceID::Kind::ground] = 0;
    figures.build({100, 10}, 0);
    figures.build({1100, 10}, 0.1);
    EXPECT_EQ(pileCalls, 60);
    EXPECT_TRUE(on(1).empty());
    EXPECT_FALSE(FigureAccess::savePending(figures));
}

// A sideways stroke through the pile starts a ball ahead of the pointer that grows as it is pushed;
// the change is saved a second later.
TEST_F(Rolling, AStrokeThroughThePileRollsAGrowingBall) {
    enable();
    figures.build({100, 10}, 0);
    figures.build({130, 10}, 0.05);
    figures.build({170, 10}, 0.1);
    ASSERT_EQ(on(1).size(), 1u);
    const auto& ball = on(1)[0];
    EXPECT_EQ(ball.rest, Rest::ground());
    EXPECT_GT(ball.x, 173 + 9);
    EXPECT_GT(ball.radii[0], spec.startRadius + 1);
    EXPECT_LT(ball.node->balls[0].spin, 0);  // rolled right: clockwise
    EXPECT_EQ(ball.node->root->superlayer(), overlay().interactive().get());
    EXPECT_TRUE(FigureAccess::savePending(figures));
    loop.advance(1);
    EXPECT_EQ(store.state().figures.at("display-1").size(), 1u);
}

// A vertical stroke pushes the ball it meets but never starts one.
TEST_F(Rolling, AVerticalStrokePushesButNeverStarts) {
    enable();
    place(1, 300, {10});
    figures.build({297, 40}, 0);
    figures.build({297, 5}, 0.05);
    ASSERT_EQ(on(1).size(), 1u);
    // Pushed to the sample's right, 9 pt clear, then again as it grows.
    EXPECT_GE(on(1)[0].x, 319);
    EXPECT_GT(on(1)[0].radii[0], 10);
    EXPECT_FALSE(step(600, 3, 0.5));
    EXPECT_EQ(on(1).size(), 1u);
    EXPECT_TRUE(step(600, 3, 0.6));
}

struct StartCase {
    const char* name;
    double groundDepth;
    double x;  // sample x, with a ball of radius 20 at x 300
    bool starts;
};

class Starts : public Rolling, public testing::WithParamInterface<StartCase> {};

// No ball within 70 pt plus a figure's radius of it on the same surface, nor where the pile is
// under 3 pt.
TEST_P(Starts, WhereThePileIsDeepAndNoFigureIsNear) {
    const auto& c = GetParam();
    enable();
    depth[SurfaceID::Kind::ground] = c.groundDepth;
    place(1, 300, {20});
    EXPECT_EQ(step(c.x, 3, 5), c.starts) << c.name;
    EXPECT_EQ(on(1).size(), c.starts ? 2u : 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Starts,
                         testing::Values(StartCase{"crowded", 10, 389, false}, StartCase{"clear", 10, 391, true},
                                         StartCase{"shallow", 2.9, 700, false}, StartCase{"deep enough", 3, 700, true}),
                         test::caseName);

// A full display melts its oldest lone ball for a new one; with only snowmen, nothing starts.
TEST_F(Rolling, AFullDisplayMeltsItsOldestLoneBall) {
    enable();
    for (int i = 0; i < 6; ++i) place(1, 20 + 20 * i, {10});
    const auto oldest = on(1)[0].node;
    ASSERT_TRUE(step(600, 3, 5));
    ASSERT_EQ(on(1).size(), 6u);
    EXPECT_NE(on(1)[0].node, oldest);
    EXPECT_EQ(on(1)[5].radii.size(), 1u);
    EXPECT_NE(oldest->root->animation("melt"), nullptr);
    EXPECT_EQ(oldest->root->opacity(), 0);
    EXPECT_NE(oldest->root->superlayer(), nullptr);
    loop.advance(0.7);
    EXPECT_EQ(oldest->root->superlayer(), nullptr);

    FigureAccess::placed(figures)[1].clear();
    for (int i = 0; i < 6; ++i) place(1, 40 + 60 * i, {20, 15, 10});
    EXPECT_FALSE(step(900, 3, 5));
    EXPECT_EQ(on(1).size(), 6u);
}

// Pushed to the end of a window's open stretch, a ball stops with its whole width on it, and keeps
// its place on the window.
TEST_F(Rolling, ABallStopsAtTheEndOfItsStretch) {
    enable();
    TrackedWindow w = test::openWindow(5, {100, 300, 400, 200});
    figures.updateWindows({w}, {});
    place(1, 480, {10}, Rest::onWindow(5, 380), 500);
    auto& list = FigureAccess::placed(figures)[1];
    EXPECT_TRUE(figures.push(list, 0, spec, overlay(), 600));
    EXPECT_DOUBLE_EQ(list[0].x, 490);
    EXPECT_EQ(list[0].rest, Rest::onWindow(5, 390));
    EXPECT_EQ(list[0].y, 500);
    EXPECT_FALSE(figures.push(list, 0, spec, overlay(), 700));  // no farther
}

struct StackCase {
    const char* name;
    std::vector<double> moving;  // at x 100, pushed right
    std::vector<double> other;   // at x 200
    std::vector<double> stacked;  // the figure left, or empty when the ball stops
};

class Stacking : public Rolling, public testing::WithParamInterface<StackCase> {};

// Smaller on top, no larger than `topAtMost` of the ball below, only balls and tops of at least
// `minStackRadius`, and never onto a full snowman: otherwise the ball stops touching the other.
TEST_P(Stacking, FollowsTheStackingRules) {
    const auto& c = GetParam();
    enable();
    depth[SurfaceID::Kind::ground] = 0;  // no growing on the way
    place(1, 100, c.moving);
    place(1, 200, c.other);
    auto& list = FigureAccess::placed(figures)[1];
    EXPECT_TRUE(figures.push(list, 0, spec, overlay(), 300));
    if (c.stacked.empty()) {
        ASSERT_EQ(list.size(), 2u) << c.name;
        EXPECT_DOUBLE_EQ(list[0].x, 200 - c.other[0] - c.moving[0]) << c.name;
        return;
    }
    ASSERT_EQ(list.size(), 1u) << c.name;
    ASSERT_EQ(list[0].radii.size(), c.stacked.size()) << c.name;
    for (size_t i = 0; i < c.stacked.size(); ++i) EXPECT_NEAR(list[0].radii[i], c.stacked[i], 1e-9) << c.name;
    EXPECT_EQ(list[0].node->balls.size(), c.stacked.size()) << c.name;
    EXPECT_EQ(overlay().interactive()->sublayers().size(), 1u) << c.name;  // the moved root is gone
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stacking,
    testing::Values(StackCase{"smaller lone ball goes on top", {20}, {12}, {20, 12}},
                    StackCase{"top shrinks to topAtMost", {20}, {18}, {20, 16.4}},
                    StackCase{"pushed ball goes on top", {12}, {20}, {20, 12}},
                    StackCase{"too small to stack", {8}, {20}, {}},
                    StackCase{"top too small to carry", {12}, {20, 8}, {}},
                    StackCase{"full snowman", {12}, {30, 20, 15}, {}},
                    StackCase{"finishes a snowman", {12}, {30, 20}, {30, 20, 12}}),
    test::caseName);

// The finishing ball hops and squashes onto the snowman, its dressing springs up, a burst rises and
// the chime plays; calm leaves out hop, squash, spring and burst, not the chime.
TEST_F(Rolling, FinishingASnowmanDressesItWithAChime) {
    for (bool calm : {false, true}) {
        figures.calm = calm;
        enable();
        depth[SurfaceID::Kind::ground] = 0;
        place(1, 100, {12});
        place(1, 200, {30, 20});
        auto& list = FigureAccess::placed(figures)[1];
        ASSERT_TRUE(figures.push(list, 0, spec, overlay(), 300));
        ASSERT_EQ(list.size(), 1u);
        const FigureNode& node = *list[0].node;
        const auto& top = node.balls.back().body;
        EXPECT_EQ(top->animation("hop") != nullptr, !calm);
        EXPECT_EQ(top->animation("squash") != nullptr, !calm);
        ASSERT_EQ(node.dressing.size(), spec.dressing.size());
        EXPECT_EQ(node.dressing[0]->animation("pop") != nullptr, !calm);
        EXPECT_EQ(hasEmitter(node), !calm);
        EXPECT_EQ(sounds.size(), 1u);
        sounds.clear();
        figures.clearAll();
    }
}

}  // namespace
