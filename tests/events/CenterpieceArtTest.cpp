// The tree's art: listed and generated lights, the glow cache, the topper, a decoration's size and
// where one may hang. Pictures are real PNGs in a resource folder of the test's own.

#include <gtest/gtest.h>

#include <cmath>

#include "events/CenterpieceArt.h"
#include "platform/BitmapContext.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

// A resource folder holding "<name>@2x.png" pictures drawn by the test.
struct Resources {
    test::TempDir dir;
    test::ScopedEnv env{"TEVRA_RESOURCES", dir.path().c_str()};

    // A w × h picture, opaque where `solid` holds (fractions of the picture, y up).
    void add(const std::string& name, int w, int h, const std::function<bool(double, double)>& solid) {
        BitmapContext ctx(w, h);
        ctx.setFillColor(Color::rgba(0.1, 0.5, 0.2, 1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (solid((x + 0.5) / w, (y + 0.5) / h)) ctx.fillRect({double(x), double(y), 1, 1});
        ASSERT_TRUE(ctx.makeImage().writePNG((dir.path() / (name + "@2x.png")).string()));
    }
};

Centerpiece treeSpec(const std::string& image) {
    Centerpiece s;
    s.image = image;
    s.height = 250;
    s.sizeRange = {0.6, 2.0};
    s.ornamentScale = 0.4;
    s.maxEach = 1;
    s.hangArea = {0.1, 0.1, 0.8, 0.8};
    s.lightArea = {0, 0, 1, 1};
    s.lightColors = {Color::rgba(1, 0, 0, 1), Color::rgba(0, 1, 0, 1)};
    return s;
}

TEST(CenterpieceLights, ListedLightsTakeColoursInTurnAndGroupsOfThree) {
    Centerpiece s = treeSpec("test_tree_listed");
    s.lights = {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}, {0.5, 0.5}, {0.6, 0.6}, {0.7, 0.7}, {0.8, 0.8}, {0.9, 0.9}};
    const auto& lights = CenterpieceArt::lights(s);
    ASSERT_EQ(lights.size(), 9u);
    const int groups[] = {0, 2, 1, 1, 0, 2, 2, 1, 0};
    for (size_t i = 0; i < lights.size(); ++i) {
        EXPECT_EQ(lights[i].point, s.lights[i]);
        EXPECT_EQ(lights[i].color, int(i % 2)) << i;
        EXPECT_EQ(lights[i].group, groups[i]) << i;
    }
}

TEST(CenterpieceLights, SevenSaggingRowsOnAnOpaquePicture) {
    BitmapContext ctx(96, 192);
    ctx.setFillColor(Color::black());
    ctx.fillRect({0, 0, 96, 192});
    const ArtMask mask(ctx.makeImage(), 96);
    const Rect area{0, 0, 1, 1};
    const auto lights = CenterpieceArt::generatedLights(mask, area, 3);

    std::map<int, std::vector<CenterpieceArt::Light>> rows;  // by the row's line
    for (size_t j = 0; j < lights.size(); ++j) {
        EXPECT_EQ(lights[j].color, int(j % 3));
        EXPECT_EQ(lights[j].group, int(j % 3));
    }
    // Each row starts at its left end, on its own height.
    for (int m = 0; m < 7; ++m) {
        const double y = 1 - (m + 0.6) / 7;
        std::vector<CenterpieceArt::Light> row;
        for (const auto& l : lights)
            if (std::abs(l.point.y - y) < 0.07) row.push_back(l);
        ASSERT_GE(row.size(), 3u) << "row " << m;
        const double first = row.front().point.x, last = row.back().point.x, step = (last - first) / (row.size() - 1);
        for (size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(row[i].point.x, first + i * step, 1e-9) << m;
        // Sagging: a light halfway sits 0.045 below the straight line between the ends.
        if (row.size() % 2 == 1) {
            const auto& mid = row[row.size() / 2];
            const double line = (row.front().point.y + row.back().point.y) / 2;
            EXPECT_NEAR(line - mid.point.y, 0.045, 1e-9) << m;
        }
    }
}

TEST(CenterpieceLights, NarrowRowsAndNoColours) {
    // Solid only in a column: 0.06 wide at the top half, 0.2 wide below.
    auto maskOf = [](double topWidth, double bottomWidth) {
        BitmapContext ctx(96, 96);
        ctx.setFillColor(Color::black());
        ctx.fillRect({48 - topWidth * 48, 48, topWidth * 96, 48});
        ctx.fillRect({48 - bottomWidth * 48, 0, bottomWidth * 96, 48});
        return ArtMask(ctx.makeImage(), 96);
    };
    const struct {
        const char* name;
        double top, bottom;
        bool topLights;
    } cases[] = {
        {"a run of 0.1 (spanning 0.06 of kept x) gets none", 0.1, 0.4, false},
        {"a run of 0.2 gets lights", 0.2, 0.4, true},
    };
    for (const auto& c : cases) {
        const auto lights = CenterpieceArt::generatedLights(maskOf(c.top, c.bottom), {0, 0, 1, 1}, 0);
        bool top = false, bottom = false;
        for (const auto& l : lights) {
            EXPECT_EQ(l.color, 0) << "no colours: index 0";
            (l.point.y > 0.55 ? top : bottom) = true;
        }
        EXPECT_EQ(top, c.topLights) << c.name;
        EXPECT_TRUE(bottom) << c.name;
    }
}

TEST(CenterpieceGlow, CachedPerFormattedComponents) {
    const std::vector<double> four{1, 0.8, 0.42, 1}, three{1, 0.8, 0.42};
    EXPECT_EQ(CenterpieceArt::glowKey(four), "1.00,0.80,0.42,1.00");
    EXPECT_EQ(CenterpieceArt::glowKey(three), "1.00,0.80,0.42");
    const Image a = CenterpieceArt::glowImage(four), b = CenterpieceArt::glowImage(three);
    EXPECT_EQ(a.pixelWidth(), 64);
    EXPECT_NE(a.identity(), b.identity()) << "two keys, two entries";
    EXPECT_EQ(CenterpieceArt::glowImage(std::vector<double>{1, 0.8, 0.42, 1}).identity(), a.identity());
    EXPECT_EQ(a.colorAt(32, 32), b.colorAt(32, 32)) << "the same look";
    // White at the heart, the colour at 0.3 of the radius, nothing at the rim.
    EXPECT_GT(a.colorAt(32, 32).a, 0.9);
    EXPECT_LT(a.colorAt(32, 22).b, a.colorAt(32, 22).r);
    EXPECT_LT(a.colorAt(0, 32).a, 0.05);
}

TEST(CenterpieceTopper, RectOverhangAndHanging) {
    Resources res;
    // The tree fills a 200 × 400 picture; the star is square.
    res.add("test_tree_full", 200, 400, [](double, double) { return true; });
    res.add("test_star_square", 64, 64, [](double, double) { return true; });
    Centerpiece s = treeSpec("test_tree_full");
    EXPECT_FALSE(CenterpieceArt::topperRect(s));
    EXPECT_EQ(CenterpieceArt::topperOverhang(s), 0);

    s.topper = CenterpieceTopper{"test_star_square", {0.5, 0.9}, 0.1, Color::white(1), 1.4, 4.5};
    const auto r = CenterpieceArt::topperRect(s);
    ASSERT_TRUE(r);
    // 0.1 of the height is 0.2 of the (half as wide) tree's width.
    EXPECT_NEAR(r->size.width, 0.2, 1e-9);
    EXPECT_NEAR(r->maxY(), 0.95, 1e-9);
    EXPECT_EQ(CenterpieceArt::topperOverhang(s), 0);
    s.topper->center.y = 1.03;
    EXPECT_NEAR(CenterpieceArt::topperOverhang(s), 0.08, 1e-9);
    s.topper->center.y = 0.8;  // the star rect reaches 0.75...0.85

    const struct {
        double x, y;
        bool hangs;
        const char* why;
    } cases[] = {
        {0.5, 0.5, true, "on the tree, in the hang area"},
        {0.5, 0.86, false, "within 0.02 above the topper"},
        {0.39, 0.8, false, "within 0.02 left of the topper"},
        {0.37, 0.8, true, "clear of the topper"},
        {0.05, 0.5, false, "outside the hang area, on the tree"},
        {0.9, 0.5, false, "on the hang area's right edge"},
        {0.1, 0.5, true, "on the hang area's left edge"},
    };
    for (const auto& c : cases) EXPECT_EQ(CenterpieceArt::canHang(s, c.x, c.y), c.hangs) << c.why;
}

TEST(CenterpieceOrnament, SizeFollowsTheShownHeight) {
    Centerpiece s = treeSpec("test_tree_any");
    Collectible c{"test_missing_art", "Bell", Collectible::Decoration{}, "bell.fill", std::nullopt};
    // No width: 32 pt at the tree's shown height, times the ornament scale 0.4.
    EXPECT_NEAR(CenterpieceArt::ornamentSize(c, s, 250).width, 12.8, 1e-9);
    EXPECT_NEAR(CenterpieceArt::ornamentSize(c, s, 500).width, 25.6, 1e-9);
    // The drawn symbol stands in, cut to its ink: the height keeps the ink's proportions.
    const Image symbol = CenterpieceArt::ornamentPicture(c);
    EXPECT_NEAR(CenterpieceArt::ornamentSize(c, s, 250).height,
                12.8 * symbol.pixelHeight() / symbol.pixelWidth(), 1e-9);
    c.placeWidth = 50;
    EXPECT_NEAR(CenterpieceArt::ornamentSize(c, s, 250).width, 20, 1e-9);
}

}  // namespace
