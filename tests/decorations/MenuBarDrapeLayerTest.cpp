// The menu-bar garland: runs round a notch (X11 reports none, so notches come from fixtures), its
// knots and bows, the side strands, and the layer's visibility and redraw key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "decorations/MenuBarDrapeLayer.h"
#include "platform/render/Layer.h"
#include "stage/ScreenInfo.h"
#include "platform/SplitMix64.h"
#include "state/WinterContent.h"

using namespace tevra;
using Piece = DockDrapeLayer::Piece;

namespace {

double aspectTwo(const AssetName&) { return 2; }

// Band 20 on a 1000 × 600 screen: strands 20 wide and 10 high (o = 5), one name per kind.
DockDrape spec(bool end = true) {
    DockDrape d;
    d.strand = {"s"};
    d.strandWidth = 1;
    d.strandStep = 0.5;
    d.swagSpan = 5;
    d.sag = 0.2;
    d.hangers = {"h0", "h1", "h2"};
    d.hangerHeight = 0.5;
    d.knots = {"k"};
    d.knotWidth = 0.5;
    if (end) d.end = AssetName("bow");
    d.endWidth = 1;
    return d;
}
constexpr Size kScreen{1000, 600};
constexpr double kBand = 20;

long countNamed(const std::vector<Piece>& pieces, const AssetName& name) {
    return std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.name == name; });
}

struct NotchCase {
    const char* name;
    std::optional<Rect> notch;
    bool notchBow;
    bool end;
    bool detour;     // strands run down round the notch
    long knots;      // swag joins plus notch knots
    long bows;
};

class MenuBarNotch : public testing::TestWithParam<NotchCase> {};

TEST_P(MenuBarNotch, RunsKnotsAndBowsRoundTheNotch) {
    const NotchCase c = GetParam();
    const auto pieces = MenuBarDrapeLayer::layout(spec(c.end), c.notch, c.notchBow, aspectTwo, kScreen, kBand);
    // The garland line is at 600 − 0.55·5; the detour takes strands well below it.
    const double lowest = std::min_element(pieces.top.begin(), pieces.top.end(), [](const Piece& a, const Piece& b) {
        return (a.name == "s" ? a.center.y : 1e9) < (b.name == "s" ? b.center.y : 1e9);
    })->center.y;
    EXPECT_EQ(lowest < 580, c.detour) << lowest;
    EXPECT_EQ(countNamed(pieces.top, "k"), c.knots);
    EXPECT_EQ(countNamed(pieces.top, "bow"), c.bows);
}

// margin = max(6, 0.45·20) = 9. One run of 982 pt: round(982 / 100) = 10 swags, 9 joins. Round a
// notch at 450…550 (grown by 2.25), two runs of 438.75 pt: 4 swags each, 3 + 3 joins.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuBarNotch,
    testing::Values(
        NotchCase{"noNotchNoDetourEvenWithTheBowOn", std::nullopt, true, true, false, 9, 2},
        NotchCase{"notchWithThreeKnots", Rect{450, 570, 100, 30}, false, true, true, 6 + 3, 2},
        NotchCase{"notchBowReplacesTheThirdKnot", Rect{450, 570, 100, 30}, true, true, true, 6 + 2, 3},
        NotchCase{"notchBowWithoutABowAsset", Rect{450, 570, 100, 30}, true, false, true, 6 + 3, 0},
        // less than one band of run left of the notch: straight across, 9 joins
        NotchCase{"notchTooNearTheLeftEnd", Rect{15, 570, 100, 30}, true, true, false, 9, 2},
        NotchCase{"notchTooNearTheRightEnd", Rect{880, 570, 100, 30}, true, true, false, 9, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuBarDrapeLayout, HangerNamesRunOnAcrossTheRuns) {
    const auto pieces = MenuBarDrapeLayer::layout(spec(), Rect{450, 570, 100, 30}, false, aspectTwo, kScreen, kBand);
    // The top list starts with the hangers: 4 swags left (h0 h1 h2 h0), then the right run goes on.
    std::vector<std::string> names;
    for (const Piece& p : pieces.top)
        if (p.name.rawValue[0] == 'h') names.push_back(p.name.rawValue);
    EXPECT_EQ(names, (std::vector<std::string>{"h0", "h1", "h2", "h0", "h1", "h2", "h0", "h1"}));
    // The right run's first hanger hangs right of the notch.
    EXPECT_GT(pieces.top[4].center.x, 550);
}

TEST(MenuBarDrapeLayout, ZeroSagRunsStraight) {
    DockDrape flat = spec();
    flat.sag = 0;
    const auto pieces = MenuBarDrapeLayer::layout(flat, std::nullopt, false, aspectTwo, kScreen, kBand);
    const double lineY = 600 - 0.55 * 5;
    for (const Piece& p : pieces.top)
        if (p.name == "s") {
            EXPECT_NEAR(p.center.y, lineY, 0.04 * kBand + 1e-9);
        }
    // Side strands are straight vertical lines (the offset moves a sprite along the normal: ±x).
    for (const Piece& p : pieces.left)
        if (p.name == "s") {
            EXPECT_NEAR(p.center.x, 0.55 * 5, 0.04 * kBand + 1e-9);
        }
    for (const Piece& p : pieces.right)
        if (p.name == "s") {
            EXPECT_NEAR(p.center.x, 1000 - 0.55 * 5, 0.04 * kBand + 1e-9);
        }
}

TEST(MenuBarDrapeLayout, SideStrandsEndOneBandBelowTheScreenAndShareOneGenerator) {
    const DockDrape d = spec();
    const auto pieces = MenuBarDrapeLayer::layout(d, std::nullopt, false, aspectTwo, kScreen, kBand);
    const double lineY = 600 - 0.55 * 5, o = 5;
    double lowest = 1e9;
    for (const Piece& p : pieces.left)
        if (p.name == "s") lowest = std::min(lowest, p.center.y);
    // Sprites every 10 pt of arc down to −20, give or take the step and the offset.
    EXPECT_LT(lowest, -20 + 10 + 0.8 + 1e-9);
    EXPECT_GE(lowest, -20 - 0.8 - 1e-9);

    // The right strand goes on with the generator the left one advanced.
    SplitMix64 shared(0x51DEC0DE);
    EXPECT_EQ(MenuBarDrapeLayer::sideStrand(d, shared, aspectTwo, 0.55 * o, 1, lineY, kBand, o), pieces.left);
    EXPECT_EQ(MenuBarDrapeLayer::sideStrand(d, shared, aspectTwo, 1000 - 0.55 * o, -1, lineY, kBand, o), pieces.right);
    SplitMix64 fresh(0x51DEC0DE);
    EXPECT_NE(MenuBarDrapeLayer::sideStrand(d, fresh, aspectTwo, 1000 - 0.55 * o, -1, lineY, kBand, o), pieces.right);
    // The right side's hangers start half the list on.
    const auto firstHanger = [](const std::vector<Piece>& side) {
        return std::find_if(side.begin(), side.end(), [](const Piece& p) { return p.name.rawValue[0] == 'h'; })->name;
    };
    EXPECT_EQ(firstHanger(pieces.left), AssetName("h0"));
    EXPECT_EQ(firstHanger(pieces.right), AssetName("h1"));
}

struct EmptyCase {
    const char* name;
    Size screen;
    double band;
    bool strands;
    bool top, sides;
};

class MenuBarEmpty : public testing::TestWithParam<EmptyCase> {};

TEST_P(MenuBarEmpty, NoRoomNoGarland) {
    const EmptyCase c = GetParam();
    DockDrape d = spec();
    if (!c.strands) d.strand.clear();
    const auto pieces = MenuBarDrapeLayer::layout(d, std::nullopt, false, aspectTwo, c.screen, c.band);
    EXPECT_EQ(!pieces.top.empty(), c.top);
    EXPECT_EQ(!pieces.left.empty(), c.sides);
    EXPECT_EQ(!pieces.right.empty(), c.sides);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuBarEmpty,
    testing::Values(EmptyCase{"sixBandsWideIsTooNarrow", {120, 600}, 20, true, false, false},
                    EmptyCase{"justWiderThanSixBands", {121, 600}, 20, true, true, true},
                    EmptyCase{"zeroBand", {1000, 600}, 0, true, false, false},
                    EmptyCase{"noStrandSprites", {1000, 600}, 20, false, false, false},
                    // the garland line (22 − 2.75) is not above one band (20): no side strands
                    EmptyCase{"lineNotAboveOneBand", {1000, 22}, 20, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the layer ----------------------------------------------------------------------------------

ScreenInfo screen(double width = 1280) {
    ScreenInfo s;
    s.id = 1;
    s.frame = {0, 0, width, 1024};
    s.overlayFrame = {0, 0, width, 1000};
    s.menuBarHeight = 24;
    return s;
}

TEST(MenuBarDrapeLayer, SuppressedHidesItWithoutANewLayout) {
    MenuBarDrapeLayer drape;
    drape.update(winterMenuBarDrape(), screen(), true, false);
    EXPECT_FALSE(drape.layer()->isHidden());
    EXPECT_EQ(drape.layer()->frame(), Rect(0, 0, 1280, 1024));
    const void* drawn = drape.top()->contents().identity();
    drape.suppressed = true;
    drape.updateVisibility();
    EXPECT_TRUE(drape.layer()->isHidden());
    drape.suppressed = false;
    drape.updateVisibility();
    EXPECT_FALSE(drape.layer()->isHidden());
    EXPECT_EQ(drape.top()->contents().identity(), drawn);
    // Switched off and on with the same screen: the stored bitmap, at once.
    drape.shown = false;
    drape.updateVisibility();
    EXPECT_TRUE(drape.layer()->isHidden());
    drape.update(winterMenuBarDrape(), screen(), true, false);
    EXPECT_FALSE(drape.layer()->isHidden());
    EXPECT_EQ(drape.top()->contents().identity(), drawn);
}

TEST(MenuBarDrapeLayer, SidesOffClearsTheSideStrandsOnly) {
    MenuBarDrapeLayer drape;
    drape.update(winterMenuBarDrape(), screen(), true, false);
    ASSERT_FALSE(drape.left()->contents().isNull());
    ASSERT_FALSE(drape.right()->contents().isNull());
    // The side strands hang from the top corners down past the bottom.
    EXPECT_LT(drape.left()->frame().minY(), 0);
    EXPECT_GT(drape.right()->frame().maxX(), 1280 - 24);
    drape.update(winterMenuBarDrape(), screen(), false, false);
    EXPECT_TRUE(drape.left()->contents().isNull());
    EXPECT_TRUE(drape.right()->contents().isNull());
    EXPECT_FALSE(drape.top()->contents().isNull());
    EXPECT_FALSE(drape.layer()->isHidden());
}

TEST(MenuBarDrapeLayer, ANarrowScreenStaysHiddenWhileShown) {
    MenuBarDrapeLayer drape;
    drape.update(winterMenuBarDrape(), screen(1280), true, false);
    drape.update(winterMenuBarDrape(), screen(6 * 24), true, false);
    EXPECT_TRUE(drape.shown);
    EXPECT_TRUE(drape.top()->contents().isNull());
    EXPECT_TRUE(drape.layer()->isHidden());
}

TEST(MenuBarDrapeLayer, TheNotchIsKeyedInOverlayCoordinates) {
    MenuBarDrapeLayer drape;
    ScreenInfo s = screen();
    s.frame = {1280, 0, 1280, 1024};
    s.overlayFrame = {1280, 0, 1280, 1000};
    s.notch = Rect{1800, 994, 200, 30};
    drape.update(winterMenuBarDrape(), s, true, true);
    ASSERT_TRUE(drape.drawn());
    EXPECT_EQ(drape.drawn()->notch, Rect(520, 994, 200, 30));
    const void* drawn = drape.top()->contents().identity();
    s.scale = 2;  // the backing scale is part of the key
    drape.update(winterMenuBarDrape(), s, true, true);
    EXPECT_NE(drape.top()->contents().identity(), drawn);
}

}  // namespace

// Each part of the garland steps aside while a window reaches into it (a maximised window's title
// bar under the band, a window against a side), and comes back once it has gone; widgets do not count.
TEST(MenuBarDrapeLayer, EachPartStepsAsideForTheWindowsUnderIt) {
    struct Case {
        const char* name;
        double originX;
        Rect window;
        bool widget, top, left, right;  // the parts hidden
        std::optional<Rect> bar = std::nullopt;  // a panel's bar
    };
    const Case cases[] = {
        {"a maximised window", 0, {0, 0, 1280, 1000}, false, true, true, true},
        {"a window clear of them all", 0, {200, 200, 600, 400}, false, false, false, false},
        {"a title bar under the band", 0, {400, 600, 400, 424}, false, true, false, false},
        {"a window against the left side", 0, {0, 100, 300, 300}, false, false, true, false},
        {"against the right side of the second screen", 1280, {2200, 100, 360, 200}, false, false, false, true},
        {"the first screen's window beside the second screen", 1280, {1000, 100, 240, 900}, false, false, false, false},
        {"a maximised frame's border 4 pt into the second screen", 1280, {-4, -4, 1288, 1008}, false, false, false, false},
        {"a window 10 pt into the second screen", 1280, {1000, 100, 290, 900}, false, true, true, false},
        {"a widget under the band", 0, {400, 600, 400, 424}, true, false, false, false},
        {"a panel across the bottom", 0, {200, 200, 600, 400}, false, false, true, true, Rect(0, 0, 1280, 20)},
        {"a panel on the other screen", 1280, {1480, 200, 600, 400}, false, false, false, false, Rect(0, 0, 1280, 20)},
    };
    for (const Case& c : cases) {
        MenuBarDrapeLayer drape;
        ScreenInfo s = screen();
        s.frame = s.frame.offsetBy(c.originX, 0);
        s.overlayFrame = s.overlayFrame.offsetBy(c.originX, 0);
        drape.update(winterMenuBarDrape(), s, true, false);
        TrackedWindow w;
        w.id = 7;
        w.frame = c.window;
        w.isWidget = c.widget;
        const bool changed = drape.avoid({w}, s.overlayFrame.origin, c.bar);
        EXPECT_EQ(changed, c.top || c.left || c.right) << c.name;
        EXPECT_EQ(drape.top()->isHidden(), c.top) << c.name;
        EXPECT_EQ(drape.left()->isHidden(), c.left) << c.name;
        EXPECT_EQ(drape.right()->isHidden(), c.right) << c.name;
        EXPECT_FALSE(drape.layer()->isHidden()) << c.name;
        EXPECT_FALSE(drape.avoid({w}, s.overlayFrame.origin, c.bar)) << c.name << ": nothing new";
        drape.avoid({}, s.overlayFrame.origin);
        EXPECT_FALSE(drape.top()->isHidden() || drape.left()->isHidden() || drape.right()->isHidden()) << c.name;
    }
}
