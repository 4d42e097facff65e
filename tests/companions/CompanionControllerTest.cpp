// The elf on the fake desktop: spawning, riding, knock-offs, occlusion, clips, the tread, the planner's
// choices and the steps on the virtual clock, with a fixed random source.

#include <gtest/gtest.h>

#include "companions/ElfFixture.h"

using namespace tevra;
using tevra::test::ElfAccess;

namespace {

using test::clip;
using test::Elf;
using test::openWindow;
using test::testSpec;

// One row: where the pointer is when the elf first appears, and the place it must choose. An empty
// `pointer` stands for a position that cannot be read, which is a different case from one that
// lies on no screen.
struct SpawnCase {
    const char* name;
    std::optional<Point> pointer;
    CompanionPlace expected;
};

class Spawn : public Elf, public testing::WithParamInterface<SpawnCase> {};

// Window 5 stands on screen 1 and screen 2 offers nothing but its ground, so the pointer's screen
// decides between them. A pointer at (1500, 500) must win over the window top on the other screen;
// without a usable pointer the window top wins.
TEST_P(Spawn, PrefersThePointersScreenThenWindowTops) {
    addScreen(1, {0, 0, 1280, 800});
    addScreen(2, {1280, 0, 1280, 800});
    pointer = GetParam().pointer;
    piles[5] = 10;
    start({openWindow(5, {100, 100, 400, 300})});
    ASSERT_NE(ElfAccess::body(elf), nullptr) << GetParam().name;
    EXPECT_EQ(ElfAccess::place(elf), GetParam().expected) << GetParam().name;
    // The window's top is at 100 + 300 = 400, so a pile 10 deep puts the feet at 406. Sideways the
    // top runs from 100 to 500, and half the 22-pt body stays clear at both ends: 111 to 489.
    if (GetParam().expected.isWindow()) {
        EXPECT_EQ(foot().y, 400 + 0.6 * 10);  // the feet sink into 60 % of the pile
        EXPECT_GE(foot().x, 111);
        EXPECT_LE(foot().x, 489);
    }
    // It drops in, fading in, and lands after 0.34 s.
    EXPECT_NE(ElfAccess::body(elf)->animation("move"), nullptr);
    EXPECT_NE(ElfAccess::body(elf)->animation("fade"), nullptr);
    EXPECT_EQ(ElfAccess::plan(elf), std::vector<Step>{Step::of(Step::Kind::land)});
    // 0.33 s is just short of the landing and 0.35 s just past it. After it the planner may have
    // chosen something at random or nothing yet, so the check is merely that no landing step leads
    // the plan.
    loop.advance(0.33);
    EXPECT_EQ(ElfAccess::plan(elf).size(), 1u);
    loop.advance(0.02);
    EXPECT_TRUE(ElfAccess::plan(elf).empty() || ElfAccess::plan(elf).front().kind != Step::Kind::land);
}

// The case names contain spaces, which GoogleTest does not accept in test names, so the row's
// index names the test and the text appears in the failure messages.
INSTANTIATE_TEST_SUITE_P(Table, Spawn,
                         testing::Values(SpawnCase{"pointer over window tops", Point{300, 500}, CompanionPlace::window(5)},
                                         SpawnCase{"pointer on a screen with only ground", Point{1500, 500},
                                                   CompanionPlace::ground(2)},
                                         SpawnCase{"pointer off every screen", Point{-900, 500}, CompanionPlace::window(5)},
                                         SpawnCase{"pointer unknown", std::nullopt, CompanionPlace::window(5)}),
                         [](const auto& info) { return std::to_string(info.index); });

// Loading is split in two here: a job on the serial queue, then a result delivered through the
// main loop. Holding the job lets the test change the record between the two, which a queue that
// runs at once could not show.
TEST_F(Elf, NoFramesNoSpawnUntilTheyLoad) {
    addScreen(1, {0, 0, 1280, 800});
    // A queue that holds its jobs until the test runs them.
    std::vector<SerialQueue::Job> held;
    struct Held final : SerialQueue {
        std::vector<Job>* jobs;
        std::string n = "held";
        void dispatch(Job job) override { jobs->push_back(std::move(job)); }
        const std::string& name() const override { return n; }
    };
    // The factory is replaced before `late` is constructed, so the controller gets its queue from
    // it. The queue writes to `held` through a pointer; the vector is declared first and therefore
    // outlives the controller.
    SerialQueue::setFactory([&](const std::string&) {
        auto q = std::make_unique<Held>();
        q->jobs = &held;
        return q;
    });
    CompanionController late;
    late.overlays = elf.overlays;
    late.random = elf.random;
    late.companion = &spec;
    late.enabled = true;
    late.updateWindows({});
    EXPECT_TRUE(ElfAccess::isLoading(late));
    EXPECT_EQ(ElfAccess::body(late), nullptr);
    // The record changes while the frames load: the finished load is dropped.
    Companion other = spec;
    // Without the wave clip the two records' art can be told apart: a `wave` entry later would
    // mean that the old record's frames had been taken over.
    other.clips.erase(CompanionAction::wave);
    late.companion = &other;
    late.companionDidSet(&spec);
    // Still one job: changing the record during a load queues no second one. The held job then
    // runs for a record that is no longer current, and its result must leave the art empty and the
    // elf unspawned.
    ASSERT_EQ(held.size(), 1u);
    held[0]();
    loop.runPending();
    EXPECT_FALSE(ElfAccess::isLoading(late));
    EXPECT_TRUE(ElfAccess::art(late).empty());
    EXPECT_EQ(ElfAccess::body(late), nullptr);
    // The next update loads the new record's frames and spawns.
    late.updateWindows({});
    // The second job comes from the update, not from the end of the dropped load, so a controller
    // that receives no more window updates would stay without an elf.
    ASSERT_EQ(held.size(), 2u);
    held[1]();
    loop.runPending();
    EXPECT_FALSE(ElfAccess::art(late).contains(CompanionAction::wave));
    EXPECT_NE(ElfAccess::body(late), nullptr);
    // `other` is declared after `late` and is destroyed before it, so the controller is stopped
    // while the record it points to still exists.
    late.stop();
}

// Records are compared by value, not by address: `same` is another object with equal contents and
// must keep the very same body layer. One changed field, `runSpeed`, is enough to replace it.
TEST_F(Elf, AnEqualElfChangesNothingADifferentOneRespawns) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300})});
    const auto body = ElfAccess::body(elf);
    Companion same = spec;
    elf.companion = &same;
    elf.companionDidSet(&spec);
    EXPECT_EQ(ElfAccess::body(elf), body);
    Companion faster = spec;
    faster.runSpeed = 300;
    elf.companion = &faster;
    // The new pointer is set first and the old record handed over for the comparison, so the old
    // one must still be alive at this call.
    elf.companionDidSet(&same);
    EXPECT_EQ(ElfAccess::body(elf), nullptr);  // gone until its frames are loaded again
    loop.runPending();
    ASSERT_NE(ElfAccess::body(elf), nullptr);
    EXPECT_NE(ElfAccess::body(elf), body);
    // Comparing pointers shows that a new body exists; this shows that the old one also left the
    // layer tree, or two elves would be on screen.
    EXPECT_EQ(body->superlayer(), nullptr);
    elf.companion = &spec;  // the fixture's record outlives `faster`
    elf.companionDidSet(&faster);
}

// A dragged window carries the elf along, in contrast to a shaken one, which throws it off (see
// KnockOff).
TEST_F(Elf, RidesAMovedWindow) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300})});
    standStill(CompanionPlace::window(5), 250);
    const Point before = foot();
    windows[0].frame = windows[0].frame.offsetBy(100, 40);
    // The fixture does not derive the visible part of the top from the frame, so both are moved by
    // hand: 100 to 500 becomes 200 to 600. Left behind, it would describe a top that no longer
    // matches its window.
    windows[0].visibleTop = IntervalSet{{{200, 600}}};
    windows[0].motion = MotionKind::dragging;
    update();
    EXPECT_EQ(foot(), before + Point(100, 40));
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::window(5));
}

// A row is either a window that vanishes or one that shakes at `velocity`; with `vanish` set the
// velocity is not used.
struct KnockCase {
    Point velocity;
    bool vanish;
    Point launch;  // pt/s, y up
};

class KnockOff : public Elf, public testing::WithParamInterface<KnockCase> {};

// Both ways of losing the ledge must end in the same kind of fall. The launch speed is read back
// from the path's keyframes, since the test reads no speed from the controller itself.
TEST_P(KnockOff, ThrowsTheElfWithTheWindowsSpeedNeverBackOnIt) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300})});
    standStill(CompanionPlace::window(5), 300);
    if (GetParam().vanish) {
        windows.clear();
    } else {
        windows[0].motion = MotionKind::shaking;
        windows[0].velocity = GetParam().velocity;
    }
    update();
    EXPECT_EQ(ElfAccess::place(elf), std::nullopt);
    const auto* path = keyframes(*ElfAccess::body(elf), "move");
    ASSERT_NE(path, nullptr);
    // The path has one point per 1/60 s, so the first difference times 60 is a speed in pt/s.
    // Gravity takes 25 pt/s per step, that is 1500 pt/s², before the first move: a launch at 160
    // up shows as 135.
    const Point p0 = std::get<Point>(path->values[0]), p1 = std::get<Point>(path->values[1]);
    const Point step = (p1 - p0) * 60;
    EXPECT_NEAR(step.x, GetParam().launch.x, 1e-6);
    EXPECT_NEAR(step.y, GetParam().launch.y - 25, 1e-6);  // gravity applied before the first move
    // Still shaking under it: the fall ignores updates and ends on the ground, not on window 5.
    update();
    // Window 5 is still below the elf and would be the first ledge on the way down. Landing there
    // would throw the elf again at once, so the fall has to pass it and reach the ground.
    loop.advance(path->duration + 0.01);
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::ground(1));
}

// The rows pin the limits. A window at 400 pt/s sideways gives 100, a quarter, but 2000 gives 260
// instead of 500. Upwards 300 adds 30 to the 160 a vanished window gives, 2000 adds 120 instead of
// 200, and a downward speed takes nothing away.
INSTANTIATE_TEST_SUITE_P(Table, KnockOff,
                         testing::Values(KnockCase{{0, 0}, true, {0, 160}}, KnockCase{{400, 300}, false, {100, 190}},
                                         KnockCase{{2000, 2000}, false, {260, 280}},
                                         KnockCase{{-2000, -500}, false, {-260, 160}}));

// Both causes of a knock-off, a shaking window and a vanishing one, are tried on the two ledges
// that belong to no window. The window is put back at the end of the round for the next place.
TEST_F(Elf, OnTheDockOrTheGroundItIsNeverKnockedOff) {
    addScreen(1, {0, 0, 1280, 800});
    dock = Rect{400, 0, 400, 50};
    start({openWindow(5, {100, 100, 300, 300})});
    for (CompanionPlace place : {CompanionPlace::dock(1), CompanionPlace::ground(1)}) {
        // The Dock spans x 400 to 800: 600 is its middle, and 1000 is ground well clear of its
        // right end.
        standStill(place, place.kind == CompanionPlace::Kind::dock ? 600 : 1000);
        ASSERT_EQ(ElfAccess::place(elf), place);
        windows[0].motion = MotionKind::shaking;
        windows[0].velocity = {900, 900};
        update();
        windows.clear();
        update();
        EXPECT_EQ(ElfAccess::place(elf), place);
        // The place alone could be right again after a short fall; a missing "move" animation
        // shows that no fall was started.
        EXPECT_EQ(keyframes(*ElfAccess::body(elf), "move"), nullptr);
        windows = {openWindow(5, {100, 100, 300, 300})};
        update();
    }
}

// The last argument of `openWindow` is the depth, with lower numbers in front: window 5 at 1 lies
// behind window 6 at 0.
TEST_F(Elf, FrontWindowsMaskExactlyTheCoveredPart) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300}, 1)});
    standStill(CompanionPlace::window(5), 300);
    EXPECT_EQ(ElfAccess::carrier(elf)->mask(), nullptr);
    // A window in front covering the elf's left half: masked there, visible elsewhere.
    const Rect cover{200, 380, 100, 200};
    windows.push_back(openWindow(6, cover, 0));
    update();
    auto mask = std::dynamic_pointer_cast<ShapeLayer>(ElfAccess::carrier(elf)->mask());
    ASSERT_NE(mask, nullptr);
    // The mask spans the window's width and the elf's height; it shows the elf where no window is.
    const Point maskOrigin = ElfAccess::carrier(elf)->position() + mask->frame().origin;
    auto shows = [&](Point overlayLocal) { return mask->path().contains(overlayLocal - maskOrigin); };
    // The cover spans x 200 to 300 and the elf stands at 300, its body from 289 to 311. A point at
    // 290 is therefore hidden and one at 310 visible. The points at 150 and 460 lie beside the
    // cover and far from the elf.
    EXPECT_FALSE(shows({290, 420}));
    EXPECT_TRUE(shows({310, 420}));
    EXPECT_TRUE(shows({310, 460}));
    EXPECT_FALSE(shows({250, 460}));
    EXPECT_TRUE(shows({150, 440}));  // the whole width of its window, for a run
    EXPECT_TRUE(shows({460, 440}));
    // 97 pt is half the 194 pixels of a drawn frame; with 20 pt of margin above and below and 1
    // for rounding, the mask may be 138 pt high. It must not grow to the height of the front
    // window.
    EXPECT_LE(mask->bounds().height(), 97 + 2 * 20 + 1);
    EXPECT_FALSE(ElfAccess::isObscured(elf));  // half the body box
    EXPECT_EQ(ElfAccess::frontLocal(elf), std::vector<Rect>{cover});
    // Covering the whole body box: obscured; the planner then relocates it.
    windows[1].frame = {250, 380, 100, 200};
    update();
    EXPECT_TRUE(ElfAccess::isObscured(elf));
    // The plan is emptied first, and `makePlan` is then asked directly. For a hidden elf the
    // answer is not random: relocating is the one option.
    ElfAccess::setPlan(elf, {});
    EXPECT_EQ(elf.makePlan(spec), std::vector<Step>{Step::of(Step::Kind::relocate)});
    // Nothing near in front: no mask.
    windows.pop_back();
    update();
    EXPECT_EQ(ElfAccess::carrier(elf)->mask(), nullptr);
    EXPECT_FALSE(ElfAccess::isObscured(elf));
}

// A clip with several frames becomes a repeating animation, a single frame a plain picture. Both
// clips are set before `start`, because the art is loaded from the record.
TEST_F(Elf, ClipsLoopAndSingleFramesShowWithoutAnimation) {
    spec.clips[CompanionAction::idle] = clip("idle", 1, 10);
    spec.clips[CompanionAction::run] = clip("run", 4, 8);
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300})});
    // Missing pictures are drawn placeholders, one per named frame.
    for (const auto& [action, c] : spec.clips) EXPECT_EQ(ElfAccess::art(elf).at(action).size(), c.frames.size());
    elf.playLoop(CompanionAction::run);
    const auto* loopAnim = keyframes(*ElfAccess::body(elf), "frames");
    ASSERT_NE(loopAnim, nullptr);
    // Four frames give five values: the first frame is repeated as the end of the loop. At 8
    // frames per second the four last 0.5 s.
    EXPECT_EQ(loopAnim->values.size(), 5u);
    EXPECT_EQ(std::get<Image>(loopAnim->values.back()), ElfAccess::art(elf).at(CompanionAction::run).front());
    EXPECT_DOUBLE_EQ(loopAnim->duration, 0.5);
    EXPECT_EQ(loopAnim->calculationMode, CalculationMode::Discrete);
    elf.playLoop(CompanionAction::idle);
    // The running loop has to be removed as well as the contents set, since an animation on the
    // layer would go on covering them.
    EXPECT_EQ(ElfAccess::body(elf)->animation("frames"), nullptr);
    EXPECT_EQ(ElfAccess::body(elf)->contents(), ElfAccess::art(elf).at(CompanionAction::idle).front());
}

// The drawn placeholders are checked by counting pixels, with bounds far from exact, so details of
// the drawing may change while the hat, the tunic, the poses and the position of the feet must
// stay recognisable.
TEST(ElfArt, DrawnFramesShowTheFigurePosedByClipAndFrame) {
    const Image run0 = fallbackImage("winter_elf_run_00"), run3 = fallbackImage("winter_elf_run_03");
    const Image sit0 = fallbackImage("winter_elf_sit_00");
    ASSERT_EQ(run0.pixelWidth(), 118);
    ASSERT_EQ(run0.pixelHeight(), 194);
    auto count = [](const Image& im, auto&& pred) {
        int n = 0;
        for (int y = 0; y < im.pixelHeight(); ++y)
            for (int x = 0; x < im.pixelWidth(); ++x) n += pred(im.colorAt(x, y));
        return n;
    };
    // An alpha above 0.9 leaves out the softened edge pixels, whose mixed colours could count for
    // either part.
    auto red = [](Color c) { return c.a > 0.9 && c.r > 0.7 && c.g < 0.2; };
    auto green = [](Color c) { return c.a > 0.9 && c.g > 0.45 && c.r < 0.2; };
    EXPECT_GT(count(run0, red), 300);    // the hat
    EXPECT_GT(count(run0, green), 1000); // the tunic
    auto differ = [](const Image& a, const Image& b) {
        int n = 0;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    EXPECT_GT(differ(run0, run3), 200);
    EXPECT_GT(differ(run0, sit0), 500);
    // Feet at (0.5, 0.18): the boots reach down to that height and not below.
    int lowest = 194;
    for (int y = 0; y < 194; ++y)
        for (int x = 0; x < 118; ++x)
            if (run0.colorAtYUp(x, y).a > 0.5) lowest = std::min(lowest, y);
    // 0.18 × 194 is about 35 pixels from the bottom, and the tolerance accepts roughly 27 to 43.
    // Drawn higher or lower, the elf would seem to float above its ledge or sink into it.
    EXPECT_NEAR(lowest, 0.18 * 194, 8);
}

// `clumps` decides whether the rule names a texture and so whether a kick emitter exists; `pause`
// picks one reason for the tread to rest.
struct TreadCase {
    const char* name;
    bool clumps;
    int pause;  // 0 none, 1 climbing, 2 obscured, 3 no place
    int expected;
};

class Tread : public Elf, public testing::WithParamInterface<TreadCase> {};

// Trampling and the thrown clumps are separate: without a texture there is no emitter, yet the
// snow is still trampled.
TEST_P(Tread, TramplesTwelveTimesASecondUnlessPaused) {
    const TreadCase& c = GetParam();
    if (c.clumps) elf.rule.clumpTexture = "winter_drift_clump_01";
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300}, 1)});
    EXPECT_EQ(ElfAccess::kick(elf) != nullptr, c.clumps);
    standStill(CompanionPlace::window(5), 300);
    if (c.pause == 1) elf.attach(CompanionPlace::window(5), 300);
    if (c.pause == 2) {
        // This window spans x 200 to 500 and y 300 to 600, so it hides the elf at (300, 400)
        // completely.
        windows.push_back(openWindow(6, {200, 300, 300, 300}, 0));
        update();
    }
    if (c.pause == 3) elf.detach();
    elf.setKicking(true);
    if (c.clumps) {
        // This holds for the paused rows too: a pause holds back the trampling, not the emitter's
        // birth rate.
        EXPECT_EQ(ElfAccess::kick(elf)->birthRate(), 1);
    }
    // Calls recorded before this point would spoil the count. Three periods of 1/12 s and 1 ms
    // more then give exactly three calls, or none while paused.
    trampled.clear();
    loop.advance(3.0 / 12 + 0.001);
    ASSERT_EQ(int(trampled.size()), c.expected) << c.name;
    if (c.expected) {
        EXPECT_EQ(std::get<0>(trampled[0]), SurfaceID::window(5));
        EXPECT_EQ(std::get<2>(trampled[0]), ElfAccess::facing(elf));
        // The trampled width is 0.7 of the 22-pt body, 15.4 pt.
        EXPECT_DOUBLE_EQ(std::get<3>(trampled[0]), 0.7 * 22);
    }
    elf.setKicking(false);
    EXPECT_FALSE(ElfAccess::hasTreadTimer(elf));
}

INSTANTIATE_TEST_SUITE_P(Table, Tread,
                         testing::Values(TreadCase{"with a kick", true, 0, 3}, TreadCase{"without an emitter", false, 0, 3},
                                         TreadCase{"climbing", true, 1, 0}, TreadCase{"obscured", true, 2, 0},
                                         TreadCase{"no place", true, 3, 0}),
                         [](const auto& info) { return std::to_string(info.index); });

// A narrow screen: its ground is the elf's only ledge.
class Planner : public Elf {
protected:
    // Counts what the planner chooses in `n` independent draws. The plans are never performed, so
    // the elf stays in the middle of the ground and the draws share the same starting position.
    std::map<Step::Kind, int> draw(double screenWidth, int n) {
        addScreen(1, {0, 0, screenWidth, 800});
        start({});
        standStill(CompanionPlace::ground(1), screenWidth / 2);
        std::map<Step::Kind, int> kinds;
        for (int i = 0; i < n; ++i) {
            auto plan = elf.makePlan(spec);
            // The option's kind: its first step that is not a turn.
            auto first = std::find_if(plan.begin(), plan.end(), [](const Step& s) { return s.kind != Step::Kind::turn; });
            // A plan that is empty or holds nothing but turns is counted as a relocation, so the
            // counts add up to `n`.
            ++kinds[first == plan.end() ? Step::Kind::relocate : first->kind];
        }
        return kinds;
    }
};

// A 100-pt screen leaves a range of 78 pt, too short for a run. The weights 2, 1 and 0.6 add up to
// 3.6, so 3600 draws should give about 2000, 1000 and 600; the tolerance of 0.03 is 108 draws.
// Three kinds in all rule out any other option.
TEST_F(Planner, WithNothingElsePossibleItStaysSitsOrWavesByWeight) {
    const auto kinds = draw(100, 3600);
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_NEAR(kinds.at(Step::Kind::idle) / 3600.0, 2.0 / 3.6, 0.03);
    EXPECT_NEAR(kinds.at(Step::Kind::sit) / 3600.0, 1.0 / 3.6, 0.03);
    EXPECT_NEAR(kinds.at(Step::Kind::wave) / 3600.0, 0.6 / 3.6, 0.03);
}

// Sitting, the elf's legs hang over the edge it sits on: never over a desktop panel's labels. On a
// Dock that shows no content of its own it sits as anywhere.
TEST_F(Planner, NeverSitsOnADockThatShowsItsOwnContent) {
    addScreen(1, {0, 0, 1280, 800});
    dock = Rect{0, 0, 60, 26};  // too short to run on, the ground beside it too far to leap to
    start({});
    for (const bool content : {true, false}) {
        // The answer is captured by value and replaced in both rounds, so the same Dock is tried
        // as a panel with content and as one without.
        elf.dockShowsContent = [content] { return content; };
        standStill(CompanionPlace::dock(1), 30);
        std::map<Step::Kind, int> kinds;
        // Unlike `draw`, this counts every step of a plan, not just its first: a sit must not come
        // later in it either.
        for (int i = 0; i < 400; ++i)
            for (const Step& s : elf.makePlan(spec)) ++kinds[s.kind];
        EXPECT_EQ(kinds.contains(Step::Kind::sit), !content) << (content ? "a panel" : "a dock");
        // Guards against a hollow success: a planner that returned empty plans would never sit
        // either.
        EXPECT_TRUE(kinds.contains(Step::Kind::idle));
    }
}

// 112 less 11 at both ends leaves exactly 90, and the range must be wider than that.
TEST_F(Planner, RunsOnlyOnARangeWiderThan90) {
    // Ground ranges are the screen inset by half the body (11 pt) at both ends.
    EXPECT_FALSE(draw(112, 400).contains(Step::Kind::run));
}

// One point more gives a range of 91, from 11 to 102, and running joins the draw with weight 3.5:
// 3.5 of 7.1 is about 0.49.
TEST_F(Planner, RunsOnA91PointRangeToAFarEnough) {
    const auto kinds = draw(113, 400);
    EXPECT_NEAR(kinds.at(Step::Kind::run) / 400.0, 3.5 / 7.1, 0.06);
    // Targets within 60 pt are replaced by the farther end: from the middle that is an end.
    for (int i = 0; i < 50; ++i) {
        auto plan = elf.makePlan(spec);
        for (const Step& s : plan)
            if (s.kind == Step::Kind::run) {
                // From the middle at 56.5 both ends are 45.5 pt away, so whatever target is drawn
                // lies within 60 pt and is replaced. No run may therefore stop between the ends.
                EXPECT_TRUE(s.x == 11 || s.x == 102) << s.x;
            }
    }
}

// The arguments are the facing to update, the target and the start. A target 1 pt away gives no
// step and one 1.5 pt away does.
TEST_F(Elf, RunStepsTurnFirstWhenTheTargetIsBehind) {
    addScreen(1, {0, 0, 1280, 800});
    start({});
    ElfAccess::setFacing(elf, 1);
    double f = 0;
    EXPECT_TRUE(elf.runSteps(f, 101, 100).empty());
    EXPECT_EQ(elf.runSteps(f, 98.5, 100), (std::vector<Step>{Step::of(Step::Kind::turn), Step::run(98.5)}));
    EXPECT_EQ(f, -1);
    // The turn depends on the elf's own facing, still 1, and not on `f`: `f` is -1 from the call
    // before, yet a run to the right needs no turn. `f` reports the direction the elf will face
    // afterwards.
    EXPECT_EQ(elf.runSteps(f, 130, 100), std::vector<Step>{Step::run(130)});
    EXPECT_EQ(f, 1);
}

// A delay of 1 ms is raised to 20: nothing has fired at 19 ms, and it has at 21. Without that
// floor a chain of very short steps could keep the main loop busy.
TEST_F(Elf, TheStepTimerWaitsAtLeast20ms) {
    addScreen(1, {0, 0, 1280, 800});
    start({});
    bool fired = false;
    elf.schedule(0.001, [&](CompanionController&) { fired = true; });
    loop.advance(0.019);
    EXPECT_FALSE(fired);
    loop.advance(0.002);
    EXPECT_TRUE(fired);
}

struct DefaultLengthCase {
    Step::Kind kind;
    CompanionAction missing;
    double seconds;
};

class DefaultLength : public Elf, public testing::WithParamInterface<DefaultLengthCase> {};

// A missing clip must neither skip its step nor stall the plan. The long idle after it serves as
// the marker: the elf becomes restful when the step is over, checked 5 ms before and 5 ms after
// the expected time.
TEST_P(DefaultLength, StepsWithoutTheirClipTakeTheirDefaultTime) {
    spec.clips.erase(GetParam().missing);
    addScreen(1, {0, 0, 1280, 800});
    start({});
    standStill(CompanionPlace::ground(1), 600);
    const double facing = ElfAccess::facing(elf);
    ElfAccess::setPlan(elf, {Step::of(GetParam().kind), Step::idle(1000)});
    elf.advance();
    loop.advance(GetParam().seconds - 0.005);
    EXPECT_FALSE(ElfAccess::isRestful(elf));
    loop.advance(0.01);
    EXPECT_TRUE(ElfAccess::isRestful(elf));  // the idle step that follows has begun
    // The turn takes effect even with no picture to show for it.
    if (GetParam().kind == Step::Kind::turn) {
        EXPECT_EQ(ElfAccess::facing(elf), -facing);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultLength,
                         testing::Values(DefaultLengthCase{Step::Kind::turn, CompanionAction::turn, 0.4},
                                         DefaultLengthCase{Step::Kind::wave, CompanionAction::wave, 1.5},
                                         DefaultLengthCase{Step::Kind::land, CompanionAction::land, 0.5}));

// The sit clip lasts 12 / 12 = 1 s, far longer than the 0.1 s asked for, and the step grows to fit
// it instead of cutting it off.
TEST_F(Elf, AShortSitStillShowsTheSitClipOnce) {
    spec.clips[CompanionAction::sit] = clip("sit", 12, 12);
    spec.clips[CompanionAction::turn] = clip("turn", 6, 24);
    addScreen(1, {0, 0, 1280, 800});
    start({});
    standStill(CompanionPlace::ground(1), 600);
    ElfAccess::setPlan(elf, {Step::idle(1000)});
    elf.perform(Step::sit(0.1), spec);
    const auto* frames = keyframes(*ElfAccess::body(elf), "frames");
    ASSERT_NE(frames, nullptr);
    // Two frames lead in, the twelve sit frames follow, two lead out, and one closing value ends
    // the animation. The four outer frames run at the turn clip's 24 per second, so the whole
    // lasts 4/24 + 1, about 1.17 s.
    EXPECT_EQ(frames->values.size(), 2u + 12 + 2 + 1);
    EXPECT_NEAR(frames->duration, 4.0 / 24 + 1.0, 1e-9);
    EXPECT_TRUE(ElfAccess::isRestful(elf));
    loop.advance(frames->duration + 0.01);
    // `perform` was called directly and took nothing from the plan, so an empty plan means that
    // the sit ended and `advance` went on to the idle.
    EXPECT_EQ(ElfAccess::plan(elf), std::vector<Step>{});  // the idle that followed was taken
}

struct LeapCase {
    const char* name;
    Point moveBy;
    bool close;
};

class Leap : public Elf, public testing::WithParamInterface<LeapCase> {};

// The flight is laid out for the window as it was at take-off. Moving or closing the window in
// mid-air shows that the landing asks for its present frame.
TEST_P(Leap, LandsWhereTheTargetWindowIsNow) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300}), openWindow(6, {600, 150, 400, 300})});
    standStill(CompanionPlace::window(5), 450);
    ElfAccess::setPlan(elf, {Step::idle(1000)});
    elf.perform(Step::leap(CompanionPlace::window(6), 650), spec);
    loop.advance(0.2 + 0.05);  // the jump clip, then the flight starts
    ASSERT_EQ(ElfAccess::place(elf), std::nullopt);
    const auto* flight = keyframes(*ElfAccess::body(elf), "move");
    ASSERT_NE(flight, nullptr);
    if (GetParam().close) windows.pop_back();
    else windows[1].frame = windows[1].frame.offsetBy(GetParam().moveBy.x, GetParam().moveBy.y);
    update();
    // 0.05 s of the flight has already passed, so one full duration more is sure to go beyond its
    // end.
    loop.advance(flight->duration);
    if (GetParam().close) {
        EXPECT_EQ(ElfAccess::place(elf), std::nullopt) << "falls again";
        loop.advance(1);
        EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::ground(1));
    } else {
        EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::window(6));
        // The feet keep their distance from the window's left side: 650 is 50 pt into a window
        // that starts at 600, and after a move by 50 they land at 700. The top is at 150 + 300 =
        // 450.
        EXPECT_EQ(foot(), Point(650 + GetParam().moveBy.x, 450 + GetParam().moveBy.y));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Leap,
                         testing::Values(LeapCase{"still", {0, 0}, false}, LeapCase{"moved 50 pt", {50, 0}, false},
                                         LeapCase{"closed", {0, 0}, true}),
                         [](const auto& info) { return std::to_string(info.index); });

// The elf is detached first, as for a real leap, and then given a known arc, so the moment of the
// apex can be worked out from the path itself.
TEST_F(Elf, AFlightShowsRiseFramesUntilTheApexThenFallFrames) {
    addScreen(1, {0, 0, 1280, 800});
    start({});
    standStill(CompanionPlace::ground(1), 600);
    auto screen = overlays.at(1)->screenInfo();
    elf.detach();
    const auto path = CompanionFlight::jumpArc({600, 0}, {900, 0}, 60);
    elf.flyArc(path, screen);
    const auto* frames = keyframes(*ElfAccess::body(elf), "frames");
    ASSERT_NE(frames, nullptr);
    const auto& rise = ElfAccess::art(elf).at(CompanionAction::rise);
    const auto& fall = ElfAccess::art(elf).at(CompanionAction::fall);
    size_t apex = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i].y > path[apex].y) apex = i;
    for (size_t k = 0; k < frames->values.size(); ++k) {
        const Image& im = std::get<Image>(frames->values[k]);
        // Frames change 10 times a second while the path has 60 points a second, so both indexes
        // are turned into seconds. With the apex at point 18, frames 0 to 2 rise and frame 3, at
        // 0.3 s, already falls.
        const bool beforeApex = k / 10.0 < apex / 60.0;
        // The two-frame clips alternate by the overall index `k`; the fall clip does not start
        // over at the apex.
        EXPECT_EQ(im, (beforeApex ? rise : fall)[k % 2]) << k;
    }
}

// Follows one rope through its stages: thrown during the toss, climbed, then handed to a separate
// removal that outlives the climb.
TEST_F(Elf, ARopeFliesAfterTheReleaseAndIsPulledInAfterTheClimb) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {400, 200, 400, 100})});
    standStill(CompanionPlace::ground(1), 600);
    ElfAccess::setFacing(elf, 1);
    ElfAccess::setPlan(elf, {Step::idle(1000)});
    const double t0 = loop.time();
    elf.perform(Step::roping({5, 600, 300}), spec);
    ASSERT_NE(ElfAccess::rope(elf), nullptr);
    EXPECT_EQ(ElfAccess::carrier(elf)->sublayers().front(), ElfAccess::rope(elf));  // behind the body
    // The rope leaves the hand at 60 % of the toss, 0.12 s in. It must not fly from the start,
    // while the elf is still swinging its arm.
    const double toss = 0.2, release = toss * 0.6;
    const auto* fly = ElfAccess::rope(elf)->sublayers()[0]->animation("fly");
    const auto* show = ElfAccess::rope(elf)->sublayers()[1]->animation("show");
    ASSERT_TRUE(fly && show);
    EXPECT_DOUBLE_EQ(fly->beginTime, t0 + release);
    // The second part becomes visible exactly when the flying part has been under way for 0.26 s,
    // so the two animations have to be timed together.
    EXPECT_DOUBLE_EQ(show->beginTime + show->duration, fly->beginTime + 0.26);
    EXPECT_FALSE(ElfAccess::reachArea(elf).isNull());
    EXPECT_TRUE(ElfAccess::isClimbing(elf));
    // Toss, then climb 0.72 × 73 pt below the top at 50 pt/s, then the hop.
    const double offset = 0.1 * 59;
    // (300 - 52.56) / 50 is about 4.95 s.
    const double climb = (300 - 0.72 * 73) / 50;
    loop.advance(toss + climb + 0.01);
    EXPECT_FALSE(ElfAccess::isClimbing(elf));
    // The controller lets go of the rope at once, though its layer is still on screen being pulled
    // in. That is why the container is found through the carrier from here on.
    EXPECT_EQ(ElfAccess::rope(elf), nullptr);
    EXPECT_TRUE(ElfAccess::reachArea(elf).isNull());
    const auto container = ElfAccess::carrier(elf)->sublayers().front();
    EXPECT_NE(container->sublayers().front()->animation("pull"), nullptr);
    loop.advance(0.3);
    EXPECT_NE(container->superlayer(), nullptr);
    loop.advance(0.05);
    EXPECT_EQ(container->superlayer(), nullptr);
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::window(5));
    // The rope offset is 0.1 × 59 = 5.9 pt, so the feet end at 611.8.
    EXPECT_NEAR(foot().x, 600 + 2 * offset, 1e-9);  // one rope offset beyond the rope
}

// The hook is at 727 on a window that starts at 700. Half the body, 11 pt, and 10 more put the
// feet at 748, with the whole body on the window's top.
TEST_F(Elf, ASwingLandsHalfABodyAndTenPointsBeyondTheHook) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {700, 100, 400, 100})});
    standStill(CompanionPlace::ground(1), 600);
    ElfAccess::setFacing(elf, 1);
    ElfAccess::setPlan(elf, {Step::idle(1000)});
    elf.perform(Step::swinging({5, 600, 727, 200}), spec);
    ASSERT_NE(ElfAccess::rope(elf), nullptr);
    EXPECT_EQ(ElfAccess::carrier(elf)->sublayers().back(), ElfAccess::rope(elf));  // in front of the body
    loop.advance(0.2 + 0.01);
    const auto* tilt = keyframes(*ElfAccess::body(elf), "tilt");
    ASSERT_NE(tilt, nullptr);
    // Far longer than the swing and the landing need; the 1000-s idle then keeps the elf where it
    // landed.
    loop.advance(30);
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::window(5));
    EXPECT_EQ(ElfAccess::rope(elf), nullptr);
    // Landed, then the planner ran on: with a 1000-s idle nothing moved it.
    EXPECT_NEAR(foot().x, 727 + 21, 1e-9);
}

// Window 9 never existed, which to the step is the same as one that closed after the plan was
// made. The wave in the plan is there to be dropped, and the step timer shows that the elf did not
// get stuck.
TEST_F(Elf, AClimbWhoseWindowVanishedPlansAgain) {
    addScreen(1, {0, 0, 1280, 800});
    start({});
    standStill(CompanionPlace::ground(1), 600);
    ElfAccess::setPlan(elf, {Step::of(Step::Kind::wave)});
    elf.perform(Step::climbing({9, 600, 1, 300, 580}), spec);
    // The rest of the old plan is dropped; the elf is on its ledge and plans afresh.
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::ground(1));
    EXPECT_FALSE(ElfAccess::isClimbing(elf));
    EXPECT_TRUE(ElfAccess::hasStepTimer(elf));
}

TEST_F(Elf, AFallOntoAWindowThatClosedFallsAgain) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300})});
    standStill(CompanionPlace::ground(1), 300);
    // `detach` gives up the ledge and returns what the fall needs to begin; it returns nothing if
    // there was no place to leave.
    auto detached = elf.detach();
    ASSERT_TRUE(detached);
    elf.fall(detached->second, std::nullopt, {300, 700}, 0, 0);
    // The window closes after the fall has begun, so its top is still the ledge the fall was
    // started for.
    windows.clear();
    update();
    loop.advance(0.6);  // reaches y 400
    EXPECT_EQ(ElfAccess::place(elf), std::nullopt);
    loop.advance(2);
    EXPECT_EQ(ElfAccess::place(elf), CompanionPlace::ground(1));
}

// A fall that would end on the screen's bottom behind the Dock's bar ends on the bar's top, or beside
// the bar when it is too narrow to stand on: nobody would see the elf behind a panel.
TEST_F(Elf, AFallNeverEndsBehindTheDocksBar) {
    addScreen(1, {0, 0, 1280, 800});
    struct Case {
        const char* name;
        Rect bar;
        double fromX;
        CompanionPlace place;
        double footX;
    };
    // The half body of 11 pt decides the rows. At 395 the body reaches 406, past the bar's left
    // end at 400, so the elf moves onto the bar at 411. At 300 it ends at 311, clear of it. The
    // 40-pt bar leaves just 18 pt to stand on, so the elf goes to its nearer side, 600 - 11 = 589.
    for (const Case& c : {
             Case{"a bar across the monitor, at its left edge", {0, 0, 1280, 20}, 0, CompanionPlace::dock(1), 12},
             Case{"a bar across the monitor, at its right edge", {0, 0, 1280, 20}, 1280, CompanionPlace::dock(1), 1268},
             Case{"past the end of a centred bar, still behind it", {400, 0, 400, 50}, 395, CompanionPlace::dock(1), 411},
             Case{"beside a centred bar", {400, 0, 400, 50}, 300, CompanionPlace::ground(1), 300},
             Case{"a bar too narrow to stand on", {600, 0, 40, 50}, 615, CompanionPlace::ground(1), 589},
         }) {
        dock = c.bar;
        start({});
        standStill(CompanionPlace::ground(1), 100);
        auto detached = elf.detach();
        ASSERT_TRUE(detached) << c.name;
        elf.fall(detached->second, std::nullopt, {c.fromX, 600}, 0, 0);
        // The falls need not take equally long, so the clock moves in small steps until the elf
        // has a place. The limit of 5 s turns a fall that never ends into a failed check instead
        // of a hang.
        for (int i = 0; i < 100 && !ElfAccess::place(elf); ++i) loop.advance(0.05);
        EXPECT_EQ(ElfAccess::place(elf), c.place) << c.name;
        EXPECT_NEAR(foot().x, c.footX, 0.5) << c.name;
        // Stopped so that the next round starts with a fresh elf and its own bar.
        elf.stop();
    }
}

// Standing on the ground where a bar has since come, it goes elsewhere rather than stay behind it.
TEST_F(Elf, OnTheGroundBehindABarThatCameItMovesAway) {
    addScreen(1, {0, 0, 1280, 800});
    dock = Rect{400, 0, 400, 50};  // ground beside it on both sides
    start({});
    // The elf is put at 600, in the middle of the bar from 400 to 800, where the planner would not
    // send it.
    standStill(CompanionPlace::ground(1), 600);
    // The planner draws at random, so a single relocation could be luck; twenty in a row show that
    // nothing else is on offer.
    for (int i = 0; i < 20; ++i) {
        ElfAccess::setPlan(elf, {});
        EXPECT_EQ(elf.makePlan(spec), std::vector<Step>{Step::of(Step::Kind::relocate)});
    }
}

// The elf wanders first so that it is stopped in the middle of its life, with timers, layers and
// clips in use, and kicking is switched on so that there is a tread to stop.
TEST_F(Elf, SwitchedOffItLeavesNothingBehind) {
    addScreen(1, {0, 0, 1280, 800});
    start({openWindow(5, {100, 100, 400, 300}), openWindow(6, {700, 100, 300, 300})});
    loop.advance(20);  // wander a while
    elf.setKicking(true);
    elf.stop();
    loop.advance(1);  // a puff's end and a rope's removal may still be due
    // Nothing may be left on the loop: a timer that survived `stop` would keep waking the program
    // for an elf that is gone.
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_TRUE(overlays.at(1)->interactive()->sublayers().empty());
    EXPECT_FALSE(ElfAccess::hasStepTimer(elf));
    EXPECT_FALSE(ElfAccess::hasTreadTimer(elf));
}

}  // namespace
