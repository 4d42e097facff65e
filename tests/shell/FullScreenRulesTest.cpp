/*
 * Checks the pure rules that decide which displays count as full screen, from window frames
 * through to the set that is acted on. Frames first pass a strict or a looser "shaped" test, and
 * the two results are combined with the previous set so that a display does not drop out too
 * early. Separate rules predict the outcome of a space switch or an activation, using the frames
 * of one process's windows. Everything works on values, with y growing upwards and two fixed
 * screens shared by the table tests.
 */
#include <gtest/gtest.h>

#include "shell/FullScreenRules.h"
#include "support/DesktopValues.h"

using namespace tevra;
using test::screenInfo;

namespace {

// Screen 1: 1920 × 1080 with a 24-pt menu-bar strip (its overlay frame ends at y 1056). Screen 2
// sits to its right: 1280 × 1024 with a 24-pt strip.
const std::vector<ScreenInfo> kScreens{screenInfo(1, {0, 0, 1920, 1080}),
                                       screenInfo(2, {1920, 0, 1280, 1024})};

// One window layout with the displays expected from both tests. In each row the strict set is
// contained in the shaped one.
struct FullCase {
    const char* name;
    std::vector<Rect> frames;  // front to back
    DisplaySet strict;
    DisplaySet shaped;
};

class FullScreenTest : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullScreenTest, StrictAndShaped) {
    const FullCase c = GetParam();
    std::vector<TrackedWindow> windows;
    // Gives every window its own id and its list position as depth, so the rows can be written
    // simply as front-to-back frames.
    for (size_t i = 0; i < c.frames.size(); ++i)
        windows.push_back(test::trackedWindow(uint32_t(100 + i), c.frames[i], int(i)));
    // The last argument selects the test: true asks for one window matching the whole screen,
    // false also accepts full-width windows stacked up to the menu-bar strip.
    EXPECT_EQ(fullScreenScreens(windows, kScreens, true), c.strict);
    EXPECT_EQ(fullScreenScreens(windows, kScreens, false), c.shaped);
}

// An edge may be off by less than 2 pt in the strict test: 1.5 passes, exactly 2 does not. A stack
// may have a gap of 1.5 but not 2.5, and must come within 2 pt of y 1056: a top at 1054 passes,
// while 600 + 453.9 = 1053.9 fails. Both tests also require the screen's other windows to stay
// inside it, so a top at 1100 on a 1080 pt screen rules the display out.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullScreenTest,
    ::testing::Values(
        FullCase{"none", {}, {}, {}},
        FullCase{"exact", {{0, 0, 1920, 1080}}, {1}, {1}},
        FullCase{"withinSlack", {{1.5, -1.5, 1919.5 - 1.5, 1081.5}}, {1}, {1}},
        FullCase{"offByTwo", {{2, 0, 1918, 1080}}, {}, {}},
        FullCase{"smallWindowInFront", {{100, 100, 300, 300}, {0, 0, 1920, 1080}}, {1}, {1}},
        // another window of the screen sticks out by more than 2 pt
        FullCase{"otherSticksOut", {{0, 0, 1920, 1080}, {100, 100, 400, 1000}}, {}, {}},
        FullCase{"otherWithinSlack", {{0, 0, 1920, 1080}, {100, -1.9, 400, 1000}}, {1}, {1}},
        // two full-width windows stacked up to the menu-bar strip: only the shaped test holds
        FullCase{"stacked", {{0, 0, 1920, 600}, {0, 601.5, 1920, 1054 - 601.5}}, {}, {1}},
        FullCase{"stackedOutOfOrder", {{0, 599, 1920, 455}, {0, 0, 1920, 600}}, {}, {1}},
        FullCase{"stackWithGap", {{0, 0, 1920, 600}, {0, 602.5, 1920, 453}}, {}, {}},
        FullCase{"stackShort", {{0, 0, 1920, 600}, {0, 600, 1920, 453.9}}, {}, {}},
        FullCase{"stackNotFromBottom", {{0, 2.5, 1920, 1077.5}}, {}, {}},
        FullCase{"secondScreen", {{1920, 0, 1280, 1024}}, {2}, {2}},
        // windows that only touch a screen's edge do not belong to it
        FullCase{"bothScreens", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {1, 2}, {1, 2}},
        FullCase{"spanningBoth", {{0, 0, 3200, 1080}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bare rectangles are enough here, because this rule needs neither window ids nor depth.
struct CoverCase {
    const char* name;
    std::vector<Rect> rects;
    DisplaySet covered;
};

class CoveredScreensTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoveredScreensTest, Stacking) {
    const CoverCase c = GetParam();
    EXPECT_EQ(coveredScreens(c.rects, kScreens), c.covered);
}

// A rectangle counts only if both its sides line up with the screen's, so one 3200 pt wide covers
// neither screen. Order does not matter: 0 to 601 and 600 to 1054 join up although the upper one
// is listed first. On screen 2 a top at 1001 is enough, since its strip begins at y 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoveredScreensTest,
    ::testing::Values(
        CoverCase{"none", {}, {}},
        CoverCase{"exact", {{0, 0, 1920, 1080}}, {1}},
        // no containment: a window sticking out elsewhere does not matter
        CoverCase{"otherSticksOut", {{0, 0, 1920, 1080}, {100, 100, 5000, 5000}}, {1}},
        CoverCase{"stackedToStrip", {{0, 600, 1920, 454}, {0, 0, 1920, 601}}, {1}},
        CoverCase{"stackWithGap", {{0, 0, 1920, 600}, {0, 602.5, 1920, 453}}, {}},
        CoverCase{"notFullWidth", {{0, 0, 1900, 1080}}, {}},
        CoverCase{"secondScreen", {{1921, 1, 1278.5, 1000}}, {2}},
        CoverCase{"spanningBoth", {{0, 0, 3200, 1080}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShownFullScreen, ADisplayEntersOnlyThroughTheStrictTestAndStaysWhileShaped) {
    struct Row {
        DisplaySet strict, shaped, before, shown;
    };
    // The result is the strict set plus those displays that are both shaped and already in. In the
    // fifth row, {1} joined with the overlap of {1, 2} and {2} gives {1, 2}.
    const Row rows[] = {
        {{1}, {1}, {}, {1}},
        {{}, {1}, {}, {}},        // shaped alone never brings a display in
        {{}, {1}, {1}, {1}},      // ...but keeps one that was in
        {{}, {}, {1}, {}},        // neither test: out
        {{1}, {1, 2}, {2}, {1, 2}},
        {{}, {2}, {1}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(shownFullScreen(r.strict, r.shaped, r.before), r.shown);
}

TEST(FullScreenPrediction, ASpaceSwitchOnlyNarrowsAndAnActivationOnlyWidens) {
    using Opt = std::optional<DisplaySet>;
    // The first set is the new guess, the second the displays in full screen now. The result is
    // their overlap, or no prediction when that changes nothing. An empty set is a real prediction
    // that no display stays full screen, unlike nullopt.
    EXPECT_EQ(narrowedBySpaceSwitch({}, {1}), Opt(DisplaySet{}));
    EXPECT_EQ(narrowedBySpaceSwitch({2}, {1, 2}), Opt(DisplaySet{2}));
    EXPECT_EQ(narrowedBySpaceSwitch({1}, {1}), std::nullopt);
    EXPECT_EQ(narrowedBySpaceSwitch({1, 2}, {1}), std::nullopt);  // cannot add
    // An empty guess predicts nothing. Otherwise the two sets are joined, and the result is
    // returned even when it equals the current set, so that a running prediction can be renewed.
    EXPECT_EQ(widenedByActivation({}, {1}), std::nullopt);
    EXPECT_EQ(widenedByActivation({2}, {1}), Opt(DisplaySet{1, 2}));
    EXPECT_EQ(widenedByActivation({1}, {1}), Opt(DisplaySet{1}));  // renewed
}

TEST(AppWindowRects, OrdinaryWindowsOfTheProcessInListOrder) {
    auto entry = [](int32_t pid, int layer, Rect frame) {
        WindowInfo w;
        w.ownerPid = pid;
        w.layer = layer;
        w.frame = frame;
        return w;
    };
    // Only the first and last entries qualify for process 42: the others belong to another
    // process, sit on the Dock layer or have a null frame.
    const std::vector<WindowInfo> list{
        entry(42, WindowLayer::normal, {0, 0, 10, 10}),
        entry(7, WindowLayer::normal, {1, 1, 10, 10}),
        entry(42, WindowLayer::dock, {2, 2, 10, 10}),
        entry(42, WindowLayer::normal, Rect::null()),
        entry(42, WindowLayer::normal, {3, 3, 10, 10}),
    };
    EXPECT_EQ(appWindowRects(list, 42), (std::vector<Rect>{{0, 0, 10, 10}, {3, 3, 10, 10}}));
    EXPECT_TRUE(appWindowRects(list, 99).empty());
}

}  // namespace
