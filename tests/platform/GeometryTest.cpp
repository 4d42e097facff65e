/*
 * Checks the value types used for drawing: rectangles, affine transforms, paths and colours. The
 * expected values are worked out by hand, with exact comparison where the arithmetic allows it and
 * a tolerance where curves, rotation or rounding come in. Coordinates have y pointing up, so a
 * rectangle's minimum y is its bottom edge and positive angles turn counter-clockwise. The null
 * rectangle is a value of its own, distinct from one that is merely empty, and several tests
 * depend on that difference.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/AffineTransform.h"
#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Path.h"

using namespace tevra;

TEST(Rect, EdgesOfNegativeSizeAreStandardized) {
    // The width of -4 runs left from x = 10, giving 6 to 10, and the height of -6 runs down from y
    // = 20, giving 14 to 20 with its middle at 17.
    const Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.midY(), 17);
}

struct ContainsCase {
    Point p;
    bool inside;    // edges included
    // With this rule, rectangles laid side by side never both claim a point on the edge they
    // share.
    bool halfOpen;  // left and bottom edges in, right and top out
};
class RectContains : public testing::TestWithParam<ContainsCase> {};
TEST_P(RectContains, ClosedAndHalfOpen) {
    EXPECT_EQ(Rect(0, 0, 10, 5).contains(GetParam().p), GetParam().inside);
    EXPECT_EQ(Rect(0, 0, 10, 5).containsHalfOpen(GetParam().p), GetParam().halfOpen);
}
// The points on the top or right edge are where the two answers part: (10, 5), (10, 2) and (4, 5)
// are inside but not half-open. The last three lie just beyond an edge and fail both.
INSTANTIATE_TEST_SUITE_P(Table, RectContains,
                         testing::Values(ContainsCase{{0, 0}, true, true}, ContainsCase{{10, 5}, true, false},
                                         ContainsCase{{10, 2}, true, false}, ContainsCase{{4, 5}, true, false},
                                         ContainsCase{{0, 4.999}, true, true}, ContainsCase{{5, 2.5}, true, true},
                                         ContainsCase{{10.001, 5}, false, false},
                                         ContainsCase{{-0.001, 2}, false, false},
                                         ContainsCase{{3, 5.0001}, false, false}));

TEST(Rect, IntersectionUnionAndNull) {
    const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 1, 1), touching(10, 0, 5, 5);
    EXPECT_TRUE(a.intersects(b));
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_FALSE(a.intersects(far));
    // Rectangles that are apart give null, while ones that touch give a real rectangle without
    // area, placed where they meet.
    EXPECT_TRUE(a.intersection(far).isNull());
    EXPECT_FALSE(a.intersects(touching));               // touching edges do not overlap
    EXPECT_EQ(a.intersection(touching), Rect(10, 0, 0, 5));  // but meet on a line
    EXPECT_TRUE(a.intersection(touching).isEmpty());
    // The union also covers the gap between them, up to the far corner at 20 + 1 = 21.
    EXPECT_EQ(a.united(far), Rect(0, 0, 21, 21));
    // Null adds nothing to a union, so it can start off a running total; an empty rectangle at the
    // origin would pull the result towards (0, 0).
    EXPECT_EQ(Rect::null().united(b), b);
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
    EXPECT_FALSE(Rect::null().containsHalfOpen(Point{0, 0}));
}

TEST(Rect, InsetAndOffset) {
    // The inset comes off both sides: 10 - 2 * 2 = 6 wide and 10 - 2 * 3 = 4 high.
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-1, -1), Rect(-1, -1, 12, 12));
    // Taking 6 off both sides of a width of 10 leaves -2. The result is null and not a rectangle
    // of negative width, which would be standardized back into a real area.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_EQ(Rect(1, 2, 3, 4).offsetBy(10, -2), Rect(11, 0, 3, 4));
    EXPECT_TRUE(Rect::null().offsetBy(1, 1).isNull());
}

TEST(AffineTransform, ConcatAppliesLeftFirst) {
    const auto t = AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0));
    // Scaled first, then moved: 1 * 2 + 10 = 12. The other order below moves first: (1 + 10) * 2 =
    // 22.
    EXPECT_EQ(t.apply({1, 1}), (Point{12, 2}));
    const auto u = AffineTransform::translation(10, 0).concat(AffineTransform::scale(2, 2));
    EXPECT_EQ(u.apply({1, 1}), (Point{22, 2}));
    // translated() prepends, as the drawing code's translateBy did.
    EXPECT_EQ(AffineTransform::scale(2, 2).translated(10, 0).apply({0, 0}), (Point{20, 0}));
}

TEST(AffineTransform, RotationIsCounterClockwiseAndInvertible) {
    const auto r = AffineTransform::rotation(std::numbers::pi / 2);
    const Point p = r.apply({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // The point (7, -2) turns to (2, 7), moves to (5, 11) and scales to (10, 55). The inverse has
    // to undo the three steps in reverse order, and the uneven scale shows up any mix-up of the
    // axes.
    const auto t = r.concat(AffineTransform::translation(3, 4)).concat(AffineTransform::scale(2, 5));
    const Point back = t.inverted().apply(t.apply({7, -2}));
    EXPECT_NEAR(back.x, 7, 1e-9);
    EXPECT_NEAR(back.y, -2, 1e-9);
    // A scale of 0 flattens x and cannot be undone, so the transform comes back unchanged.
    EXPECT_EQ(AffineTransform::scale(0, 1).inverted(), AffineTransform::scale(0, 1));
    // The quarter turn takes the corner (2, 1) to (-1, 2), so the box runs from -1 to 0 in x and
    // from 0 to 2 in y.
    const Rect box = r.applyToRect(Rect(0, 0, 2, 1));
    EXPECT_NEAR(box.minX(), -1, 1e-12);
    EXPECT_NEAR(box.maxY(), 2, 1e-12);
}

TEST(Path, BoundingBoxOfCurvesAndShapes) {
    const Rect box = Path::ellipse(Rect(10, 20, 40, 20)).boundingBox();
    EXPECT_NEAR(box.minX(), 10, 0.05);
    EXPECT_NEAR(box.maxX(), 50, 0.05);
    EXPECT_NEAR(box.minY(), 20, 0.05);
    EXPECT_NEAR(box.maxY(), 40, 0.05);
    Path q;
    q.moveTo({0, 0});
    // Halfway along, the control point has a weight of one half, so the curve reaches y = 0.5 * 10
    // = 5.
    q.quadTo({5, 10}, {10, 0});  // peak at y = 5, not at the control point
    EXPECT_NEAR(q.boundingBox().maxY(), 5, 1e-12);
    EXPECT_TRUE(Path().boundingBox().isNull());

    // Exact at the curves' turning points, wherever the control points lie.
    struct Case {
        const char* name;
        Path path;
        Rect box;
    };
    Path cubic;  // an arch through (0, 0) and (10, 0), peaking at 7.5 in the middle
    cubic.moveTo({0, 0});
    // Halfway along, the two control points weigh 3/8 each: 2 * 3/8 * 10 = 7.5.
    cubic.cubicTo({0, 10}, {10, 10}, {10, 0});
    Path bulge;  // rises from (0, 0) to (0, 10), bowing out to x = −7.5
    bulge.moveTo({0, 0});
    bulge.cubicTo({-10, 0}, {-10, 10}, {0, 10});
    Path lone;  // a trailing move counts, as the path's current point
    lone.addLines({{1, 1}, {2, 2}});
    // The points (1, 1), (2, 2) and (-3, 5) span x from -3 to 2 and y from 1 to 5, hence the
    // expected box {-3, 1, 5, 4}.
    lone.moveTo({-3, 5});
    Path leftQuad;
    leftQuad.moveTo({0, 0});
    leftQuad.quadTo({-10, 5}, {0, 10});
    for (const Case& c : {Case{"cubic arch", cubic, {0, 0, 10, 7.5}},
                          Case{"cubic bowing left", bulge, {-7.5, 0, 7.5, 10}},
                          Case{"lone move", lone, {-3, 1, 5, 4}},
                          Case{"quad bulging left", leftQuad, {-5, 0, 5, 10}}}) {
        const Rect box = c.path.boundingBox();
        EXPECT_NEAR(box.minX(), c.box.minX(), 1e-9) << c.name;
        EXPECT_NEAR(box.minY(), c.box.minY(), 1e-9) << c.name;
        EXPECT_NEAR(box.maxX(), c.box.maxX(), 1e-9) << c.name;
        EXPECT_NEAR(box.maxY(), c.box.maxY(), 1e-9) << c.name;
    }
}

TEST(Path, ArcsRunTheRequestedWay) {
    Path ccw;
    ccw.addArc({0, 0}, 10, 0, std::numbers::pi, false);  // upper half
    EXPECT_NEAR(ccw.boundingBox().maxY(), 10, 0.05);
    EXPECT_NEAR(ccw.boundingBox().minY(), 0, 0.05);
    Path cw;
    // Start, end and radius are the same as above; only the last argument, which asks for
    // clockwise, picks the other half.
    cw.addArc({0, 0}, 10, 0, std::numbers::pi, true);  // lower half
    EXPECT_NEAR(cw.boundingBox().minY(), -10, 0.05);
    EXPECT_NEAR(cw.boundingBox().maxY(), 0, 0.05);
    // Whichever way it runs, the arc leaves the current point at its end angle, here (-10, 0).
    EXPECT_NEAR(cw.currentPoint().x, -10, 1e-9);
}

TEST(Path, FlattenKeepsSubpathsAndClosing) {
    Path p;
    p.addRect(Rect(0, 0, 4, 4));
    p.moveTo({10, 10});
    p.lineTo({12, 10});
    const auto lines = p.flatten();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].closed);
    // The starting corner is not repeated at the end; the closed flag stands for the last side.
    EXPECT_EQ(lines[0].points.size(), 4u);
    EXPECT_FALSE(lines[1].closed);
    EXPECT_EQ(lines[1].points.back(), (Point{12, 10}));
}

TEST(Path, FlattenStaysWithinTolerance) {
    const auto lines = Path::ellipse(Rect(-100, -100, 200, 200)).flatten(0.1);
    ASSERT_EQ(lines.size(), 1u);
    // Writing i + 1 < size() keeps an empty list from wrapping round, as size() - 1 would in
    // unsigned arithmetic.
    for (size_t i = 0; i + 1 < lines[0].points.size(); ++i) {
        // A chord strays farthest from its arc at the middle, so this is the point to measure. The
        // radius is 100, and 0.15 leaves a little room beyond the tolerance of 0.1.
        const Point mid = (lines[0].points[i] + lines[0].points[i + 1]) * 0.5;
        EXPECT_GT(mid.length(), 100 - 0.15);  // chord midpoints stay near the circle
    }
}

TEST(Path, ContainsUsesNonZeroWinding) {
    const Path r = Path::roundedRect(Rect(0, 0, 20, 20), 5, 5);
    EXPECT_TRUE(r.contains({10, 10}));
    // The corner's circle has its centre at (5, 5) and a radius of 5, while this point is about
    // 6.4 away from that centre. The point (0.5, 10) below lies beside the straight part of the
    // same edge and is inside.
    EXPECT_FALSE(r.contains({0.5, 0.5}));  // cut off by the rounded corner
    EXPECT_TRUE(r.contains({0.5, 10}));
}

TEST(Color, PremultiplyAndEightBit) {
    const Color c = Color::rgba(1, 0.5, 0, 0.5);
    EXPECT_EQ(c.premultiplied(), Color::rgba(0.5, 0.25, 0, 0.5));
    // In ARGB order: 0.5 * 255 = 127.5 rounds to 0x80 for alpha and red, 0.25 * 255 = 63.75 rounds
    // to 0x40 for green, and blue is 0.
    EXPECT_EQ(c.toPremultipliedARGB32(), 0x80804000u);
    const Color back = Color::fromPremultipliedARGB32(0x80804000u);
    EXPECT_NEAR(back.r, 1, 0.01);
    // Green comes back as 0x40 / 0x80 = 0.5. Eight bits lose some precision, hence the tolerance.
    EXPECT_NEAR(back.g, 0.5, 0.01);
    // With an alpha of 0 there is nothing to divide by, so the colour bits are dropped and the
    // result is clear.
    EXPECT_EQ(Color::fromPremultipliedARGB32(0x00ffffffu), Color::clear());
    // Components outside 0 to 1 are clamped when converted: 2 gives 255 and does not wrap round.
    EXPECT_EQ(Color::rgba(2, -1, 0.5).red8(), 255);
    EXPECT_EQ(Color::fromRGBA8(255, 0, 128, 255).blue8(), 128);
}
