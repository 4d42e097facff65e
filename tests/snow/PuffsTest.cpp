/*
 * Checks the short-lived emitters that burst and settling puffs add to a container layer: how fast
 * they emit, where a burst is aimed, and when they stop and leave. The fixture's burst and settle
 * helpers create them at the virtual loop's current time, and the tests then advance that loop by
 * hand, so the end times can be checked to a millisecond without waiting. A puff ends in two
 * steps, first its births and later its removal, which leaves the last particles time to fade.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/render/EmitterLayer.h"
#include "snow/Puffs.h"
#include "state/SettlingRule.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

// Puffs in a 400 × 300 container on the virtual loop.
class PuffsTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    std::shared_ptr<Layer> bursts = Layer::make();
    SettlingRule rule;

    void SetUp() override {
        // Starts away from zero, so a puff that ignored the time passed to it would show up in the
        // tests.
        loop.advanceTo(20);
        bursts->setFrame({0, 0, 400, 300});
    }
    std::shared_ptr<EmitterLayer> burst(Point velocity, double volume) {
        return addBurstPuff(*bursts, rule, {100, 50}, velocity, volume, loop.time());
    }
    std::shared_ptr<EmitterLayer> settle(double volume) {
        return addSettlePuff(*bursts, rule, {100, 50}, 60, volume, loop.time());
    }
};

struct RateCase {
    const char* name;
    bool isBurst;
    double volume;
    double birthRate;  // per second
};

class PuffRates : public PuffsTest, public testing::WithParamInterface<RateCase> {};

TEST_P(PuffRates, StayWithinTheirBounds) {
    const RateCase& c = GetParam();
    const auto puff = c.isBurst ? burst({0, 0}, c.volume) : settle(c.volume);
    ASSERT_EQ(puff->cells().size(), 1u);
    EXPECT_NEAR(puff->cells()[0].birthRate, c.birthRate, 1e-9);
}

// A rate is the number of clumps over the emission time. Bursts emit for 0.05 s, so 2 clumps make
// 40 per second and 40 clumps 800; settling emits for 0.08 s, so 50 and 750 per second mean 4 and
// 60 clumps.
INSTANTIATE_TEST_SUITE_P(Volumes, PuffRates,
                         testing::Values(RateCase{"BurstOfOneIsTwoClumps", true, 1, 40},
                                         RateCase{"BurstOfThreeHundredIsCappedAtForty", true, 300, 800},
                                         RateCase{"SettleOfFiftyAtTheLeast", false, 50, 50},
                                         RateCase{"SettleOfFiveThousandAtTheMost", false, 5000, 750}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PuffsTest, ABurstWithoutVelocityGoesStraightUpAtSixtyPointsASecond) {
    const auto puff = burst({0, 0}, 3);
    const EmitterCell& cell = puff->cells()[0];
    // The angle π points straight up here, as the rising particles below confirm. It is also what
    // the kick formula in the next test gives at rest: atan2(0, −40).
    EXPECT_NEAR(cell.emissionLongitude, std::numbers::pi, 1e-12);
    EXPECT_EQ(cell.velocity, 60);
    EXPECT_EQ(puff->emitterPosition(), (Point{100, 50}));
    // Two clumps over 0.05 s, thrown upward.
    loop.advance(0.1);
    const auto& clumps = puff->particlesAt(loop.time());
    EXPECT_EQ(clumps.size(), 2u);
    for (const auto& p : clumps) EXPECT_GT(p.position.y, 50);
}

TEST_F(PuffsTest, AKickTiltsTheBurstAlongIt) {
    const auto puff = burst({200, 0}, 3);
    // With a sideways kick of 200 this is atan2(200, −110), about 119°, so the burst leans some
    // 61° from straight up towards the kick. Its speed grows from 60 to 150.
    EXPECT_NEAR(puff->cells()[0].emissionLongitude, std::atan2(200, -(0.35 * 200 + 40)), 1e-12);
    EXPECT_EQ(puff->cells()[0].velocity, 0.45 * 200 + 60);
}

struct EndCase {
    const char* name;
    bool isBurst;
    double emits;  // s until the births stop
    double gone;   // s until it leaves its container
};

class PuffEnds : public PuffsTest, public testing::WithParamInterface<EndCase> {};

TEST_P(PuffEnds, StopEmittingAndLeaveOnTime) {
    const EndCase& c = GetParam();
    const auto puff = c.isBurst ? burst({0, 0}, 10) : settle(200);
    EXPECT_EQ(puff->superlayer(), bursts.get());
    // The steps bracket both deadlines by 1 ms: just before and after the births stop, then just
    // before and after the removal. For a burst that is 0.049, 0.051, 1.549 and 1.551 s.
    loop.advance(c.emits - 0.001);
    EXPECT_GT(puff->birthRate(), 0);
    loop.advance(0.002);
    EXPECT_EQ(puff->birthRate(), 0);
    EXPECT_LT(puff->liveUntil(loop.time()), loop.time() + c.gone - c.emits) << "nothing outlives its removal";
    loop.advance(c.gone - c.emits - 0.002);
    EXPECT_EQ(puff->superlayer(), bursts.get());
    loop.advance(0.002);
    EXPECT_EQ(puff->superlayer(), nullptr);
    EXPECT_TRUE(bursts->sublayers().empty());
}

INSTANTIATE_TEST_SUITE_P(Puffs, PuffEnds,
                         testing::Values(EndCase{"Burst", true, 0.05, 0.05 + 1.5},
                                         EndCase{"Settle", false, 0.08, 0.08 + 1.05}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PuffsTest, EndingHoldsThePuffWeakly) {
    std::weak_ptr<EmitterLayer> weak;
    {
        auto puff = burst({0, 0}, 10);
        weak = puff;
        // Drops the container's reference; the local one goes at the end of the scope. A pending
        // job that held the puff strongly would keep the weak pointer from expiring.
        puff->removeFromSuperlayer();
    }
    EXPECT_TRUE(weak.expired()) << "the pending jobs keep nothing alive";
    // Runs past both of the burst's deadlines, 0.05 and 1.55 s, so its jobs fire after the layer
    // is gone.
    loop.advance(3);  // and find nothing to do

    auto kept = EmitterLayer::make();
    bursts->addSublayer(kept);
    endPuff(kept, 0.12);
    // Calls endPuff directly on a plain emitter and checks that it has left 2.4 s after its births
    // end. The test still holds the layer, so the missing superlayer is what shows the removal.
    loop.advance(0.12 + 2.4 + 0.001);
    EXPECT_EQ(kept->superlayer(), nullptr);
}

}  // namespace
}  // namespace tevra
