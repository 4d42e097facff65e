/*
 * Draws small shapes into bitmap contexts and reads single pixels back to check coordinates,
 * clips, strokes, gradients, pictures, blending and shadows. Drawing uses points with y going up;
 * pixelYUp counts pixels from the bottom row, while Image::pixel counts from the top. A pixel is a
 * 32-bit word with alpha in the highest byte, then red, green and blue, so 0xffff0000 is opaque
 * red. Values are compared exactly where edges fall on pixel borders and with a tolerance where
 * colours blend or blur.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/BitmapContext.h"

using namespace tevra;

namespace {
// The cast keeps only the lowest byte after the shift: 0xff336699 >> 16 is 0xff33, which leaves
// red 0x33.
uint8_t alphaOf(uint32_t px) { return uint8_t(px >> 24); }
uint8_t redOf(uint32_t px) { return uint8_t(px >> 16); }
uint8_t blueOf(uint32_t px) { return uint8_t(px); }
}  // namespace

TEST(BitmapContext, OriginIsBottomLeftInPointsAtTheScale) {
    BitmapContext ctx(20, 20, 2);  // 10 x 10 points
    ASSERT_TRUE(ctx.isValid());
    EXPECT_EQ(ctx.size(), (Size{10, 10}));
    ctx.setFillColor(Color::rgba(1, 0, 0));
    // At scale 2 this covers 10 by 5 pixels, columns 0 to 9 and rows 0 to 4, so the checks below
    // sit on both sides of its corner.
    ctx.fillRect({0, 0, 5, 2.5});
    EXPECT_EQ(ctx.pixelYUp(0, 0), 0xffff0000u);
    EXPECT_EQ(ctx.pixelYUp(9, 4), 0xffff0000u);
    EXPECT_EQ(ctx.pixelYUp(10, 4), 0u);
    EXPECT_EQ(ctx.pixelYUp(9, 5), 0u);
    const Image img = ctx.makeImage();
    EXPECT_EQ(img.scale(), 2);
    EXPECT_EQ(img.pixel(0, 19), 0xffff0000u) << "bottom row is the last memory row";
    EXPECT_EQ(img.pixel(0, 0), 0u);
}

TEST(BitmapContext, TransformsApplyInUserSpace) {
    BitmapContext ctx(10, 10);
    ctx.translate(5, 5);
    ctx.rotate(M_PI / 2);  // +x now points up
    ctx.setFillColor(Color::rgba(0, 0, 1));
    // After the turn the bar covers x 4 to 6 and y 5.5 to 8.5. Pixel (7, 5) would be painted if
    // the rotation were ignored, and (5, 3) if it went the other way.
    ctx.fillRect({0.5, -1, 3, 2});  // a bar going up from the centre
    EXPECT_EQ(blueOf(ctx.pixelYUp(5, 7)), 255);
    EXPECT_EQ(ctx.pixelYUp(7, 5), 0u);
    EXPECT_EQ(ctx.pixelYUp(5, 3), 0u);
}

TEST(BitmapContext, ImageIsSnapshotAndLaterDrawingDoesNotChangeIt) {
    BitmapContext ctx(4, 4);
    ctx.setFillColor(Color::rgba(1, 0, 0));
    ctx.fillRect({0, 0, 4, 4});
    // If the picture shared its pixels with the context, the blue fill below would show up in it.
    const Image first = ctx.makeImage();
    ctx.setFillColor(Color::rgba(0, 0, 1));
    ctx.fillRect({0, 0, 4, 4});
    EXPECT_EQ(first.pixel(1, 1), 0xffff0000u);
    EXPECT_EQ(ctx.makeImage().pixel(1, 1), 0xff0000ffu);
    EXPECT_NE(first.identity(), ctx.makeImage().identity());
}

struct CapCase {
    LineCap cap;
    bool pastEnd;      // a pixel 2 points past the line end is painted
    bool cornerPast;   // a pixel diagonally past the end corner is painted
};
class StrokeCaps : public testing::TestWithParam<CapCase> {};
TEST_P(StrokeCaps, ExtendBeyondTheEndAsTheCapSays) {
    BitmapContext ctx(40, 20);
    ctx.setStrokeColor(Color::white(1));
    ctx.setLineWidth(8);
    ctx.setLineCap(GetParam().cap);
    Path p;
    p.moveTo({10, 10});
    p.lineTo({25, 10});
    ctx.strokePath(p);
    EXPECT_GT(alphaOf(ctx.pixelYUp(20, 10)), 250);
    EXPECT_EQ(alphaOf(ctx.pixelYUp(27, 10)) > 128, GetParam().pastEnd);
    // The line ends at x 25 and is 8 wide, so a cap reaches 4 further, to x 29. The centre of this
    // pixel is 3.5 past the end and 3.5 above the axis, a distance of about 4.95: outside the
    // round cap but inside the square one.
    EXPECT_EQ(alphaOf(ctx.pixelYUp(28, 13)) > 128, GetParam().cornerPast);
}
INSTANTIATE_TEST_SUITE_P(Table, StrokeCaps,
                         testing::Values(CapCase{LineCap::Butt, false, false},
                                         CapCase{LineCap::Round, true, false},
                                         CapCase{LineCap::Square, true, true}));

TEST(BitmapContext, ClipLimitsDrawingUntilRestore) {
    BitmapContext ctx(20, 20);
    ctx.save();
    ctx.clip(Path::ellipse({0, 0, 20, 20}));
    ctx.setFillColor(Color::black());
    ctx.fillRect({0, 0, 20, 20});
    EXPECT_EQ(alphaOf(ctx.pixelYUp(10, 10)), 255);
    // The circle has radius 10 and the centre of this pixel lies about 13.4 from its middle.
    EXPECT_EQ(alphaOf(ctx.pixelYUp(0, 0)), 0) << "corner is outside the circle";
    ctx.restore();
    ctx.fillRect({0, 0, 2, 2});
    EXPECT_EQ(alphaOf(ctx.pixelYUp(0, 0)), 255);
}

// Boxes that overlap, abut, nest, start and end on different rows or lie apart: a fill under the
// clip paints exactly their union (rows from the top), and a second clip keeps the intersection.
TEST(BitmapContext, PixelRectClipIsTheUnionOfItsBoxes) {
    constexpr int W = 40, H = 30;
    const std::vector<BitmapContext::PixelBox> boxes = {
        {2, 2, 10, 6}, {8, 5, 10, 10}, {18, 5, 4, 3}, {4, 3, 2, 2}, {30, 20, 5, 5}, {0, 28, 40, 2}, {25, 0, 0, 9},
    };
    // The plain reference to compare with: a box includes its left and top edge but not its right
    // and bottom one, so the last box, with width 0, adds nothing.
    auto inside = [&](int x, int y) {
        for (const auto& b : boxes)
            if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return true;
        return false;
    };
    for (const bool twice : {false, true}) {
        BitmapContext ctx(W, H);
        ctx.clipToPixelRects(boxes);
        const BitmapContext::PixelBox left{0, 0, 20, H};
        // Clips add up by intersection, so this second one may only take pixels away: whatever
        // lies at x 20 or beyond.
        if (twice) ctx.clipToPixelRects({&left, 1});
        ctx.setFillColor(Color::black());
        ctx.fillRect({0, 0, W, H});
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Boxes count rows from the top and pixelYUp from the bottom: with H = 30, row 0
                // of a box is row 29 here.
                const bool painted = alphaOf(ctx.pixelYUp(x, H - 1 - y)) == 255;
                // The counter goes up only for a wrong pixel, and only the first five are
                // reported, so a broken clip does not flood the log.
                if (painted != (inside(x, y) && (!twice || x < 20)) && wrong++ < 5)
                    ADD_FAILURE() << (twice ? "twice" : "once") << ": pixel " << x << "," << y << (painted ? " painted" : " not painted");
            }
    }
}

// A mirrored picture (drawn through Qt's transformed path) under a clip of boxes paints only
// their union over it, and the drawing after it is clipped to the whole union again, also far
// from the picture.
TEST(BitmapContext, TransformedPictureKeepsToThePixelRectClip) {
    constexpr int W = 40, H = 30;
    const std::vector<BitmapContext::PixelBox> boxes = {{2, 2, 10, 6}, {8, 5, 10, 10}, {30, 20, 5, 5}, {0, 28, 40, 2}};
    auto inside = [&](int x, int y) {
        for (const auto& b : boxes)
            if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return true;
        return false;
    };
    BitmapContext white(20, 20);
    white.setFillColor(Color::white(1));
    white.fillRect({0, 0, 20, 20});
    const Image picture = white.makeImage();
    BitmapContext ctx(W, H);
    ctx.clipToPixelRects(boxes);
    // The clip is set before this save, so the restore below undoes the mirroring but must leave
    // the clip in force.
    ctx.save();
    ctx.translate(20, 0);
    // Together with the shift this maps x to 20 - x, so the picture runs from 20 back to 0.
    ctx.scaleBy(-1, 1);  // over x 0...20, the bottom 20 rows
    ctx.drawImage(picture, {0, 0, 20, 20});
    ctx.restore();
    auto check = [&](const char* step, auto expected) {
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool painted = alphaOf(ctx.pixelYUp(x, H - 1 - y)) == 255;
                if (painted != expected(x, y) && wrong++ < 5)
                    ADD_FAILURE() << step << ": pixel " << x << "," << y << (painted ? " painted" : " not painted");
            }
    };
    // The bottom 20 rows are rows 10 to 29 when counted from the top.
    check("picture", [&](int x, int y) { return inside(x, y) && x < 20 && y >= H - 20; });
    ctx.setFillColor(Color::black());
    // Covers the whole bitmap, so boxes the picture never touched, such as the one at (30, 20),
    // must be painted too.
    ctx.fillRect({0, 0, W, H});
    check("fill after it", inside);
}

TEST(BitmapContext, LinearGradientRunsFromStartToEndAndStopsThere) {
    BitmapContext ctx(100, 10);
    const Gradient g{{Color::rgba(1, 0, 0), Color::rgba(0, 0, 1)}, {0, 1}};
    ctx.drawLinearGradient(g, {20, 5}, {80, 5});
    EXPECT_EQ(ctx.pixelYUp(10, 5), 0u) << "not extended before the start";
    EXPECT_EQ(ctx.pixelYUp(90, 5), 0u) << "not extended after the end";
    EXPECT_GT(redOf(ctx.pixelYUp(21, 5)), 240);
    EXPECT_GT(blueOf(ctx.pixelYUp(79, 5)), 240);
    const uint32_t mid = ctx.pixelYUp(50, 5);
    // The centre of pixel 50 is at (50.5 - 20) / 60, about 0.51 of the way, which gives red near
    // 125 and blue near 130.
    EXPECT_NEAR(redOf(mid), 127, 8);
    EXPECT_NEAR(blueOf(mid), 127, 8);

    BitmapContext ext(100, 10);
    ext.drawLinearGradient(g, {20, 5}, {80, 5}, GradientExtend::Both);
    EXPECT_EQ(ext.pixelYUp(5, 5), 0xffff0000u);
    EXPECT_EQ(ext.pixelYUp(95, 5), 0xff0000ffu);
}

TEST(BitmapContext, RadialGradientFillsItsCircle) {
    BitmapContext ctx(40, 40);
    ctx.drawRadialGradient({{Color::white(1), Color::white(1, 0)}, {}}, {20, 20}, 0, {20, 20}, 15);
    EXPECT_GT(alphaOf(ctx.pixelYUp(20, 20)), 240);
    // Seven points from the centre, alpha would be 255 × (1 - 7 / 15) = 136. Measured at the
    // pixel's centre it is nearer 127, which the tolerance allows.
    EXPECT_NEAR(alphaOf(ctx.pixelYUp(27, 20)), 136, 12);
    EXPECT_EQ(alphaOf(ctx.pixelYUp(20, 37)), 0);
}

TEST(BitmapContext, ImagesDrawUprightAndStretched) {
    // 1x2 picture: top red, bottom blue.
    const uint32_t px[] = {0xffff0000, 0xff0000ff};
    const Image pic = Image::fromPixels(1, 2, px);
    BitmapContext ctx(10, 20);
    // Without interpolation the two rows stay two flat halves; smoothing would mix red and blue
    // around the middle.
    ctx.setInterpolationQuality(InterpolationQuality::None);
    ctx.drawImage(pic, {0, 0, 10, 20});
    EXPECT_EQ(ctx.pixelYUp(5, 18), 0xffff0000u);
    EXPECT_EQ(ctx.pixelYUp(5, 2), 0xff0000ffu);
}

TEST(BitmapContext, AlphaOnlyBitmapReceivesCoverage) {
    // A mask: a picture opaque in its left half, drawn small with a medium quality.
    BitmapContext pic(64, 64);
    // The colour is neither black nor white, so the mask shows that it takes the alpha of the
    // picture and not its brightness.
    pic.setFillColor(Color::rgba(0.2, 0.7, 0.1));
    pic.fillRect({0, 0, 32, 64});
    BitmapContext mask(8, 8, 1, Image::Format::Alpha8);
    mask.setInterpolationQuality(InterpolationQuality::Medium);
    mask.drawImage(pic.makeImage(), {0, 0, 8, 8});
    const Image m = mask.makeImage();
    EXPECT_EQ(m.format(), Image::Format::Alpha8);
    EXPECT_EQ(m.bytesPerRow() >= 8, true);
    // Both bytes are in the first row, so padding at the end of rows does not matter. Columns 1
    // and 6 stand for source columns 8 to 15 and 48 to 55, well away from the edge at 32 where
    // smoothing gives values in between.
    EXPECT_EQ(m.bytes()[1], 255);
    EXPECT_EQ(m.bytes()[6], 0);
}

TEST(BitmapContext, ClearBlendModeErases) {
    BitmapContext ctx(10, 10);
    ctx.setFillColor(Color::black());
    ctx.fillRect({0, 0, 10, 10});
    ctx.setBlendMode(BlendMode::Clear);
    // The fill colour is still opaque black; in this mode the shape alone decides what is erased.
    ctx.fillEllipse({2, 2, 6, 6});
    EXPECT_EQ(ctx.pixelYUp(5, 5), 0u);
    EXPECT_EQ(alphaOf(ctx.pixelYUp(0, 0)), 255);
    ctx.setBlendMode(BlendMode::Normal);
    ctx.clearRect({0, 0, 1, 1});
    EXPECT_EQ(ctx.pixelYUp(0, 0), 0u);
}

TEST(BitmapContext, ShadowFallsAtItsOffsetAndIsBlurred) {
    BitmapContext ctx(60, 60);
    // With y going up, -10 moves the shadow down: the shape covers y 30 to 50 and its shadow 20 to
    // 40, so only 20 to 30 shows. Row 25 is in the middle of that strip, and row 19 is just past
    // its edge, where the blur leaves a partial alpha.
    ctx.setShadow({0, -10}, 4, Color::black());
    ctx.setFillColor(Color::white(1));
    ctx.fillRect({20, 30, 20, 20});
    EXPECT_EQ(ctx.pixelYUp(30, 40), 0xffffffffu) << "the shape sits above its shadow";
    const uint32_t below = ctx.pixelYUp(30, 25);
    EXPECT_GT(alphaOf(below), 200) << "shadow shows below the shape";
    EXPECT_LT(redOf(below), 10);
    EXPECT_GT(alphaOf(ctx.pixelYUp(30, 19)), 20) << "blur spreads past the shadow's edge";
    EXPECT_LT(alphaOf(ctx.pixelYUp(30, 19)), 230);
    EXPECT_EQ(ctx.pixelYUp(30, 5), 0u);
}

TEST(BitmapContext, InvalidSizesGiveAnInertContext) {
    BitmapContext ctx(0, 10);
    EXPECT_FALSE(ctx.isValid());
    // Drawing into an invalid context must do nothing rather than crash.
    ctx.fillRect({0, 0, 5, 5});
    EXPECT_TRUE(ctx.makeImage().isNull());
    // Part pixels are rounded up so that nothing is cut off: 10.2 × 2 = 20.4 becomes 21.
    EXPECT_EQ(BitmapContext::withSize({10.2, 3}, 2).pixelWidth(), 21);
}
