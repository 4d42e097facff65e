// The elf in the pointer's hands on the fake desktop: the router polls a scripted pointer, the
// overlay panel delivers press, drags and release, and the virtual clock times them.

#include <gtest/gtest.h>

#include "companions/ElfFixture.h"
#include "stage/HotspotController.h"
#include "support/FakeDesktop.h"

using namespace tevra;
using tevra::test::ElfAccess;

namespace {

using test::openWindow;

class Carry : public test::Elf {
protected:
    Carry() {
        router->isOn = true;
        elf.hotspots = router;
    }
    void addActiveScreen(uint32_t id, Rect frame) {
        addScreen(id, frame);
        overlays.at(id)->setActive(Active::Yes, DockShown::No);
    }
    uint32_t screen() const { return *ElfAccess::screenID(elf); }
    Point local(Point global) const { return global - overlays.at(screen())->screenInfo().overlayFrame.origin; }
    test::FakePanel& panel() { return static_cast<test::FakePanel&>(overlays.at(screen())->panel()); }
    Point feet() const { return *elf.currentPosition(); }

    // Moves the pointer there and lets the router poll: true when the elf's overlay then takes presses.
    bool hover(Point global) {
        mouse.moveTo(global);
        loop.advance(HotspotController::pollInterval);
        return !panel().ignoresMouse();
    }
    // A press there, as the user makes it: true when it reached the elf.
    bool press(Point global) {
        hover(global);
        mouse.press();
        return panel().press(local(global), loop.media()) && ElfAccess::press(elf);
    }
    void dragTo(Point global, double after) {
        loop.advance(after);
        mouse.moveTo(global);
        panel().drag(local(global), loop.media());
    }
    // Drags in `count` pointer events 1/60 s apart, each `by` further. A burst is handled only
    // after the last one, all at once, as a busy main thread handles queued events.
    void dragBy(Point by, int count, bool burst = false) {
        Point at = mouse.location();
        if (!burst) {
            for (int i = 0; i < count; ++i) dragTo(at = at + by, 1.0 / 60);
            return;
        }
        const double start = loop.media();
        loop.advance(count / 60.0);
        for (int i = 1; i <= count; ++i) {
            mouse.moveTo(at = at + by);
            panel().drag(local(at), start + i / 60.0);
        }
    }
    void release() {
        mouse.release();
        panel().release(local(mouse.location()), loop.media());
    }
    // The launch speed of the fall that just started, pt/s with gravity's first step taken back.
    Point launch() const {
        const auto* path = keyframes(*ElfAccess::body(elf), "move");
        if (!path || path->values.size() < 2) return {NAN, NAN};
        const Point step = (std::get<Point>(path->values[1]) - std::get<Point>(path->values[0])) * 60;
        return {step.x, step.y + 25};
    }
    double landingTime() const { return keyframes(*ElfAccess::body(elf), "move")->duration + 0.01; }

    test::FakePointer mouse;
    std::shared_ptr<HotspotController> router = HotspotController::make(mouse);
};

TEST_F(Carry, TheElfIsClickableWhileItIsOut) {
    addActiveScreen(1, {0, 0, 1280, 800});
    EXPECT_FALSE(router->isPolling());
    start({openWindow(5, {100, 100, 400, 300})});
    EXPECT_TRUE(router->isPolling());
    EXPECT_EQ(elf.hotspotOverlay(), overlays.at(1));
    elf.stop();
    EXPECT_FALSE(router->isPolling());
    EXPECT_EQ(elf.hotspotOverlay(), nullptr);
    EXPECT_TRUE(panel().ignoresMouse());
}

struct PressCase {
    const char* name;
    std::optional<Rect> front;  // a window in front of the elf's window
    Point at;                   // from the feet
    bool taken;
};

class Presses : public Carry, public testing::WithParamInterface<PressCase> {};

TEST_P(Presses, OnlyAVisibleElfTakesThePress) {
    const PressCase& c = GetParam();
    addActiveScreen(1, {0, 0, 1280, 800});
    windows = {openWindow(5, {100, 100, 400, 300}, 1)};
    if (c.front) windows.push_back(openWindow(6, *c.front, 0));
    start(windows);
    standStill(CompanionPlace::window(5), 300);
    ASSERT_EQ(feet(), (Point{300, 400}));
    EXPECT_EQ(press(feet() + c.at), c.taken) << c.name;
    // A press that is not taken goes through to the window below: the overlay stays click-through.
    EXPECT_EQ(panel().ignoresMouse(), !c.taken) << c.name;
    release();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Presses,
    testing::Values(PressCase{"on the body", std::nullopt, {0, 30}, true},
                    PressCase{"4 pt beside the body box", std::nullopt, {14.5, 30}, true},
                    PressCase{"5 pt beside it", std::nullopt, {-15.5, 30}, false},
                    PressCase{"over the head", std::nullopt, {0, 74}, false},
                    // A quarter of the body box covered: the elf shows, but not under the window.
                    PressCase{"on its uncovered side", Rect{250, 300, 50, 140}, {5, 20}, true},
                    PressCase{"on the covered part", Rect{250, 300, 50, 140}, {-5, 20}, false},
                    // Four fifths covered: obscured, even where its head shows.
                    PressCase{"on an obscured elf's head", Rect{250, 300, 100, 160}, {0, 68}, false}));

struct ClickCase {
    const char* name;
    bool running;
};

class Click : public Carry, public testing::WithParamInterface<ClickCase> {};

TEST_P(Click, WithinFourPointsARestingElfWavesWhereItStandsAndRestsAgain) {
    addActiveScreen(1, {0, 0, 1280, 800});
    start({});
    standStill(CompanionPlace::ground(1), 600);
    if (GetParam().running) {
        spec.runSpeed = 20;  // slow enough to hit between two polls
        ElfAccess::setPlan(elf, {Step::run(900), Step::idle(1000)});
        elf.advance();
        loop.advance(0.5);
    }
    const Point before = feet();
    const std::vector<Step> plan = ElfAccess::plan(elf);
    ASSERT_TRUE(press(before + Point{0, 30}));
    dragTo(before + Point{3, 32.5}, 0.1);  // 3.9 pt
    release();
    EXPECT_FALSE(ElfAccess::isCarried(elf));
    EXPECT_EQ(ElfAccess::press(elf), std::nullopt);
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::ground(1));
    const auto* frames = keyframes(*ElfAccess::body(elf), "frames");
    ASSERT_NE(frames, nullptr);
    const Image shown = std::get<Image>(frames->values.front());
    if (GetParam().running) {
        EXPECT_EQ(shown, ElfAccess::art(elf).at(CompanionAction::run)[0]) << "a running elf ignores the click";
        EXPECT_EQ(ElfAccess::plan(elf), plan);
        return;
    }
    EXPECT_EQ(shown, ElfAccess::art(elf).at(CompanionAction::wave)[0]);
    EXPECT_EQ(feet(), before);
    EXPECT_FALSE(ElfAccess::isRestful(elf));
    EXPECT_EQ(ElfAccess::plan(elf), std::vector<Step>{Step::idle(1)});  // the rest that follows, from the rest range
    loop.advance(0.2 + 0.01);  // the wave: 2 frames at 10 fps
    EXPECT_TRUE(ElfAccess::isRestful(elf));
    EXPECT_EQ(std::get<Image>(keyframes(*ElfAccess::body(elf), "frames")->values.front()), ElfAccess::art(elf).at(CompanionAction::idle)[0]);
    EXPECT_EQ(feet(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, Click, testing::Values(ClickCase{"resting", false}, ClickCase{"running", true}));

struct EdgeCase {
    const char* name;
    Point pointer;  // global; the press was 30 pt above the feet
    Point feet;
};

class DragEdges : public Carry, public testing::WithParamInterface<EdgeCase> {};

TEST_P(DragEdges, KeepTheElfOnItsOverlay) {
    // The right-hand screen: overlay-local and global points differ.
    addActiveScreen(1, {0, 0, 1280, 800});
    addActiveScreen(2, {1280, 0, 1280, 800});
    start({openWindow(5, {1480, 100, 400, 300})});
    standStill(CompanionPlace::window(5), 1680);
    ASSERT_TRUE(press({1680, 430}));
    dragTo({1690, 430}, 0.05);
    EXPECT_TRUE(ElfAccess::isCarried(elf));
    EXPECT_EQ(ElfAccess::place(elf), std::nullopt);
    dragTo(GetParam().pointer, 0.2);
    EXPECT_EQ(feet(), GetParam().feet) << GetParam().name;
    EXPECT_EQ(ElfAccess::carrier(elf)->position(), (Point{0, 0}));
    EXPECT_EQ(ElfAccess::screenID(elf), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, DragEdges,
                         testing::Values(EdgeCase{"inside", {2000, 530}, {2000, 500}},
                                         EdgeCase{"past the left side", {1000, 430}, {1290, 400}},
                                         EdgeCase{"past the right side", {2700, 430}, {2550, 400}},
                                         EdgeCase{"below the bottom", {1700, -100}, {1700, 0}},
                                         // The overlay ends 24 pt under the screen's top at 776.
                                         EdgeCase{"above the top", {1700, 900}, {1700, 736}}));

struct TiltCase {
    const char* name;
    double step;  // pt per 1/60 s
    double tilt;  // rad, counter-clockwise
};

class Tilt : public Carry, public testing::WithParamInterface<TiltCase> {};

TEST_P(Tilt, FollowsTheSpeedAndStraightensWhenThePointerRests) {
    addActiveScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 1000, 300})});
    standStill(CompanionPlace::window(5), 650);
    for (double facing : {1.0, -1.0}) {
        ElfAccess::setFacing(elf, facing);
        ASSERT_TRUE(press(feet() + Point{0, 30})) << facing;
        dragBy({0, 10}, 1);  // picked up, straight up
        // Moved and held still twice in one carry: each rest straightens it.
        for (int rest = 1; rest <= 2; ++rest) {
            dragBy({GetParam().step, 0}, 7);
            const AffineTransform tilted = AffineTransform::scale(facing, 1).rotated(GetParam().tilt * facing);
            const AffineTransform t = ElfAccess::body(elf)->transform();
            EXPECT_NEAR(t.a, tilted.a, 1e-9) << GetParam().name << facing << " move " << rest;
            EXPECT_NEAR(t.b, tilted.b, 1e-9) << GetParam().name << facing << " move " << rest;
            EXPECT_NEAR(t.c, tilted.c, 1e-9) << GetParam().name << facing << " move " << rest;
            EXPECT_NEAR(t.d, tilted.d, 1e-9) << GetParam().name << facing << " move " << rest;
            loop.advance(0.1 + 0.01);  // no pointer event: held still
            EXPECT_EQ(ElfAccess::body(elf)->transform(), AffineTransform::scale(facing, 1)) << GetParam().name << " rest " << rest;
        }
        release();
        EXPECT_NEAR(launch().x, 0, 1e-9) << "a held elf drops without speed";
        EXPECT_NEAR(launch().y, 0, 1e-9);
        loop.advance(landingTime());
        ASSERT_EQ(ElfAccess::place(elf), CompanionPlace::window(5));
        standStill(CompanionPlace::window(5), 650);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Tilt,
                         testing::Values(TiltCase{"quick right", 30, -0.4}, TiltCase{"quick left", -30, 0.4},
                                         TiltCase{"slow", 0.5, -0.012}));

struct ThrowCase {
    const char* name;
    Point step;    // pointer movement per 1/60 s
    Point launch;  // pt/s
    bool burst = false;  // the drags handled late, all at once
};

class Throw : public Carry, public testing::WithParamInterface<ThrowCase> {};

TEST_P(Throw, LeavesWithSixTenthsOfThePointersSpeedWithinLimits) {
    addActiveScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 800, 300})});
    standStill(CompanionPlace::window(5), 500);
    ASSERT_TRUE(press({500, 430}));
    dragBy(GetParam().step, 8, GetParam().burst);
    ASSERT_TRUE(ElfAccess::isCarried(elf));
    // Window updates leave a carried elf alone.
    windows[0].motion = MotionKind::shaking;
    windows[0].velocity = {900, 900};
    update();
    EXPECT_TRUE(ElfAccess::isCarried(elf));
    EXPECT_EQ(ElfAccess::place(elf), std::nullopt);
    EXPECT_TRUE(ElfAccess::plan(elf).empty());
    windows[0].motion = MotionKind::still;
    update();
    release();
    EXPECT_FALSE(ElfAccess::isCarried(elf));
    EXPECT_NEAR(launch().x, GetParam().launch.x, 1e-6) << GetParam().name;
    EXPECT_NEAR(launch().y, GetParam().launch.y, 1e-6) << GetParam().name;
    EXPECT_EQ(ElfAccess::body(elf)->transform(), AffineTransform::scale(ElfAccess::facing(elf), 1));
    // It lands and goes on with its life.
    loop.advance(landingTime());
    EXPECT_NE(ElfAccess::place(elf), std::nullopt);
    EXPECT_TRUE(ElfAccess::hasStepTimer(elf));
}

INSTANTIATE_TEST_SUITE_P(Table, Throw,
                         testing::Values(ThrowCase{"gentle", {5, 2}, {180, 72}},
                                         ThrowCase{"gentle, handled in one burst", {5, 2}, {180, 72}, true},
                                         ThrowCase{"hard up and right", {40, 40}, {900, 900}},
                                         ThrowCase{"hard down and left", {-30, -30}, {-900, -300}}));

struct DropCase {
    const char* name;
    Point at;      // feet at the release
    double rise;   // pointer movement up per 1/60 s just before it
    CompanionPlace lands;
    double y;
};

class Drop : public Carry, public testing::WithParamInterface<DropCase> {};

TEST_P(Drop, LandsOnTheHighestLedgeItComesDownThrough) {
    const DropCase& c = GetParam();
    addActiveScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300}), openWindow(6, {100, 50, 400, 200}), openWindow(7, {200, 550, 200, 100})});
    standStill(CompanionPlace::window(5), 300);
    ASSERT_TRUE(press({300, 430}));
    dragTo(c.at + Point{0, 30 - 6 * c.rise}, 0.05);
    if (c.rise > 0) dragBy({0, c.rise}, 6);
    else loop.advance(0.15);
    release();
    loop.advance(landingTime());
    EXPECT_EQ(ElfAccess::place(elf), c.lands) << c.name;
    EXPECT_NEAR(feet().y, c.y, 1e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Drop,
    testing::Values(DropCase{"held still under a window top", {300, 500}, 0, CompanionPlace::window(5), 400},
                    DropCase{"held still beside the windows", {700, 500}, 0, CompanionPlace::ground(1), 0},
                    // 0.6 × 1200 pt/s up rises 173 pt: over window 7's top at 650, and down onto it.
                    DropCase{"thrown up past a window top", {300, 500}, 20, CompanionPlace::window(7), 650},
                    // 0.6 × 600 pt/s rises 43 pt: short of it, back down to window 5.
                    DropCase{"thrown up short of it", {300, 500}, 10, CompanionPlace::window(5), 400}));

TEST_F(Carry, PickedUpOnItsRopeTheRopeGoesAtOnce) {
    addActiveScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {400, 200, 400, 100})});
    standStill(CompanionPlace::ground(1), 600);
    ElfAccess::setFacing(elf, 1);
    ElfAccess::setPlan(elf, {Step::idle(1000)});
    elf.perform(Step::roping({5, 600, 300}), spec);
    loop.advance(0.2 + 1.0);  // the toss, then a second up the rope
    const auto rope = ElfAccess::rope(elf);
    ASSERT_NE(rope, nullptr);
    ASSERT_TRUE(ElfAccess::isClimbing(elf));
    ASSERT_TRUE(press(feet() + Point{0, 30}));
    dragBy({0, 10}, 1);
    EXPECT_TRUE(ElfAccess::isCarried(elf));
    EXPECT_EQ(ElfAccess::rope(elf), nullptr);
    EXPECT_EQ(rope->superlayer(), nullptr);
    EXPECT_TRUE(ElfAccess::reachArea(elf).isNull());
    EXPECT_FALSE(ElfAccess::isClimbing(elf));
    EXPECT_TRUE(ElfAccess::plan(elf).empty());
}

class Fading : public Carry, public testing::WithParamInterface<bool> {};

// Leaving its place during a relocation's fade-out cancels the relocation: the elf must show.
TEST_P(Fading, AnElfTakenOffDuringARelocationStaysVisible) {
    const bool carried = GetParam();
    addActiveScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300})});
    standStill(CompanionPlace::window(5), 300);
    ElfAccess::setPlan(elf, {Step::idle(1000)});
    elf.perform(Step::of(Step::Kind::relocate), spec);
    loop.advance(0.15);
    ASSERT_NE(ElfAccess::body(elf)->animation("fade"), nullptr);
    const auto body = ElfAccess::body(elf);
    if (carried) {
        ASSERT_TRUE(press(feet() + Point{0, 30}));
        dragBy({0, 10}, 1);
        release();
    } else {
        windows.clear();
        update();
    }
    EXPECT_EQ(body->animation("fade"), nullptr) << (carried ? "carried" : "knocked off");
    loop.advance(0.1);  // past the relocation's due time
    EXPECT_EQ(ElfAccess::body(elf), body) << "no relocation after it";
}

INSTANTIATE_TEST_SUITE_P(Table, Fading, testing::Bool());

}  // namespace
