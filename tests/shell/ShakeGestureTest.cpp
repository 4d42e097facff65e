#include <gtest/gtest.h>

#include "shell/ShakeGesture.h"

using namespace tevra;

namespace {

struct Move {
    double t, x;
    bool alt = true;
};

struct ShakeCase {
    const char* name;
    std::vector<Move> moves;
    std::vector<double> shakes;  // times of the moves that complete a shake
};

// Back and forth between 500 and 500 - amplitude, one move every `step` s from t0, n moves. The
// gesture is primed at x 500 first, so the first move away is the first direction change.
std::vector<Move> zigzag(double t0, double step, int n, double amplitude, double left = 500) {
    std::vector<Move> out;
    for (int i = 0; i < n; ++i)
        out.push_back({t0 + i * step, i % 2 == 0 ? left - amplitude : left});
    return out;
}

std::vector<Move> concat(std::initializer_list<std::vector<Move>> parts) {
    std::vector<Move> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ShakeGestureTest : public ::testing::TestWithParam<ShakeCase> {};

TEST_P(ShakeGestureTest, Shakes) {
    const ShakeCase c = GetParam();
    ShakeGesture g;
    // Media time starts well past the 3 s pause. Bring the pointer to 500 with a first move (it
    // counts as a turn from x 0, far away) and let that turn expire, so every case starts alike.
    const double t0 = 100;
    g.track(500, t0 - 10, true);
    std::vector<double> shakes;
    for (const Move& m : c.moves)
        if (g.track(m.x, t0 + m.t, m.alt)) shakes.push_back(m.t);
    ASSERT_EQ(shakes.size(), c.shakes.size());
    for (size_t i = 0; i < shakes.size(); ++i) EXPECT_NEAR(shakes[i], c.shakes[i], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShakeGestureTest,
    ::testing::Values(
        // four turns of 100 pt within 0.3 s: a shake at the fourth; more turns within 3 s: no more
        ShakeCase{"fourTurns", zigzag(0, 0.1, 10, 100), {0.3}},
        // turns of exactly 60 pt do not count
        ShakeCase{"sixtyIsTooShort", zigzag(0, 0.1, 10, 60), {}},
        ShakeCase{"sixtyOneCounts", zigzag(0, 0.1, 4, 61), {0.3}},
        // 0.33 s apart: the first of four is 0.99 s old at the fourth; 0.34 s apart: 1.02 s old
        ShakeCase{"withinOneSecond", zigzag(0, 0.33, 4, 100), {0.99}},
        ShakeCase{"spreadOverMoreThanASecond", zigzag(0, 0.34, 8, 100), {}},
        // once per 3 s: turns keep coming from 2.0 on, the next shake waits until 3.35
        ShakeCase{"againAfterThreeSeconds",
                  concat({zigzag(0, 0.1, 4, 100), zigzag(2.0, 0.15, 10, 100)}), {0.3, 3.35}},
        // a move without Alt forgets the counted turns
        ShakeCase{"altReleased",
                  concat({zigzag(0, 0.1, 3, 100), {{0.25, 500, false}}, zigzag(0.3, 0.1, 3, 100)}),
                  {}},
        // jitter of 1 pt is no direction change
        ShakeCase{"jitterIgnored",
                  {{0, 400}, {0.05, 401}, {0.1, 500}, {0.15, 499}, {0.2, 400}, {0.3, 500}},
                  {0.3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShakeGesture, ARequestedShakeStartsThePause) {
    ShakeGesture g;
    g.track(500, 90, true);
    g.setLastShake(101.0);
    bool shook = false;
    for (const Move& m : zigzag(102.0, 0.1, 6, 100)) shook |= g.track(m.x, m.t, m.alt);
    EXPECT_FALSE(shook);  // 102.3 ... 102.5 is within 3 s of the requested shake
    EXPECT_DOUBLE_EQ(g.lastShake(), 101.0);
}

}  // namespace
