#include <gtest/gtest.h>

#include "stage/IntervalSet.h"
#include "snow/LandingField.h"

using namespace tevra;

struct ClampCase {
    IntervalSet in;
    double lo, hi;
    IntervalSet out;
};
class IntervalSetClamp : public testing::TestWithParam<ClampCase> {};
TEST_P(IntervalSetClamp, KeepsOrderAndTouchingPoints) {
    const auto& c = GetParam();
    EXPECT_EQ(c.in.clamped(c.lo, c.hi), c.out);
}
INSTANTIATE_TEST_SUITE_P(
    Table, IntervalSetClamp,
    testing::Values(ClampCase{{{{0, 10}, {20, 30}}}, 10, 25, {{{10, 10}, {20, 25}}}},
                    ClampCase{{{{0, 10}, {20, 30}}}, 11, 19, {}},
                    ClampCase{{{{0, 10}}}, -5, 0, {{{0, 0}}}},
                    ClampCase{{{{0, 10}}}, 5, 2, {}},  // inverted pair: empty, no failure
                    ClampCase{{}, 0, 10, {}}));

struct SubtractCase {
    IntervalSet in;
    double lo, hi, minPiece;
    IntervalSet out;
};
class IntervalSetSubtract : public testing::TestWithParam<SubtractCase> {};
TEST_P(IntervalSetSubtract, DropsShortRemaindersOnly) {
    auto s = GetParam().in;
    s.subtract(GetParam().lo, GetParam().hi, GetParam().minPiece);
    EXPECT_EQ(s, GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Table, IntervalSetSubtract,
    testing::Values(SubtractCase{{{{0, 100}}}, 40, 60, 12, {{{0, 40}, {60, 100}}}},
                    SubtractCase{{{{0, 100}}}, 5, 60, 12, {{{60, 100}}}},
                    SubtractCase{{{{0, 100}}}, 88, 200, 12, {{{0, 88}}}},
                    SubtractCase{{{{0, 100}}}, 12, 88, 12, {}},           // remainders exactly 12: dropped
                    SubtractCase{{{{0, 10}}}, 10, 20, 12, {{{0, 10}}}},   // open interval: untouched
                    SubtractCase{{{{0, 3}, {50, 100}}}, 60, 70, 12, {{{0, 3}, {70, 100}}}},  // 10 pt left piece dropped, short untouched range kept
                    SubtractCase{{{{0, 100}}}, -10, 200, 0, {}}));

// The window tracker's open stretches become the settling code's visible ranges as they are: both
// sides use the one closed-range type, in one translation unit.
TEST(IntervalSetRanges, AreTheRangesOfALandingSurface) {
    IntervalSet open{{{0, 40}, {60, 100}}};
    open.subtract(30, 70, 0);
    LandingField::Surface surface;
    surface.visible = open.ranges;
    ASSERT_EQ(surface.visible.size(), 2u);
    EXPECT_EQ(surface.visible[1], (ClosedRange<double>{70, 100}));
    EXPECT_DOUBLE_EQ(surface.visible[0].length(), 30);
    EXPECT_TRUE(surface.visible[1].contains(85));
}
