/*
 * Checks how a preferred frame rate is settled against its bounds and how a timer-driven display
 * link turns it into callbacks. The link tests run on virtual time: advancing the fixture's loop
 * fires the frames, and the callback appends timestamps for the tests to count and compare. A link
 * starts paused, so a test has to unpause it before advancing time yields frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/desktop/TimerDisplayLink.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::VirtualMainLoop;

struct RateCase {
    FrameRateRange range;
    double rate;
};

class FrameRateRangeRate : public testing::TestWithParam<RateCase> {};

TEST_P(FrameRateRangeRate, PicksPreferredWithinBounds) {
    // The range lists minimum, maximum and preference; zero means unset, so {40, 0, 10} has no
    // upper limit.
    EXPECT_DOUBLE_EQ(GetParam().range.effectiveRate(60), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameRateRangeRate,
                         testing::Values(RateCase{{0, 0, 0}, 60},      // the display's rate
                                         RateCase{{20, 30, 30}, 30},   // snowfall
                                         RateCase{{30, 60, 0}, 60},    // maximum when no preference
                                         RateCase{{0, 24, 50}, 24},    // preference above maximum
                                         RateCase{{40, 0, 10}, 40}));  // preference below minimum

class TimerDisplayLinkTest : public testing::Test {
protected:
    // Declared before the link, so the loop and the stamps outlive it at teardown.
    VirtualMainLoop loop;
    std::vector<double> stamps;
    std::unique_ptr<TimerDisplayLink> link = std::make_unique<TimerDisplayLink>(
        [this](DisplayLink& l) { stamps.push_back(l.timestamp()); });
};

TEST_F(TimerDisplayLinkTest, DeliversNothingWhilePausedThenFramesAtThePreferredRate) {
    link->setPreferredFrameRateRange({20, 30, 30});
    loop.advance(1);
    EXPECT_TRUE(stamps.empty());

    link->setPaused(false);
    // The extra nanosecond keeps rounding from losing the 30th frame, due at exactly one second.
    loop.advance(1.0 + 1e-9);
    ASSERT_EQ(stamps.size(), 30u);
    EXPECT_NEAR(stamps.front(), 1 + 1.0 / 30, 1e-9);
    EXPECT_NEAR(stamps[1] - stamps[0], 1.0 / 30, 1e-9);
    EXPECT_NEAR(link->targetTimestamp(), stamps.back() + 1.0 / 30, 1e-9);

    link->setPaused(true);
    loop.advance(1);
    EXPECT_EQ(stamps.size(), 30u);
}

TEST_F(TimerDisplayLinkTest, ARateChangeTakesEffectAtOnce) {
    link->setPaused(false);
    link->setPreferredFrameRateRange({30, 60, 60});
    loop.advance(0.5 + 1e-9);
    EXPECT_EQ(stamps.size(), 30u);
    link->setPreferredFrameRateRange({20, 30, 30});
    loop.advance(0.5 + 1e-9);
    // Half a second at the new 30 per second adds 15 to the earlier 30.
    EXPECT_EQ(stamps.size(), 45u);
}

TEST_F(TimerDisplayLinkTest, InvalidatedLinkNeverFiresAgain) {
    link->setPaused(false);
    loop.advance(0.1);
    const auto before = stamps.size();
    link->invalidate();
    link->setPaused(true);
    link->setPaused(false);
    loop.advance(1);
    EXPECT_EQ(stamps.size(), before);
    EXPECT_FALSE(link->isValid());
}

TEST_F(TimerDisplayLinkTest, ACallbackMayDropItsOwnLink) {
    int frames = 0;
    link = std::make_unique<TimerDisplayLink>([&](DisplayLink&) {
        ++frames;
        // Destroys the link and its callback while that callback is still running, so no capture
        // may be used after this line.
        link.reset();
    });
    link->setPaused(false);
    loop.advance(1);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(loop.pendingCount(), 0u);
}
