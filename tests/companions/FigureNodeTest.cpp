// The layers and geometry of one snowball or snowman: ball heights, the box, presses, relayout, and
// the pixels of a dressed snowman.

#include <gtest/gtest.h>

#include <cmath>

#include "companions/FigureNode.h"
#include "companions/PileFigureController.h"
#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

struct OffsetCase {
    std::vector<double> radii;
    double nest;
    std::vector<double> offsets;
};

class BallOffsets : public testing::TestWithParam<OffsetCase> {};

TEST_P(BallOffsets, EachBallSinksIntoTheOneBelowByNestTimesTheSmallerRadius) {
    const auto& c = GetParam();
    const auto offsets = FigureNode::ballOffsets(c.radii, c.nest);
    ASSERT_EQ(offsets.size(), c.offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i], c.offsets[i], 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, BallOffsets,
                         testing::Values(OffsetCase{{20, 14, 10}, 0.28, {20, 50.08, 71.28}},
                                         OffsetCase{{20, 10}, 0, {20, 50}},         // touching
                                         OffsetCase{{20, 10}, 1, {20, 40}},         // on the top of the one below
                                         OffsetCase{{10, 20}, 1, {10, 30}},         // a larger ball above
                                         OffsetCase{{}, 0.28, {}}));

TEST(FigureGeometry, BoundsAndPresses) {
    const Rect box = PileFigureController::bounds({10}, 100, 0.28);
    EXPECT_EQ(box, Rect(84, 0, 32, 29));
    EXPECT_EQ(PileFigureController::bounds({}, 100, 0.28), Rect(100, 0, 0, 0));

    test::VirtualMainLoop loop;
    WinterSeason winter;
    const PileFigure& spec = winterPileFigure();
    PileFigureController::Figure f{100, 50, {10}, std::make_shared<FigureNode>(spec, winter.settling(), 1), {}, false};
    f.node->layout(f.radii, f.x, f.y, spec.nest);
    const Point centre{100, 60};
    auto at = [&](double distance) { return Point{centre.x + distance * 0.6, centre.y + distance * 0.8}; };
    EXPECT_TRUE(PileFigureController::contains(f, spec.nest, at(12.9)));
    EXPECT_FALSE(PileFigureController::contains(f, spec.nest, at(13.1)));
    f.flying = true;
    EXPECT_FALSE(PileFigureController::contains(f, spec.nest, centre));
    f.flying = false;
    f.node->root->setHidden(true);
    EXPECT_FALSE(PileFigureController::contains(f, spec.nest, centre));
}

// Layout adds the balls it lacks, then only moves and turns them; the shade is a disc.
TEST(FigureNodeLayout, MakesBallsOnceThenMovesThem) {
    test::VirtualMainLoop loop;
    WinterSeason winter;
    const PileFigure& spec = winterPileFigure();
    FigureNode node(spec, winter.settling(), 2);
    EXPECT_EQ(node.root->anchorPoint(), Point(0, 0));
    node.layout({20, 14, 10}, 100, 5, 0.28);
    ASSERT_EQ(node.balls.size(), 3u);
    const auto first = node.balls[0].body;
    node.balls[0].spin = 0.5;
    node.layout({20, 14, 10}, 140, 5, 0.28);
    ASSERT_EQ(node.balls.size(), 3u);
    EXPECT_EQ(node.balls[0].body, first);
    EXPECT_EQ(node.root->sublayers().size(), 3u);
    EXPECT_EQ(node.root->position(), Point(140, 5));
    EXPECT_NEAR(node.balls[1].body->position().y, 50.08, 1e-9);
    EXPECT_EQ(node.balls[2].body->bounds(), Rect(0, 0, 20, 20));
    const AffineTransform turned = AffineTransform::rotation(0.5);
    EXPECT_NEAR(node.balls[0].sprite->transform().b, turned.b, 1e-12);
    EXPECT_EQ(node.balls[0].sprite->contentsScale(), 2);
    const auto& shade = node.balls[0].body->sublayers().at(1);
    EXPECT_EQ(shade->name(), "shade");
    EXPECT_EQ(shade->frame(), Rect(0, 0, 40, 40));
    EXPECT_EQ(shade->cornerRadius(), 20);
    EXPECT_TRUE(shade->masksToBounds());
}

// A dressed snowman drawn: white balls, clear corners outside the discs, the hat's coal above the
// top ball, nothing above the hat.
TEST(FigureNodePixels, ADressedSnowmanShowsItsBallsAndHat) {
    test::VirtualMainLoop loop;
    test::TempDir dir;
    Store store(dir.path());
    WinterSeason winter;
    const PileFigure& spec = winterPileFigure();
    PileFigureController figures(store);
    figures.figure = &spec;
    figures.rule = winter.settling();
    const std::vector<double> radii{34, 23.12, 15.64};
    FigureNode node(spec, winter.settling(), 1);
    node.layout(radii, 100, 0, spec.nest);
    figures.pop(spec, radii, PileFigureController::Motion::immediate, node);
    auto root = Layer::make();
    root->setFrame({0, 0, 200, 200});
    root->addSublayer(node.root);
    Compositor compositor;
    const Image shot = compositor.render(*root, 0, {200, 200}, 1);
    auto at = [&](double x, double y) { return shot.colorAtYUp(int(x), int(y)); };

    const auto offsets = FigureNode::ballOffsets(radii, spec.nest);
    const Color belly = at(100 - 12, offsets[0] + 8);  // clear of the buttons
    EXPECT_GT(belly.a, 0.95);
    EXPECT_GT(belly.r, 0.75);
    EXPECT_GT(belly.b, 0.75);
    EXPECT_LT(at(100 + 0.9 * radii[0], offsets[0] - 0.9 * radii[0]).a, 0.05);  // the ball's corner
    // The hat's crown: halfway up the hat above its anchor on the top ball.
    const double r2 = radii[2];
    const double hatHeight = 1.3 * r2;  // the drawn hat is square
    const Color crown = at(100 + 0.06 * r2, offsets[2] + 0.74 * r2 + (0.6 - 0.07) * hatHeight);
    EXPECT_GT(crown.a, 0.9);
    EXPECT_LT(crown.r + crown.g + crown.b, 0.9);
    EXPECT_EQ(at(100, offsets[2] + 0.74 * r2 + hatHeight + 6).a, 0);
    EXPECT_EQ(at(20, 20).a, 0);
}

}  // namespace
