// The elf's pure geometry: ledges, jump and swing arcs, fall paths, the occlusion mask, and the rope
// and swing options.

#include <gtest/gtest.h>

#include <cmath>

#include "companions/CompanionController.h"
#include "support/DesktopValues.h"

using namespace tevra;

namespace {

using test::openWindow;

// Ledge ranges hold the x of the body's middle, so half of bodyW, 11, is taken off both ends: a
// window from 100 to 144 gives 111 to 133.
constexpr double bodyW = 22, bodyH = 73;

using Ranges = std::vector<ClosedRange<double>>;

struct LedgeCase {
    const char* name;
    // y grows upward and a rect is left, bottom, width, height, so {100, 300, 44, 200} has its
    // top, the ledge, at 500. A lower zIndex is further in front.
    std::vector<TrackedWindow> windows;
    // These cut the Dock's ledge where the other windows do not. One from 500 to 550 takes out 489
    // to 561, the body's half width being added on both sides.
    std::vector<TrackedWindow> own;
    // Without a value there is no Dock ledge and no gap in the ground.
    std::optional<Rect> dock;
    // The ledges expected, in order: place, ranges (y and screen follow from the place).
    std::vector<std::pair<CompanionPlace, Ranges>> expected;
};

const ScreenInfo kScreen = test::screenInfo(1, {0, 0, 1000, 800});  // overlay top at 776

class Ledges : public testing::TestWithParam<LedgeCase> {};

// Order is part of the check: window ledges come first, then the ground, then the Dock.
TEST_P(Ledges, AreBuiltFromWindowsScreensAndTheDock) {
    const LedgeCase& c = GetParam();
    const auto ledges = CompanionController::buildLedges(c.windows, c.own, {kScreen}, c.dock, bodyW, bodyH);
    // This has to stop the test on a mismatch, because the loop indexes the expected list by the
    // position in ledges.
    ASSERT_EQ(ledges.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < ledges.size(); ++i) {
        EXPECT_EQ(ledges[i].place, c.expected[i].first) << c.name << " #" << i;
        EXPECT_EQ(ledges[i].ranges, IntervalSet(c.expected[i].second)) << c.name << " #" << i << " " << ledges[i].place;
        EXPECT_EQ(ledges[i].screen, 1u);
    }
}

const auto ground = CompanionPlace::ground(1);
// The screen's 0 to 1000, less 11 at either end.
const Ranges fullGround{{11, 989}};

// A covering window is widened by 11 on both sides before it cuts, so one from 200 to 300 removes
// 189 to 311. In the leftover case window 6 removes 115 to 237 and window 7 removes 369 to 486:
// the 4 points from 111 to 115 stay, the 3 from 486 to 489 go. The size limit differs by kind: a
// window exactly 44 wide gets a ledge, a Dock of 44 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, Ledges,
    testing::Values(
        LedgeCase{"exactly twice the body wide", {openWindow(5, {100, 300, 44, 200})}, {}, {},
                  {{CompanionPlace::window(5), {{111, 133}}}, {ground, fullGround}}},
        LedgeCase{"a fraction narrower", {openWindow(5, {100, 300, 43.9, 200})}, {}, {}, {{ground, fullGround}}},
        // 776 - 2 - 73 = 701: a top at 701 just fits, one above it does not.
        LedgeCase{"top just below the menu bar fits", {openWindow(5, {100, 301, 200, 400})}, {}, {},
                  {{CompanionPlace::window(5), {{111, 289}}}, {ground, fullGround}}},
        LedgeCase{"top too close to the menu bar", {openWindow(5, {100, 301.5, 200, 400})}, {}, {}, {{ground, fullGround}}},
        LedgeCase{"partly covered by a front window",
                  {openWindow(5, {100, 300, 400, 200}, 1), openWindow(6, {200, 450, 100, 200}, 0)},
                  {},
                  {},
                  {{CompanionPlace::window(5), {{111, 189}, {311, 489}}},
                   {CompanionPlace::window(6), {{211, 289}}},
                   {ground, fullGround}}},
        LedgeCase{"a leftover of 4 pt stays, shorter goes",
                  {openWindow(5, {100, 300, 400, 200}, 2), openWindow(6, {126, 450, 100, 100}, 0), openWindow(7, {380, 450, 95, 100}, 1)},
                  {},
                  {},
                  {{CompanionPlace::window(5), {{111, 115}, {237, 369}}},
                   {CompanionPlace::window(6), {{137, 215}}},
                   {CompanionPlace::window(7), {{391, 464}}},
                   {ground, fullGround}}},
        LedgeCase{"a front window lower than the head box cuts nothing",
                  {openWindow(5, {100, 300, 400, 200}, 1), openWindow(6, {200, 100, 100, 150}, 0)},
                  {},
                  {},
                  {{CompanionPlace::window(5), {{111, 489}}},
                   {CompanionPlace::window(6), {{211, 289}}},
                   {ground, fullGround}}},
        LedgeCase{"a window on the screen bottom cuts the ground", {openWindow(5, {300, 0, 200, 100})}, {}, {},
                  {{CompanionPlace::window(5), {{311, 489}}}, {ground, {{11, 289}, {511, 989}}}}},
        LedgeCase{"the Dock's span is never ground", {}, {}, Rect{400, 0, 200, 50},
                  {{ground, {{11, 389}, {611, 989}}}, {CompanionPlace::dock(1), {{411, 589}}}}},
        LedgeCase{"a Dock of twice the body has no ledge", {}, {}, Rect{400, 0, 44, 50},
                  {{ground, {{11, 389}, {455, 989}}}}},
        LedgeCase{"only the program's own windows cut the Dock",
                  {openWindow(5, {450, 60, 40, 300})},
                  {openWindow(9, {500, 40, 50, 30})},
                  Rect{400, 0, 200, 50},
                  {{ground, {{11, 389}, {611, 989}}}, {CompanionPlace::dock(1), {{411, 489}, {561, 589}}}}}),
    [](const auto& info) {
        // The case name becomes part of the test name, where GoogleTest accepts no spaces or
        // punctuation. Two names that differ just in such characters would turn into duplicates,
        // which GoogleTest rejects.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(JumpArc, SamplesABallisticPathAtSixtyHertz) {
    // Equal heights, lift 12: 2 × sqrt(24 / 1500) s ≈ 0.253 s, 15 intervals.
    const auto level = CompanionFlight::jumpArc({0, 0}, {100, 0}, 12);
    // 0.253 s at 60 Hz rounds to 15 intervals, and both end points are samples, hence 16.
    ASSERT_EQ(level.size(), 16u);
    EXPECT_EQ(level.back(), Point(100, 0));
    double top = 0;
    for (const Point& p : level) top = std::max(top, p.y);
    // With 15 intervals the peak falls between samples 7 and 8, so the highest sample is about 12
    // - 12 / 225 = 11.95. The tolerance leaves room for that.
    EXPECT_NEAR(top, 12, 0.3);
    // A tiny hop still lasts 0.2 s (12 intervals); the last point lands exactly.
    const auto hop = CompanionFlight::jumpArc({0, 0}, {5, 3}, 0);
    EXPECT_EQ(hop.size(), 13u);
    EXPECT_EQ(hop.back(), Point(5, 3));
    // Sideways speed is constant, so the 5 points split into 12 equal steps of about 0.417.
    for (size_t i = 1; i < hop.size(); ++i) EXPECT_NEAR(hop[i].x - hop[i - 1].x, 5.0 / 12, 1e-9);
}

struct SwingCase {
    const char* name;
    // Relative to the hook, which the test puts at the origin; a negative y hangs below it.
    Point hand;
    // Differs from the distance to the hand when that is under 20: {3, -4} is 5 away but swings as
    // 20.
    double length;  // the rope length the pendulum uses
};

class SwingArc : public testing::TestWithParam<SwingCase> {};

TEST_P(SwingArc, LastsOneAndAHalfPeriodsAndDecaysToEightPercent) {
    const SwingCase& c = GetParam();
    const Point hook{0, 0};
    // The third argument is the hand's offset from the body; zero makes the two coincide. The last
    // is gravity, which the period below must share.
    const auto samples = CompanionRope::swingArc(hook, c.hand, {0, 0}, 1500);
    const double period = 2 * M_PI / std::sqrt(1500 / c.length);
    // For length 100 the period is 2π / sqrt(15) ≈ 1.622 s, and 90 times that rounds to 146
    // intervals, so 147 samples.
    EXPECT_EQ(long(samples.size()) - 1, std::lround(60 * 1.5 * period)) << c.name;
    // The angle is measured from straight down, positive to the right: {60, -80} gives about
    // 0.644, and the swing ends near -0.051.
    const double theta0 = std::atan2(c.hand.x, -c.hand.y);
    EXPECT_NEAR(samples.front().angle, theta0, 1e-9);
    // After one and a half periods the elf hangs on the other side at 8 % of the start.
    EXPECT_NEAR(samples.back().angle, -0.08 * theta0, 1e-9);
    // The rope stays taut for the whole swing. In the short case this covers the first sample too,
    // which is 20 from the hook although the given hand is 5 away.
    for (const auto& s : samples) EXPECT_NEAR(s.hand.distanceTo(hook), c.length, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, SwingArc,
                         testing::Values(SwingCase{"to the right", {60, -80}, 100},
                                         SwingCase{"to the left", {-30, -40}, 50},
                                         SwingCase{"shorter than 20 swings as 20", {3, -4}, 20}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(SwingArc, AHandRightUnderTheHookHangsStill) {
    const auto samples = CompanionRope::swingArc({10, 100}, {10, 20}, {5, 30}, 1500);
    for (const auto& s : samples) {
        EXPECT_EQ(s.angle, 0);
        // The hand stays at {10, 20}, so the body is {10 - 5, 20 - 30}.
        EXPECT_EQ(s.body, Point(5, -10));  // the hand minus its offset
    }
}

struct FallCase {
    const char* name;
    Point from;
    double vx, vy;
    // No value means that no ledge catches the fall and it ends on the screen bottom.
    std::optional<CompanionPlace> target;
    double endY;
};

class FallPath : public testing::TestWithParam<FallCase> {};

TEST_P(FallPath, LandsOnTheHighestLedgeItComesDownThrough) {
    const FallCase& c = GetParam();
    // Place, screen, height, ranges. The third ledge spans the full width at 400, so it would stop
    // the falls that pass that height if its screen were not checked.
    const std::vector<CompanionLedge> ledges{
        {CompanionPlace::window(1), 1, 300, IntervalSet{{{100, 300}}}},
        {CompanionPlace::window(2), 1, 500, IntervalSet{{{100, 300}}}},
        {CompanionPlace::window(3), 2, 400, IntervalSet{{{0, 1000}}}},  // another screen
    };
    auto [path, target] = CompanionFlight::fallPath(ledges, kScreen, c.from, c.vx, c.vy);
    EXPECT_EQ(target, c.target) << c.name;
    // Compared exactly, so the last point must be set onto the ledge and not left at the step that
    // went past it.
    EXPECT_EQ(path.back().y, c.endY) << c.name;
    EXPECT_EQ(path.front(), c.from);
    for (const Point& p : path) {
        EXPECT_GE(p.x, 12);
        EXPECT_LE(p.x, 988);
        // A throw may not climb above 736, 40 below the overlay top, though a start higher than
        // that is allowed. The starts in the table are all lower, so 736 is the bound here.
        EXPECT_LE(p.y, std::max(c.from.y, 776.0 - 40));
    }
}

// The second and third cases start at the same point under the ledge at 500. At rest the elf drops
// to 300; with an upward speed it passes 500 and is caught on the way down, since a ledge does not
// stop a rising body.
INSTANTIATE_TEST_SUITE_P(
    Table, FallPath,
    testing::Values(FallCase{"no speed: the highest ledge below", {200, 600}, 0, 0, CompanionPlace::window(2), 500},
                    FallCase{"starting under a ledge: only the one below", {200, 450}, 0, 0, CompanionPlace::window(1), 300},
                    FallCase{"rising through a ledge lands on it coming down", {200, 450}, 0, 500,
                             CompanionPlace::window(2), 500},
                    FallCase{"beside every ledge: the screen bottom", {600, 600}, 0, 0, std::nullopt, 0},
                    FallCase{"thrown sideways: held 12 pt inside the screen", {900, 100}, 3000, 0, std::nullopt, 0}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(FallPath, EndsAfter1200StepsWhenNothingIsBelow) {
    ScreenInfo tall = kScreen;
    // The bottom is moved a thousand million points down while the top stays at 776, so the step
    // limit ends the fall before the floor can.
    tall.overlayFrame = {0, -1e9, 1000, 1e9 + 776};
    auto [path, target] = CompanionFlight::fallPath({}, tall, {500, 100}, 0, 0);
    // The starting point plus 1200 steps.
    EXPECT_EQ(path.size(), 1201u);
    EXPECT_EQ(target, std::nullopt);
}

TEST(Occlusion, TheMaskIsExactlyWhatNoWindowCovers) {
    const Rect frame{0, 0, 400, 300};
    // The first two overlap from 100 to 150 on both axes, and that square must count as covered,
    // not flip back to visible. The third sticks out of the frame on three sides.
    const std::vector<Rect> front{{50, 50, 100, 100}, {100, 100, 100, 100}, {350, -20, 100, 400}};
    const Path mask = CompanionController::visibleMaskPath(front, frame);
    // Starting at 0.5 keeps the samples off the rectangles' whole-number edges, so it does not
    // matter to which side an edge belongs.
    for (double x = 0.5; x < 400; x += 5)
        for (double y = 0.5; y < 300; y += 5) {
            const bool covered = std::any_of(front.begin(), front.end(), [&](const Rect& r) { return r.contains(Point{x, y}); });
            EXPECT_EQ(mask.contains({x, y}), !covered) << x << ", " << y;
        }
    EXPECT_EQ(CompanionController::visibleMaskPath({}, frame).boundingBox(), frame);
}

struct CoverCase {
    Rect cover;
    double fraction;
};

class Covered : public testing::TestWithParam<CoverCase> {};

// The samples are the cell centres, at y 5, 15 and so on to 95. A cover with its top at 60 takes
// the six rows up to 55; with its top at exactly 55 it loses that row and gives 0.5.
TEST_P(Covered, CountsTheBodyBoxOnASixByTenGrid) {
    const Rect box{0, 0, 60, 100};
    EXPECT_DOUBLE_EQ(CompanionController::coveredFraction({GetParam().cover}, box), GetParam().fraction);
}

INSTANTIATE_TEST_SUITE_P(Table, Covered,
                         testing::Values(CoverCase{{-10, -10, 100, 70}, 0.6},   // six rows of ten: not obscured
                                         CoverCase{{-10, -10, 100, 80}, 0.7},   // seven rows
                                         CoverCase{{-10, -10, 100, 65}, 0.5},   // a max edge on a sample leaves it out
                                         CoverCase{{200, 0, 10, 10}, 0.0}));

// Rope and swing options from the ground of kScreen (y 0), standing at x 500.
class Options : public testing::Test {
protected:
    Options() {
        spec.size = {59, 97};
        spec.foot = {0.5, 0.18};
        spec.body = {bodyW, bodyH};
        spec.ropeX = 0.6;
        spec.maxRope = 700;
        spec.swingHand = {0.57, 0.77};
        spec.swingRise = {90, 420};
        spec.swingReach = 420;
    }
    // Passes no own windows and no Dock, so the results hold just window ledges and the ground.
    std::vector<CompanionLedge> ledgesOf(const std::vector<TrackedWindow>& windows) const {
        return CompanionController::buildLedges(windows, {}, {kScreen}, {}, bodyW, bodyH);
    }
    Companion spec;
    const IntervalSet here{{{11, 989}}};
};

TEST_F(Options, RopeNeedsARiseOf70AndAClearColumn) {
    // A top at 701 still yields a ledge, being the highest that fits under the menu bar, so the
    // refusal there comes from maxRope and not from a lack of target.
    for (auto [top, expected] : std::vector<std::pair<double, bool>>{{69, false}, {70, true}, {700, true}, {701, false}}) {
        const std::vector<TrackedWindow> windows{openWindow(5, {400, top - 50, 300, 50}, 1)};
        const auto ropes = CompanionPlanner::ropeOptions(CompanionPlace::ground(1), 1, 500, 0, here,
                                                            ledgesOf(windows), windows, {}, spec);
        EXPECT_EQ(!ropes.empty(), expected) << top;
    }
    // A window in front, across the column, blocks it; one behind does not.
    // (too narrow to be a target itself)
    std::vector<TrackedWindow> windows{openWindow(5, {400, 250, 300, 50}, 1), openWindow(6, {490, 100, 30, 50}, 0)};
    EXPECT_TRUE(CompanionPlanner::ropeOptions(CompanionPlace::ground(1), 1, 500, 0, here, ledgesOf(windows),
                                                 windows, {}, spec)
                    .empty());
    // Now behind the target, whose zIndex is 1. The ledges are built again below because they
    // depend on this order.
    windows[1].zIndex = 2;
    const auto ropes = CompanionPlanner::ropeOptions(CompanionPlace::ground(1), 1, 500, 0, here,
                                                        ledgesOf(windows), windows, {}, spec);
    ASSERT_EQ(ropes.size(), 1u);
    // Window 5, the x where the elf already stands, and the window's top at 250 + 50.
    EXPECT_EQ(ropes[0], (CompanionRopeClimb{5, 500, 300}));
}

TEST_F(Options, NeverForTheWindowUnderfootNorAnotherScreen) {
    const std::vector<TrackedWindow> windows{openWindow(5, {400, 250, 300, 50}, 1)};
    auto ledges = ledgesOf(windows);
    // The same window and x give a rope from the ground in the test above, so the place passed in
    // is what rules it out here.
    EXPECT_TRUE(CompanionPlanner::ropeOptions(CompanionPlace::window(5), 1, 500, 0, here, ledges, windows, {}, spec)
                    .empty());
    EXPECT_TRUE(CompanionPlanner::swingOptions(CompanionPlace::window(5), 1, 500, 0, here, ledges, windows, {}, spec)
                    .empty());
    // The ledges all belong to screen 1, so an elf on screen 2 has nothing to climb.
    EXPECT_TRUE(CompanionPlanner::ropeOptions(CompanionPlace::ground(2), 2, 500, 0, here, ledges, windows, {}, spec)
                    .empty());
}

TEST_F(Options, SwingNeedsTheHookSeventyPointsToTheSide) {
    // The elf's range ends at 300; the target window's top lies to its right.
    const IntervalSet range{{{11, 300}}};
    // The hook sits at left + 27 and its distance counts from the range's end at 300: 342 gives 69
    // and fails, 343 gives 70. At the far end 690 gives 417, within swingReach, and 700 gives 427,
    // beyond it. The top at 200 stays inside swingRise throughout.
    for (auto [left, expected] : std::vector<std::pair<double, bool>>{{342, false}, {343, true}, {690, true}, {700, false}}) {
        const std::vector<TrackedWindow> windows{openWindow(5, {left, 150, 300, 50}, 1)};
        const auto swings = CompanionPlanner::swingOptions(CompanionPlace::ground(1), 1, 250, 0, range,
                                                              ledgesOf(windows), windows, {}, spec);
        EXPECT_EQ(!swings.empty(), expected) << left;
        if (!swings.empty()) {
            // The swing starts from the end of the range nearest the target, not from the current
            // x of 250, so the elf has to walk there first.
            EXPECT_EQ(swings[0].standX, 300);
            EXPECT_EQ(swings[0].hookX, left + 11 + 16);
        }
    }
}

}  // namespace
