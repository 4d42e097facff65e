/*
 * Drives the sleigh controller through scheduling, flights, presents and falls, and checks the
 * layers, animations and times it leaves behind. A fixture supplies two screens, scripted random
 * draws and a main loop whose clock moves only when a test advances it. A flight begins with a
 * send or a due tick, but the sleigh appears only after pending work has run and its pictures are
 * loaded. Presents are then planned, released, landed, moved with their window and faded by
 * further window updates, ticks and loop time. Parts, flight plans and fall paths are also tested
 * alone, through static functions and plain values.
 */
#include "toys/SkyFlyerController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/Defaults.h"
#include "platform/SerialQueue.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/SkyFlyer.h"
#include "state/SoundPlayer.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/FakeSceneServices.h"
#include "support/FakePowerSources.h"
#include "support/RecordingAudioOut.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"
#include "toys/SkyShowController.h"

namespace tevra {
namespace {

using Plan = SkyFlyerController::FlightPlan;

// The trail must be an EmitterLayer, since the cast result is used directly.
Point emitterAt(const std::shared_ptr<Layer>& trail) {
    return std::dynamic_pointer_cast<EmitterLayer>(trail)->emitterPosition();
}

// Gives null for any other kind of animation, so tests assert on the result where the kind itself
// is in question.
const KeyframeAnimation* keyframes(const Animation* a) { return dynamic_cast<const KeyframeAnimation*>(a); }

// Two 1000 × 800 screens side by side (overlay frames 776 pt high), the winter sleigh, scripted
// random numbers (0 unless queued: left to right, the lowest base, the first candidate) and a
// recording sound output.
class Sleigh : public testing::Test {
protected:
    Sleigh() : sounds(&audio, dir.path()) {
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
        // Screen 1 spans x 0 to 1000 and screen 2 spans 1000 to 2000, so a global x of 1300 is 300
        // on screen 2.
        for (uint32_t id : {1u, 2u}) addScreen(id, {(id - 1) * 1000.0, 0, 1000, 800});
        // The callbacks read the fixture's members at each call, so a test can change the pile,
        // dock or pointer later without setting up the services again.
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.blockedFn = [this]() -> const DisplaySet& { return blocked; };
        services.windowPileFn = [this](uint32_t, double) { return pile; };
        services.groundPileFn = [this](uint32_t, double) { return groundDepth; };
        services.dockBarFn = [this] { return dock; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        services.pointerFn = [this] { return pointer; };
        // Draws are taken in the order the controller asks for them, so a test must queue them in
        // that order. With a pointer set they are interval, direction, base; without one, the
        // choice of screen comes first.
        sleigh.random = [this] {
            if (randoms.empty()) return uint64_t(0);
            const uint64_t r = randoms.front();
            randoms.pop_front();
            return r;
        };
        sleigh.sounds = &sounds;
        // The configuration holds a pointer to this copy. Tests that edit spec and fly again
        // without configuring rely on the controller seeing the edit through it.
        spec = *winter.skyFlyer();
        sleigh.configure(on());
        loop.runPending();
    }
    ~Sleigh() override {
        // Ends the flight and presents while the loop, overlays and services they use still exist;
        // the members are destroyed only after this body.
        sleigh.clear();
        SerialQueue::setFactory({});
    }
    void addScreen(uint32_t id, Rect frame) {
        overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, frame), winter.particles(), defaults);
        overlays[id]->setActive(Active::Yes, DockShown::No);
    }
    // Sends the sleigh over the screen under the pointer and lets its pictures load.
    const SkyFlyerController::Flight& fly(Point at = {500, 400}) {
        // The pointer picks the screen, which also keeps the screen from using up a queued random
        // number.
        pointer = at;
        sleigh.flyNow(loop.time());
        loop.runPending();
        EXPECT_TRUE(sleigh.flight());
        // Refers to the controller's current flight, so copy whatever is needed before clearing it
        // or sending another.
        return *sleigh.flight();
    }
    const std::shared_ptr<Layer>& interactive(uint32_t id) { return overlays.at(id)->interactive(); }
    // A present let go above `at` that lands on what lies below, run to its end.
    void dropAt(Point at) {
        const Plan plan{-200, 2200, 600, 0, 0};  // let go without a push
        sleigh.releaseDrop(spec, {1, at, at}, plan, overlays.at(1));
        // Long enough for the fall and for the fade of a present pushed out by this one. Tests
        // subtract the same 20 s to find the release time.
        loop.advance(20);
    }

    // Declaration order matters from here on: sounds is built from audio and dir, and sleigh from
    // services. Being last, sleigh is destroyed first.
    test::VirtualMainLoop loop;
    test::TempDir dir;
    test::RecordingAudioOut audio;
    SoundPlayer sounds;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    DisplaySet blocked;
    double pile = 0, groundDepth = 0;
    std::optional<Rect> dock;
    std::vector<TrackedWindow> own;
    std::optional<Point> pointer;
    std::deque<uint64_t> randoms;
    SkyFlyer spec;
    // The fixture's sleigh switched on, with or without calm.
    SkyFlyerController::Config on(bool calm = false) {
        return {.flyer = &spec, .rule = winter.settling(), .calm = calm, .enabled = true};
    }

    test::FakeSceneServices services;
    SkyFlyerController sleigh{services};
};

// MARK: - Flights

TEST(SleighPlan, ASpeedBelowOneCountsAsOne) {
    // Runs from x 0 to 100 with base 500, arc 20 and speed 0.25. At the speed of 1 used instead,
    // 100 pt take 100 s rather than 400.
    const Plan slow{0, 100, 500, 20, 0.25};
    EXPECT_DOUBLE_EQ(slow.duration(), 100);
    EXPECT_DOUBLE_EQ(slow.position(50).y, 520);  // the top of the arc half way
    // A flight of no length counts as finished, which avoids dividing zero by zero.
    EXPECT_DOUBLE_EQ(Plan({0, 0, 0, 0, 10}).progress(5), 1);
}

TEST_F(Sleigh, StartsAndEndsWhollyOffScreenAndRestsAtTheEnd) {
    const auto& f = fly();
    const Rect F = overlays.at(1)->screenInfo().overlayFrame;
    // Half the width plus 12 pt beyond each edge keeps the whole body outside the overlay at both
    // ends.
    EXPECT_DOUBLE_EQ(f.plan.fromX, F.minX() - (spec.width / 2 + 12));
    EXPECT_DOUBLE_EQ(f.plan.toX, F.maxX() + (spec.width / 2 + 12));
    const double D = f.plan.duration();
    // The layer's own position is already the end point, in overlay coordinates. The animation
    // plays over it, so the sleigh does not jump back when the animation ends.
    EXPECT_EQ(f.body->position(), f.plan.position(D) - F.origin);
    EXPECT_EQ(f.body->superlayer(), overlays.at(1)->ground().get());
    EXPECT_EQ(f.trail->superlayer(), overlays.at(1)->ground().get());
    // The trail lies just below the body.
    const auto& subs = overlays.at(1)->ground()->sublayers();
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0], f.trail);
    EXPECT_TRUE(overlays.at(1)->groundOwners().contains("flyer"));
    const auto* fly = dynamic_cast<const AnimationGroup*>(f.body->animation("fly"));
    ASSERT_NE(fly, nullptr);
    // Eight samples a second, at least eight in total, plus the closing point: a 10 s flight has
    // 81 values.
    EXPECT_EQ(keyframes(fly->animations[0].get())->values.size(), size_t(std::max(int(8 * D), 8)) + 1);

    // The end waits for the trail's glints to die, then everything goes.
    loop.advance(0.05 + D + 1.3 * spec.trail->life - 0.01);
    EXPECT_TRUE(sleigh.flight());
    // Crosses the end time: the check above is 0.01 s before it and the ones below 0.01 s after.
    loop.advance(0.02);
    EXPECT_FALSE(sleigh.flight());
    EXPECT_TRUE(overlays.at(1)->ground()->sublayers().empty());
    EXPECT_FALSE(overlays.at(1)->groundOwners().contains("flyer"));
}

TEST_F(Sleigh, OnAShortScreenTheBaseIsTheTop) {
    addScreen(3, {0, 2000, 800, 250});
    // A draw of 2^53 gives the upper end of a range, so 2^52 gives its middle. If the low end were
    // not limited to the top, the base would land elsewhere and the check would fail.
    randoms = {0, 0, uint64_t(1) << 52};  // interval, direction, the middle of low...top
    const auto& f = fly({400, 2100});
    const Rect F = overlays.at(3)->screenInfo().overlayFrame;
    const double h = 300.0 * 120 / 360;  // the drawn sleigh's aspect
    EXPECT_DOUBLE_EQ(f.plan.base, F.maxY() - h / 2 - 46 - spec.arc);
}

TEST_F(Sleigh, ARightToLeftFlightMirrorsArtOffsetTrailAndTilt) {
    spec.trail->from = {0.05, 0.5};  // on the body's centre line: only x mirrors
    // Bit 17 of the direction draw turns the flight round; a draw of 0 leaves it left to right.
    randoms = {0, uint64_t(1) << 17};
    const auto& back = fly();
    randoms = {};
    // The plan, trail point and tilt are copied because the second flight below replaces this one.
    const Plan backPlan = back.plan;
    const Point backTrail = emitterAt(back.trail);
    // In the fly group the first animation holds the positions and the second the tilt.
    const auto backTilt = keyframes(dynamic_cast<const AnimationGroup*>(back.body->animation("fly"))->animations[1].get())->values;
    const auto& container = back.body->sublayers().front();
    // Only the container inside the body is mirrored, so the body's position and tilt animations
    // work on an unflipped layer.
    EXPECT_EQ(container->transform(), AffineTransform::scale(-1, 1));
    EXPECT_GT(backPlan.fromX, backPlan.toX);

    const auto& forth = fly();
    EXPECT_EQ(forth.body->sublayers().front()->transform(), AffineTransform());
    EXPECT_DOUBLE_EQ(forth.plan.fromX, backPlan.toX);
    // At the end each trail point lies behind its sleigh: left of the body going right, right of it
    // going left, by the same distance.
    const Point origin = overlays.at(1)->screenInfo().overlayFrame.origin;
    // A time far past the duration gives the end of the plan, where the emitter rests too. The
    // plan is in global coordinates and the emitter in the overlay's, hence the origin.
    const double behindForth = emitterAt(forth.trail).x - (forth.plan.position(1e9).x - origin.x);
    const double behindBack = backTrail.x - (backPlan.position(1e9).x - origin.x);
    EXPECT_LT(behindForth, 0);
    EXPECT_NEAR(behindBack, -behindForth, 1e-9);
    const auto forthTilt = keyframes(dynamic_cast<const AnimationGroup*>(forth.body->animation("fly"))->animations[1].get())->values;
    ASSERT_EQ(forthTilt.size(), backTilt.size());
    EXPECT_GT(std::get<double>(forthTilt.front()), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(backTilt.front()), -std::get<double>(forthTilt.front()));
}

TEST(SleighParts, OneFramePartsAnimateOnlyTheirBob) {
    test::VirtualMainLoop loop;
    const std::vector<Image> one = {Image::create(4, 4)};
    FlyerPart still{.rect = {0, 0, 1, 1}, .cycle = 0.5};
    // With a single picture and no bob there is nothing to animate, although a cycle is set.
    EXPECT_FALSE(SkyFlyerController::partLayer(still, one, {}, 100, 50, 1, 10)->hasAnimations());
    FlyerPart bobbing = still;
    bobbing.bob = 2;
    auto layer = SkyFlyerController::partLayer(bobbing, one, {}, 100, 50, 1, 10);
    const auto* run = dynamic_cast<const AnimationGroup*>(layer->animation("run"));
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->animations.size(), 1u);
    EXPECT_TRUE(layer->animates(KeyPath::PositionY));
    EXPECT_FALSE(layer->animates(KeyPath::Contents));
}

// The expected frames are indices into one list of images, one per slot of the run. The closing
// keyframe is not listed.
struct ActionCase {
    const char* name;
    double actionAt;
    double duration;
    std::vector<int> frames;  // loop frames 0...3, action frames 4 and 5
};

// A slot lasts 0.1 s: a 0.4 s cycle over four frames. In the first case the start falls on slot 3,
// and the next slot on loop frame 1 is slot 5, so frames 4 and 5 fill slots 6 and 7 and the loop
// restarts at frame 0. In the second, slot 10 is the last and shows frame 2, so no slot on frame 1
// is left. In the third, the only slot on frame 1 comes before the start.
TEST(SleighParts, TheActionPlaysOnceInTheFirstSlotAtOrAfterItsStartOnItsLoopFrame) {
    test::VirtualMainLoop loop;
    std::vector<Image> images;
    // Different widths keep the six images distinguishable when compared.
    for (int i = 0; i < 6; ++i) images.push_back(Image::create(4 + i, 4));
    const std::vector<Image> loopFrames(images.begin(), images.begin() + 4), action(images.begin() + 4, images.end());
    const ActionCase cases[] = {
        {"after slot 3, on frame 1", 0.3, 1.0, {0, 1, 2, 3, 0, 1, 4, 5, 0, 1, 2}},
        {"never at 1", 1.0, 1.0, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}},
        {"too short", 0.7, 0.2, {0, 1, 2}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlyerPart part{.rect = {0, 0, 1, 1}, .cycle = 0.4, .actionAfter = 1, .actionAt = c.actionAt};
        auto layer = SkyFlyerController::partLayer(part, loopFrames, action, 100, 50, 1, c.duration);
        const auto* run = keyframes(layer->animation("run"));
        ASSERT_NE(run, nullptr);
        // One value more than there are slots: the last frame is repeated as the closing keyframe,
        // so the last slot keeps its full 0.1 s.
        ASSERT_EQ(run->values.size(), c.frames.size() + 1);
        for (size_t j = 0; j < c.frames.size(); ++j)
            EXPECT_EQ(std::get<Image>(run->values[j]), images[size_t(c.frames[j])]) << j;
        EXPECT_EQ(std::get<Image>(run->values.back()), images[size_t(c.frames.back())]);
        EXPECT_EQ(run->repeatCount, 0);
        EXPECT_NEAR(run->duration, 0.1 * double(c.frames.size()), 1e-12);
    }
}

TEST_F(Sleigh, SendingItWhileItsPicturesLoadEndsTheFlightAndReschedulesButStartsNothing) {
    test::HeldQueues held;
    // Built while the queues are held, so its pictures stay unloaded until runAll and it can be
    // sent twice in the meantime.
    SkyFlyerController late(services);
    late.random = sleigh.random;
    late.configure({.flyer = &spec, .enabled = true});
    late.flyNow(0);
    EXPECT_TRUE(late.preparing());
    randoms = {0, uint64_t(1) << 53};  // the screen, the longest interval
    late.flyNow(10);
    EXPECT_DOUBLE_EQ(*late.nextFlight(), 10 + spec.interval.upper);
    // The second send queued no second load. The flight seen at the end comes from the load
    // already under way.
    ASSERT_EQ(held.pending("flyer.art"), 1u);
    held.runAll();
    loop.runPending();
    EXPECT_FALSE(late.preparing());
    EXPECT_TRUE(late.flight());
    late.clear();
}

TEST_F(Sleigh, TheBellsLoopPanWithTheSleighAndAreLeftOutWithoutASound) {
    const auto& f = fly();
    ASSERT_TRUE(f.sound);
    EXPECT_FLOAT_EQ(f.sound->pan(), -0.7f);
    // Counted before the flight is cleared. The bells account for exactly one timer, which the
    // silent flights below lack.
    const size_t withBells = f.timers.size();
    sleigh.tick(f.start + f.plan.duration() / 2);
    // Half way the sleigh is at the middle of the screen, so the pan has moved from -0.7 to the
    // centre.
    EXPECT_NEAR(f.sound->pan(), 0, 1e-6);
    sleigh.clear();

    spec.sound.reset();
    EXPECT_FALSE(fly().sound);
    EXPECT_EQ(sleigh.flight()->timers.size(), withBells - 1);
    sleigh.clear();
    spec.sound = AssetName("sfx_winter_sleigh_bells");
    sounds.isEnabled = false;
    EXPECT_FALSE(fly().sound);
    EXPECT_EQ(sleigh.flight()->timers.size(), withBells - 1);
}

TEST_F(Sleigh, TheTickWaitsTheFirstDelayThenAnIntervalAndNeverStartsWhenCalm) {
    sleigh.tick(0);
    ASSERT_TRUE(sleigh.nextFlight());
    // The draw is 0, so the delay is the lower end of its range, counted from the tick at 0.
    EXPECT_DOUBLE_EQ(*sleigh.nextFlight(), spec.firstDelay.lower);
    sleigh.tick(*sleigh.nextFlight() - 1);
    loop.runPending();
    EXPECT_FALSE(sleigh.flight());
    sleigh.configure(on(true));
    // Calm keeps the due time but starts nothing, even at that time or when sent by hand.
    // Switching calm off lets the same due time start a flight.
    sleigh.tick(*sleigh.nextFlight());
    loop.runPending();
    EXPECT_FALSE(sleigh.flight());
    sleigh.flyNow(0);
    loop.runPending();
    EXPECT_FALSE(sleigh.flight());
    sleigh.configure(on());
    const double due = *sleigh.nextFlight();
    sleigh.tick(due);
    loop.runPending();
    EXPECT_TRUE(sleigh.flight());
    EXPECT_DOUBLE_EQ(*sleigh.nextFlight(), due + spec.interval.lower);
}

TEST_F(Sleigh, SwitchingOffEndsTheFlightAndSwitchingOnSchedulesAfresh) {
    fly();
    ASSERT_TRUE(sleigh.nextFlight());
    const double due = *sleigh.nextFlight();
    // The same configuration again keeps the flight and its schedule.
    sleigh.configure(on());
    EXPECT_TRUE(sleigh.flight());
    EXPECT_EQ(sleigh.nextFlight(), due);
    // Leaving out enabled switches the sleigh off, which drops both the flight and its due time.
    // After switching on again, the next tick applies the first delay, not the interval.
    sleigh.configure({.flyer = &spec, .rule = winter.settling()});
    EXPECT_FALSE(sleigh.flight());
    EXPECT_FALSE(sleigh.nextFlight());
    sleigh.configure(on());
    sleigh.tick(loop.time());
    ASSERT_TRUE(sleigh.nextFlight());
    EXPECT_DOUBLE_EQ(*sleigh.nextFlight(), loop.time() + spec.firstDelay.lower);
}

TEST_F(Sleigh, AChangeThatKeepsPictureDropAndWidthsKeepsTheFlight) {
    fly();
    // A separate object with a new speed and interval still keeps the flight, so what counts is
    // the content and not the address. The drop width further down does end it.
    SkyFlyer changed = spec;
    changed.speed = 10;
    changed.interval = {1, 2};
    sleigh.configure({.flyer = &changed, .rule = winter.settling(), .enabled = true});
    EXPECT_TRUE(sleigh.flight());
    SkyFlyer wider = changed;
    wider.dropWidth = 60;
    sleigh.configure({.flyer = &wider, .rule = winter.settling(), .enabled = true});
    EXPECT_FALSE(sleigh.flight());
}

// MARK: - Presents

TEST_F(Sleigh, NoTargetWithin120PtOfTheTopAndGroundTargetsAvoidTheDock) {
    const ScreenInfo s = overlays.at(1)->screenInfo();
    const double margin = spec.dropWidth / 2 + 6;
    // The top is at 300 + 356 = 656, exactly 120 pt below 776, and is refused. The window further
    // down is 1 pt lower and is accepted.
    sleigh.updateWindows({test::openWindow(7, {100, 300, 400, 776 - 120 - 300})});  // top 120 pt down
    dock = Rect{300, 0, 400, 50};
    const auto ground = sleigh.dropTargets(s, margin);
    ASSERT_FALSE(ground.empty());
    for (const Point& p : ground) {
        EXPECT_EQ(p.y, 0);
        // The present's margin is added on both sides of the dock, so its picture stays clear of
        // it as well as its centre.
        EXPECT_TRUE(p.x < 300 - margin || p.x > 700 + margin) << p.x;
    }
    sleigh.updateWindows({test::openWindow(7, {100, 300, 400, 776 - 121 - 300})});
    pile = 10;
    const auto tops = sleigh.dropTargets(s, margin);
    // The margin is 26, so targets run from 126 in steps of 40; the next after 446 would be 486,
    // beyond the limit of 474. The count also shows that no ground targets are mixed in once a
    // window top qualifies.
    ASSERT_EQ(tops.size(), 9u);  // 126 ... 446 every 40 pt
    EXPECT_EQ(tops.front(), Point(100 + margin, 655 + 8));
}

struct PlanCase {
    const char* name;
    Point target;
    bool planned;
};

TEST_F(Sleigh, APresentNeedsNinetyPointsOfFallA24PointMarginAndTimeBeforeTheEnd) {
    const Plan plan{-200, 1200, 600, 0, 100};  // 14 s, level at 600
    const Rect F = overlays.at(1)->screenInfo().overlayFrame;
    // Time to fall 600 pt with gravity 750 pt/s² after starting upward at 40 pt/s: (949.5 + 40) /
    // 750, about 1.32 s. Meanwhile the present drifts sideways at 75 pt/s, about 99 pt. A target
    // at 1300 would thus need a release at about 1201, past the flight's end at 1200.
    const double fallAt = (std::sqrt(600 * 1500.0 + 1600) + 40) / 750;  // from 600 pt up
    const PlanCase cases[] = {
        {"well below", {500, 0}, true},
        {"89 pt below", {500, 511}, false},
        {"90 pt below", {500, 510}, true},
        {"released within 24 pt of the left edge", {20 + 75 * fallAt, 0}, false},
        {"released beyond the flight's end", {1300, 0}, false},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drop = sleigh.planDrops(plan, {c.target}, {}, 0, 0, 40, 40, F);
        EXPECT_EQ(bool(drop), c.planned);
        if (!drop) continue;
        EXPECT_GT(drop->time, 0);
        EXPECT_LT(drop->time, plan.duration());
        // Released so that it falls onto the target.
        const auto fall = SkyFlyerController::fallPath({}, [&](uint32_t, double) { return c.target.y; }, 1,
                                                       drop->release, 75, 40, 0);
        // The path is made of steps, so the landing point may be slightly off the target.
        EXPECT_NEAR(fall.points.back().x, c.target.x, 2);
    }
    // A window in its way or at the target rules a target out.
    EXPECT_FALSE(sleigh.planDrops(plan, {{500, 0}}, {Rect{480, 0, 40, 20}}, 0, 0, 40, 40, F));
    EXPECT_FALSE(sleigh.planDrops(plan, {{500, 0}}, {Rect{400, 200, 200, 100}}, 0, 0, 40, 40, F));
}

TEST_F(Sleigh, PresentsLastTheirStayOnAWindowAndTheGroundStayOnTheGround) {
    TrackedWindow w = test::openWindow(7, {100, 300, 400, 200});
    sleigh.updateWindows({w});
    dropAt({300, 700});
    ASSERT_EQ(sleigh.drops().size(), 1u);
    EXPECT_EQ(sleigh.drops()[0].window, 7u);
    EXPECT_EQ(sleigh.drops()[0].point, Point(300, 500));
    // dropAt has just advanced the loop by 20 s. The stay counts from the landing, which comes
    // within a second of the release.
    const double released = loop.time() - 20;
    EXPECT_GT(sleigh.drops()[0].expires - spec.stay, released);
    EXPECT_LT(sleigh.drops()[0].expires - spec.stay, released + 1);
    EXPECT_EQ(sleigh.drops()[0].layer->superlayer(), interactive(1).get());

    dropAt({800, 700});
    ASSERT_EQ(sleigh.drops().size(), 2u);
    EXPECT_FALSE(sleigh.drops()[1].window);
    EXPECT_EQ(sleigh.drops()[1].point.y, 0);
    const double landed = sleigh.drops()[1].expires - spec.groundStay;

    // Exactly at its expiry the ground present goes, while the one on the window, though dropped
    // earlier, remains because its stay is longer.
    sleigh.tick(landed + spec.groundStay);
    ASSERT_EQ(sleigh.drops().size(), 1u);
    EXPECT_EQ(sleigh.drops()[0].window, 7u);
}

TEST_F(Sleigh, BeyondMaxDropsTheOldestFades) {
    for (int i = 0; i < spec.maxDrops + 1; ++i) dropAt({100.0 + 150 * i, 700});
    ASSERT_EQ(sleigh.drops().size(), size_t(spec.maxDrops));
    // The presents lie 150 pt apart from x 100, so once the first is pushed out the oldest left is
    // at 250.
    EXPECT_EQ(sleigh.drops().front().point.x, 250);
    // The pushed-out one faded and is gone from the panel.
    size_t presents = 0;
    // Counted by name, so other layers on the panel do not matter.
    for (const auto& l : interactive(1)->sublayers()) presents += l->name() == "present";
    EXPECT_EQ(presents, size_t(spec.maxDrops));
}

TEST_F(Sleigh, APresentRidesItsWindowOntoAnotherScreenAndHidesBehindOthers) {
    TrackedWindow w = test::openWindow(7, {100, 300, 400, 200}, 1);
    sleigh.updateWindows({w});
    dropAt({300, 700});
    ASSERT_EQ(sleigh.drops().size(), 1u);
    const auto layer = sleigh.drops()[0].layer;

    w = test::openWindow(7, {1100, 350, 400, 200}, 1);
    sleigh.updateWindows({w});
    EXPECT_EQ(layer->superlayer(), interactive(2).get());
    EXPECT_EQ(sleigh.drops()[0].screen, 2u);
    // The window moved by 1000 and 50, and the present with it from (300, 500). The drop keeps
    // global coordinates while its layer uses those of screen 2.
    EXPECT_EQ(sleigh.drops()[0].point, Point(1300, 550));
    EXPECT_EQ(layer->position(), Point(300, 550));
    EXPECT_FALSE(layer->isHidden());

    // A window in front over it, then a top hidden there.
    sleigh.updateWindows({w, test::openWindow(8, {1250, 500, 200, 200}, 0)});
    EXPECT_TRUE(layer->isHidden());
    TrackedWindow cut = w;
    // The visible part of the top ends at 1200, short of the present at 1300, so it hides although
    // no other window is listed.
    cut.visibleTop = IntervalSet{{{1100, 1200}}};
    sleigh.updateWindows({cut});
    EXPECT_TRUE(layer->isHidden());
    sleigh.updateWindows({w});
    EXPECT_FALSE(layer->isHidden());

    // On the ground any window over it hides it.
    dropAt({800, 700});
    const auto onGround = sleigh.drops().back().layer;
    // The last argument puts this window behind the other one, yet it still hides a present on the
    // ground.
    sleigh.updateWindows({w, test::openWindow(9, {700, 0, 200, 100}, 5)});
    EXPECT_TRUE(onGround->isHidden());
}

TEST_F(Sleigh, AShakenWindowThrowsItsPresentWhichFadesAfterLandingOrAtOnceWhenCalm) {
    TrackedWindow w = test::openWindow(7, {100, 300, 400, 200});
    sleigh.updateWindows({w});
    dropAt({300, 700});
    const auto layer = sleigh.drops()[0].layer;
    w.motion = MotionKind::shaking;
    w.velocity = {2000, 0};
    sleigh.updateWindows({w});
    // The present leaves the list as soon as it is thrown; only its layer lives on until the fade
    // ends.
    EXPECT_TRUE(sleigh.drops().empty());
    const auto* fall = dynamic_cast<const AnimationGroup*>(layer->animation("fall"));
    ASSERT_NE(fall, nullptr);
    const auto* path = keyframes(fall->animations[0].get());
    const Rect box = path->path->boundingBox();
    // Thrown at 300 pt/s for its fall's duration, down to the ground.
    EXPECT_NEAR(box.width(), 300 * fall->duration, 6);
    EXPECT_NEAR(box.minY(), 0, 1e-9);
    const auto* fade = dynamic_cast<const BasicAnimation*>(layer->animation("fade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->beginTime, loop.time() + fall->duration + 1, 1e-9);
    loop.advance(fall->duration + 1.7);
    EXPECT_EQ(layer->superlayer(), nullptr);

    sleigh.configure(on(true));
    // Without this the next present would land on a window that is still shaking.
    w.motion = MotionKind::still;
    sleigh.updateWindows({w});
    dropAt({300, 700});
    const auto calmLayer = sleigh.drops()[0].layer;
    const Animation* landed = calmLayer->animation("fall");
    sleigh.updateWindows({});  // the window is gone
    EXPECT_TRUE(sleigh.drops().empty());
    // The same animation object is still attached, so calm mode skipped the throw and began the
    // fade at once.
    EXPECT_EQ(calmLayer->animation("fall"), landed);  // no new fall
    EXPECT_NEAR(dynamic_cast<const BasicAnimation*>(calmLayer->animation("fade"))->beginTime, loop.time(), 1e-9);
    loop.advance(0.7);
    EXPECT_EQ(calmLayer->superlayer(), nullptr);
}

TEST(SleighFall, AFallThatMeetsNothingEndsAfter900Steps) {
    // The last argument puts the ground out of reach, so the step limit ends the fall: the start
    // point plus 900 steps.
    const auto fall = SkyFlyerController::fallPath({}, [](uint32_t, double) { return 0.0; }, 1, {0, 0}, 10, 0, -1e9);
    EXPECT_EQ(fall.points.size(), 901u);
    EXPECT_FALSE(fall.window);
    // The highest crossed surface catches it; a surface above the start does not.
    const std::vector<SkyFlyerController::Surface> lines = {
        {50, {-10, 10}, 3u}, {80, {-10, 10}, 4u}, {120, {-10, 10}, 5u}};
    // Falling straight down from 100, the present crosses 80 before 50, although 50 comes first in
    // the list. The surface at 120 is above the start.
    const auto caught = SkyFlyerController::fallPath(lines, [](uint32_t, double) { return 0.0; }, 1, {0, 100}, 0, 0, 0);
    EXPECT_EQ(caught.window, 4u);
    EXPECT_EQ(caught.points.back(), Point(0, 80));
}

TEST_F(Sleigh, NothingIsPendingBetweenFlightsButTheTick) {
    sleigh.updateWindows({test::openWindow(7, {100, 100, 800, 200})});
    const auto& f = fly();
    // The extra 10 s let the trail die out and any released presents land.
    loop.advance(f.plan.duration() + 10);
    EXPECT_FALSE(sleigh.flight());
    sleigh.expireDrops(loop.time() + 100000);
    loop.advance(2);
    EXPECT_TRUE(sleigh.drops().empty());
    // After the fades no timer may remain, or an idle sleigh would keep waking the loop.
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(SleighGlow, IsAWhiteRadialGlowDrawnOnce) {
    const Image& glow = SkyShowController::glowImage();
    // The same address both times shows that the image is kept and not drawn again.
    EXPECT_EQ(&glow, &SkyShowController::glowImage());
    ASSERT_EQ(glow.pixelWidth(), 48);
    ASSERT_EQ(glow.pixelHeight(), 48);
    EXPECT_GT(glow.colorAt(24, 24).a, 0.94);
    // Measured at the pixel's centre, 12.5 of 24 from the middle or 0.52 of the radius. The alpha
    // falls evenly from 0.45 at 0.3 of the radius to 0 at the rim, giving about 0.31 here.
    EXPECT_NEAR(glow.colorAt(24 + 12, 24).a, 0.45 * (1 - (12.5 / 24 - 0.3) / 0.7), 0.04);
    EXPECT_EQ(glow.colorAt(0, 0).a, 0);
    EXPECT_LT(glow.colorAt(0, 24).a, 0.02);
}

}  // namespace
}  // namespace tevra
