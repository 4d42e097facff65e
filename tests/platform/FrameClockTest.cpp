/*
 * Runs a FrameClock on a virtual main loop and checks how its links share one timer. Renderers
 * take links in the Step stage and the panel canvases take theirs in the Draw stage, so a change
 * made by a step can be drawn on the same tick. The tests let virtual time pass with loop.advance
 * and compare steps, renders and timer wake-ups with counts taken beforehand. They also cover the
 * rate the timer picks, its going to sleep when nothing runs, and links that are dropped during a
 * step or outlive the clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/FrameClock.h"
#include "platform/desktop/PanelCanvas.h"
#include "platform/desktop/TimerDisplayLink.h"
#include "platform/render/Animation.h"
#include "platform/render/Transaction.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// A renderer on the clock: each step moves a square one point and notes its time.
struct Stepper {
    std::unique_ptr<DisplayLink> link;
    std::shared_ptr<Layer> square = Layer::make();
    std::vector<double> times;

    // The callback captures this, so a Stepper has to stay where it was built; a moved one would
    // leave the link calling the old address. The tests start the stepping themselves with
    // setPaused(false).
    Stepper(FrameClock& clock, Layer& parent, FrameRateRange range) {
        square->setFrame({0, 0, 2, 2});
        square->setBackgroundColor(Color::rgba(1, 1, 1, 1));
        parent.addSublayer(square);
        link = clock.makeLink(
            [this](DisplayLink& l) {
                times.push_back(l.timestamp());
                square->setPosition({square->position().x + 1, 1});
            },
            FrameClock::Stage::Step);
        link->setPreferredFrameRateRange(range);
    }
    int steps() const { return int(times.size()); }
};

}  // namespace

// Two panels (an overlay and a backdrop) drawing on one clock, on the virtual loop; the clock's
// own wake-ups are counted.
class FrameClockTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The loop therefore outlives the
    // clock, and the clock outlives the canvases that take their draw links from it.
    test::VirtualMainLoop loop;
    int wakeUps = 0;
    std::shared_ptr<FrameClock> clock = FrameClock::make([this](DisplayLink::Callback callback) {
        return std::make_unique<TimerDisplayLink>([this, callback](DisplayLink& l) {
            // Counts ticks of the real timer, before the clock passes them on to its links, so two
            // links served by one tick add one.
            ++wakeUps;
            callback(l);
        });
    });
    PanelCanvas::MakeLink drawLink = [this](DisplayLink::Callback callback) {
        return clock->makeLink(std::move(callback), FrameClock::Stage::Draw);
    };
    PanelCanvas overlay{{40, 20}, 1, drawLink, nullptr};
    PanelCanvas backdrop{{40, 20}, 1, drawLink, nullptr};

    void SetUp() override {
        overlay.setShowing(true);
        backdrop.setShowing(true);
        // Lets both panels make their first draw, so that later counts start from rest.
        loop.advance(0.1);
    }
};

TEST_F(FrameClockTest, AStepIsDrawnOnItsOwnTickByThePanelItChangedWhicheverPanelThatIs) {
    // The snow's layer sits in the backdrop while its renderer belongs to the overlay.
    Stepper snow(*clock, *backdrop.root(), {20, 30, 30});
    // Adding the square already changes the backdrop. This pause gets that draw out of the way
    // before the counts are taken.
    loop.advance(0.1);
    const int wakeUpsBefore = wakeUps;
    const uint64_t backdropBefore = backdrop.renderCount(), overlayBefore = overlay.renderCount();
    snow.link->setPaused(false);
    loop.advance(1);
    EXPECT_NEAR(snow.steps(), 30, 1);
    // If drawing asked for a tick of its own, there would be about two wake-ups for a step.
    EXPECT_EQ(wakeUps - wakeUpsBefore, snow.steps()) << "one wake-up a step, none of its own";
    EXPECT_EQ(backdrop.renderCount() - backdropBefore, uint64_t(snow.steps())) << "each step drawn once, at once";
    EXPECT_EQ(overlay.renderCount(), overlayBefore) << "nothing changed there";
    EXPECT_EQ(snow.link->timestamp(), clock->timer().timestamp());
    EXPECT_NEAR(snow.link->targetTimestamp() - snow.link->timestamp(), 1.0 / 30, 1e-9);

    snow.link->setPaused(true);
    // Gives the clock time to find that nothing is running and pause its timer; the full second
    // after that must add no wake-up.
    loop.advance(0.2);
    EXPECT_TRUE(clock->timer().isPaused());
    const int asleep = wakeUps, steps = snow.steps();
    loop.advance(1);
    EXPECT_EQ(wakeUps, asleep);
    EXPECT_EQ(snow.steps(), steps);
}

TEST_F(FrameClockTest, TheFastestRunningRendererSetsTheRateAndSlowerOnesKeepTheirOwn) {
    Stepper snow(*clock, *overlay.root(), {20, 30, 30});
    Stepper debris(*clock, *overlay.root(), {30, 60, 60});
    snow.link->setPaused(false);
    debris.link->setPaused(false);
    loop.advance(0.1);
    // The timer takes the faster link's range whole, without mixing in the snow's lower figure of
    // 20.
    EXPECT_EQ(clock->timer().preferredFrameRateRange(), (FrameRateRange{30, 60, 60}));
    const int snowBefore = snow.steps(), debrisBefore = debris.steps();
    const uint64_t rendersBefore = overlay.renderCount();
    loop.advance(1);
    EXPECT_NEAR(debris.steps() - debrisBefore, 60, 2);
    EXPECT_NEAR(snow.steps() - snowBefore, 30, 2) << "every other tick";
    // Not 90: where a snow step and a debris step share a tick, the panel is drawn once for both.
    EXPECT_NEAR(double(overlay.renderCount() - rendersBefore), 60, 2);
    // Starting one past snowBefore keeps both times of a pair inside the measured second. At 60
    // ticks a second, every other tick is 1/30 s apart.
    for (size_t i = size_t(snowBefore) + 1; i < snow.times.size(); ++i)
        EXPECT_NEAR(snow.times[i] - snow.times[i - 1], 1.0 / 30, 0.002);

    debris.link->setPaused(true);
    loop.advance(0.1);
    EXPECT_EQ(clock->timer().preferredFrameRateRange(), FrameClock::baseRate) << "the lump has landed";
    const int snowNow = snow.steps();
    loop.advance(1);
    EXPECT_NEAR(snow.steps() - snowNow, 30, 1);
}

TEST_F(FrameClockTest, AnAnimationAloneRunsTheClockAtThirtyUntilItEnds) {
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    fade.duration = 0.5;
    overlay.root()->addAnimation(fade, "fade");
    const uint64_t before = overlay.renderCount();
    loop.advance(1);
    // Half a second at 30 frames a second is 15 draws, and about one more shows the end state.
    EXPECT_NEAR(double(overlay.renderCount() - before), 16, 2);
    // The single draw from SetUp; the fade touched only the overlay.
    EXPECT_EQ(backdrop.renderCount(), 1u);
    EXPECT_TRUE(clock->timer().isPaused());
}

TEST_F(FrameClockTest, AHiddenPanelDrawsNothingButItsRenderersStillStep) {
    Stepper snow(*clock, *overlay.root(), {20, 30, 30});
    overlay.setShowing(false);
    snow.link->setPaused(false);
    const uint64_t before = overlay.renderCount();
    loop.advance(1);
    // Step links do not depend on a panel showing, so the renderer's state moves on while nothing
    // is drawn.
    EXPECT_NEAR(snow.steps(), 30, 1);
    EXPECT_EQ(overlay.renderCount(), before);
}

TEST_F(FrameClockTest, LinksMadeOrDroppedWithinAStepAndLinksOutlivingTheClockAreSafe) {
    std::unique_ptr<DisplayLink> made;
    int madeSteps = 0;
    std::unique_ptr<DisplayLink> self;
    int selfSteps = 0;
    self = clock->makeLink(
        [&](DisplayLink&) {
            ++selfSteps;
            // The lines after this still use the lambda's captures, so the clock has to keep the
            // callback alive until it returns, even though its link is gone.
            self.reset();  // the renderer is torn down from its own step
            made = clock->makeLink([&](DisplayLink&) { ++madeSteps; }, FrameClock::Stage::Step);
            made->setPreferredFrameRateRange({20, 30, 30});
            made->setPaused(false);
        },
        FrameClock::Stage::Step);
    self->setPaused(false);
    loop.advance(0.5);
    EXPECT_EQ(selfSteps, 1);
    // Half a second at 30 a second is 15 ticks. The first one ran self, which leaves 14 for the
    // new link.
    EXPECT_NEAR(madeSteps, 14, 1) << "from the next tick on";

    std::unique_ptr<DisplayLink> orphan;
    {
        // The clock goes at the end of this block while orphan lives on. A link that kept its
        // clock alive would fire once unpaused below, and the callback would fail the test.
        auto gone = FrameClock::make([](DisplayLink::Callback c) { return std::make_unique<TimerDisplayLink>(c); });
        orphan = gone->makeLink([](DisplayLink&) { ADD_FAILURE() << "fired after its clock went"; },
                                FrameClock::Stage::Step);
    }
    orphan->setPaused(false);
    orphan->setPreferredFrameRateRange({30, 60, 60});
    loop.advance(0.2);
    orphan->invalidate();
    EXPECT_FALSE(orphan->isValid());
}
