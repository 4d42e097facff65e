/*
 * Pins the generator's raw output and its mapping to ranges, so that seeded sequences stay
 * reproducible.
 */
#include <gtest/gtest.h>

#include "platform/SplitMix64.h"

using tevra::SplitMix64;

TEST(SplitMix64, MatchesThePublishedSequence) {
    SplitMix64 g(0);
    EXPECT_EQ(g.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(g.next(), 0x6E789E6AA1B965F4ull);
    // The state grows by one constant per draw, and the product wraps modulo 2^64 like the state.
    EXPECT_EQ(g.state, 2 * 0x9E3779B97F4A7C15ull);
}

TEST(SplitMix64, UnitDrawsUseTheTop53BitsAndStayBelowOne) {
    SplitMix64 a(12345), b(12345);
    for (int i = 0; i < 1000; ++i) {
        const double u = a.nextUnit();
        // The divisor is 2^53, so the largest draw is (2^53 - 1) / 2^53, just below 1.
        EXPECT_EQ(u, double(b.next() >> 11) / 9007199254740992.0);
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    SplitMix64 c(7), d(7);
    EXPECT_DOUBLE_EQ(c.next(2.0, 4.0), 2.0 + 2.0 * d.nextUnit());
}
