/*
 * Checks the outlines that PilePaths::make builds from a surface, its height map and a screen:
 * whether there is one, where its top runs, which path elements it has and how it looks when
 * drawn. Typically a test sets up a flat pile with groundOf and uniformMap, changes one thing,
 * such as the visible stretches or the ceilings, and reads the top back through tops and topAt.
 * Height columns are 2 pt wide, so column 25 starts at map x 50. Expected heights are the surface
 * line, shifted by the bed's shape, plus the snow, which is tapered first and softened second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/render/Compositor.h"
#include "platform/render/ShapeLayer.h"
#include "stage/ScreenInfo.h"
#include "snow/DriftHeightMap.h"
#include "snow/PilePaths.h"
#include "snow/SettlingSurface.h"
#include "snow/PileScene.h"

namespace tevra {
namespace {

using test::groundOf;

// A 1000 × 800 pt screen at (x, y) with a 24-pt menu-bar strip.
ScreenInfo screenAt(double x, double y = 0) {
    ScreenInfo s;
    // x 0 gives id 1 and x 1000 gives id 2; y plays no part, so screens stacked at the same x
    // would share an id.
    s.id = uint32_t(x / 1000) + 1;
    s.frame = {x, y, 1000, 800};
    s.overlayFrame = {x, y, 1000, 776};
    return s;
}

DriftHeightMap uniformMap(double width, double height) {
    DriftHeightMap m(width, 10, 0);
    // Writes the heights directly instead of depositing, so that each column holds exactly the
    // given height and the tests can compare without tolerance.
    std::fill(m.heights.begin(), m.heights.end(), height);
    return m;
}

// The samples of a pile's top, in order: the quad control points of its fill and the line that
// ends the curve.
std::vector<Point> tops(const Path& fill) {
    std::vector<Point> out;
    const auto& e = fill.elements();
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].kind == Path::Kind::Quad) out.push_back(e[i].p[0]);
        // Takes just the line that directly follows a quad. Further lines run along the bottom and
        // follow another line, so they stay out.
        if (e[i].kind == Path::Kind::Line && i > 0 && e[i - 1].kind == Path::Kind::Quad) out.push_back(e[i].p[0]);
    }
    return out;
}

// Compares x exactly, without tolerance, and the callers dereference the result unchecked, so ask
// only for an x that the outline samples. With several stretches the first match wins.
std::optional<double> topAt(const Path& fill, double x) {
    for (const Point& p : tops(fill))
        if (p.x == x) return p.y;
    return std::nullopt;
}

int count(const Path& p, Path::Kind kind) {
    int n = 0;
    for (const Path::Element& e : p.elements()) n += e.kind == kind;
    return n;
}

TEST(PilePaths, ThinOrUnseenPilesHaveNoOutline) {
    const ScreenInfo screen = screenAt(0);
    struct Case {
        const char* name;
        double height;
        std::vector<ClosedRange<double>> visible;
        bool drawn;
    };
    // Softening decides the two thin cases: 0.6 pt shrinks to about 0.21 and is not drawn, while
    // 0.9 pt keeps about 0.58 and is. The 1.9-pt stretch is too narrow, and the last one starts
    // half a point past the right screen edge.
    const std::vector<Case> cases = {
        {"emptyPile", 0, {{100, 200}}, false},
        {"sixTenthsSoftensToUnderFourTenths", 0.6, {{100, 200}}, false},
        {"nineTenthsShows", 0.9, {{100, 200}}, true},
        {"noVisibleStretch", 5, {}, false},
        {"stretchUnderTwoPoints", 5, {{150, 151.9}}, false},
        {"stretchOffTheScreen", 5, {{1000.5, 1100}}, false},
    };
    for (const Case& c : cases) {
        SettlingSurface g = groundOf(100, 100, 300);
        g.visible = c.visible;
        EXPECT_EQ(PilePaths::make(g, uniformMap(100, c.height), screen).has_value(), c.drawn) << c.name;
    }
}

TEST(PilePaths, SoftenedHeightIsPinned) {
    // One thin column in the middle of an empty pile: the top there is 0.6 softened.
    DriftHeightMap m = uniformMap(100, 0);
    // The tall neighbour is needed for an outline to exist at all, since 0.6 pt alone would yield
    // none.
    m.heights[25] = 5;
    m.heights[26] = 0.6;
    const auto p = PilePaths::make(groundOf(0, 100, 300), m, screenAt(0));
    ASSERT_TRUE(p);
    // The number equals h · t² (3 − 2t) with t = h / 1.5: t is 0.4, the factor 0.16 × 2.2 = 0.352,
    // and 0.6 × 0.352 = 0.2112. The 5-pt column lies beyond 1.5 pt and keeps its full height.
    EXPECT_NEAR(*topAt(*p->fill, 52), 300 + 0.2112, 1e-12);
    EXPECT_EQ(*topAt(*p->fill, 50), 305);
}

TEST(PilePaths, OutlineIsInOverlayPointsAndClippedPerScreen) {
    // A window pile from x 900 to 1100 over two screens side by side.
    const SettlingSurface g = groundOf(900, 200, 500);
    const DriftHeightMap m = uniformMap(200, 5);
    const auto left = PilePaths::make(g, m, screenAt(0));
    // This screen starts at (1000, 100), so global x 1000…1100 becomes 0…100 and the top at 505
    // becomes 405.
    const auto right = PilePaths::make(g, m, screenAt(1000, 100));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->fill->boundingBox().minX(), 900);
    EXPECT_EQ(left->fill->boundingBox().maxX(), 1000);
    EXPECT_EQ(right->fill->boundingBox().minX(), 0);
    EXPECT_EQ(right->fill->boundingBox().maxX(), 100);
    EXPECT_EQ(*topAt(*left->fill, 950), 505);
    EXPECT_EQ(*topAt(*right->fill, 50), 405) << "overlay y starts at the overlay frame's bottom";
    // The screen edge cuts the stretch: it tapers to the surface line there.
    EXPECT_EQ(tops(*left->fill).back(), (Point{1000, 500}));
    EXPECT_EQ(tops(*right->fill).front(), (Point{0, 400}));
}

TEST(PilePaths, CutStretchTapersOverSixPointsButOwnEndsDoNot) {
    SettlingSurface g = groundOf(0, 100, 300);
    g.visible = {{0, 50}};  // a window in front hides 50…100
    const auto p = PilePaths::make(g, uniformMap(100, 5), screenAt(0));
    ASSERT_TRUE(p);
    EXPECT_EQ(*topAt(*p->fill, 0), 305) << "the surface's own end";
    EXPECT_EQ(*topAt(*p->fill, 44), 305);
    // 4 of the 6 taper points from the cut, t = 2/3: t² (3 − 2t) = 0.7407, times 5 gives 3.7037,
    // which is still too high to be softened.
    EXPECT_NEAR(*topAt(*p->fill, 46), 303.7037037037037033, 1e-12);
    // 2 pt from the cut, t = 1/3: the taper leaves 5 × 0.2593 = 1.2963. That is under 1.5 pt, so
    // softening then takes it to 1.2311; the other order would give 1.2963.
    EXPECT_NEAR(*topAt(*p->fill, 48), 301.2310693769218797, 1e-12) << "tapered, then softened";
    EXPECT_EQ(tops(*p->fill).back(), (Point{50, 300}));
}

TEST(PilePaths, RoundedEndsFollowTheCornerWithFinerSamples) {
    SettlingSurface g = groundOf(0, 100, 300);
    g.corner = {10, 2};
    DriftHeightMap m = uniformMap(100, 5);
    m.corner = g.corner;
    const auto p = PilePaths::make(g, m, screenAt(0));
    ASSERT_TRUE(p);
    const std::vector<Point> t = tops(*p->fill);
    // 0 … 9.5 and 90 … 100 every 0.5 pt, 10 … 88 every 2 pt.
    EXPECT_EQ(t.size(), 20u + 40u + 21u);
    EXPECT_EQ(t.front(), (Point{0, 295})) << "the corner drops the full extent at the very end";
    EXPECT_EQ(*topAt(*p->fill, 10), 305);
    // 99.5 lies 9.5 pt into the 10-pt corner, hence 0.95. The quarter circle drops the bed by
    // about 6.88 there, and the 5 pt of snow ride on top: about 298.12.
    EXPECT_NEAR(*topAt(*p->fill, 99.5), 300 - 10 * (1 - std::sqrt(1 - 0.95 * 0.95)) + 5, 1e-12);
}

TEST(PilePaths, CeilingsCapThePileOnePointUnderTheirBottom) {
    SettlingSurface g = groundOf(0, 200, 300);
    // The first ceiling caps the top at 303 − 1 = 302. The second would cap it at 299.5, below the
    // surface line, so the top stops at 300 instead.
    g.ceilings = {Rect{40, 303, 20, 50}, Rect{100, 300.5, 20, 50}};
    const auto p = PilePaths::make(g, uniformMap(200, 5), screenAt(0));
    ASSERT_TRUE(p);
    EXPECT_EQ(*topAt(*p->fill, 38), 305);
    EXPECT_EQ(*topAt(*p->fill, 40), 302);
    EXPECT_EQ(*topAt(*p->fill, 60), 302) << "ceiling edges included";
    EXPECT_EQ(*topAt(*p->fill, 110), 300) << "a window below the pile's room flattens it";
}

TEST(PilePaths, DockPileHangsInThreeSwags) {
    // Dock from x 100, shelf over map x 50…350, three swags hanging 3 pt below a level 4 pt up.
    DriftHeightMap m = uniformMap(400, 5);
    // Shelf x counts from the Dock's left end: 50 is screen x 150. Each of the three swags is 100
    // pt wide, so the top stands at 59 where they meet and at 56 in their middles.
    m.shelf = BedShelf{50, 350, 4, 3, 3};
    const auto p = PilePaths::make(groundOf(100, 400, 50), m, screenAt(0));
    ASSERT_TRUE(p);
    for (double at : {0.0, 100.0, 200.0, 300.0}) EXPECT_NEAR(*topAt(*p->fill, 150 + at), 50 + 4 + 5, 1e-9) << at;
    for (double at : {50.0, 150.0, 250.0}) EXPECT_NEAR(*topAt(*p->fill, 150 + at), 50 + 4 - 3 + 5, 1e-9) << at;
    EXPECT_EQ(*topAt(*p->fill, 120), 55) << "flat outside the shelf";
}

TEST(PilePaths, FlatBottomKeepsOnlyItsEndsAndThinRunsBreakTheCrest) {
    DriftHeightMap m = uniformMap(60, 5);
    // Empties columns 10 to 19, x 20…40, which splits the bottom into three flat runs. Each keeps
    // its two ends, giving 6 lines against the 2 of the unbroken pile below.
    std::fill(m.heights.begin() + 10, m.heights.begin() + 20, 0.0);
    const auto p = PilePaths::make(groundOf(0, 60, 300), m, screenAt(0));
    ASSERT_TRUE(p);
    EXPECT_EQ(count(*p->fill, Path::Kind::Move), 1);
    EXPECT_EQ(count(*p->fill, Path::Kind::Close), 1);
    EXPECT_EQ(count(*p->fill, Path::Kind::Quad), 30);
    // Bottom: 299 under the snow, 300 under the empty run; inner points of each flat run are left out.
    EXPECT_EQ(count(*p->fill, Path::Kind::Line), 2 + 6);
    // The crest has a piece on either side of the gap, while the fill stays one closed subpath
    // across it.
    EXPECT_EQ(count(*p->crest, Path::Kind::Move), 2);

    const auto flat = PilePaths::make(groundOf(0, 60, 300), uniformMap(60, 5), screenAt(0));
    EXPECT_EQ(count(*flat->fill, Path::Kind::Line), 2 + 2);
    EXPECT_EQ(count(*flat->crest, Path::Kind::Move), 1);
}

TEST(PilePaths, EachOutlineIsANewSharedObject) {
    const DriftHeightMap m = uniformMap(100, 5);
    const auto a = PilePaths::make(groundOf(0, 100, 300), m, screenAt(0));
    const auto b = PilePaths::make(groundOf(0, 100, 300), m, screenAt(0));
    ASSERT_TRUE(a && b);
    // Compares the pointers, and the next line the paths themselves. The controller tests tell a
    // redrawn pile from a kept one by this pointer, so equal content must still come as a new
    // object.
    EXPECT_NE(a->fill, b->fill);
    EXPECT_EQ(*a->fill, *b->fill);
    const PilePaths kept = *a;
    EXPECT_EQ(kept.fill, a->fill) << "copies share the path";
}

TEST(PilePaths, OneSubpathPerVisibleStretch) {
    SettlingSurface g = groundOf(0, 200, 300);
    // The middle stretch is 1 pt wide, under the 2-pt minimum, so three stretches give two
    // subpaths.
    g.visible = {{0, 60}, {80, 81}, {120, 200}};
    const auto p = PilePaths::make(g, uniformMap(200, 5), screenAt(0));
    ASSERT_TRUE(p);
    EXPECT_EQ(count(*p->fill, Path::Kind::Move), 2);
    EXPECT_EQ(count(*p->fill, Path::Kind::Close), 2);
}

// A picture (build/tests/test-artifacts/pile-outlines.png) of a window pile with rounded ends and a
// Dock pile in three swags over a 400 × 160 pt screen, filled white with their crests in blue, over
// grey stand-ins for the window top and the Dock bar.
TEST(PilePaths, RenderedOutlinesSitOnTheirSurfaces) {
    const test::PileScene scene;
    // Binds the scene's members in their declaration order; the static size does not count. Adding
    // or reordering members there means changing this line.
    const auto& [screen, window, windowMap, dock, dockMap] = scene;
    auto root = test::PileScene::backdrop();
    for (const auto& [surface, map] : {std::pair{window, windowMap}, std::pair{dock, dockMap}}) {
        const auto paths = PilePaths::make(surface, map, screen);
        ASSERT_TRUE(paths);
        auto fill = ShapeLayer::make();
        fill->setFrame({0, 0, 400, 160});
        fill->setPath(*paths->fill);
        fill->setFillColor(Color::rgba(1, 1, 1, 1));
        root->addSublayer(fill);
        auto crest = ShapeLayer::make();
        crest->setFrame({0, 0, 400, 160});
        crest->setPath(*paths->crest);
        crest->setFillColor(Color::clear());
        crest->setStrokeColor(Color::rgba(0.2, 0.5, 1, 1));
        crest->setLineWidth(0.8);
        root->addSublayer(crest);
    }
    Compositor compositor;
    const Image frame = compositor.render(*root, 0, {400, 160}, 2);
    std::filesystem::create_directories("test-artifacts");
    EXPECT_TRUE(frame.writePNG("test-artifacts/pile-outlines.png"));

    // Demands opaque pure white, so blue crest pixels and blended edge pixels count as no snow.
    // The samples near an edge therefore keep some distance from it.
    const auto isSnow = [&](double x, double y) { return frame.pixelYUp(int(x * 2), int(y * 2)) == 0xffffffffu; };
    const double windowTop = 100 + windowMap.height(90);
    EXPECT_TRUE(isSnow(110, 101)) << "the window pile sits on the window top";
    EXPECT_TRUE(isSnow(110, windowTop - 1.5));
    EXPECT_FALSE(isSnow(110, windowTop + 2)) << "and ends at its height";
    EXPECT_FALSE(isSnow(20.5, 101 + windowMap.heights[0])) << "the rounded end drops below the flat top";
    // The Dock pile hangs lowest in the middle of each swag, 3 − 5 pt against the surface line.
    const double swagMiddle = 220 + 10 + 140.0 / 6;
    EXPECT_TRUE(isSnow(swagMiddle, 40 - 2 + 0.5));
    EXPECT_FALSE(isSnow(swagMiddle, 40 + 3 + dockMap.height(swagMiddle - 220) + 2));
    EXPECT_FALSE(isSnow(210, 101)) << "nothing between the piles";
}

}  // namespace
}  // namespace tevra
