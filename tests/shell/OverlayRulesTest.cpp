#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "decorations/DockDrapeLayer.h"
#include "stage/DockInfo.h"
#include "shell/OverlayRules.h"
#include "state/DockDrape.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"

using namespace tevra;
using test::screenInfo;
using test::trackedWindow;

namespace {

// --- wind ---------------------------------------------------------------------------------------

struct GustCase {
    double base;
    double lo, hi;        // bounds the gusting wind stays in
    double minSwing;      // it must actually wander by at least this much
};

class WindGustTest : public ::testing::TestWithParam<GustCase> {};

TEST_P(WindGustTest, StaysInItsBandAndWanders) {
    const GustCase c = GetParam();
    double seenLo = 1e9, seenHi = -1e9;
    for (double t = 0; t < 900; t += 0.05) {
        const double w = windGust(t, c.base);
        seenLo = std::min(seenLo, w);
        seenHi = std::max(seenHi, w);
        ASSERT_GE(w, c.lo) << "t=" << t;
        ASSERT_LE(w, c.hi) << "t=" << t;
    }
    EXPECT_GE(seenHi - seenLo, c.minSwing);
}

INSTANTIATE_TEST_SUITE_P(Bases, WindGustTest,
                         ::testing::Values(GustCase{0, -0.08, 0.08, 0.1},
                                           GustCase{1, 0.91, 1.0, 0.05},
                                           GustCase{-1, -1.0, -0.91, 0.05},
                                           GustCase{0.5, 0.5 - 0.19 * 0.3, 0.5 + 0.19, 0.1}));

TEST(WindGust, AStrongerWindGustsTowardsItsOwnSideAndMirrorsForTheOtherSide) {
    for (double t = 0; t < 120; t += 0.37) {
        EXPECT_DOUBLE_EQ(windGust(t, -0.6), -windGust(t, 0.6)) << t;
        EXPECT_GT(windGust(t, 0.6), 0.6 - 0.212 * 0.3 - 1e-12) << t;
    }
}

// --- running and how an overlay shows -----------------------------------------------------------

TEST(IsRunning, OnAndAwakeAndNotHiddenWhileShared) {
    struct Row {
        bool enabled, paused, hideWhileSharing, sharing, running;
    };
    const Row rows[] = {
        {true, false, false, false, true},  {false, false, false, false, false},
        {true, true, false, false, false},  // asleep or locked
        {true, false, true, true, false},   {true, false, false, true, true},
        {true, false, true, false, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(isRunning(r.enabled, r.paused, r.hideWhileSharing, r.sharing), r.running);
}

TEST(OverlayLook, FullScreenDisplays) {
    struct Row {
        const char* name;
        bool running, showOver, behind, full, app;
        OverlayLook look;
    };
    const Row rows[] = {
        {"plain", true, false, false, false, false, {true, true, false, false}},
        {"behindWindows", true, false, true, false, false, {true, true, true, false}},
        {"weatherOff", false, false, true, false, false, {false, true, true, false}},
        // showOver off: the overlay hides, its Dock panel too, the garland is suppressed
        {"fullHidden", true, false, true, true, true, {false, false, true, true}},
        // showOver on: the overlay shows, the Dock panel still hides, snow falls in front
        {"fullShownOver", true, true, true, true, true, {true, false, false, true}},
        // a prediction (full) not yet confirmed by the window list (app) keeps snow behind
        {"predictedOnly", true, true, true, true, false, {true, false, true, true}},
        {"confirmedNoLongerPredicted", true, true, true, false, true, {true, true, false, false}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(overlayLook(r.running, r.showOver, r.behind, r.full, r.app), r.look) << r.name;
}

// --- ambient tick schedule ----------------------------------------------------------------------

TEST(AmbientTickPlan, EveryTickEverySecondEveryFourthEveryTwentieth) {
    struct Row {
        int64_t ticks;
        double dt;
        AmbientTickPlan plan;
    };
    const Row rows[] = {
        {1, 0.5, {0.5, false, false, false, false, false}},
        {2, 0.5, {0.5, true, true, false, false, false}},
        {3, 0.5, {0.5, false, false, false, false, false}},
        {4, 0.5, {0.5, true, true, true, true, false}},
        {20, 0.5, {0.5, true, true, true, true, true}},
        {40, 0.6, {0.6, true, true, true, true, true}},
        // the step is capped at 2 s after a pause; the counter continues where it stopped
        {21, 3600, {2, false, false, false, false, false}},
        {8, 2.0, {2, true, true, true, true, false}},
        {6, 0, {0, true, true, false, false, false}},
    };
    for (const Row& r : rows) EXPECT_EQ(ambientTickPlan(r.ticks, r.dt), r.plan) << r.ticks;
}

// --- calm, throttle and density -----------------------------------------------------------------

struct QuietCase {
    bool on;
    int64_t minute, from, to;
    bool quiet;
};

class QuietHoursTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietHoursTest, Window) {
    const QuietCase c = GetParam();
    EXPECT_EQ(isQuietHours(c.on, c.minute, c.from, c.to), c.quiet)
        << c.minute << " in " << c.from << "..." << c.to;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietHoursTest,
    ::testing::Values(
        // 22:00 to 07:00, across midnight
        QuietCase{true, 1320, 1320, 420, true}, QuietCase{true, 1439, 1320, 420, true},
        QuietCase{true, 0, 1320, 420, true}, QuietCase{true, 419, 1320, 420, true},
        QuietCase{true, 420, 1320, 420, false}, QuietCase{true, 1319, 1320, 420, false},
        QuietCase{true, 720, 1320, 420, false},
        // within one day: from included, to excluded
        QuietCase{true, 480, 480, 1020, true}, QuietCase{true, 1019, 480, 1020, true},
        QuietCase{true, 1020, 480, 1020, false}, QuietCase{true, 479, 480, 1020, false},
        // from = to is an empty window, at every minute
        QuietCase{true, 600, 600, 600, false}, QuietCase{true, 0, 0, 0, false},
        QuietCase{true, 1439, 1439, 1439, false},
        // switched off
        QuietCase{false, 1400, 1320, 420, false}));

struct DensityCase {
    bool lowPower, reduceMotion, calm;
    double intensity;
    double throttle, density;
};

class ThrottleTest : public ::testing::TestWithParam<DensityCase> {};

TEST_P(ThrottleTest, ThrottleAndDensity) {
    const DensityCase c = GetParam();
    const double t = snowThrottle(c.lowPower, c.reduceMotion, c.calm);
    EXPECT_NEAR(t, c.throttle, 1e-12);
    EXPECT_NEAR(densityFactor(c.intensity, t), c.density, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrottleTest,
    ::testing::Values(DensityCase{false, false, false, 1, 1, 4.0},
                      DensityCase{true, true, true, 1, 0.075, 0.3},
                      DensityCase{true, false, false, 1, 0.5, 2.0},
                      DensityCase{false, true, false, 0.5, 0.5, 0.575},
                      DensityCase{false, false, true, 0, 0.3, 0.06},
                      // intensity is clamped to 0...1 before the formula
                      DensityCase{false, false, false, 2.5, 1, 4.0},
                      DensityCase{false, false, false, -1, 1, 0.2},
                      DensityCase{false, false, false, std::numeric_limits<double>::quiet_NaN(),
                                  1, 0.2}));

// --- window filter ------------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    bool showOver;
    std::set<uint32_t> full;
    std::vector<uint32_t> kept;
};

class VisibleWindowsTest : public ::testing::TestWithParam<FilterCase> {
protected:
    std::vector<ScreenInfo> screens{screenInfo(1, {0, 0, 1000, 800}),
                                    screenInfo(2, {1000, 0, 1000, 800})};
    // 10 lies on screen 1, 20 on screen 2, 30 has its centre on their shared edge, 40 on no screen,
    // 50 on screen 2 again, after the others.
    std::vector<TrackedWindow> windows{trackedWindow(10, {100, 100, 300, 300}),
                                       trackedWindow(20, {1200, 100, 300, 300}),
                                       trackedWindow(30, {900, 100, 200, 300}),
                                       trackedWindow(40, {3000, 100, 200, 300}),
                                       trackedWindow(50, {1500, 400, 100, 100})};
};

TEST_P(VisibleWindowsTest, KeepsTheWindowsOffFullScreenDisplaysInOrder) {
    const FilterCase c = GetParam();
    std::vector<TrackedWindow> scratch{trackedWindow(99, {})};  // stale: must not leak through
    const auto& out = visibleWindows(windows, c.showOver, c.full, screens, scratch);
    std::vector<uint32_t> ids;
    for (const auto& w : out) ids.push_back(w.id);
    EXPECT_EQ(ids, c.kept);
    if (ids.size() == windows.size()) {
        EXPECT_EQ(&out, &windows) << "an unfiltered list is not copied";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleWindowsTest,
    ::testing::Values(FilterCase{"showOverOff", false, {2}, {10, 20, 30, 40, 50}},
                      FilterCase{"noFullScreen", true, {}, {10, 20, 30, 40, 50}},
                      // the shared edge counts for both screens
                      FilterCase{"secondFull", true, {2}, {10, 40}},
                      FilterCase{"firstFull", true, {1}, {20, 40, 50}},
                      FilterCase{"unknownDisplay", true, {7}, {10, 20, 30, 40, 50}},
                      FilterCase{"bothFull", true, {1, 2}, {40}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Dock shelf ---------------------------------------------------------------------------------

struct ShelfCase {
    const char* name;
    Rect bar;
    double tile;
    double cornerExtent;
    double aspect;
    std::optional<BedShelf> shelf;
};

class DockShelfTest : public ::testing::TestWithParam<ShelfCase> {
protected:
    WinterSeason winter;
};

TEST_P(DockShelfTest, WinterGarland) {
    const ShelfCase c = GetParam();
    ASSERT_NE(winter.dockDrape(), nullptr);
    const auto got = dockShelf(c.bar, c.tile, CornerShape{c.cornerExtent, 4}, *winter.dockDrape(),
                               c.aspect);
    ASSERT_EQ(got.has_value(), c.shelf.has_value());
    if (!got) return;
    EXPECT_NEAR(got->start, c.shelf->start, 1e-9);
    EXPECT_NEAR(got->end, c.shelf->end, 1e-9);
    EXPECT_NEAR(got->height, c.shelf->height, 1e-9);
    EXPECT_NEAR(got->sag, c.shelf->sag, 1e-9);
    EXPECT_EQ(got->count, c.shelf->count);
}

// Winter: strandWidth 0.85, swagSpan 2.2, sag 0.16. With 64-pt icons and square strands the tuft
// half-height is 0.85 × 64 × 0.5 = 27.2: the shelf stands 0.7 × 27.2 + 1.28 = 20.32 above the bar.
INSTANTIATE_TEST_SUITE_P(
    Cases, DockShelfTest,
    ::testing::Values(
        // inset max(8, 19.2); count round(761.6 / 140.8) = 5; sag 10.24
        ShelfCase{"fiveSwags", {100, 0, 800, 70}, 64, 16, 1,
                  BedShelf{119.2, 880.8, 20.32, 10.24, 5}},
        // a wide strand image makes a lower tuft: 0.7 × 13.6 + 1.28
        ShelfCase{"wideStrand", {100, 0, 800, 70}, 64, 16, 2,
                  BedShelf{119.2, 880.8, 10.8, 10.24, 5}},
        // a round corner wider than 0.3 of a tile sets the inset
        ShelfCase{"roundCorner", {100, 0, 800, 70}, 64, 60, 1, BedShelf{130, 870, 20.32, 10.24, 5}},
        // smaller icons scale every length; a short bar still gets one swag
        ShelfCase{"smallIcons", {0, 0, 372, 50}, 32, 0, 1,
                  BedShelf{9.6, 362.4, 0.7 * 13.6 + 0.64, 5.12, 5}},
        ShelfCase{"oneSwagAtLeast", {0, 0, 70, 50}, 64, 0, 1,
                  BedShelf{19.2, 50.8, 20.32, 10.24, 1}},
        // no shelf: a 60-pt bar for 64-pt icons, insets that meet, no icon size
        ShelfCase{"barNarrowerThanTile", {100, 0, 60, 70}, 64, 16, 1, std::nullopt},
        ShelfCase{"insetsMeet", {100, 0, 66, 70}, 64, 80, 1, std::nullopt},
        ShelfCase{"noTile", {100, 0, 800, 70}, 0, 16, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DockShelf, CountRoundsHalvesAwayFromZero) {
    DockDrape spec;
    spec.swagSpan = 1;
    spec.strandWidth = 1;
    // tile 10, inset 3: (end - start) / 10 = 2.5 and 1.5
    EXPECT_EQ(dockShelf({0, 0, 31, 10}, 10, {0, 2}, spec, 1)->count, 3);
    EXPECT_EQ(dockShelf({0, 0, 21, 10}, 10, {0, 2}, spec, 1)->count, 2);
}

TEST(DockShelf, TheWinterStrandPictureHasAnAspect) {
    WinterSeason winter;
    const double a = strandAspect(*winter.dockDrape());
    EXPECT_GT(a, 0);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_EQ(strandAspect(DockDrape{}), 1);
}

// --- edge of a full-screen display --------------------------------------------------------------

struct EdgeCase {
    const char* name;
    Point p;
    bool dockShown;
    bool dockHere;
    bool fast;
};

class EdgeMonitorTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeMonitorTest, FastPollNearTheHiddenDock) {
    const EdgeCase c = GetParam();
    // Screen 5 is full screen by the shaped test, screen 6 (to its right) is not.
    const std::vector<ScreenInfo> screens{screenInfo(5, {0, 100, 1920, 1080}),
                                          screenInfo(6, {1920, 100, 1280, 1024})};
    std::optional<DockInfo> dock;
    if (c.dockHere) {
        dock = DockInfo{};
        dock->screenID = 5;
        dock->bar = {600, 100, 700, 48};  // top at 48 pt above the screen's bottom
    } else {
        dock = DockInfo{};
        dock->screenID = 6;
        dock->bar = {2200, 100, 700, 48};
    }
    EXPECT_EQ(edgeWantsFastPoll(c.p, screens, {5}, c.dockShown, dock), c.fast);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeMonitorTest,
    ::testing::Values(EdgeCase{"threeAboveBottom", {900, 103}, false, true, true},
                      EdgeCase{"fourAboveBottom", {900, 104}, false, false, true},
                      EdgeCase{"tenAboveNoDockShown", {900, 110}, false, true, false},
                      EdgeCase{"tenAboveDockShown", {900, 110}, true, true, true},
                      EdgeCase{"tenAboveDockElsewhere", {900, 110}, true, false, false},
                      EdgeCase{"thirtyAboveBarTop", {900, 178}, true, true, true},
                      EdgeCase{"beyondReach", {900, 178.5}, true, true, false},
                      // the shared edge belongs to the first screen in overlay order
                      EdgeCase{"sharedEdge", {1920, 102}, false, true, true},
                      EdgeCase{"notFullScreen", {2500, 101}, true, false, false},
                      EdgeCase{"noScreen", {900, 50}, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- one-shot developer switches ----------------------------------------------------------------

struct DelayCase {
    const char* name;
    std::optional<DefaultsValue> stored;
    std::optional<double> delay;
};

class OneShotDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(OneShotDelayTest, NumberThenBool) {
    const DelayCase c = GetParam();
    EXPECT_EQ(oneShotDelay(c.stored), c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneShotDelayTest,
    ::testing::Values(DelayCase{"absent", std::nullopt, std::nullopt},
                      DelayCase{"seconds", DefaultsValue{3.0}, 3.0},
                      DelayCase{"wholeSeconds", DefaultsValue{int64_t(4)}, 4.0},
                      DelayCase{"trueIsOne", DefaultsValue{true}, 1.0},
                      DelayCase{"false", DefaultsValue{false}, std::nullopt},
                      DelayCase{"zero", DefaultsValue{0.0}, std::nullopt},
                      DelayCase{"negativeButTrue", DefaultsValue{-0.5}, 8.0},
                      DelayCase{"negativeInt", DefaultsValue{int64_t(-2)}, 8.0},
                      DelayCase{"textYes", DefaultsValue{std::string("YES")}, 8.0},
                      DelayCase{"textNumber", DefaultsValue{std::string("2.5")}, 2.5},
                      DelayCase{"textNo", DefaultsValue{std::string("no")}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Panels of every thickness the desktops show (i3bar and fluxbox's toolbar 20, icewm's taskbar 26,
// tint2 40): raised by its lift, nothing of the winter Dock garland hangs below the bar's top,
// and no less lift would do.
TEST(DrapeLift, TheGarlandClearsThePanelsTopEdgeExactly) {
    WinterSeason winter;
    const DockDrape& spec = *winter.dockDrape();
    auto lowest = [&](const Rect& bar, double tile) {
        double y = std::numeric_limits<double>::infinity();
        for (const auto& p : DockDrapeLayer::layout(spec, false, false, bar, tile, {0, 2}, &DockDrapeLayer::aspect)) {
            const double c = std::abs(std::cos(p.angle)), s = std::abs(std::sin(p.angle));
            y = std::min(y, p.center.y - (p.size.height * c + p.size.width * s) / 2);
        }
        return y;
    };
    for (const Rect bar : {Rect(0, 0, 1280, 20), Rect(0, 0, 1280, 26), Rect(840, 0, 600, 40)}) {
        const double tile = bar.height();
        const double lift = drapeLift(spec, bar, tile, {0, 2});
        EXPECT_GT(lift, 0) << bar.height();
        EXPECT_NEAR(lowest(bar.offsetBy(0, lift), tile), bar.maxY(), 1e-9) << bar.height();
    }
}
