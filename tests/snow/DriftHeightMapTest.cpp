/*
 * Checks a one-dimensional snow pile: heights stored per 2 pt column, over a bed that may dip or
 * hang, with a capacity for each column. Most operations have a case struct, a parameterised
 * fixture and a table of rows; the test builds a small map, runs one operation and compares
 * heights to 1e-9. Operations that move or remove snow are also checked by volume: what stays plus
 * what is returned, spilled or taken must equal what was there or was offered. The map does not
 * refresh its derived arrays when a setting changes, so a test that sets a corner or shelf must
 * also store makeBed's result or call resize before the bed follows it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "snow/DriftHeightMap.h"

namespace tevra {
namespace {

using Heights = std::vector<double>;

// A map of as many columns as heights are given, on a flat bed, with a uniform capacity so the
// numbers stay readable.
DriftHeightMap mapOf(Heights h, double maxHeight = 10, double capacity = 10) {
    // The width is 2 pt per height, so the constructor already sizes the flat bed to match: three
    // heights give width 6 and three columns.
    DriftHeightMap m(2.0 * double(h.size()), maxHeight, 0);
    m.heights = std::move(h);
    // The count comes from m.heights because h has just been moved from. This replaces the wavy
    // capacity that the constructor computed.
    m.capacity.assign(m.heights.size(), capacity);
    return m;
}

// A column is 2 pt wide, so heights {1, 2, 3} hold a volume of 12. Operations return volumes while
// the tables list heights, hence the factor of two throughout. The bed plays no part.
double volumeOf(const DriftHeightMap& m) { return 2 * std::accumulate(m.heights.begin(), m.heights.end(), 0.0); }

// GoogleTest wants a std::string for a parameter name, made of letters, digits and underscores and
// unique within its suite, so row names are written in camel case.
std::string caseName(const char* name) { return name; }

// Failing table rows print their name rather than their bytes.
template <typename Case>
    requires std::is_convertible_v<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void expectHeights(const DriftHeightMap& m, const Heights& expected) {
    // A fatal failure here leaves only this helper, not the calling test; it keeps the loop from
    // indexing past the shorter array.
    ASSERT_EQ(m.heights.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(m.heights[i], expected[i], 1e-9) << "column " << i;
}

// --- creation, capacity, bed -------------------------------------------------------------------

struct ColumnsCase {
    const char* name;
    double width;
    int columns;
    // The width as the map keeps it: negative values become 0, but it is not rounded up to whole
    // columns. Width 3 gives two columns and a span of 3.
    double span;
};

class Creation : public testing::TestWithParam<ColumnsCase> {};

TEST_P(Creation, ColumnsFollowTheWidthAndEveryArrayMatches) {
    const ColumnsCase& c = GetParam();
    const DriftHeightMap m(c.width, 8, 1.5);
    // The count is the width over 2 rounded up, and at least one: 3 gives 2, while 0 and -5 give
    // 1.
    EXPECT_EQ(m.columnCount(), c.columns);
    EXPECT_EQ(m.bed.size(), size_t(c.columns));
    EXPECT_EQ(m.capacity.size(), size_t(c.columns));
    EXPECT_EQ(m.span, c.span);
    EXPECT_EQ(m.heights, Heights(size_t(c.columns), 0.0));
    EXPECT_EQ(m.bed, Heights(size_t(c.columns), 0.0));
    EXPECT_EQ(m.maxStep, 1.6);
    EXPECT_EQ(m.clingSlope, 1.4);
    EXPECT_FALSE(m.opensAtEnds);
    EXPECT_EQ(m.corner, (CornerShape{0, 2}));
    EXPECT_FALSE(m.shelf);
}

INSTANTIATE_TEST_SUITE_P(DriftHeightMap, Creation,
                         testing::Values(ColumnsCase{"widthZeroHasOneColumn", 0, 1, 0},
                                         ColumnsCase{"widthThreeHasTwo", 3, 2, 3},
                                         ColumnsCase{"negativeWidthCountsAsZero", -5, 1, 0},
                                         ColumnsCase{"evenWidth", 4, 2, 4},
                                         ColumnsCase{"widestWindowTop", 3000, 1500, 3000}),
                         [](const auto& info) { return caseName(info.param.name); });

// With a maximum of 12 the capacities must stay within 7.2 and 12, and must spread by more than
// 2.4 across the 1500 columns for each seed tried.
TEST(DriftHeightMap, CapacityWavesBetweenSixAndTenTenthsOfTheMaximum) {
    for (double seed : {0.0, 1.0, 2.5, 7.0, -3.0, 100.0}) {
        const DriftHeightMap m(3000, 12, seed);
        const auto [lo, hi] = std::minmax_element(m.capacity.begin(), m.capacity.end());
        EXPECT_GE(*lo, 0.6 * 12) << "seed " << seed;
        EXPECT_LE(*hi, 1.0 * 12) << "seed " << seed;
        EXPECT_GT(*hi - *lo, 0.2 * 12) << "a full pile is not flat; seed " << seed;
    }
    EXPECT_NE(DriftHeightMap(100, 10, 0).capacity, DriftHeightMap(100, 10, 1).capacity);
}

// Exact values tie the wave to its present formula and seed handling, so a change that merely
// stays within the allowed range still shows up here.
TEST(DriftHeightMap, PinnedCapacities) {
    EXPECT_DOUBLE_EQ(DriftHeightMap(300, 10, 0).capacity[0], 8.056773484650606);
    EXPECT_DOUBLE_EQ(DriftHeightMap(300, 10, 0).capacity[100], 8.935158977982145);
    EXPECT_DOUBLE_EQ(DriftHeightMap(3000, 12, 3.7).capacity[749], 10.038103813013873);
}

struct BedCase {
    const char* name;
    double width;
    CornerShape corner;
    std::optional<BedShelf> shelf;
    int column;
    double bed;
};

class Bed : public testing::TestWithParam<BedCase> {};

TEST_P(Bed, FollowsCornersAndShelf) {
    const BedCase& c = GetParam();
    DriftHeightMap m(c.width, 10, 0);
    m.corner = c.corner;
    m.shelf = c.shelf;
    // The corner and shelf were set after construction, so the stored bed is still flat; makeBed
    // reads the current settings and returns a new array.
    const Heights bed = m.makeBed(m.columnCount());
    EXPECT_NEAR(bed[size_t(c.column)], c.bed, 1e-12);
    EXPECT_EQ(m.bedHeight((c.column + 0.5) * 2), 0) << "makeBed computes; it does not store";
}

// Extent 10 with exponent 2 is a quarter circle of radius 10. Column 0 has its centre at x = 1, 9
// pt inside the curve's flat end, so it drops 10 - sqrt(100 - 81) = 5.6411.
const CornerShape round10{10, 2};
// Three swags over 0…300 hanging 3 pt below a shelf 4 pt above the surface line.
const BedShelf threeSwags{0, 300, 4, 3, 3};

// A swag is a parabola that leaves the shelf height at its hooks and sags fully in the middle.
// With three swags over 300 pt each is 100 wide, so column 0, centred at 1, lies at u = 0.01 and
// gets 4 - 4 * 3 * 0.01 * 0.99 = 3.8812; column 25, at u = 0.51, gets 1.0012. A column inside the
// shelf ignores the corner, one outside still follows it, and a shelf whose end precedes its start
// has no effect.
INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Bed,
    testing::Values(BedCase{"flatWithoutCorner", 40, {0, 2}, std::nullopt, 0, 0},
                    BedCase{"cornerDropsNearLeftEnd", 40, round10, std::nullopt, 0, -5.641101056459328},
                    BedCase{"cornerDropsNearRightEnd", 40, round10, std::nullopt, 19, -5.641101056459328},
                    BedCase{"squarerCorner", 40, {10, 2.95}, std::nullopt, 1, -1.3549352940651094},
                    BedCase{"flatOnceAnExtentAway", 40, round10, std::nullopt, 5, 0},
                    BedCase{"oddSpanLastCentreOnTheEndDropsFully", 3, {1, 2}, std::nullopt, 1, -1},
                    BedCase{"swagNearItsHook", 300, {0, 2}, threeSwags, 0, 3.8812},
                    BedCase{"firstSwagMiddle", 300, {0, 2}, threeSwags, 25, 1.0012},
                    BedCase{"secondSwagStart", 300, {0, 2}, threeSwags, 50, 3.8812},
                    BedCase{"thirdSwagMiddle", 300, {0, 2}, threeSwags, 125, 1.0012},
                    BedCase{"zeroCountIsOneSwag", 300, {0, 2}, BedShelf{0, 300, 4, 3, 0}, 75, 4 - 12 * (151.0 / 300) * (149.0 / 300)},
                    BedCase{"shelfWinsOverCorner", 300, round10, threeSwags, 0, 3.8812},
                    BedCase{"cornerOutsideTheShelf", 300, round10, BedShelf{100, 200, 4, 3, 1}, 0,
                            -5.641101056459328},
                    BedCase{"invertedShelfIsIgnored", 300, {0, 2}, BedShelf{200, 100, 4, 3, 1}, 75, 0}),
    [](const auto& info) { return caseName(info.param.name); });

// --- lookups and change test -------------------------------------------------------------------

TEST(DriftHeightMap, LookupsTruncateTowardZeroAndClamp) {
    DriftHeightMap m = mapOf({1, 2, 3});
    // Negative bed values differ from every height, so a lookup that read the wrong array would
    // fail.
    m.bed = {-1, -2, -3};
    // The column is x / 2 cut toward zero and then clamped: 5.9 gives column 2, -1.9 gives 0, and
    // 1e9 ends at the last column. Empty arrays read as 0.
    const std::vector<std::pair<double, int>> cases = {
        {0, 0}, {1.99, 0}, {2, 1}, {5.9, 2}, {6, 2}, {1e9, 2}, {-1.9, 0}, {-3, 0}, {-1e9, 0}};
    for (const auto& [x, column] : cases) {
        EXPECT_EQ(m.height(x), m.heights[size_t(column)]) << "x " << x;
        EXPECT_EQ(m.bedHeight(x), m.bed[size_t(column)]) << "x " << x;
    }
    m.heights.clear();
    m.bed.clear();
    EXPECT_EQ(m.height(1), 0);
    EXPECT_EQ(m.bedHeight(1), 0);
}

struct DiffersCase {
    const char* name;
    // Edits a copy of the map in place; the row then says whether that one edit counts as a
    // difference.
    std::function<void(DriftHeightMap&)> change;
    bool differs;
};

class Differs : public testing::TestWithParam<DiffersCase> {};

TEST_P(Differs, LayoutAlwaysCountsHeightsFromTheTolerance) {
    DriftHeightMap a = mapOf({1, 2, 3, 4});
    a.corner = {4, 2};
    // A shelf has to be present before the change runs, because the shelfAlone row writes through
    // the optional.
    a.shelf = BedShelf{0, 8, 1, 0.5, 2};
    DriftHeightMap b = a;
    GetParam().change(b);
    // Heights differ once any column has moved by at least the tolerance, so 0.49 passes and 0.5
    // does not. Span, corner, shelf and bed count at any change, even a bed shift of 0.1, while
    // capacity is ignored. Asking both ways round keeps the test symmetric.
    EXPECT_EQ(a.differs(b, 0.5), GetParam().differs);
    EXPECT_EQ(b.differs(a, 0.5), GetParam().differs);
}

INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Differs,
    testing::Values(DiffersCase{"sameMap", [](DriftHeightMap&) {}, false},
                    DiffersCase{"columnMovedJustUnderTolerance", [](DriftHeightMap& m) { m.heights[2] += 0.49; }, false},
                    DiffersCase{"columnMovedByTolerance", [](DriftHeightMap& m) { m.heights[2] += 0.5; }, true},
                    DiffersCase{"columnFellByTolerance", [](DriftHeightMap& m) { m.heights[0] -= 0.5; }, true},
                    DiffersCase{"capacityAloneDoesNotCount", [](DriftHeightMap& m) { m.capacity[1] = 1; }, false},
                    DiffersCase{"shelfAlone", [](DriftHeightMap& m) { m.shelf->sag = 0.75; }, true},
                    DiffersCase{"shelfGone", [](DriftHeightMap& m) { m.shelf.reset(); }, true},
                    DiffersCase{"cornerExtent", [](DriftHeightMap& m) { m.corner.extent = 5; }, true},
                    DiffersCase{"cornerExponent", [](DriftHeightMap& m) { m.corner.exponent = 3; }, true},
                    DiffersCase{"span", [](DriftHeightMap& m) { m.span = 7.5; }, true},
                    DiffersCase{"bedAlone", [](DriftHeightMap& m) { m.bed[3] = -0.1; }, true},
                    DiffersCase{"columnCount",
                                [](DriftHeightMap& m) {
                                    // All three arrays grow together so that the map stays
                                    // consistent; the span is left alone, which makes the column
                                    // count the cause of the difference.
                                    m.heights.push_back(0);
                                    m.bed.push_back(0);
                                    m.capacity.push_back(10);
                                },
                                true}),
    [](const auto& info) { return caseName(info.param.name); });

// --- deposit and pack --------------------------------------------------------------------------

struct AddCase {
    const char* name;
    Heights before;
    double volume;
    double x;
    // Volume, not height: the part of the offered snow that found no room.
    double returned;
    Heights after;
};

class Deposit : public testing::TestWithParam<AddCase> {};

// The five columns around x take 1, 4, 6, 4 and 1 sixteenths, so a volume of 16 raises them by
// 0.5, 2, 3, 2 and 0.5. Shares that fall off the map come back. Each column accepts its share in
// proportion to its free capacity: at height 2 of 4 the middle one takes 1.5 of its 3, and the
// other 1.5 returns as a volume of 3.
TEST_P(Deposit, SpreadsOverFiveColumnsAndReturnsWhatDidNotFit) {
    const AddCase& c = GetParam();
    // The capacity of 4 lies well below the maximum of 10, so it is the capacity that limits these
    // rows.
    DriftHeightMap m = mapOf(c.before, 10, 4);
    const double before = volumeOf(m);
    const double returned = m.deposit(c.volume, c.x);
    EXPECT_NEAR(returned, c.returned, 1e-9);
    expectHeights(m, c.after);
    // A negative volume must act as zero: nothing is added and nothing is returned.
    EXPECT_NEAR(volumeOf(m) - before + returned, std::max(c.volume, 0.0), 1e-9) << "snow is conserved";
}

// Unlike the lookups, deposit floors the column: x = -3 gives column -2, whose spread reaches
// column 0 only with its outermost sixteenth, so 15 of 16 come back. At x = 1e12 the column number
// would not fit in a 32-bit int, and the whole volume must still be returned.
INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Deposit,
    testing::Values(
        AddCase{"sixteenAtOneLosesTheTwoMissingLeftColumns", {0, 0, 0, 0, 0}, 16, 1, 5, {3, 2, 0.5, 0, 0}},
        AddCase{"middleTakesEverything", {0, 0, 0, 0, 0}, 16, 5, 0, {0.5, 2, 3, 2, 0.5}},
        AddCase{"rightEnd", {0, 0, 0, 0, 0}, 16, 9.9, 5, {0, 0, 0.5, 2, 3}},
        AddCase{"negativeXTakesTheFloorColumn", {0, 0, 0, 0, 0}, 16, -3, 15, {0.5, 0, 0, 0, 0}},
        AddCase{"fullColumnRefusesItsShare", {0, 0, 4, 0, 0}, 16, 5, 6, {0.5, 2, 4, 2, 0.5}},
        AddCase{"overfullColumnRefusesAndKeepsItsSnow", {0, 0, 5, 0, 0}, 16, 5, 6, {0.5, 2, 5, 2, 0.5}},
        AddCase{"halfFullColumnTakesHalf", {0, 0, 2, 0, 0}, 16, 5, 3, {0.5, 2, 3.5, 2, 0.5}},
        AddCase{"zeroVolumeDoesNothing", {1, 1, 1, 1, 1}, 0, 5, 0, {1, 1, 1, 1, 1}},
        AddCase{"negativeVolumeDoesNothing", {1, 1, 1, 1, 1}, -8, 5, 0, {1, 1, 1, 1, 1}},
        AddCase{"farOutsideReturnsAll", {0, 0, 0, 0, 0}, 16, 1e12, 16, {0, 0, 0, 0, 0}}),
    [](const auto& info) { return caseName(info.param.name); });

class Pack : public testing::TestWithParam<AddCase> {};

// Pack uses the same five shares as deposit, but a column takes its full share until it meets the
// ceiling instead of accepting less as it fills. From a level 4 the shares 0.5, 2, 3, 2, 0.5 give
// 4.5, 5, 5, 5, 4.5; the 4 pt of height left over return as a volume of 8. A column already above
// the ceiling keeps its snow.
TEST_P(Pack, PressesUpToTheCeilingAndReturnsTheOverflow) {
    const AddCase& c = GetParam();
    DriftHeightMap m = mapOf(c.before, 4, 4);  // ceiling 5, capacity 4
    const double before = volumeOf(m);
    const double overflow = m.pack(c.volume, c.x);
    EXPECT_NEAR(overflow, c.returned, 1e-9);
    expectHeights(m, c.after);
    EXPECT_NEAR(volumeOf(m) - before + overflow, std::max(c.volume, 0.0), 1e-9) << "snow is conserved";
}

INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Pack,
    testing::Values(AddCase{"emptyMapLikeDeposit", {0, 0, 0, 0, 0}, 16, 1, 5, {3, 2, 0.5, 0, 0}},
                    AddCase{"passesCapacityUpToTheCeiling", {4, 4, 4, 4, 4}, 16, 5, 8, {4.5, 5, 5, 5, 4.5}},
                    AddCase{"columnAtTheCeilingTakesNothing", {5, 5, 5, 5, 5}, 16, 5, 16, {5, 5, 5, 5, 5}},
                    AddCase{"columnAboveTheCeilingIsNotLowered", {0, 0, 6, 0, 0}, 16, 5, 6, {0.5, 2, 6, 2, 0.5}},
                    AddCase{"zeroVolumeDoesNothing", {1, 1, 1, 1, 1}, 0, 5, 0, {1, 1, 1, 1, 1}}),
    [](const auto& info) { return caseName(info.param.name); });

// --- relaxation --------------------------------------------------------------------------------

struct RelaxCase {
    const char* name;
    Heights heights;
    // Left empty for a flat bed; otherwise it needs one value for each height.
    Heights bed;
    bool open;
    int passes;
    // Columns that may neither give nor take snow, with both ends of the range included.
    std::optional<ClosedRange<int>> held;
    double smoothing;
    Heights after;
    // Spill is a volume, so an end column that loses 1 pt of height counts as 2.
    double left;
    double right;
};

class Relax : public testing::TestWithParam<RelaxCase> {};

// Slides compare tops, meaning bed plus height, and each pass moves half of the excess over the
// allowed step: {2, 0} exceeds 1.6 by 0.4, so 0.2 moves. An open end sheds in the same way against
// a step of 1.6, so 3.6 loses 1 pt and spills 2. Smoothing is a separate stage, since it works
// even with zero passes.
TEST_P(Relax, SlidesSpillsAndSmooths) {
    const RelaxCase& c = GetParam();
    DriftHeightMap m = mapOf(c.heights);
    if (!c.bed.empty()) m.bed = c.bed;
    m.opensAtEnds = c.open;
    const double before = volumeOf(m);
    const DriftHeightMap::Spill spill = m.relax(c.passes, c.held, c.smoothing);
    expectHeights(m, c.after);
    EXPECT_NEAR(spill.left, c.left, 1e-9);
    EXPECT_NEAR(spill.right, c.right, 1e-9);
    EXPECT_NEAR(volumeOf(m) + spill.left + spill.right, before, 1e-9) << "only the spill leaves";
}

const std::optional<ClosedRange<int>> noHold;

// Where the bed falls, the allowed step is the drop plus clingSlope: 3 + 1.4 = 4.4, so a step of
// 4.5 exceeds it by 0.1 and 0.05 moves. A small slack ends the sliding: 1.61 stays put, and the
// long run from {6, 0, 0} rests with steps of 1.6 and 1.609375. Smoothing works on four
// neighbouring columns and moves snow between the middle two, reading the tops as they were before
// it began: in {0, 4, 0, 4, 0} both peaks give 0.8 to the centre, which gains 1.6.
INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Relax,
    testing::Values(
        RelaxCase{"stepOfTwoSlidesTwoTenths", {2, 0}, {}, false, 1, noHold, 0, {1.8, 0.2}, 0, 0},
        RelaxCase{"stepOfTwoUphillSlidesLeft", {0, 2}, {}, false, 1, noHold, 0, {0.2, 1.8}, 0, 0},
        RelaxCase{"stepOf161Stays", {1.61, 0}, {}, false, 12, noHold, 0, {1.61, 0}, 0, 0},
        RelaxCase{"manyPassesStopOnceNothingMoves", {6, 0, 0}, {}, false, 40, noHold, 0, {3.603125, 2.003125, 0.39375}, 0, 0},
        RelaxCase{"cornerBedDropHolds44", {4.4, 3}, {0, -3}, false, 1, noHold, 0, {4.4, 3}, 0, 0},
        RelaxCase{"cornerBedDropSlidesPast44", {4.5, 3}, {0, -3}, false, 1, noHold, 0, {4.45, 3.05}, 0, 0},
        RelaxCase{"leftCornerUsesTheLeftAllowance", {3, 4.4}, {-3, 0}, false, 1, noHold, 0, {3, 4.4}, 0, 0},
        RelaxCase{"leftCornerSlidesPastIt", {3, 4.5}, {-3, 0}, false, 1, noHold, 0, {3.05, 4.45}, 0, 0},
        RelaxCase{"neverSlidesUpTheRisingBed", {3, 0}, {-3, 0}, false, 12, noHold, 0, {3, 0}, 0, 0},
        RelaxCase{"openEndsLoseHalfTheExcessPerPass", {3.6, 3.6}, {}, true, 1, noHold, 0, {2.6, 2.6}, 2, 2},
        RelaxCase{"openEndsTwoPasses", {3.6, 3.6}, {}, true, 2, noHold, 0, {2.1, 2.1}, 3, 3},
        RelaxCase{"openEndAtTheStepKeepsIt", {1.61, 1.61}, {}, true, 12, noHold, 0, {1.61, 1.61}, 0, 0},
        RelaxCase{"closedEndsKeepEverything", {3.6, 3.6}, {}, false, 12, noHold, 0, {3.6, 3.6}, 0, 0},
        RelaxCase{"heldEndDoesNotSpill", {3.6, 3.6}, {}, true, 1, ClosedRange<int>{0, 0}, 0, {3.6, 2.6}, 0, 2},
        RelaxCase{"heldColumnNeitherGivesNorTakes", {0, 6, 0}, {}, false, 12, ClosedRange<int>{1, 1}, 0, {0, 6, 0}, 0,
                  0},
        RelaxCase{"smoothingUsesTheTopsBeforeAnyChange", {0, 4, 0, 4, 0}, {}, false, 0, noHold, 0.1,
                  {0, 3.2, 1.6, 3.2, 0}, 0, 0},
        RelaxCase{"smoothingFollowsTheTopsNotTheHeights", {1, 1, 1, 1}, {0, 0, -1, -1}, false, 0, noHold, 0.5,
                  {1, 0.5, 1.5, 1}, 0, 0},
        RelaxCase{"smoothingSkipsQuadsTouchingTheHold", {0, 4, 0, 4, 0}, {}, false, 0, ClosedRange<int>{4, 4}, 0.1,
                  {0, 3.2, 0.8, 4, 0}, 0, 0},
        RelaxCase{"smoothingNeedsFourColumns", {0, 1.5, 0}, {}, false, 0, noHold, 0.5, {0, 1.5, 0}, 0, 0},
        RelaxCase{"oneColumnDoesNothing", {9}, {}, true, 12, noHold, 0.12, {9}, 0, 0},
        RelaxCase{"emptyPileDoesNothing", {0, 0, 0, 0}, {0, -3, -3, 0}, true, 12, noHold, 0.12, {0, 0, 0, 0}, 0, 0}),
    [](const auto& info) { return caseName(info.param.name); });

// A bumpy open pile with columns 10…20 held: none of them changes, and the snow balances.
TEST(DriftHeightMap, HeldRangeIsUntouchedThroughPassesAndSmoothing) {
    Heights h;
    // Each 7 stands beside columns of at most 3.6, far steeper than the 1.6 step, so snow presses
    // on both edges of the hold: columns 9 and 21 are 7 while 10 and 20 are 0.
    for (int i = 0; i < 32; ++i) h.push_back(i % 3 == 0 ? 7.0 : (i % 5) * 0.9);
    DriftHeightMap m = mapOf(h);
    m.opensAtEnds = true;
    const double before = volumeOf(m);
    const auto spill = m.relax(12, ClosedRange<int>{10, 20}, 0.12);
    // Compared exactly, not within a tolerance, because a held column must not be written with
    // even a rounding change.
    for (int i = 10; i <= 20; ++i) EXPECT_EQ(m.heights[size_t(i)], h[size_t(i)]) << "column " << i;
    EXPECT_NE(m.heights, h) << "the rest did relax";
    EXPECT_GT(spill.left + spill.right, 0);
    EXPECT_NEAR(volumeOf(m) + spill.left + spill.right, before, 1e-9);
}

// A window top with rounded corners, filled and relaxed as the settling controller does: the snow
// that stays plus the spill is what was deposited.
TEST(DriftHeightMap, WindowTopWithCornersBalancesDepositsAndSpill) {
    DriftHeightMap m(60, 10, 0.7);
    m.opensAtEnds = true;
    m.corner = {10, 2};
    // Setting the corner does not touch the stored bed, so it is computed and assigned here before
    // any snow falls.
    m.bed = m.makeBed(m.columnCount());
    double kept = 0, spilled = 0;
    for (int i = 0; i < 400; ++i) {
        const double v = 3;
        // Deposit returns what was refused, so the difference is what entered the map. The step of
        // 7 modulo 60 spreads the deposits over the whole width, ends included.
        kept += v - m.deposit(v, (i * 7) % 60);
        const auto s = m.relax(12, std::nullopt, 0.12);
        spilled += s.left + s.right;
    }
    // The tolerance is wider than elsewhere because rounding builds up over 400 rounds of deposit
    // and relaxation.
    EXPECT_NEAR(volumeOf(m), kept - spilled, 1e-6);
    EXPECT_GT(spilled, 0);
}

// --- scoop -------------------------------------------------------------------------------------

struct ScoopCase {
    const char* name;
    double pile;  // every column's height (20 columns, flat bed)
    double cx, cy, radius, strength;
    std::vector<DriftHeightMap::Piece> pieces;
    // The columns where the disc meets the surface, both ends included; nothing when it misses the
    // snow or lies wholly buried in it.
    std::optional<ClosedRange<int>> touched;
};

class Scoop : public testing::TestWithParam<ScoopCase> {};

// For each column centre inside the disc, half the chord is sqrt(r² - dx²). The column loses the
// smaller of the snow above the chord's lower end and a share k of the chord, where k is strength
// over the diameter, at most 1. With radius 4 at (20, 7) over a pile of 5, the column at 17 has a
// half chord of 2.6458, so its lower end is at 4.3542 and 0.6458 of height goes, a volume of
// 1.2915.
TEST_P(Scoop, CutsTheDiscAndReportsWhereItRests) {
    const ScoopCase& c = GetParam();
    DriftHeightMap m = mapOf(Heights(20, c.pile));
    const double before = volumeOf(m);
    const auto [pieces, touched] = m.scoop(c.cx, c.cy, c.radius, c.strength);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    double taken = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Exact, since a piece sits at its column's centre, an odd whole number here.
        EXPECT_EQ(pieces[i].x, c.pieces[i].x);
        EXPECT_NEAR(pieces[i].volume, c.pieces[i].volume, 1e-9);
        taken += pieces[i].volume;
    }
    EXPECT_EQ(touched, c.touched);
    EXPECT_NEAR(volumeOf(m) + taken, before, 1e-9) << "what leaves is in the pieces";
}

// Full chords of a disc of radius 4 at 1 and 3 pt from its centre, as 16 - 1 = 15 and 16 - 9 = 7.
// Columns centred at 19 and 21 get the first, 17 and 23 the second.
const double chord15 = 2 * std::sqrt(15.0), chord7 = 2 * std::sqrt(7.0);

INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Scoop,
    testing::Values(
        ScoopCase{"discAboveThePileTakesAndTouchesNothing", 5, 20, 20, 4, 4, {}, std::nullopt},
        ScoopCase{"discResting",
                  5,
                  20,
                  7,
                  4,
                  4,
                  // everything above the disc's bottom: 5 - (7 - half) per column, twice as volume
                  {{17, 2 * (5 - 7 + std::sqrt(7.0))},
                   {19, 2 * (5 - 7 + std::sqrt(15.0))},
                   {21, 2 * (5 - 7 + std::sqrt(15.0))},
                   {23, 2 * (5 - 7 + std::sqrt(7.0))}},
                  ClosedRange<int>{8, 11}},
        ScoopCase{"discBuriedDeepTakesAShareOfItsChord",
                  30,
                  20,
                  5,
                  4,
                  4,  // k = 4 / 8
                  {{17, 2 * 0.5 * chord7}, {19, 2 * 0.5 * chord15}, {21, 2 * 0.5 * chord15}, {23, 2 * 0.5 * chord7}},
                  std::nullopt},
        ScoopCase{"strongScoopTakesTheWholeChord",
                  30,
                  20,
                  5,
                  4,
                  100,
                  {{17, 2 * chord7}, {19, 2 * chord15}, {21, 2 * chord15}, {23, 2 * chord7}},
                  std::nullopt},
        ScoopCase{"discUnderTheBedDoesNothing", 5, 20, -10, 4, 4, {}, std::nullopt},
        ScoopCase{"discLeftOfTheMap", 5, -10, 5, 4, 4, {}, std::nullopt},
        ScoopCase{"zeroRadius", 5, 20, 5, 0, 4, {}, std::nullopt},
        ScoopCase{"clippedAtTheLeftEnd", 5, 0, 5, 2, 4, {{1, 2 * (5 - 5 + std::sqrt(3.0))}}, ClosedRange<int>{0, 0}}),
    [](const auto& info) { return caseName(info.param.name); });

TEST(DriftHeightMap, ScoopReusesTheCallersPieceBuffer) {
    DriftHeightMap m = mapOf(Heights(20, 5));
    // Starts with stale entries so that the first scoop, which takes nothing, proves that the
    // buffer is emptied rather than left alone or appended to.
    std::vector<DriftHeightMap::Piece> pieces(8, {99, 99});
    m.scoop(20, 20, 4, 4, pieces);
    EXPECT_TRUE(pieces.empty());
    m.scoop(20, 7, 4, 4, pieces);
    EXPECT_EQ(pieces.size(), 4u);
}

// --- clear, shed, fill ratio, refill, resize ---------------------------------------------------

struct ClearCase {
    const char* name;
    double a, b;
    Heights after;
};

class Clear : public testing::TestWithParam<ClearCase> {};

// The range is half open on column centres, which lie at 1, 3, 5, 7 and 9: from 3 to 7 clears the
// centres 3 and 5 but leaves 7, and an end at exactly 1 clears nothing.
TEST_P(Clear, EmptiesColumnsWhoseCentresLieInTheRange) {
    const ClearCase& c = GetParam();
    DriftHeightMap m = mapOf({1, 2, 3, 4, 5});
    const double before = volumeOf(m);
    const double removed = m.clear(c.a, c.b);
    expectHeights(m, c.after);
    EXPECT_NEAR(volumeOf(m) + removed, before, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(DriftHeightMap, Clear,
                         testing::Values(ClearCase{"threeToSevenTakesCentresThreeAndFive", 3, 7, {1, 0, 0, 4, 5}},
                                         ClearCase{"invertedRangeNothing", 7, 3, {1, 2, 3, 4, 5}},
                                         ClearCase{"emptyRangeNothing", 3, 3, {1, 2, 3, 4, 5}},
                                         ClearCase{"endBeforeTheFirstCentre", -10, 1, {1, 2, 3, 4, 5}},
                                         ClearCase{"pastTheFirstCentre", -10, 1.5, {0, 2, 3, 4, 5}},
                                         ClearCase{"everything", -1e9, 1e9, {0, 0, 0, 0, 0}}),
                         [](const auto& info) { return caseName(info.param.name); });

// The fraction is the part removed, clamped to 0 to 1. The pile holds 2 * (2 + 4 + 6) = 24, so
// 0.25 returns 6 and leaves three quarters of each height.
TEST(DriftHeightMap, ShedThinsByTheFraction) {
    const std::vector<std::pair<double, double>> cases = {{1.5, 0}, {1, 0}, {0.25, 0.75}, {0, 1}, {-0.5, 1}};
    for (const auto& [fraction, kept] : cases) {
        DriftHeightMap m = mapOf({2, 4, 6});
        const double removed = m.shed(fraction);
        expectHeights(m, {2 * kept, 4 * kept, 6 * kept});
        EXPECT_NEAR(removed, 24 * (1 - kept), 1e-9) << "fraction " << fraction;
    }
}

// The arguments are column indices with the end excluded, clipped to the map. Each column counts
// as height over capacity, at most 1, before the mean is taken, so 12 over 8 cannot make up for an
// emptier neighbour. A range with no column left after clipping gives no value rather than 0.
TEST(DriftHeightMap, FillRatioIsTheCappedMeanOverTheRange) {
    DriftHeightMap m = mapOf({2, 4, 12, 1}, 10, 8);
    m.capacity[3] = 0;  // counts as 0.01
    EXPECT_DOUBLE_EQ(*m.fillRatio(0, 2), (0.25 + 0.5) / 2);
    EXPECT_DOUBLE_EQ(*m.fillRatio(2, 4), 1.0) << "overfull and zero-capacity columns count as full";
    EXPECT_DOUBLE_EQ(*m.fillRatio(-5, 1), 0.25);
    EXPECT_DOUBLE_EQ(*m.fillRatio(3, 99), 1.0);
    EXPECT_FALSE(m.fillRatio(2, 2));
    EXPECT_FALSE(m.fillRatio(-3, -1));
    EXPECT_FALSE(m.fillRatio(4, 8));
}

struct RefillCase {
    const char* name;
    Heights before;
    double a, b, sampleWidth;
    Heights after;
};

class Refill : public testing::TestWithParam<RefillCase> {};

// The columns from a to b are raised to a straight ramp between the mean heights of sampleWidth on
// either side. In the first row columns 2 to 6 run from 2 to 8 in steps of 1.5, reaching both side
// values. A side that is off the map borrows the other's mean, and with neither side nothing
// changes. This adds snow, so there is no volume to balance.
TEST_P(Refill, RampsBetweenTheNeighboursAndNeverLowers) {
    const RefillCase& c = GetParam();
    DriftHeightMap m = mapOf(c.before);
    m.refill(c.a, c.b, c.sampleWidth);
    expectHeights(m, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    DriftHeightMap, Refill,
    testing::Values(
        RefillCase{"rampBetweenBothSides", {2, 2, 0, 0, 0, 0, 0, 8, 8}, 4, 14, 4, {2, 2, 2, 3.5, 5, 6.5, 8, 8, 8}},
        RefillCase{"leftMissingTakesTheRight", {0, 0, 0, 6, 6}, 0, 6, 4, {6, 6, 6, 6, 6}},
        RefillCase{"rightMissingTakesTheLeft", {4, 4, 0, 0, 0}, 4, 10, 4, {4, 4, 4, 4, 4}},
        RefillCase{"bothMissingDoesNothing", {0, 1, 0}, 0, 6, 4, {0, 1, 0}},
        RefillCase{"neverLowers", {2, 9, 0, 8}, 2, 6, 2, {2, 9, 8, 8}},
        RefillCase{"oneColumnTakesTheMiddle", {2, 0, 8}, 2, 4, 2, {2, 5, 8}},
        RefillCase{"negativeStartTruncatesToColumnZero", {0, 0, 6}, -1, 4, 2, {6, 6, 6}},
        RefillCase{"sampleWidthUnderTwoUsesOneColumn", {9, 1, 0, 0, 5}, 4, 8, 0.5, {9, 1, 1, 5, 5}},
        RefillCase{"invertedRangeDoesNothing", {2, 0, 8}, 4, 2, 2, {2, 0, 8}}),
    [](const auto& info) { return caseName(info.param.name); });

struct ResizeCase {
    const char* name;
    double width, shift;
    Heights after;
};

class Resize : public testing::TestWithParam<ResizeCase> {};

// A positive shift moves the content left by shift / 2 columns, rounded to the nearest with halves
// going away from zero: 3 gives 1.5 and so 2 columns, -3 gives 2 to the right, and 0.9 gives none.
// Columns pushed past an end are lost and new ones start empty.
TEST_P(Resize, MovesTheContentAndRebuildsBedAndCapacity) {
    const ResizeCase& c = GetParam();
    DriftHeightMap m = mapOf({1, 2, 3, 4, 5, 6});
    m.corner = {4, 2};
    m.resize(c.width, c.shift);
    expectHeights(m, c.after);
    EXPECT_EQ(m.span, std::max(c.width, 0.0));
    EXPECT_EQ(m.bed, m.makeBed(m.columnCount()));
    // The uniform capacity set by mapOf must give way to the computed one, even when the width
    // stays the same.
    EXPECT_EQ(m.capacity, m.makeCapacity(m.columnCount()));
}

INSTANTIATE_TEST_SUITE_P(DriftHeightMap, Resize,
                         testing::Values(ResizeCase{"sameWidth", 12, 0, {1, 2, 3, 4, 5, 6}},
                                         ResizeCase{"shiftThreeMovesTwoColumnsLeft", 12, 3, {3, 4, 5, 6, 0, 0}},
                                         ResizeCase{"shiftMinusThreeMovesTwoRight", 12, -3, {0, 0, 1, 2, 3, 4}},
                                         ResizeCase{"shiftUnderOneColumnStays", 12, 0.9, {1, 2, 3, 4, 5, 6}},
                                         ResizeCase{"growsWithEmptyColumns", 15, 0, {1, 2, 3, 4, 5, 6, 0, 0}},
                                         ResizeCase{"shrinksFromTheRight", 5, 0, {1, 2, 3}},
                                         ResizeCase{"negativeWidthKeepsOneColumn", -5, 0, {1}},
                                         ResizeCase{"shiftedPastTheEnd", 12, 40, {0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(DriftHeightMap, ResizedBedFollowsTheNewSpan) {
    DriftHeightMap m(40, 10, 0);
    m.corner = {10, 2};
    m.resize(60, 0);
    // Fatal, because the next check reads column 29 directly.
    ASSERT_EQ(m.columnCount(), 30);
    EXPECT_NEAR(m.bed[29], -5.641101056459328, 1e-12) << "the right corner moved with the end";
    // Column 19 has its centre at 39, inside the right corner of the old 40 pt span but 21 pt from
    // the new end, so it has to be flat again.
    EXPECT_EQ(m.bed[19], 0);
}

}  // namespace
}  // namespace tevra
