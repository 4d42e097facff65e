/*
 * Checks how a density table turns into a whole number of flakes for a given area. Each case loads
 * its table into a fresh model and asks for one count, so cases share no state. The expected
 * values treat the entries as evenly spread over intensity 0 to 1, interpolate between neighbours,
 * multiply by the area in millions of square units and round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "state/FallModel.h"

namespace tevra {
namespace {

struct FlakeCountCase {
    const char* name;
    std::vector<double> perMegapoint;
    double intensity;
    double width;
    double height;
    int64_t expected;
};

class FlakeCount : public testing::TestWithParam<FlakeCountCase> {};

TEST_P(FlakeCount, InterpolatesTheDensityAndRoundsHalvesAway) {
    const FlakeCountCase& c = GetParam();
    FallModel model;
    model.perMegapoint = c.perMegapoint;
    EXPECT_EQ(model.flakeCount(c.intensity, c.width, c.height), c.expected);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// A table with fewer than two entries gives 0, even at intensity 0. In scalesWithArea, 0.25 lands
// exactly on the entry 160 and 1920 x 1080 is 2.0736 million, so 331.776 rounds to 332.
INSTANTIATE_TEST_SUITE_P(
    FallModel, FlakeCount,
    testing::Values(
        FlakeCountCase{"empty", {}, 1, 1000, 1000, 0},
        FlakeCountCase{"oneEntry", {500}, 1, 1000, 1000, 0},
        FlakeCountCase{"oneEntryAtZero", {500}, 0, 1000, 1000, 0},
        FlakeCountCase{"halfway", {0, 10}, 0.5, 1000, 1000, 5},
        FlakeCountCase{"intensityAboveOneCountsAsOne", {0, 10}, 2, 1000, 1000, 10},
        FlakeCountCase{"negativeIntensityCountsAsZero", {4, 10}, -3, 1000, 1000, 4},
        FlakeCountCase{"nanIntensityCountsAsZero", {4, 10}, nan, 1000, 1000, 4},
        FlakeCountCase{"exactHalfRoundsUp", {2.5, 2.5}, 0.3, 1000, 1000, 3},
        FlakeCountCase{"justBelowHalfRoundsDown", {2.4999, 2.4999}, 0.3, 1000, 1000, 2},
        // Five entries: intensity 0.6 lies 40 % of the way from 400 to 800.
        FlakeCountCase{"betweenInnerEntries", {0, 160, 400, 800, 1400}, 0.6, 1000, 1000, 560},
        FlakeCountCase{"lastEntryAtOne", {0, 160, 400, 800, 1400}, 1, 2000, 500, 1400},
        FlakeCountCase{"scalesWithArea", {0, 160, 400, 800, 1400}, 0.25, 1920, 1080, 332}),
    [](const testing::TestParamInfo<FlakeCountCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevra
