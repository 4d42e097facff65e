/*
 * Checks which surface something falling lands on: LandingField::surfaceBelow takes an x and a
 * fall between two heights, and answers with the surface hit or with nothing. A table of cases
 * runs against one stacked field, built afresh for each case, and further tests cover uneven
 * columns and input that yields no usable column. The last test checks that surface IDs with equal
 * payloads but different kinds stay separate hash keys. Heights grow upwards, so a fall starts at
 * the larger number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "snow/LandingField.h"

namespace tevra {
namespace {

// Builds a surface of `columns` columns, 2 pt wide from originX, all with the same top (and floor
// when given), visible over [visibleFrom, visibleTo].
LandingField::Surface flat(SurfaceID id, double originX, int columns, double top, std::optional<double> floor,
                           double visibleFrom, double visibleTo) {
    LandingField::Surface s;
    s.id = id;
    s.originX = originX;
    s.binWidth = 2;
    s.tops.assign(size_t(columns), top);
    if (floor) s.floors = std::vector<double>(size_t(columns), *floor);
    s.visible = {{visibleFrom, visibleTo}};
    // With a floor, the height range covers the whole body, such as 500 to 520; without one, both
    // ends are the top.
    s.lowest = floor.value_or(top);
    s.highest = top;
    return s;
}

// Three surfaces over x 100...300:
//   window 5: top 520, floor 500, visible 100...200 and 250...300
//   dock 5:   top 60, floor 40, visible everywhere
//   ground 5: top 20, no floors, visible everywhere
//   window 9: top 520 (ties window 5), no floors, visible 150...160, listed after window 5
LandingField makeField() {
    // The 100 columns of 2 pt end at x 300, while dock and ground are visible up to 1000, so the
    // column limit is tested apart from visibility.
    LandingField f;
    auto w5 = flat(SurfaceID::window(5), 100, 100, 520, 500, 100, 200);
    w5.visible.push_back({250, 300});
    f.surfaces.push_back(w5);
    f.surfaces.push_back(flat(SurfaceID::dock(5), 100, 100, 60, 40, 0, 1000));
    f.surfaces.push_back(flat(SurfaceID::ground(5), 100, 100, 20, std::nullopt, 0, 1000));
    f.surfaces.push_back(flat(SurfaceID::window(9), 100, 100, 520, std::nullopt, 150, 160));
    return f;
}

struct BelowCase {
    const char* name;
    std::optional<SurfaceID> excluded;
    double x;
    double upper;
    double lower;
    std::optional<SurfaceID> expected;
};

class SurfaceBelow : public testing::TestWithParam<BelowCase> {};

TEST_P(SurfaceBelow, FindsTheHighestCrossedTop) {
    const BelowCase& c = GetParam();
    EXPECT_EQ(makeField().surfaceBelow(c.excluded, c.x, c.upper, c.lower), c.expected);
}

// Stands for both "nothing excluded" and "nothing hit" in the table below.
const std::optional<SurfaceID> none;

// A surface is hit when the fall reaches its top, lower end included, or starts under the top but
// above the floor: 510 to 505 starts inside window 5's body of 500 to 520. The column is (x - 100)
// / 2: x 99 gives -0.5 and counts as column 0, while x 98 gives -1 and x 300 gives 100, both
// outside.
INSTANTIATE_TEST_SUITE_P(
    LandingField, SurfaceBelow,
    testing::Values(
        BelowCase{"crossesWindowTop", none, 120, 530, 515, SurfaceID::window(5)},
        BelowCase{"aboveEverythingStillFalling", none, 120, 600, 530, none},
        BelowCase{"startsInsidePileBodyAboveFloor", none, 120, 510, 505, SurfaceID::window(5)},
        BelowCase{"startsAtTheFloorIsNotInside", none, 120, 500, 499, none},
        BelowCase{"windowHiddenHereFallsToDock", none, 220, 530, 50, SurfaceID::dock(5)},
        BelowCase{"highestOfSeveralCrossedWins", none, 120, 600, 0, SurfaceID::window(5)},
        BelowCase{"equalTopsEarlierSurfaceWins", none, 155, 530, 515, SurfaceID::window(5)},
        BelowCase{"excludedSurfaceSkippedForTheTie", SurfaceID::window(5), 155, 530, 515, SurfaceID::window(9)},
        BelowCase{"excludedOnlyCandidateGivesNone", SurfaceID::window(5), 120, 530, 515, none},
        BelowCase{"visibleRangeEndsIncluded", none, 200, 530, 515, SurfaceID::window(5)},
        BelowCase{"xOutsideEveryVisibleRange", none, 230, 530, 515, none},
        BelowCase{"lessThanOneColumnLeftCountsAsColumnZero", none, 99, 70, 50, SurfaceID::dock(5)},
        BelowCase{"oneFullColumnLeftIsOutside", none, 98, 70, 10, none},
        BelowCase{"pastTheLastColumnIsOutside", none, 300, 70, 10, none},
        BelowCase{"groundWithoutFloorsNeedsTheTopCrossed", none, 150, 19, 10, none},
        BelowCase{"groundTopReachedExactly", none, 150, 30, 20, SurfaceID::ground(5)},
        BelowCase{"excludedDockFallsToGround", SurfaceID::dock(5), 150, 70, 0, SurfaceID::ground(5)}),
    [](const testing::TestParamInfo<BelowCase>& info) { return std::string(info.param.name); });

TEST(LandingField, UsesEachColumnsOwnTopAndFloor) {
    LandingField f;
    auto s = flat(SurfaceID::window(1), 0, 3, 100, 90, 0, 6);
    s.tops = {100, 110, 120};
    s.floors = std::vector<double>{90, 90, 90};
    // The highest top must follow the raised columns; the lowest stays at the floor, 90.
    s.highest = 120;
    f.surfaces.push_back(s);
    EXPECT_EQ(f.surfaceBelow(std::nullopt, 2.5, 115, 112), std::nullopt);  // column 1: top 110 not reached
    EXPECT_EQ(f.surfaceBelow(std::nullopt, 2.5, 112, 109), SurfaceID::window(1));
    EXPECT_EQ(f.surfaceBelow(std::nullopt, 4.0, 115, 112), SurfaceID::window(1));  // column 2, inside body
}

TEST(LandingField, ZeroBinWidthOrNanInputFindsNothing) {
    LandingField f = makeField();
    // With a real width this fall would hit window 5; dividing by zero gives no finite column, so
    // each surface must be passed over.
    f.surfaces[0].binWidth = 0;
    f.surfaces[1].binWidth = 0;
    f.surfaces[2].binWidth = 0;
    f.surfaces[3].binWidth = 0;
    EXPECT_EQ(f.surfaceBelow(std::nullopt, 120, 600, 0), std::nullopt);
    EXPECT_EQ(makeField().surfaceBelow(std::nullopt, std::nan(""), 600, 0), std::nullopt);
}

TEST(SurfaceID, CaseAndPayloadTogetherMakeTheKey) {
    EXPECT_NE(SurfaceID::window(5), SurfaceID::dock(5));
    EXPECT_NE(SurfaceID::dock(5), SurfaceID::ground(5));
    EXPECT_EQ(SurfaceID::ground(7), SurfaceID::ground(7));
    std::unordered_map<SurfaceID, int> piles;
    piles[SurfaceID::window(5)] = 1;
    piles[SurfaceID::dock(5)] = 2;
    piles[SurfaceID::ground(5)] = 3;
    // Stops here if two keys merged.
    ASSERT_EQ(piles.size(), 3u);
    EXPECT_EQ(piles.at(SurfaceID::window(5)), 1);
    EXPECT_EQ(piles.at(SurfaceID::dock(5)), 2);
    EXPECT_EQ(piles.at(SurfaceID::ground(5)), 3);
}

}  // namespace
}  // namespace tevra
