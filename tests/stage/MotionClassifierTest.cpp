/*
 * Checks how a run of timed positions is sorted into still, sliding, dragging or shaking. The
 * table feeds whole sample lists to the classifier, and the single tests after it look at the two
 * numbers behind the verdict, the count of reversals and the velocity. Samples are written oldest
 * first, and a fresh classifier gets its whole history as an argument, so no case depends on
 * another.
 */
#include <gtest/gtest.h>

#include "stage/MotionClassifier.h"

using namespace tevra;

namespace {
std::vector<MotionSample> xs(std::initializer_list<std::pair<double, double>> timeAndX) {
    std::vector<MotionSample> out;
    for (auto [t, x] : timeAndX) out.push_back({t, {x, 0}});
    return out;
}
}  // namespace

struct ClassifyCase {
    const char* name;
    std::vector<MotionSample> samples;
    MotionKind kind;
};
class MotionClassify : public testing::TestWithParam<ClassifyCase> {};
TEST_P(MotionClassify, Table) { EXPECT_EQ(MotionClassifier{}.classify(GetParam().samples), GetParam().kind); }
// The speed cases sit on both sides of the limits: 0.4 pt in 0.1 s is 4 pt/s and still, 0.5 pt is
// 5 pt/s and sliding. In jitter15 the 15 pt swings turn four times without counting as a shake.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionClassify,
    testing::Values(
        ClassifyCase{"none", {}, MotionKind::still},
        ClassifyCase{"one", xs({{0, 100}}), MotionKind::still},
        ClassifyCase{"speed4", xs({{0, 0}, {0.1, 0.4}}), MotionKind::still},
        ClassifyCase{"speed5", xs({{0, 0}, {0.1, 0.5}}), MotionKind::sliding},
        ClassifyCase{"speed50", xs({{0, 0}, {0.1, 5}}), MotionKind::sliding},
        ClassifyCase{"speed350", xs({{0, 0}, {0.1, 35}}), MotionKind::sliding},
        ClassifyCase{"speed500", xs({{0, 0}, {0.02, 10}}), MotionKind::dragging},
        ClassifyCase{"shake3", xs({{0, 0}, {0.1, 25}, {0.2, 0}, {0.3, 25}, {0.4, 0}}), MotionKind::shaking},
        ClassifyCase{"twoReversalsBySpeed", xs({{0, 0}, {0.1, 25}, {0.2, 0}, {0.3, 25}}), MotionKind::sliding},
        ClassifyCase{"jitter15", xs({{0, 0}, {0.1, 15}, {0.2, 0}, {0.3, 15}, {0.4, 0}, {0.5, 15}}),
                     MotionKind::sliding},
        // The first turn lies more than 0.8 s before the newest sample: only two count.
        ClassifyCase{"oldReversal", xs({{0, 0}, {0.1, 25}, {0.15, 0}, {0.96, 25}, {0.98, 0}, {1.0, 25}}),
                     MotionKind::dragging},
        ClassifyCase{"sameTime", xs({{1, 0}, {1, 1}}), MotionKind::dragging}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MotionClassifier, VerticalShakeCountsLikeHorizontal) {
    std::vector<MotionSample> s;
    const double ys[] = {0, 30, 0, 30, 0};
    for (int i = 0; i < 5; ++i) s.push_back({i * 0.1, {3, ys[i]}});
    // Five samples make four legs of 30 pt, so the direction turns at the second, third and fourth
    // sample.
    EXPECT_EQ(MotionClassifier{}.reversals(s), 3);
    EXPECT_EQ(MotionClassifier{}.classify(s), MotionKind::shaking);
}

TEST(MotionClassifier, DriftInStepsCountsNoReversal) {
    MotionClassifier c;
    EXPECT_EQ(c.countReversals({0, 10, 20, 30, 40, 50, 60}), 0);
    EXPECT_EQ(c.countReversals({0, 25, 0, 25, 0}), 3);
    EXPECT_EQ(c.countReversals({5}), 0);
}

TEST(MotionClassifier, VelocityUsesLastTwoSamplesAndGuardsZeroTime) {
    MotionClassifier c;
    EXPECT_EQ(c.velocity({}), (Point{0, 0}));
    const auto v = c.velocity({{0, {0, 0}}, {1, {100, 0}}, {1.5, {110, -5}}});
    // The last pair moves 10 pt in 0.5 s, giving 20; the 100 pt/s of the first pair has no part in
    // it.
    EXPECT_DOUBLE_EQ(v.x, 20);
    EXPECT_DOUBLE_EQ(v.y, -10);
    // With no time between the samples, 1 pt reads as 1000 pt/s, as if a millisecond had passed.
    EXPECT_DOUBLE_EQ(c.velocity({{2, {0, 0}}, {2, {1, 0}}}).x, 1000);
}
