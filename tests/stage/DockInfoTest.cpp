/*
 * Checks where the Dock's bar is placed, from preferences, screen gaps, running applications and,
 * when there is one, a measured reading. The gap under a screen's visible frame decides whether a
 * dock is there and how high its bar is; the horizontal extent comes from a reading, then a known
 * extent, then an estimate from the tiles. The environment and the last result are static, so the
 * fixture resets them around each test. Tests change the fixture's fields, and the installed
 * callbacks see the new values on the next call.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "stage/DockInfo.h"

using namespace tevra;

namespace {

ScreenInfo screenInfo(uint32_t id, Rect frame) {
    ScreenInfo s;
    s.id = id;
    s.frame = frame;
    s.overlayFrame = frame;
    return s;
}

class DockInfoFixture : public testing::Test {
protected:
    DockInfoFixture() {
        // The last result is kept between calls and would otherwise leak in from an earlier test.
        DockInfo::forgetLast();
        install();
    }
    // The static environment holds callbacks into this fixture and a pointer to its defaults, so
    // it is emptied while those members still exist.
    ~DockInfoFixture() override {
        DockInfo::setEnvironment({});
        DockInfo::forgetLast();
    }
    void install() {
        DockInfo::Environment env;
        env.preferences = [this] { return prefs; };
        env.screens = [this] { return system; };
        env.dockApplications = [this] { return running; };
        env.systemAtLeast26 = [this] { return modern; };
        env.defaults = &defaults;
        DockInfo::setEnvironment(env);
    }
    // One screen of the given width whose visible frame starts `gap` above its bottom.
    void oneScreen(double width, double gap, uint32_t id = 1) {
        system = {{id, {0, 0, width, 900}, {0, gap, width, 900 - gap}}};
        screens = {screenInfo(id, {0, 0, width, 900})};
    }

    std::optional<DockInfo::Preferences> prefs = DockInfo::Preferences{};
    std::vector<DockInfo::SystemScreen> system;
    std::vector<ScreenInfo> screens;
    std::vector<std::optional<std::string>> running;
    bool modern = false;
    MemoryDefaults defaults;
};

}  // namespace

TEST_F(DockInfoFixture, OnlyAVisibleBottomDockCounts) {
    oneScreen(1440, 70);
    // The gap alone would be enough for a dock here; the false second argument rules it out.
    EXPECT_FALSE(DockInfo::current(screens, false, std::nullopt));
    prefs->orientation = "left";
    EXPECT_FALSE(DockInfo::current(screens, true, std::nullopt));
    prefs->orientation = "bottom";
    prefs->autohide = true;
    EXPECT_FALSE(DockInfo::current(screens, true, std::nullopt));
    prefs->autohide = false;
    EXPECT_TRUE(DockInfo::current(screens, true, std::nullopt));
    prefs.reset();  // no preferences at all: bottom, shown
    EXPECT_TRUE(DockInfo::current(screens, true, std::nullopt));
}

TEST_F(DockInfoFixture, GapThresholdAndTileFromGap) {
    const struct {
        double gap;
        // A gap of 20 is not enough and 21 is. Gaps of 21 and 50 both give a tile of 16, so small
        // gaps meet a floor, while 70 gives 28.
        std::optional<double> tile;
    } cases[] = {{20, std::nullopt}, {21, 16}, {50, 16}, {70, 28}, {200, 128}};
    for (const auto& c : cases) {
        // Keeps the rows independent: a remembered dock could otherwise answer for a row that
        // should find none.
        DockInfo::forgetLast();
        oneScreen(1440, c.gap);
        const auto info = DockInfo::current(screens, true, std::nullopt);
        ASSERT_EQ(info.has_value(), c.tile.has_value()) << c.gap;
        if (!info) continue;
        EXPECT_EQ(info->tile, *c.tile) << c.gap;
        // The bar keeps 4 pt clear below and above, so a gap of 70 gives a bar from 4 to 66, 62
        // high.
        EXPECT_EQ(info->bar.minY(), 4);
        EXPECT_EQ(info->bar.height(), c.gap - 8);
    }
}

TEST_F(DockInfoFixture, EstimateFromTilesIsCentredAndCapped) {
    prefs->tilesize = 48;
    for (int i = 0; i < 10; ++i) prefs->persistentApps.push_back("app" + std::to_string(i));
    prefs->recentApps = {"r1", "r2", "r3"};
    prefs->persistentOthers = {std::nullopt};
    // Against the lists above, only x1 and x2 are extras: app1 and r1 already have tiles, and the
    // Finder and the entry without an identifier add none.
    running = {"app1", "r1", "x1", "x2", "com.apple.finder", std::nullopt};
    oneScreen(1440, 70);
    auto info = DockInfo::current(screens, true, std::nullopt);
    ASSERT_TRUE(info);
    // The 17 icons are 10 apps, 3 recents, 1 other, 2 extras and 1 that is present even in an
    // empty dock. At tile 48 that is 17 × 67.68 for the icons, 2 × 29.76 for the separators and
    // 90.24 for the ends, together 1300.32.
    EXPECT_NEAR(info->bar.width(), 1300.32, 1e-9);
    EXPECT_NEAR(info->bar.midX(), 720, 1e-9);
    oneScreen(1280, 70);
    info = DockInfo::current(screens, true, std::nullopt);
    // The same estimate no longer fits, so it is cut to the screen width less 16, which leaves 8
    // pt on either side once centred.
    EXPECT_NEAR(info->bar.width(), 1264, 1e-9);
    EXPECT_NEAR(info->bar.midX(), 640, 1e-9);

    prefs->showRecents = false;  // recents ignored; r1 now counts as a running extra
    oneScreen(1440, 70);
    info = DockInfo::current(screens, true, std::nullopt);
    // extras 3 (r1, x1, x2), icons 15, separators 2
    EXPECT_NEAR(info->bar.width(), 2 * 48 * 0.94 + 2 * 48 * 0.62 + 15 * 1.41 * 48, 1e-9);
}

TEST_F(DockInfoFixture, ReadingReplacesTheEstimateOnlyOnTheDockScreen) {
    // Only the first screen has a gap, so the dock belongs there whatever a reading says.
    system = {{1, {0, 0, 1440, 900}, {0, 70, 1440, 830}}, {2, {1440, 0, 1280, 900}, {1440, 0, 1280, 900}}};
    screens = {screenInfo(1, {0, 0, 1440, 900}), screenInfo(2, {1440, 0, 1280, 900})};
    auto info = DockInfo::current(screens, true, Rect(300, 10, 800, 60));
    // The reading supplies x and width only. Its own y of 10 and height of 60 give way to the 4
    // and 62 derived from the gap of 70.
    EXPECT_EQ(info->bar, Rect(300, 4, 800, 62));
    info = DockInfo::current(screens, true, Rect(1500, 10, 800, 60));  // middle on the other screen
    EXPECT_NEAR(info->bar.midX(), 720, 1e-9);
}

// A dock whose window tells its extent (an X11 panel) is not estimated from tiles it has none of;
// a reading still wins, and an extent on another screen is ignored like a reading there.
TEST_F(DockInfoFixture, AKnownExtentStandsInForTheEstimate) {
    system = {{1, {0, 0, 1440, 900}, {0, 70, 1440, 830}}, {2, {1440, 0, 1280, 900}, {1440, 0, 1280, 900}}};
    screens = {screenInfo(1, {0, 0, 1440, 900}), screenInfo(2, {1440, 0, 1280, 900})};
    // Captured by reference, so each row changes what barExtent answers without installing the
    // environment again.
    std::optional<Rect> extent;
    auto env = DockInfo::Environment{};
    env.preferences = [this] { return prefs; };
    env.screens = [this] { return system; };
    env.dockApplications = [this] { return running; };
    env.defaults = &defaults;
    env.barExtent = [&] { return extent; };
    DockInfo::setEnvironment(env);
    const struct {
        // With no tile size and no tiles set, the estimate uses 28 from the gap of 70. An empty
        // dock is 3.91 tiles wide (1.88 for the ends, 1.41 for one icon, 0.62 for one separator),
        // so 109.48, starting at 665.26.
        std::optional<Rect> extent, reading;
        double minX, width;
    } cases[] = {
        {Rect(336, 0, 768, 70), std::nullopt, 336, 768},
        {Rect(336, 0, 768, 70), Rect(300, 10, 800, 60), 300, 800},
        {Rect(1600, 0, 768, 70), std::nullopt, 720 - 3.91 * 28 / 2, 3.91 * 28},  // the estimate
        {std::nullopt, std::nullopt, 720 - 3.91 * 28 / 2, 3.91 * 28},
    };
    for (const auto& c : cases) {
        extent = c.extent;
        const auto info = DockInfo::current(screens, true, c.reading);
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->bar.minX(), c.minX, 1e-9);
        EXPECT_NEAR(info->bar.width(), c.width, 1e-9);
        EXPECT_EQ(info->bar.minY(), 4) << "the height still comes from the gap";
    }
}

TEST_F(DockInfoFixture, RemembersTheLastResultWhileItsScreenExists) {
    oneScreen(1440, 70, 7);
    const auto first = DockInfo::current(screens, true, std::nullopt);
    oneScreen(1440, 0, 7);  // the gap is gone (full screen, say)
    EXPECT_EQ(DockInfo::current(screens, true, std::nullopt), first);
    // Same geometry but another screen id: the remembered dock belongs to screen 7, so it no
    // longer applies.
    oneScreen(1440, 0, 8);
    EXPECT_FALSE(DockInfo::current(screens, true, std::nullopt));
}

TEST_F(DockInfoFixture, CornerShapeAndOverride) {
    // On the older system 48 gives a quarter, 12, with exponent 2. On the newer one it gives
    // 35.52, which is 0.74 × 48, with exponent 3.
    EXPECT_EQ(DockInfo::cornerShape(48), (CornerShape{12, 2}));
    modern = true;
    EXPECT_NEAR(DockInfo::cornerShape(48).extent, 35.52, 1e-12);
    EXPECT_EQ(DockInfo::cornerShape(48).exponent, 3);
    // The override replaces the extent alone; the exponent still follows the system version, as
    // the last two checks show.
    defaults.setDouble("debug.dockCornerExtent", 20);
    EXPECT_EQ(DockInfo::cornerShape(48), (CornerShape{20, 3}));
    modern = false;
    EXPECT_EQ(DockInfo::cornerShape(48), (CornerShape{20, 2}));
}

TEST_F(DockInfoFixture, SignatureFollowsTilesAndSettingsNotScreens) {
    oneScreen(1440, 70);
    const auto empty = DockInfo::signature();
    // The section names stay in the list even when empty, so a tile moving from one section to
    // another changes the signature. A setting that is absent is written as a dash.
    EXPECT_EQ(empty, (std::vector<std::string>{"persistent-apps", "recent-apps", "persistent-others", "orientation=-",
                                               "autohide=-", "show-recents=-", "tilesize=-"}));
    prefs->persistentApps = {"a", std::nullopt};
    EXPECT_EQ(DockInfo::signature()[1], "a");
    // A tile without an identifier still takes its place as a question mark, so adding or removing
    // one is noticed.
    EXPECT_EQ(DockInfo::signature()[2], "?");
    const auto withApps = DockInfo::signature();
    oneScreen(1920, 70, 2);
    EXPECT_EQ(DockInfo::signature(), withApps);
    prefs->tilesize = 48;
    EXPECT_NE(DockInfo::signature(), withApps);
    EXPECT_EQ(DockInfo::signature().back(), "tilesize=48");
    // The screen change that left the signature alone is visible here instead, so a caller that
    // wants to notice both has to compare both.
    EXPECT_EQ(DockInfo::bottomInsets(), std::vector<double>{70});
}

// Panels that say themselves whether they hide: a thin one is the dock, and where panels stand on
// both screens, the dock is on the screen holding the dock's window.
TEST_F(DockInfoFixture, APanelOfAnyThicknessIsTheDockOnItsOwnScreen) {
    std::optional<Rect> extent;
    auto env = DockInfo::Environment{};
    env.preferences = [this] { return prefs; };
    env.screens = [this] { return system; };
    env.defaults = &defaults;
    // With inset and minimum gap at 0 the bar fills the whole strip, and a 20 px panel counts,
    // which the default threshold would refuse. A gap of 0 is still no dock.
    env.barInset = 0;
    env.minimumGap = 0;
    env.barExtent = [&] { return extent; };
    DockInfo::setEnvironment(env);
    screens = {screenInfo(1, {0, 0, 1280, 1024}), screenInfo(2, {1280, 0, 1280, 1024})};
    const struct {
        const char* name;
        double leftGap, rightGap;
        // The extent picks between screens that both have a strip. In the fourth row it lies on a
        // screen without one, so the dock goes to the other screen and is estimated there: 3.91 ×
        // 20 = 78.2 wide, centred on 1920.
        std::optional<Rect> extent;
        std::optional<uint32_t> screen;
        Rect bar;
    } cases[] = {
        {"i3bar, 20 px, on the left", 20, 20, Rect(0, 0, 1280, 20), 1, Rect(0, 0, 1280, 20)},
        {"i3bar's dock on the right", 20, 20, Rect(1280, 0, 1280, 20), 2, Rect(1280, 0, 1280, 20)},
        {"icewm's taskbar, left only", 26, 0, Rect(0, 0, 1280, 26), 1, Rect(0, 0, 1280, 26)},
        {"a panel window on a screen without a strip", 0, 20, Rect(0, 0, 1280, 20), 2, Rect(1280 + 640 - 3.91 * 20 / 2, 0, 3.91 * 20, 20)},
        {"no strip anywhere", 0, 0, Rect(0, 0, 1280, 20), std::nullopt, Rect()},
    };
    for (const auto& c : cases) {
        // Needed for the last row: the fourth leaves a dock on screen 2, which still exists, and
        // it would be returned in place of no dock.
        DockInfo::forgetLast();
        extent = c.extent;
        // Ties the tile to the panel's thickness, so the estimate in the fourth row is scaled by
        // 20.
        prefs->tilesize = c.extent->height();
        system = {{1, {0, 0, 1280, 1024}, {0, c.leftGap, 1280, 1024 - c.leftGap}},
                  {2, {1280, 0, 1280, 1024}, {1280, c.rightGap, 1280, 1024 - c.rightGap}}};
        const auto info = DockInfo::current(screens, true, std::nullopt);
        ASSERT_EQ(info.has_value(), c.screen.has_value()) << c.name;
        if (!info) continue;
        EXPECT_EQ(info->screenID, *c.screen) << c.name;
        EXPECT_NEAR(info->bar.minX(), c.bar.minX(), 1e-9) << c.name;
        EXPECT_NEAR(info->bar.width(), c.bar.width(), 1e-9) << c.name;
        EXPECT_EQ(info->bar.height(), c.bar.height()) << c.name;
    }
}
