// The pure rules of the X11 backend: coordinates, struts and work areas, frames, layers, the dock,
// the panels' place in the stack, /proc names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/ProcFs.h"
#include "platform/linux/X11Geometry.h"
#include "support/TempDir.h"

namespace tevra {
namespace {

// Checks the X11 backend's calculations on literal rectangles, property values and window stacks,
// so no X server is needed. Most tests walk a table of named cases, and many share one desktop: a
// root of 2560x1024 made of two 1280x1024 monitors, the second starting at x 1280. PixelRect
// counts y down from the root's top left corner, while Rect and Point count it up from the leading
// monitor's bottom left, so the same numbers mean different places in each. The /proc test alone
// touches the disk, through a temporary directory that stands in for the real tree.
X11Monitor monitor(uint32_t n, PixelRect r, bool primary = false) {
    X11Monitor m;
    m.number = n;
    m.name = "m" + std::to_string(n);
    m.rect = r;
    m.primary = primary;
    return m;
}

TEST(X11SpaceTest, GlobalPointsStartAtThePrimaryMonitorsBottomLeft) {
    // A primary monitor to the right of and lower than another one.
    auto ordered = orderMonitors({monitor(1, {0, 0, 1920, 1080}), monitor(2, {1920, 200, 1280, 1024}, true)});
    // The order matters beyond this check: the space built below takes its origin from the list
    // that starts with this monitor, although it was passed in second.
    ASSERT_EQ(ordered.front().number, 2u);
    EXPECT_TRUE(ordered.front().primary);
    EXPECT_FALSE(ordered.back().primary);
    // The origin is the leading monitor's bottom left in root pixels: x 1920, y 200 + 1024 = 1224.
    // The last argument is the scale by which pixels are divided.
    const X11Space s = X11Space::of(ordered, {0, 0, 3200, 1224}, 1);
    EXPECT_EQ(s.toGlobal(PixelRect{1920, 200, 1280, 1024}), (Rect{0, 0, 1280, 1024}));
    // x is 0 - 1920 = -1920. y is measured to the rectangle's bottom edge, 1224 - (0 + 1080) =
    // 144, because a global rectangle starts at its lower left corner.
    EXPECT_EQ(s.toGlobal(PixelRect{0, 0, 1920, 1080}), (Rect{-1920, 144, 1920, 1080}));
    EXPECT_EQ(s.toGlobal(1920, 1224), (Point{0, 0}));
    // And back again, for points and rectangles.
    EXPECT_EQ(s.toPixels(Point{100, 50}), (Point{2020, 1174}));
    // The inverse has to use the height as well: the top in pixels is 1224 - (144 + 1080) = 0.
    // Leaving the height out would give the bottom edge, 1080.
    EXPECT_EQ(s.toPixels(Rect{-1920, 144, 1920, 1080}), (PixelRect{0, 0, 1920, 1080}));

    // With a scale of 2 the sizes halve, 1280 to 640 and 1024 to 512, while the leading monitor
    // still starts at 0, 0.
    const X11Space half = X11Space::of(ordered, {0, 0, 3200, 1224}, 2);
    EXPECT_EQ(half.toGlobal(PixelRect{1920, 200, 1280, 1024}), (Rect{0, 0, 640, 512}));
}

TEST(X11SpaceTest, WithoutAPrimaryFlagTheMonitorAtTheRootOriginLeads) {
    // Neither monitor is flagged, so position decides: number 8 sits at 0, 0 and moves ahead of
    // number 7, which was listed first.
    auto ordered = orderMonitors({monitor(7, {1280, 0, 1280, 1024}), monitor(8, {0, 0, 1280, 1024})});
    EXPECT_EQ(ordered.front().number, 8u);
    EXPECT_EQ(ordered.back().number, 7u);
    // With no flag and no monitor at 0, 0, the input order is what remains.
    auto none = orderMonitors({monitor(7, {10, 10, 100, 100}), monitor(8, {200, 10, 100, 100})});
    EXPECT_EQ(none.front().number, 7u);  // else the first
}

struct StrutCase {
    const char* name;
    // Either four values (left, right, top, bottom widths) or twelve, where each edge's width is
    // followed later by the start and end of its range along that edge, in the same edge order.
    std::vector<uint32_t> cardinals;
    PixelRect monitor;
    PixelRect visible;
};

class VisibleRectTest : public ::testing::TestWithParam<StrutCase> {};

TEST_P(VisibleRectTest, MonitorMinusTheStrutsReachingIntoIt) {
    // Struts are measured from the edges of the whole root and not of a monitor, so the root is
    // needed both to read them and to apply them.
    const PixelRect root{0, 0, 2560, 1024};
    const auto& c = GetParam();
    auto strut = Strut::fromCardinals(c.cardinals, root);
    // Stops the case here when the values give no strut, since the next line dereferences it.
    ASSERT_TRUE(strut);
    // A bottom strut of 48 over columns 384 to 895 cuts the left monitor to 1024 - 48 = 976 and
    // misses the right one, which starts at 1280. Range ends are inclusive: an end of 1279 is the
    // left monitor's last column and leaves the right one whole. With four values the range is the
    // full edge, so a top strut of 30 also moves the right monitor to y 30, height 994.
    EXPECT_EQ(visibleRect(c.monitor, {*strut}, root), c.visible) << c.name;
}

// Two monitors side by side, 1280 wide each.
INSTANTIATE_TEST_SUITE_P(
    Struts, VisibleRectTest,
    ::testing::Values(
        StrutCase{"bottom dock on the left monitor", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 384, 895},
                  {0, 0, 1280, 1024}, {0, 0, 1280, 976}},
        StrutCase{"the same dock leaves the right monitor alone", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 384, 895},
                  {1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
        StrutCase{"a plain strut spans the whole root edge", {0, 0, 30, 0}, {1280, 0, 1280, 1024},
                  {1280, 30, 1280, 994}},
        StrutCase{"a left panel", {64, 0, 0, 0, 0, 1023, 0, 0, 0, 0, 0, 0}, {0, 0, 1280, 1024}, {64, 0, 1216, 1024}},
        StrutCase{"a right panel on the right monitor", {0, 40, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0},
                  {1280, 0, 1280, 1024}, {1280, 0, 1240, 1024}},
        StrutCase{"a range that ends just before the monitor", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1279},
                  {1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(StrutTest, TooFewValuesAreNoStrutAndZeroesReserveNothing) {
    EXPECT_FALSE(Strut::fromCardinals({1, 2}, {0, 0, 100, 100}));
    auto zero = Strut::fromCardinals({0, 0, 0, 0}, {0, 0, 100, 100});
    // Four zeroes are a valid strut that reserves nothing, which differs from a list too short to
    // be read at all.
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->reservesSpace());
}

// Two monitors side by side, 1280x1024 each; the top-level windows' struts, and the work area.
struct DesktopCase {
    const char* name;
    // Each strut is paired with its window's rectangle because the reserved range is limited by
    // where that window lies, not by the property alone.
    std::vector<std::pair<PixelRect, std::vector<uint32_t>>> partial;  // window, _NET_WM_STRUT_PARTIAL
    std::vector<std::pair<PixelRect, std::vector<uint32_t>>> plain;    // window, _NET_WM_STRUT
    // Empty stands for a desktop that publishes no work area. The struts are then the sole source.
    std::optional<PixelRect> workArea;
    PixelRect left, right;  // visible frames
    // Stays empty in the cases that don't know where a panel is. The work area's margin is then
    // taken from both monitors, while a listed panel inside the margin limits the cut to the
    // monitors it touches.
    std::vector<PixelRect> shown = {};  // the root's mapped children
};

class VisibleFrameTest : public ::testing::TestWithParam<DesktopCase> {};

// The partial strut goes in as the first argument of reservedStrut and the plain one as the
// second, with the other left empty, so each loop tests one property by itself. A strut that comes
// back empty is left out of the list.
TEST_P(VisibleFrameTest, StrutsOfTheTopLevelsElseTheWorkArea) {
    const PixelRect root{0, 0, 2560, 1024};
    const auto& c = GetParam();
    std::vector<Strut> struts;
    for (const auto& [window, values] : c.partial)
        if (auto s = reservedStrut(values, {}, window, root)) struts.push_back(*s);
    for (const auto& [window, values] : c.plain)
        if (auto s = reservedStrut({}, values, window, root)) struts.push_back(*s);
    // Both monitors are checked against the same struts and work area, because the usual mistake
    // is a panel on one of them shrinking its neighbour as well.
    EXPECT_EQ(visibleRect({0, 0, 1280, 1024}, struts, root, c.workArea, c.shown), c.left) << c.name;
    EXPECT_EQ(visibleRect({1280, 0, 1280, 1024}, struts, root, c.workArea, c.shown), c.right) << c.name;
}

// Take the work area {0, 24, 2560, 980}: its margins are 24 at the top and 1024 - 1004 = 20 at the
// bottom. The left monitor holds just the bottom bar and keeps 0 to 1004; the right one holds just
// the top bar and keeps 24 to 1024, a height of 1000. The tests are named by index because gtest
// allows no spaces or punctuation in names; the readable name is printed on failure.
INSTANTIATE_TEST_SUITE_P(
    Desktops, VisibleFrameTest,
    ::testing::Values(
        DesktopCase{"icewm: a plain strut reaches only as far as its taskbar",
                    {}, {{{0, 998, 1280, 26}, {0, 0, 0, 26}}}, PixelRect{0, 0, 2560, 998},
                    {0, 0, 1280, 998}, {1280, 0, 1280, 1024}},
        DesktopCase{"i3bar: a range ending on the next monitor's first pixel stays on its own",
                    {{{0, 1001, 1280, 23}, {0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 1280}}}, {}, std::nullopt,
                    {0, 0, 1280, 1001}, {1280, 0, 1280, 1024}},
        DesktopCase{"fluxbox: no struts, a smaller work area, the toolbar's place unknown", {}, {},
                    PixelRect{0, 0, 2560, 1004}, {0, 0, 1280, 1004}, {1280, 0, 1280, 1004}},
        DesktopCase{"fluxbox: its toolbar in the work area's margin on the left monitor only", {}, {},
                    PixelRect{0, 0, 2560, 1004}, {0, 0, 1280, 1004}, {1280, 0, 1280, 1024},
                    {{-10, -10, 12, 12}, {120, 140, 486, 341}, {0, 1004, 1280, 20}, {1300, 600, 600, 424}}},
        DesktopCase{"fluxbox: a toolbar across both monitors cuts both",
                    {}, {}, PixelRect{0, 0, 2560, 1004}, {0, 0, 1280, 1004}, {1280, 0, 1280, 1004},
                    {{640, 1004, 1280, 20}}},
        DesktopCase{"a top toolbar on the right monitor, the bottom one on the left", {}, {},
                    PixelRect{0, 24, 2560, 980}, {0, 0, 1280, 1004}, {1280, 24, 1280, 1000},
                    {{0, 1004, 1280, 20}, {1400, 0, 800, 24}}},
        DesktopCase{"a window off the root's edges is no panel", {}, {}, PixelRect{0, 0, 2560, 1004},
                    {0, 0, 1280, 1004}, {1280, 0, 1280, 1004}, {{-10, -10, 10, 10}, {2560, 1010, 40, 10}}},
        DesktopCase{"icewm's taskbar inside its frame, thin: a work area beside the strut changes nothing",
                    {}, {{{0, 1004, 1280, 20}, {0, 0, 0, 20}}}, PixelRect{0, 0, 2560, 1004},
                    {0, 0, 1280, 1004}, {1280, 0, 1280, 1024}, {{0, 1004, 1280, 20}}},
        DesktopCase{"a work area as large as the root changes nothing", {}, {}, PixelRect{0, 0, 2560, 1024},
                    {0, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
        DesktopCase{"struts win over the work area",
                    {{{1280, 0, 1280, 30}, {0, 0, 30, 0, 0, 0, 0, 0, 1280, 2559, 0, 0}}}, {},
                    PixelRect{0, 0, 2560, 900}, {0, 0, 1280, 1024}, {1280, 30, 1280, 994}},
        DesktopCase{"a strut of zeroes reserves nothing", {}, {{{0, 0, 10, 10}, {0, 0, 0, 0}}}, std::nullopt,
                    {0, 0, 1280, 1024}, {1280, 0, 1280, 1024}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WorkAreaTest, TheCurrentDesktopsEntryElseTheFirst) {
    // Four values for each desktop, one after the other: desktop 1 reads the values at index 4 to
    // 7.
    const std::vector<uint32_t> v{0, 0, 2560, 1004, 0, 30, 2560, 994};
    EXPECT_EQ(workAreaOf(v, 0), (PixelRect{0, 0, 2560, 1004}));
    EXPECT_EQ(workAreaOf(v, 1), (PixelRect{0, 30, 2560, 994}));
    EXPECT_EQ(workAreaOf(v, 7), (PixelRect{0, 0, 2560, 1004}));  // fewer entries than desktops
    // Three values do not make one rectangle, and a rectangle without size is no work area. Both
    // give nothing, so that a caller does not shrink a monitor to zero.
    EXPECT_EQ(workAreaOf({1, 2, 3}, 0), std::nullopt);
    EXPECT_EQ(workAreaOf({0, 0, 0, 0}, 0), std::nullopt);
}

TEST(WindowFrameTest, ExtentsElseTheManagersFrameWindowElseTheWindow) {
    // Spans x 1402 to 1886 and y 162 to 478, which is what a holder has to contain to count as its
    // frame.
    const PixelRect client{1402, 162, 484, 316};
    struct Case {
        const char* name;
        // Present but zero differs from absent: zero extents settle the frame as the client
        // itself, and absent ones let the holder decide.
        std::optional<FrameExtents> extents;
        std::optional<PixelRect> holder;
        PixelRect frame;
    };
    const Case cases[] = {
        {"openbox: extents", FrameExtents{1, 1, 22, 4}, PixelRect{1400, 140, 486, 342}, {1401, 140, 486, 342}},
        {"extents of zero are a frame of their own", FrameExtents{}, PixelRect{1400, 140, 490, 342}, client},
        {"i3 floating: the frame window", std::nullopt, PixelRect{1400, 140, 490, 342}, {1400, 140, 490, 342}},
        {"i3 tiled: the whole tile", std::nullopt, PixelRect{1280, 0, 1280, 1001}, {1280, 0, 1280, 1001}},
        {"a holder that does not contain it", std::nullopt, PixelRect{0, 0, 100, 100}, client},
        {"no window manager", std::nullopt, std::nullopt, client},
    };
    // The openbox row gives x 1402 - 1 = 1401, y 162 - 22 = 140, width 484 + 1 + 1 = 486 and
    // height 316 + 22 + 4 = 342. Its holder starts at x 1400, so the expected 1401 also proves
    // that extents come before the holder.
    for (const auto& c : cases) EXPECT_EQ(windowFrame(client, c.extents, c.holder), c.frame) << c.name;
    EXPECT_EQ(FrameExtents::fromCardinals({1, 2, 3}), std::nullopt);
}

struct DockCase {
    const char* name;
    // The order carries meaning: it breaks ties between equal candidates, and the expected result
    // is an index into this list.
    std::vector<DockCandidate> frontToBack;
    // Empty means that no dock may be found. The fields below are then not looked at, so such
    // cases leave them at their defaults.
    std::optional<size_t> candidate;  // the dock
    size_t monitor = 0;
    ScreenEdge edge = ScreenEdge::Bottom;
    DockEvidence evidence = DockEvidence::Type;
};

class ChooseDockTest : public ::testing::TestWithParam<DockCase> {};

TEST_P(ChooseDockTest, OneRuleOnEveryDesktop) {
    const std::vector<X11Monitor> monitors{monitor(1, {0, 0, 1280, 1024}, true), monitor(2, {1280, 0, 1280, 1024})};
    const auto& c = GetParam();
    const auto choice = chooseDock(c.frontToBack, monitors);
    if (!c.candidate) {
        // The message is built only when the expectation fails, and then choice does hold a value
        // to read.
        EXPECT_EQ(choice.has_value(), false) << c.name << ": took candidate " << choice->candidate;
        return;
    }
    ASSERT_TRUE(choice) << c.name;
    EXPECT_EQ(choice->candidate, *c.candidate) << c.name;
    EXPECT_EQ(choice->monitor, c.monitor) << c.name;
    EXPECT_EQ(choice->edge, c.edge) << c.name;
    EXPECT_EQ(choice->evidence, c.evidence) << c.name;
}

// A strut along the left monitor's bottom edge. The end column is inclusive, hence 1279 for a
// width of 1280.
Strut bottomStrut(int64_t height) {
    Strut s;
    s.bottom = height;
    s.bottomEndX = 1279;
    return s;
}

// One candidate for each kind of evidence: a dock type, a strut, and a bare shape. The fields are
// the rectangle, whether it has the dock type, its strut, and whether it is an application's
// window.
const DockCandidate kTint2{{384, 980, 768, 44}, true, bottomStrut(44), false};
const DockCandidate kIcewmTaskbar{{0, 998, 1280, 26}, false, bottomStrut(26), false};
const DockCandidate kFluxboxToolbar{{0, 1004, 1280, 20}, false, std::nullopt, false};
// Flagged as an application window and listed in front of the real dock, to check that being
// frontmost is not enough.
const DockCandidate kMaximisedXterm{{0, 0, 1280, 1004}, false, std::nullopt, true};

// Stronger evidence goes before stacking order: the typed window wins from the last place, index
// 2. Among equals a bottom bar beats a top one, and on the same edge the frontmost wins, even on
// the second monitor against a dock on the primary one. For a bare shape, 400 of 1280 pixels is
// too short and 200 of 1024 too thick. A strut on the opposite edge does not count as strut
// evidence, so that bar is judged by its shape.
INSTANTIATE_TEST_SUITE_P(
    Desktops, ChooseDockTest,
    ::testing::Values(
        DockCase{"a dock-type window", {kMaximisedXterm, kTint2}, 1, 0, ScreenEdge::Bottom, DockEvidence::Type},
        DockCase{"a strut along its edge", {kIcewmTaskbar}, 0, 0, ScreenEdge::Bottom, DockEvidence::Strut},
        DockCase{"a thin bar flush with an edge that nobody manages", {kMaximisedXterm, kFluxboxToolbar}, 1, 0,
                 ScreenEdge::Bottom, DockEvidence::Shape},
        DockCase{"an application window of that shape is no dock",
                 {{{0, 1004, 1280, 20}, false, std::nullopt, true}}, std::nullopt},
        DockCase{"too short along the edge", {{{0, 1004, 400, 20}, false, std::nullopt, false}}, std::nullopt},
        DockCase{"too thick across it", {{{0, 824, 1280, 200}, false, std::nullopt, false}}, std::nullopt},
        DockCase{"not at an edge", {{{0, 500, 1280, 20}, false, std::nullopt, false}}, std::nullopt},
        DockCase{"a left bar on the right monitor", {{{1280, 0, 40, 1024}, false, std::nullopt, false}}, 0, 1,
                 ScreenEdge::Left, DockEvidence::Shape},
        DockCase{"the type beats a strut and a shape", {kFluxboxToolbar, kIcewmTaskbar, kTint2}, 2, 0,
                 ScreenEdge::Bottom, DockEvidence::Type},
        DockCase{"a strut on another edge counts as shape only",
                 {{{0, 1004, 1280, 20}, false, Strut{.top = 20, .topEndX = 1279}, false}}, 0, 0, ScreenEdge::Bottom,
                 DockEvidence::Shape},
        DockCase{"of equals the bottom one wins", {{{0, 0, 1280, 30}, true, std::nullopt, false}, kTint2}, 1, 0,
                 ScreenEdge::Bottom, DockEvidence::Type},
        DockCase{"of equals on the same edge the frontmost wins",
                 {{{1280, 994, 1280, 30}, true, std::nullopt, false}, kTint2}, 0, 1, ScreenEdge::Bottom,
                 DockEvidence::Type}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DockSpaceTest, AStrutOrForAShapeOnlyBarTheWorkArea) {
    // Ends at y 1004, exactly where the toolbar begins, so the space under the toolbar is left out
    // of the work area.
    const PixelRect shrunk{0, 0, 2560, 1004};
    EXPECT_TRUE(reservesSpace(kIcewmTaskbar, DockEvidence::Strut, std::nullopt));
    EXPECT_TRUE(reservesSpace(kFluxboxToolbar, DockEvidence::Shape, shrunk));
    // A work area equal to the root leaves no margin, so the bar merely floats over the windows.
    EXPECT_FALSE(reservesSpace(kFluxboxToolbar, DockEvidence::Shape, PixelRect{0, 0, 2560, 1024}));
    EXPECT_FALSE(reservesSpace(kFluxboxToolbar, DockEvidence::Shape, std::nullopt));
    // A typed dock without a strut hides itself, whatever the work area says a moment later.
    EXPECT_FALSE(reservesSpace({{384, 980, 768, 44}, true, std::nullopt, false}, DockEvidence::Type, PixelRect{0, 0, 2560, 980}));
}

TEST(PanelCeilingTest, BelowTheLowestPopupAboveEveryOtherWindow) {
    using R = StackRole;
    struct Case {
        const char* name;
        // The reverse of the dock cases' order: here the last entry is the topmost window.
        std::vector<StackEntry> bottomToTop;
        // The id of the window that the panels must stay below. Empty means they can go to the
        // very top.
        std::optional<uint32_t> ceiling;
    };
    const Case cases[] = {
        {"no popups: on top", {{1, R::Other}, {2, R::Own}, {3, R::Other}}, std::nullopt},
        {"a menu above everything", {{1, R::Other}, {2, R::Own}, {3, R::Popup}}, 3u},
        {"the lowest of two menus", {{1, R::Other}, {3, R::Popup}, {2, R::Own}, {4, R::Popup}}, 3u},
        {"a popup under a window stays under it (conky)", {{5, R::Popup}, {1, R::Other}, {2, R::Own}}, std::nullopt},
        {"only popups above the last other window count", {{5, R::Popup}, {1, R::Other}, {6, R::Popup}}, 6u},
        {"nothing else shown", {{2, R::Own}, {7, R::Popup}}, 7u},
        {"empty", {}, std::nullopt},
    };
    // For popup 5, other 1, popup 6 the answer is 6: popup 5 lies under an ordinary window, and
    // going below it would hide the panels behind that window too. The program's own windows don't
    // affect the search, so popup 3 is still found with an own window above it.
    for (const auto& c : cases) EXPECT_EQ(panelCeiling(c.bottomToTop), c.ceiling) << c.name;
}

TEST(WindowLayerTest, TypeAndStateGiveTheLayer) {
    struct Case {
        WindowType type;
        WindowStates states;
        // Whether the window covers a monitor. Among these rows it decides between the desktop
        // background and a widget, both of which have the Desktop type.
        bool covers;
        bool overrideRedirect;
        int layer;
    };
    WindowStates below;
    below.below = true;
    WindowStates above;
    above.above = true;
    const Case cases[] = {
        {WindowType::Normal, {}, false, false, WindowLayer::normal},
        {WindowType::Dialog, {}, false, false, WindowLayer::normal},
        {WindowType::Normal, below, false, false, WindowLayer::below},
        {WindowType::Utility, above, false, false, WindowLayer::above},
        {WindowType::Desktop, {}, true, false, WindowLayer::desktop},
        {WindowType::Desktop, {}, false, false, WindowLayer::widget},
        {WindowType::Dock, below, false, false, WindowLayer::dock},
        {WindowType::Notification, {}, false, false, WindowLayer::notification},
        {WindowType::Menu, {}, false, true, WindowLayer::popup},
        {WindowType::Normal, {}, false, true, WindowLayer::popup},
    };
    // The rows also fix what wins: a dock stays in the dock layer even when its state asks for
    // below, and an override-redirect window is a popup whether its type is Menu or Normal.
    for (const auto& c : cases)
        EXPECT_EQ(windowLayer(c.type, c.states, c.covers, c.overrideRedirect), c.layer) << int(c.type);
    // The widget layer has to lie inside the range given for widgets, or code that tests for the
    // range would miss windows placed at the default layer.
    EXPECT_GE(WindowLayer::widget, WindowLayer::widgetMin);
    EXPECT_LE(WindowLayer::widget, WindowLayer::widgetMax);
}

// Which windows nobody manages join the window list as desktop widgets: the card of any process,
// none of the override-redirect windows that are something else.
TEST(UnmanagedWidgetTest, OnlyOverrideRedirectDesktopTypedWindowsSmallerThanAMonitor) {
    // Size is compared with single monitors, so a desktop window filling just the second one is
    // already a background and no widget.
    const std::vector<X11Monitor> monitors{monitor(1, {0, 0, 1280, 1024}, true), monitor(2, {1280, 0, 1280, 1024})};
    const struct {
        const char* window;
        bool overrideRedirect, typedDesktop;
        PixelRect rect;
        bool widget;
    } cases[] = {
        {"countdown card", true, true, {912, 8, 360, 180}, true},
        {"card dragged onto the right monitor", true, true, {2000, 600, 360, 180}, true},
        {"managed desktop widget (listed by its manager)", false, true, {912, 8, 360, 180}, false},
        {"fluxbox's toolbar (no type)", true, false, {0, 1004, 1280, 20}, false},
        {"desktop window over a monitor", true, true, {1280, 0, 1280, 1024}, false},
        {"desktop window over both monitors", true, true, {0, 0, 2560, 1024}, false},
        {"empty window", true, true, {10, 10, 0, 0}, false},
    };
    // All conditions must hold together. The managed card fails on the first flag alone, which
    // keeps a window that its manager already lists from appearing twice.
    for (const auto& c : cases)
        EXPECT_EQ(isUnmanagedWidget(c.overrideRedirect, c.typedDesktop, c.rect, monitors), c.widget) << c.window;
}

TEST(DockEdgeTest, ABarAlongAnEdgeIsADock) {
    // A monitor away from the root's origin, so that edges have to be measured from the monitor: a
    // left bar begins at x 1280, not 0.
    const PixelRect m{1280, 0, 1280, 1024};
    EXPECT_EQ(dockEdge({1664, 976, 512, 48}, m), ScreenEdge::Bottom);
    // Ends at 975 + 47 = 1022, two pixels above the monitor's bottom at 1024, and still counts as
    // touching it.
    EXPECT_EQ(dockEdge({1664, 975, 512, 47}, m), ScreenEdge::Bottom);  // within 2 px
    EXPECT_EQ(dockEdge({1280, 0, 1280, 30}, m), ScreenEdge::Top);
    EXPECT_EQ(dockEdge({1280, 100, 60, 800}, m), ScreenEdge::Left);
    // 2500 + 60 = 2560 is the monitor's right edge. The bar is taller than wide, so it belongs to
    // a side and not to the top or bottom.
    EXPECT_EQ(dockEdge({2500, 100, 60, 800}, m), ScreenEdge::Right);
    EXPECT_EQ(dockEdge({1664, 900, 512, 48}, m), std::nullopt);  // floating
}

TEST(ProcFsTest, NamesComeFromCommWithTheExecutablesFullName) {
    test::TempDir dir;
    // Builds one process directory as /proc would show it: comm ends in a newline that the reader
    // has to strip, and exe is a symbolic link. The link's target need not exist on the test
    // machine, so only the link itself may be read.
    auto make = [&](int pid, const std::string& comm, const std::string& exe) {
        const auto d = dir.path() / std::to_string(pid);
        std::filesystem::create_directories(d);
        std::ofstream(d / "comm") << comm << "\n";
        if (!exe.empty()) std::filesystem::create_symlink(exe, d / "exe");
    };
    make(10, "xterm", "/usr/bin/xterm");
    // Linux cuts comm to 15 characters, which is exactly the length of this one. The full name has
    // to come from the last part of the exe path.
    make(11, "gnome-terminal-", "/usr/libexec/gnome-terminal-server");
    make(12, "python3", "");  // another user's process: no readable exe
    ProcFs proc(dir.path().string());
    EXPECT_EQ(proc.application(10), (RunningApplication{10, "xterm", "/usr/bin/xterm"}));
    // The pointer access relies on process 11 being found; its directory was made above.
    EXPECT_EQ(proc.application(11)->name, "gnome-terminal-server");
    EXPECT_EQ(proc.application(12), (RunningApplication{12, "python3", ""}));
    // No directory exists for 13, as happens when a process ends between being listed and being
    // read. Zero and negative numbers are no process ids and give nothing either.
    EXPECT_FALSE(proc.application(13));
    EXPECT_FALSE(proc.application(0));
    EXPECT_FALSE(proc.application(-10));
}

TEST(CoveredByTest, OnlyWhenEveryPixelLiesUnderSomeRectangle) {
    // Spans x 100 to 460 and y 100 to 280, with the far edges outside. The cases below are built
    // around these limits.
    const PixelRect card{100, 100, 360, 180};
    struct Case {
        const char* name;
        std::vector<PixelRect> covers;
        bool covered;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"one window over it all", {{0, 0, 1280, 1024}}, true},
        {"the same rectangle", {card}, true},
        {"one pixel short", {{100, 100, 360, 179}}, false},
        {"two halves side by side", {{0, 0, 280, 1024}, {280, 0, 500, 1024}}, true},
        {"four quarters overlapping", {{90, 90, 200, 100}, {270, 90, 200, 100}, {90, 180, 200, 110}, {270, 180, 200, 110}}, true},
        {"a hole in the middle", {{100, 100, 360, 80}, {100, 200, 360, 80}, {100, 180, 100, 20}, {300, 180, 160, 20}}, false},
        {"beside it", {{460, 100, 400, 180}}, false},
        {"an empty rectangle", {{100, 100, 0, 0}}, false},
    };
    // Covers may join forces: halves that meet at x 280 leave no gap, and overlaps do no harm. In
    // the hole case the strips leave x 200 to 300, y 180 to 200 open, so summing up areas or
    // checking the corners would not be enough.
    for (const Case& c : cases) EXPECT_EQ(coveredBy(card, c.covers), c.covered) << c.name;
    // An area without pixels has none left uncovered, so it counts as covered even by an empty
    // list.
    EXPECT_TRUE(coveredBy({5, 5, 0, 10}, {})) << "an empty area";
}

// A monitor's identity outlives the X server (its number, a name atom, does not): a version-5
// UUID of the name and EDID, so the same monitor on the same connector keeps its saved places.
// The expected values come from an independent SHA-1 version-5 implementation.
TEST(MonitorUuidTest, NameBasedOnNameAndEdid) {
    // The length is given because the data starts with a zero byte; without it the string would
    // end there and be empty.
    std::string edid("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8);
    // Brings the block to 8 + 120 = 128 bytes.
    for (int i = 0; i < 120; ++i) edid += char(i);
    std::string twin = edid;
    twin[12] = 1;  // the same model with another serial number
    struct Case {
        const char* name;
        std::string edid;
        std::string uuid;
    } cases[] = {
        {"DP-1", "", "53B3BC01-3D21-58EB-9A61-46B3233CF4B3"},
        {"DP-1", edid, "8EF436AD-2087-50FA-A8AF-8D5D0819542E"},
        {"DP-1", twin, "C23BD625-C285-5BFB-AB71-C5A81C9CF0BB"},
        {"screen", "", "83BC28F6-3C66-54A0-9AAB-DA63EF2F2D6A"},
        {"", edid, ""},  // no name, no identity: the key falls back to the number
    };
    // The name is required and the EDID is not: a name alone still gives an identifier, while an
    // EDID without a name gives an empty string. The three DP-1 rows differ only in their EDID, so
    // each must give its own value, and a change to how name and EDID are combined would lose the
    // places already saved.
    for (const Case& c : cases) EXPECT_EQ(monitorUuid(c.name, c.edid), c.uuid) << c.name << " " << c.edid.size();
}

}  // namespace
}  // namespace tevra
