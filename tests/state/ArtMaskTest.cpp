#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/BitmapContext.h"
#include "state/ArtMask.h"

namespace tevra {
namespace {

Image picture(int width, int height, std::initializer_list<Rect> solid) {
    BitmapContext ctx(width, height, 1);
    ctx.setFillColor(Color::rgba(0.2, 0.5, 0.1, 1));
    for (const Rect& r : solid) ctx.fillRect(r);
    return ctx.makeImage();
}

TEST(ArtMask, SizesFollowThePictureWithAtLeastEightCells) {
    struct Case {
        int width, height, columns, wantColumns, wantRows;
    };
    const Case cases[] = {
        {100, 300, 10, 10, 30}, {100, 300, 4, 8, 24}, {300, 10, 10, 10, 8},
        {20, 17, 10, 10, 9},  // 8.5 rounds away from zero
        {0, 0, 12, 12, 8},
    };
    for (const Case& c : cases) {
        const Image image = c.width > 0 ? picture(c.width, c.height, {}) : Image();
        const ArtMask mask(image, c.columns);
        EXPECT_EQ(mask.columns, c.wantColumns) << c.width << "x" << c.height;
        EXPECT_EQ(mask.rows, c.wantRows) << c.width << "x" << c.height;
        EXPECT_EQ(mask.alpha.size(), size_t(c.wantColumns * c.wantRows));
    }
}

TEST(ArtMask, RowsRunFromTheTopAndReadsCountFromTheBottom) {
    // 8 × 8 cells of 10 px; only the bottom-right cell is solid.
    const ArtMask mask(picture(80, 80, {{70, 0, 10, 10}}), 8);
    EXPECT_EQ(mask.alpha[63], 255);  // last row = bottom
    EXPECT_EQ(mask.alpha[7], 0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(1, 0), 1.0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(0.93, 0.05), 1.0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(0.93, 0.95), 0.0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(1.0001, 0), 0.0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(1, -0.0001), 0.0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(std::nan(""), 0), 0.0);
    EXPECT_DOUBLE_EQ(mask.alphaAt(1, std::nan("")), 0.0);
}

TEST(ArtMask, CoverageAveragesEachCell) {
    // The left half of each 10-px cell column 0 is solid: that cell is half covered.
    const ArtMask mask(picture(80, 80, {{0, 0, 5, 80}}), 8);
    EXPECT_NEAR(mask.alphaAt(0.01, 0.5), 0.5, 0.1);
    EXPECT_FALSE(mask.covers(0.01, 0.5, 0));
}

TEST(ArtMask, CoversNeedsTheProbesInsideAndSolid) {
    const ArtMask solid(picture(80, 80, {{0, 0, 80, 80}}), 8);
    EXPECT_TRUE(solid.covers(0.5, 0.5, 0.2));
    EXPECT_TRUE(solid.covers(0.05, 0.5, 0));    // radius 0: the point alone
    EXPECT_TRUE(solid.covers(0.05, 0.5, -1));
    EXPECT_FALSE(solid.covers(0.05, 0.5, 0.1));  // a probe beyond the left edge
    EXPECT_FALSE(solid.covers(0.5, 0.97, 0.05));

    // A tall mask (8 × 16): the vertical reach is half the horizontal one.
    const ArtMask tall(picture(80, 160, {{0, 0, 80, 160}}), 8);
    ASSERT_EQ(tall.rows, 16);
    EXPECT_TRUE(tall.covers(0.5, 0.9, 0.2));
    EXPECT_FALSE(tall.covers(0.5, 0.95, 0.2));

    // Solid point with a clear neighbour.
    const ArtMask stripe(picture(80, 80, {{30, 0, 20, 80}}), 8);
    EXPECT_TRUE(stripe.covers(0.5, 0.5, 0));
    EXPECT_FALSE(stripe.covers(0.5, 0.5, 0.2));
    EXPECT_TRUE(stripe.covers(0.45, 0.5, 0.05));
    EXPECT_FALSE(stripe.covers(0.1, 0.5, 0));
}

TEST(ArtMask, AnEmptyPictureMasksNothing) {
    const ArtMask mask(Image(), 8);
    EXPECT_EQ(mask.alpha, std::vector<uint8_t>(64, 0));
    EXPECT_FALSE(mask.covers(0.5, 0.5, 0));
}

}  // namespace
}  // namespace tevra
