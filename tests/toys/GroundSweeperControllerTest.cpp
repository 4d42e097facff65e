/*
 * Checks the plough controller on a virtual clock, with fake panels, services and scraper around
 * it. A test starts runs with tick() or runNow(), then either lets the loop fire the shared timer
 * or calls step() itself to choose the exact time step. The fixture's callbacks read its members
 * when they are called, so a test changes the world by assigning to full, depth, blocked or
 * answers, and finds what the controller did in scrapes and ended. The heap's shape and paths and
 * the beacon come from static functions and are checked without the fixture.
 */
#include "toys/GroundSweeperController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/Defaults.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/GradientLayer.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/GroundSweeper.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakeGroundScraper.h"
#include "support/FakeSceneServices.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

// One call to the scraper: the strip from x0 to x1 on that display. x0 can be negative while the
// blade is still left of the screen.
struct Scrape {
    uint32_t display;
    double x0, x1;
};

// Two 1000-pt screens side by side, both with a full ground pile; a 200-pt plough at 100 pt/s
// whose blade sits at 0.88 of its width (176 pt), with heap limits c = 10 and L = 60.
class Plough : public testing::Test {
protected:
    Plough() {
        spec.image = "winter_plough_truck";
        spec.width = 200;
        spec.speed = 100;
        spec.push = 0.88;
        spec.face = 10;
        spec.heapLength = 60;
        spec.fullness = 0.3;
        spec.interval = 240;
        for (uint32_t id : {1u, 2u}) {
            overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, {(id - 1) * 1000.0, 0, 1000, 800}),
                                                           winter.particles(), defaults);
            overlays[id]->setActive(Active::Yes, DockShown::No);
            // Above the spec's threshold of 0.3, so a plain tick may start a run on both screens.
            full[id] = 0.5;
        }
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        // A display missing from `full` answers nullopt, meaning no ground pile. Tests erase an id
        // to confine the runs to the other screen.
        scraper.fullnessFn = [this](uint32_t id) -> std::optional<double> {
            if (auto it = full.find(id); it != full.end()) return it->second;
            return std::nullopt;
        };
        services.groundPileFn = [this](uint32_t, double) { return depth; };
        // Each scrape takes the next queued answer as the amount of snow it moved; with the queue
        // empty it moved nothing.
        scraper.scrapeFn = [this](uint32_t id, double x0, double x1) {
            scrapes.push_back({id, x0, x1});
            if (answers.empty()) return 0.0;
            const double v = answers.front();
            answers.pop_front();
            return v;
        };
        scraper.releaseFn = [this](uint32_t id) { ended.push_back(id); };
        services.blockedFn = [this]() -> const DisplaySet& { return blocked; };
        plough.configure({.sweeper = &spec, .enabled = true});
        loop.runPending();  // the panels' first commit
    }
    // Ending the runs calls releaseFn, which writes to `ended`, so it happens while the whole
    // fixture still exists.
    ~Plough() override { plough.endAllRuns(); }

    const std::shared_ptr<Layer>& ground(uint32_t id) { return overlays.at(id)->ground(); }
    // Steps the timer until `seconds` have passed.
    void drive(double seconds) { loop.advance(seconds); }

    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    std::map<uint32_t, double> full;
    // Reported for any display and any x.
    double depth = 0;
    std::vector<Scrape> scrapes;
    std::deque<double> answers;
    std::vector<uint32_t> ended;
    DisplaySet blocked;
    GroundSweeper spec;
    test::FakeSceneServices services;
    test::FakeGroundScraper scraper;
    // Declared after the services and the scraper it is built from: members are constructed in
    // this order and destroyed in reverse.
    GroundSweeperController plough{services, scraper};
};

// MARK: - Runs

TEST_F(Plough, TheTickWaitsTheIntervalAfterARunButARequestDoesNot) {
    // Only screen 1 is left to run, so the times below belong to a single run.
    full.erase(2);
    plough.tick(loop.time());
    ASSERT_TRUE(plough.runs().contains(1));
    drive(13);
    ASSERT_TRUE(plough.runs().empty());
    const double finished = plough.lastRun().at(1);
    // The drive from -204 to 1004 is 1208 pt, which takes 12.08 s at 100 pt/s. The tolerance
    // leaves room for the timer step that notices the end.
    EXPECT_NEAR(finished, 12.08, 0.06);

    full[1] = 1;  // the ground is full again at once
    // With an interval of 240 s the tick still refuses at 239 s and starts a run at exactly 240 s.
    plough.tick(finished + spec.interval - 1);
    EXPECT_TRUE(plough.runs().empty());
    plough.tick(finished + spec.interval);
    EXPECT_TRUE(plough.runs().contains(1));
    plough.endAllRuns();

    // A request ignores the interval and the fullness threshold alike.
    full[1] = 0.01;
    plough.runNow(loop.time());
    EXPECT_TRUE(plough.runs().contains(1));
}

TEST_F(Plough, AScreenWithoutAGroundPileNeverGetsARunNorABlockedOrInactiveOne) {
    full.erase(1);
    // Screen 1 has no pile and screen 2 is blocked, so each is held back by a reason of its own,
    // for the tick and the request alike.
    blocked = {2};
    plough.tick(0);
    plough.runNow(0);
    EXPECT_TRUE(plough.runs().empty());
    blocked.clear();
    // Unblocked again, screen 2 now has only its inactive overlay to keep a run away.
    overlays.at(2)->setActive(Active::No, DockShown::No);
    plough.runNow(0);
    EXPECT_TRUE(plough.runs().empty());
    EXPECT_FALSE(plough.hasTimer());
    // Below the threshold the tick waits, the request does not.
    overlays.at(2)->setActive(Active::Yes, DockShown::No);
    // Just under the threshold of 0.3, with all other conditions met.
    full[2] = 0.29;
    plough.tick(0);
    EXPECT_TRUE(plough.runs().empty());
}

TEST_F(Plough, SwitchedOffNoRunStartsAndEndingRemovesEverything) {
    plough.tick(0);
    ASSERT_EQ(plough.runs().size(), 2u);
    // While a run lasts, the overlay lists the sweeper among the owners of its ground layer and
    // the run has one sublayer there.
    EXPECT_EQ(overlays.at(1)->groundOwners().count("sweeper"), 1u);
    EXPECT_EQ(ground(1)->sublayers().size(), 1u);

    // What the manager does when the weather, the ground piles, the plough, calm or reduce
    // motion switch it off.
    plough.configure({.sweeper = &spec});
    EXPECT_TRUE(plough.runs().empty());
    EXPECT_TRUE(ground(1)->sublayers().empty());
    EXPECT_TRUE(ground(2)->sublayers().empty());
    EXPECT_TRUE(overlays.at(1)->groundOwners().empty());
    EXPECT_EQ(ended, (std::vector<uint32_t>{1, 2}));
    // Runs that are ended rather than finished leave no time behind, so the interval does not hold
    // back the next one.
    EXPECT_TRUE(plough.lastRun().empty());
    EXPECT_FALSE(plough.hasTimer());
    EXPECT_EQ(loop.pendingCount(), 0u);

    // Far past the interval, so only the switch can be what prevents a run.
    plough.tick(1000);
    plough.runNow(1000);
    EXPECT_TRUE(plough.runs().empty());
}

// One altered field of the spec and whether a run under way must end because of it.
struct SpecChange {
    const char* name;
    void (*change)(GroundSweeper&);
    bool ends;
};

TEST_F(Plough, OnlyChangesOfPictureWidthSpeedOrPushEndARun) {
    const SpecChange changes[] = {
        {"interval", [](GroundSweeper& s) { s.interval = 10; }, false},
        {"fullness", [](GroundSweeper& s) { s.fullness = 0.9; }, false},
        {"face", [](GroundSweeper& s) { s.face = 30; }, false},
        {"speed", [](GroundSweeper& s) { s.speed = 50; }, true},
        {"width", [](GroundSweeper& s) { s.width = 120; }, true},
        {"push", [](GroundSweeper& s) { s.push = 0.5; }, true},
        {"image", [](GroundSweeper& s) { s.image = "other"; }, true},
    };
    // Each round starts new runs under the original spec and puts that spec back at the end, so
    // changes do not add up from case to case.
    for (const SpecChange& c : changes) {
        SCOPED_TRACE(c.name);
        plough.endAllRuns();
        plough.runNow(loop.time());
        ASSERT_EQ(plough.runs().size(), 2u);
        // A copy is altered, as the fixture's own spec is needed to restore the configuration.
        GroundSweeper changed = spec;
        c.change(changed);
        plough.configure({.sweeper = &changed, .enabled = true});
        EXPECT_EQ(plough.runs().empty(), c.ends);
        plough.endAllRuns();
        plough.configure({.sweeper = &spec, .enabled = true});
    }
    // Taking the plough out of the season ends it too.
    plough.runNow(loop.time());
    // A null sweeper with `enabled` still true stands for a season without a plough.
    plough.configure({.sweeper = nullptr, .enabled = true});
    EXPECT_TRUE(plough.runs().empty());
    // The same configuration again ends nothing.
    plough.configure({.sweeper = &spec, .enabled = true});
    plough.runNow(loop.time());
    ASSERT_EQ(plough.runs().size(), 2u);
    plough.configure({.sweeper = &spec, .enabled = true});
    EXPECT_EQ(plough.runs().size(), 2u);
}

TEST_F(Plough, DrivesFromFullyLeftToFullyRightScrapingFromTheBladesStart) {
    full.erase(2);
    depth = 2;
    // The first 400 scrapes bring 12 each, so the heap has something to grow from.
    answers = std::deque<double>(400, 12.0);
    plough.tick(0);
    const auto& run = plough.runs().at(1);
    // The left edge starts the plough's 200 pt and 4 pt more to the left of the screen, and ends 4
    // pt past the right edge at 1000.
    EXPECT_DOUBLE_EQ(run.fromX, -204);
    EXPECT_DOUBLE_EQ(run.toX, 1004);
    EXPECT_DOUBLE_EQ(run.body->position().x, 1004);  // its resting place at the end
    const auto* driveAnimation = dynamic_cast<const BasicAnimation*>(run.body->animation("drive"));
    ASSERT_NE(driveAnimation, nullptr);
    // 1208 pt at 100 pt/s.
    EXPECT_DOUBLE_EQ(driveAnimation->duration, 12.08);
    EXPECT_EQ(std::get<double>(driveAnimation->from), -204);

    drive(0.05);
    ASSERT_FALSE(scrapes.empty());
    // The blade starts at -28, outside the screen, so the strips cover the ground from its very
    // edge.
    EXPECT_DOUBLE_EQ(scrapes.front().x0, -204 + 176);
    EXPECT_LT(scrapes.front().x0, 0);
    // Each scrape picks up where the last one ended.
    drive(5);
    // Exact equality matters: a gap would leave snow standing and an overlap would take it twice.
    for (size_t i = 1; i < scrapes.size(); ++i) EXPECT_DOUBLE_EQ(scrapes[i].x0, scrapes[i - 1].x1);
    // Heaps of 0.5 pt or less are not drawn, so this shows that a visible one has built up.
    EXPECT_GT(plough.runs().at(1).drawn.height, 0.5);

    // Brings the clock to 12.25 s, just past the end of the drive.
    drive(7.2);
    EXPECT_TRUE(plough.runs().empty());
    EXPECT_NEAR(plough.lastRun().at(1), 12.08, 0.05);
    EXPECT_EQ(ended, std::vector<uint32_t>{1});
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(Plough, ClimbsOntoTheDockBarWhereTheBarHidesTheGround) {
    // A 20-pt bar from x 300 to 500 on screen 1, a thin one across screen 2: the body (200 pt,
    // left edge at -204 + 100 t) rides the bar's top while any of it is over the bar.
    std::optional<Rect> dock = Rect{300, 0, 200, 20};
    // Captured by reference, so assigning to `dock` further down moves the bar for the controller
    // too.
    services.dockBarFn = [&] { return dock; };
    full.erase(2);
    plough.tick(0);
    const Layer& body = *plough.runs().at(1).body;
    struct At {
        double t, y;
    };
    // The body covers -104 to 96 at 1 s, 116 to 316 at 3.2 s, 486 to 686 at 6.9 s and 516 to 716
    // at 7.2 s. Only the middle two overlap the bar's 300 to 500, so only there is it raised by
    // 20.
    for (const At& at : {At{1, 0}, At{3.2, 20}, At{6.9, 20}, At{7.2, 0}, At{10, 0}}) {
        // The times in the table are absolute, so the clock moves by the difference.
        drive(at.t - loop.time());
        EXPECT_EQ(body.position().y, at.y) << "at " << at.t << " s";
        EXPECT_EQ(body.position().x, 1004) << "the drive's end stays the model's x";
    }
    plough.endAllRuns();

    // The bar is given in global coordinates, where screen 2 covers 1000 to 2000.
    dock = Rect{1000, 0, 1000, 20};
    full = {{2, 0.5}};
    plough.runNow(loop.time());
    // The body has come 50 pt from its start at -204, so its right edge is 46 pt inside screen 2
    // and already over the bar.
    drive(0.5);
    EXPECT_EQ(plough.runs().at(2).body->position().y, 20);
}

TEST_F(Plough, AReconfiguredDisplayDropsItsRunWithoutWaiting) {
    full.erase(2);
    plough.tick(0);
    drive(1);
    // The screen grows from 1000 to 1200 pt, so the end the run was given no longer fits.
    overlays.at(1)->setScreen(test::screenInfo(1, {0, 0, 1200, 800}));
    drive(0.05);
    EXPECT_TRUE(plough.runs().empty());
    EXPECT_TRUE(plough.lastRun().empty());
    EXPECT_EQ(ended, std::vector<uint32_t>{1});
    EXPECT_TRUE(ground(1)->sublayers().empty());
    // The dropped run left no finish time, so a tick may start the next one immediately, this time
    // towards 1200 + 4.
    plough.tick(loop.time());
    ASSERT_TRUE(plough.runs().contains(1));
    EXPECT_DOUBLE_EQ(plough.runs().at(1).toX, 1204);
}

TEST_F(Plough, TwoRunsShareOneTimerThatStopsWithTheLast) {
    plough.tick(0);
    ASSERT_EQ(plough.runs().size(), 2u);
    // The loop's pending count shows the timer itself: one entry for two runs, and none once the
    // last is finished.
    EXPECT_EQ(loop.pendingCount(), 1u);
    plough.finishRun(1);
    EXPECT_TRUE(plough.hasTimer());
    EXPECT_EQ(loop.pendingCount(), 1u);
    plough.finishRun(2);
    EXPECT_FALSE(plough.hasTimer());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(Plough, LateStepsSmoothAtOnceAndBunchedStepsCountAtLeastAHundredAndTwentiethOfASecond) {
    full.erase(2);
    plough.tick(0);
    // A step one second late: k = 1, the rate is what it took.
    answers = {30};
    // step() is called directly, so the controller sees exactly one second since the start at 0:
    // 30 taken in 1 s is a rate of 30.
    plough.step(1);
    EXPECT_DOUBLE_EQ(plough.runs().at(1).intake, 30);
    // One a millisecond later: dtc = 1/120 s, k = 1/48.
    answers = {0.5};
    plough.step(1.001);
    // The 1 ms step counts as 1/120 s, so 0.5 taken is a rate of 60, and 1/48 of the way from 30
    // to 60 gives 30.625. Dividing by the real millisecond would give a rate of 500.
    EXPECT_NEAR(plough.runs().at(1).intake, 30 + (0.5 * 120 - 30) / 48, 1e-9);
}

// MARK: - Heap

struct HeapCase {
    // The input of heapShape: in the table c limits the height and L the length of the flat top.
    // The row below holds the expected result.
    double volume, c, L;
    double height, flat, spill;
};

TEST(PloughHeap, ShapeFillsAWedgeThenAFlatTopThenSpills) {
    const HeapCase cases[] = {
        {50, 10, 60, std::sqrt(80.0), 0, 0},
        {62.5, 10, 60, 10, 0, 0},
        {300, 10, 60, 10, 23.75, 0},
        {800, 10, 60, 10, 60, 137.5},
        {800, 10, -5, 10, 0, 737.5},  // a negative flat-top limit is none
        {0, 10, 60, 0, 0, 0},
        {50, 0, 60, 0, 0, 0},
    };
    // The front falls at a slope of 0.8, so a wedge of height h holds h × h / 1.6. 50 gives √80,
    // and 62.5 just reaches the limit of 10. Of 300, the remaining 237.5 makes a flat top of
    // 23.75. Of 800, the wedge and a 60-pt top hold 662.5 and 137.5 spills. With no height allowed
    // there is no heap and no spill.
    for (const HeapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.volume << " L " << c.L);
        const auto shape = GroundSweeperController::heapShape(c.volume, c.c, c.L);
        EXPECT_NEAR(shape.height, c.height, 1e-9);
        EXPECT_NEAR(shape.flat, c.flat, 1e-9);
        EXPECT_NEAR(shape.spill, c.spill, 1e-9);
        // Nothing is lost: what the heap holds plus what spills is what came in.
        EXPECT_NEAR(shape.height * shape.height / 1.6 + shape.height * shape.flat + shape.spill,
                    std::max(c.c > 0 ? c.volume : 0.0, 0.0), 1e-9);
    }
}

TEST(PloughHeap, PathsRunFromBehindTheBladeToTheToeAndNoneForAThinHeap) {
    // 0.5 itself still counts as too thin.
    EXPECT_FALSE(GroundSweeperController::heapPath(0.5, 20, 176, 0));
    const auto paths = GroundSweeperController::heapPath(10, 20, 176, 3);
    ASSERT_TRUE(paths);
    const Rect box = paths->first->boundingBox();
    EXPECT_DOUBLE_EQ(box.minX(), 176 - 3);
    // The 10-pt front reaches 10 / 0.8 = 12.5 pt forward and the flat top adds 20, so the toe is
    // at 208.5.
    EXPECT_DOUBLE_EQ(box.maxX(), 176 + 10 / 0.8 + 20);
    EXPECT_DOUBLE_EQ(box.minY(), -1);
    EXPECT_LT(box.maxY(), 11.1);  // the churning wobble stays within 1 pt of the top
    EXPECT_GT(box.maxY(), 9);
}

TEST_F(Plough, DepthFourDoublesTheHeightLimit) {
    full.erase(2);
    // The limit grows with the square root of the scale: 10 × √4 = 20.
    plough.configure({.sweeper = &spec, .depthScale = 4, .enabled = true});
    plough.tick(0);
    // Far more than a heap 20 pt high can hold, so the height is sure to stand at its limit.
    answers = {5000};
    plough.step(0.05);
    EXPECT_DOUBLE_EQ(plough.runs().at(1).drawn.height, 20);
}

struct RateCase {
    double taken;  // in a step one second late, so the smoothed intake is this
    double roll, kick;
};

TEST_F(Plough, BirthRatesFollowTheIntakeUpToTheirCapsAndStopForAThinHeap) {
    full.erase(2);
    // The roll rate is a tenth of the intake up to 30, the kick rate a fourteenth up to 22. 300
    // reaches the first cap but gives only about 21.4 for the second, which 308 meets exactly.
    const RateCase cases[] = {{100, 10, 100 / 14.0}, {300, 30, 300 / 14.0}, {308, 30, 22}, {5000, 30, 22}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.taken);
        // A new run has no smoothed intake left over from the case before.
        plough.endAllRuns();
        plough.tick(loop.time());
        answers = {c.taken};
        plough.step(loop.time() + 1);
        const auto& run = plough.runs().at(1);
        EXPECT_NEAR(*run.effects->roll->value("emitterCells.c.birthRate"), c.roll, 1e-4);
        EXPECT_NEAR(*run.effects->kick->value("emitterCells.c.birthRate"), c.kick, 1e-4);
        EXPECT_LE(*run.effects->spill->value("emitterCells.c.birthRate"), 45);
    }
    // A heap of 0.5 pt or less: no particles whatever the intake.
    plough.endAllRuns();
    plough.tick(loop.time());
    answers = {0.15};  // √(1.6 × 0.15) ≈ 0.49
    plough.step(loop.time() + 1);
    const auto& run = plough.runs().at(1);
    EXPECT_LE(run.drawn.height, 0.5);
    EXPECT_EQ(*run.effects->roll->value("emitterCells.c.birthRate"), 0);
    EXPECT_EQ(*run.effects->spill->value("emitterCells.c.birthRate"), 0);
    // No heap shape is shown either, so particles and picture stop at the same limit.
    EXPECT_EQ(run.heapLayers->shownFill(), nullptr);
}

TEST(PloughBeacon, FlashesTheGivenColourOrAmberWithoutFourComponents) {
    test::VirtualMainLoop loop;
    const double green[] = {0, 1, 0, 0.5};
    // Too few components for a colour with alpha, so amber takes its place.
    const double three[] = {0, 1, 0};
    auto given = GroundSweeperController::beaconPulse(green, 10, 20, 9);
    auto amber = GroundSweeperController::beaconPulse(three, 10, 20, 9);
    // The given alpha of 0.5 is multiplied by the beacon's own 0.85, not replaced by it.
    EXPECT_EQ(given->colors().front(), Color::rgba(0, 1, 0, 0.5 * 0.85));
    EXPECT_EQ(amber->colors().front(), Color::rgba(1, 0.62, 0.1, 0.85));
    // The outer end is the same amber at alpha 0, so the glow fades without changing its hue.
    EXPECT_EQ(amber->colors().back(), Color::rgba(1, 0.62, 0.1, 0));
    EXPECT_EQ(amber->bounds(), Rect(0, 0, 18, 18));
    EXPECT_EQ(amber->position(), Point(10, 20));
    ASSERT_NE(amber->animation("pulse"), nullptr);
    // Full opacity is reached 0.8 × 0.18 = 0.144 s after the pulse begins. The time is counted
    // from beginTime, as the presentation is asked for an absolute time.
    EXPECT_DOUBLE_EQ(amber->presentation(amber->animation("pulse")->beginTime + 0.8 * 0.18).opacity, 1);
}

}  // namespace
}  // namespace tevra
