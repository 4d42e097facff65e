/*
 * Checks the rules that decide what the settings pages show and what their controls write, without
 * building a window. The tests set switches on an AppState kept in memory, pick a season with its
 * full or a trimmed set of features, call one rule function and compare the returned row struct,
 * page, text or size. Rows are snapshots: a test that changes the state calls the rule again to
 * see the effect. Two questions stay apart throughout, namely whether the season has a thing at
 * all and whether its control can be used right now. The last tests leave the rows for the time
 * pickers and for the stored rewards of opened doors.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "events/EventsWindowController.h"
#include "extras/SettingsRules.h"
#include "platform/Defaults.h"
#include "state/AppState.h"
#include "state/EventProgram.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"
#include "support/TrimmedSeason.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using test::Feature;
using P = SettingsPage;

namespace {

// Members are built from top to bottom, so settings must stay above state, whose initializer takes
// it. The loop comes first and is therefore destroyed last, after the state that was used under
// it.
class SettingsRulesTest : public testing::Test {
protected:
    // Takes the place of a running main loop; no test of this fixture has to turn it, so the
    // results checked here are there as soon as a call returns.
    test::VirtualMainLoop loop;
    std::shared_ptr<MemoryDefaults> settings = std::make_shared<MemoryDefaults>();
    AppState state{settings};
    WinterSeason winter;
};

// One season to try: the features taken out of it and the pages that must remain, in display
// order, since vectors compare equal only with the same elements in the same order.
struct VisibleCase {
    const char* name;
    std::set<Feature> without;
    std::vector<SettingsPage> pages;
};

// Needs no AppState, because visiblePages answers from the season alone; hence a suite of its own
// beside the fixture above.
class VisiblePagesTest : public testing::TestWithParam<VisibleCase> {};

}  // namespace

TEST_P(VisiblePagesTest, ShowsThePagesTheSeasonHasContentFor) {
    const test::TrimmedSeason season(GetParam().without);
    EXPECT_EQ(visiblePages(season), GetParam().pages);
}

// Some pages hang on one feature, others on either of two. Without advent the collection, decorate
// and wallpaper pages go as well, though the centerpiece is still there; without the centerpiece
// only decorate goes. Sky survives the loss of skyFlyer alone and disappears once skyShow is
// missing too. Edges likewise needs one of the two drapes. General, weather and about stay even in
// the bare season.
INSTANTIATE_TEST_SUITE_P(
    Seasons, VisiblePagesTest,
    testing::Values(
        VisibleCase{"everything", {},
                    {P::general, P::advent, P::weather, P::sky, P::edges, P::pointer, P::collection, P::decorate,
                     P::wallpaper, P::about}},
        VisibleCase{"noAdvent", {Feature::advent}, {P::general, P::weather, P::sky, P::edges, P::pointer, P::about}},
        VisibleCase{"noTree",
                    {Feature::centerpiece},
                    {P::general, P::advent, P::weather, P::sky, P::edges, P::pointer, P::collection, P::wallpaper,
                     P::about}},
        VisibleCase{"fireworksWithoutSleigh",
                    {Feature::skyFlyer, Feature::advent},
                    {P::general, P::weather, P::sky, P::edges, P::pointer, P::about}},
        VisibleCase{"noSkyToys",
                    {Feature::skyFlyer, Feature::skyShow, Feature::advent},
                    {P::general, P::weather, P::edges, P::pointer, P::about}},
        VisibleCase{"dockGarlandOnly",
                    {Feature::menuBarDrape, Feature::advent},
                    {P::general, P::weather, P::sky, P::edges, P::pointer, P::about}},
        VisibleCase{"noGarlands",
                    {Feature::menuBarDrape, Feature::dockDrape, Feature::advent},
                    {P::general, P::weather, P::sky, P::pointer, P::about}},
        VisibleCase{"noPointers", {Feature::cursors, Feature::advent}, {P::general, P::weather, P::sky, P::edges, P::about}},
        VisibleCase{"bare",
                    {Feature::advent, Feature::skyFlyer, Feature::skyShow, Feature::menuBarDrape, Feature::dockDrape,
                     Feature::cursors, Feature::centerpiece},
                    {P::general, P::weather, P::about}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsRulesTest, TheStoredPageOpensWhileTheSeasonShowsItElseGeneral) {
    // Both sky features must go, since either one would keep the sky page visible and the stored
    // "sky" would then be honoured.
    const test::TrimmedSeason noSky({Feature::skyFlyer, Feature::skyShow});
    struct Case {
        std::optional<std::string> stored;
        // A reference, so the seasons named in the table must outlive it; both winter and noSky
        // do.
        const Season& season;
        SettingsPage shown;
    };
    // The match is exact: "Weather" with a capital and "about " with a trailing space are unknown
    // and fall back to general, just like an empty or absent value. "sky" appears twice to show
    // that a known page also falls back when the season does not show it.
    const Case cases[] = {
        {std::nullopt, winter, P::general}, {"weather", winter, P::weather}, {"sky", winter, P::sky},
        {"sky", noSky, P::general},          {"Weather", winter, P::general}, {"", winter, P::general},
        {"about ", winter, P::general},      {"wallpaper", winter, P::wallpaper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectedPage(c.stored, c.season), c.shown) << c.stored.value_or("(none)");
}

TEST_F(SettingsRulesTest, PagesAreNamedByRawValueAndTheSeasonNamesItsOwn) {
    // A round trip through the stored form; a page whose raw value did not parse back could never
    // be reopened from the settings.
    for (SettingsPage page : allSettingsPages) EXPECT_EQ(settingsPage(rawValue(page)), page);
    // The title shown to the user is not the stored name, so it must not be accepted as one.
    EXPECT_EQ(settingsPage("Screen & Dock"), std::nullopt);
    EXPECT_EQ(title(P::advent, winter), "Advent Calendar");
    EXPECT_EQ(title(P::decorate, winter), "Christmas Tree");
    EXPECT_EQ(title(P::edges, winter), "Screen & Dock");
    EXPECT_EQ(symbol(P::edges), "dock.rectangle");
}

TEST_F(SettingsRulesTest, GeneralDimsDisplaysAndQuietWhileTheWeatherIsOff) {
    auto rows = generalRows(state);
    EXPECT_TRUE(rows.displaysEnabled && rows.quietEnabled);
    EXPECT_FALSE(rows.showsTimes);
    // Quiet hours go on before the weather goes off, so that the second reading shows both effects
    // together: the quiet row is dimmed, yet its times remain visible because the switch behind
    // them is still on.
    state.setQuietHours(true);
    state.setIsEnabled(false);
    rows = generalRows(state);
    EXPECT_FALSE(rows.displaysEnabled);
    EXPECT_FALSE(rows.quietEnabled);
    EXPECT_TRUE(rows.showsTimes);
    EXPECT_TRUE(state.quietHours()) << "a dimmed switch keeps its value";
}

TEST_F(SettingsRulesTest, WeatherRowsFollowTheSwitchesTheyDependOn) {
    struct Case {
        const char* name;
        // The four switches that are inputs. Each case sets all of them, so no case depends on
        // what the one before left in the shared state.
        bool enabled, settleOnWindows, groundDrift, groundSweeper;
        WeatherRows want;
    };
    // Builds the expected rows from seven flags in the order of the assignments below. The has...
    // fields are left alone because this test does not compare them; the next one does.
    auto rows = [](bool banner, bool sections, bool widgets, bool eaves, bool sweeper, bool sweeperNow, bool figures) {
        WeatherRows r;
        r.banner = banner;
        r.sectionsEnabled = sections;
        r.widgetsEnabled = widgets;
        r.eaveHangersEnabled = eaves;
        r.sweeperEnabled = sweeper;
        r.sweeperNowEnabled = sweeperNow;
        r.pileFiguresEnabled = figures;
        return r;
    };
    // Switching the weather off changes just the banner and sectionsEnabled; the single row flags
    // keep following their own switches, so a row is usable only if its section flag and its own
    // flag are both true. Without ground drift the sweeper, its button and the pile figures dim
    // although groundSweeper is still on. With the plough off its switch stays usable, as it is
    // the way to turn it on again, and only the button that sends it dims.
    const Case cases[] = {
        {"defaults", true, true, true, true, rows(false, true, true, true, true, true, true)},
        {"weatherOff", false, true, true, true, rows(true, false, true, true, true, true, true)},
        {"noSnowOnWindows", true, false, true, true, rows(false, true, false, false, true, true, true)},
        {"noGroundDrift", true, true, false, true, rows(false, true, true, true, false, false, false)},
        {"ploughOff", true, true, true, false, rows(false, true, true, true, true, false, true)},
    };
    for (const Case& c : cases) {
        state.setIsEnabled(c.enabled);
        state.setSettleOnWindows(c.settleOnWindows);
        state.setGroundDrift(c.groundDrift);
        state.setGroundSweeper(c.groundSweeper);
        const WeatherRows got = weatherRows(state, winter);
        // Compared field by field so that a failure names the flag as well as the case.
        EXPECT_EQ(got.banner, c.want.banner) << c.name;
        EXPECT_EQ(got.sectionsEnabled, c.want.sectionsEnabled) << c.name;
        EXPECT_EQ(got.widgetsEnabled, c.want.widgetsEnabled) << c.name;
        EXPECT_EQ(got.eaveHangersEnabled, c.want.eaveHangersEnabled) << c.name;
        EXPECT_EQ(got.sweeperEnabled, c.want.sweeperEnabled) << c.name;
        EXPECT_EQ(got.sweeperNowEnabled, c.want.sweeperNowEnabled) << c.name;
        EXPECT_EQ(got.pileFiguresEnabled, c.want.pileFiguresEnabled) << c.name;
    }
}

TEST_F(SettingsRulesTest, WeatherSectionsFollowTheSeasonsFeatures) {
    const WeatherRows all = weatherRows(state, winter);
    EXPECT_TRUE(all.hasWindowCap && all.hasEaveHangers && all.hasGroundSection && all.hasSweeper &&
                all.hasPileFigure && all.hasCompanion && all.hasCountdown);
    // Takes out the sweeper but leaves the pile figure, which is enough to keep the ground
    // section: it is shown while either of the two exists.
    const test::TrimmedSeason bare({Feature::companion, Feature::countdown, Feature::groundSweeper,
                                    Feature::windowCap, Feature::eaveHangers});
    const WeatherRows few = weatherRows(state, bare);
    EXPECT_FALSE(few.hasCompanion || few.hasCountdown || few.hasSweeper || few.hasWindowCap || few.hasEaveHangers);
    EXPECT_TRUE(few.hasGroundSection) << "the snowman switch stays reachable without a plough";
    EXPECT_TRUE(few.hasPileFigure);
    // With both gone the section would be empty, so it is not shown.
    const test::TrimmedSeason noGround({Feature::groundSweeper, Feature::pileFigure});
    EXPECT_FALSE(weatherRows(state, noGround).hasGroundSection);
}

TEST_F(SettingsRulesTest, SkyAndEdgesDimTheirRowsWhileTheirSwitchesAreOff) {
    // Both switches are off while the weather is on. The has... flags must remain true, because
    // they come from the season and not from the switches; otherwise a user could not switch the
    // feature back on.
    state.setSkyFlyer(false);
    state.setSkyShow(false);
    SkyRows sky = skyRows(state, winter);
    EXPECT_TRUE(sky.hasSleigh && sky.hasFireworks && sky.sectionsEnabled);
    EXPECT_FALSE(sky.sleighNowEnabled) << "no sleigh to send";
    state.setIsEnabled(false);
    sky = skyRows(state, winter);
    EXPECT_TRUE(sky.banner);
    EXPECT_FALSE(sky.sectionsEnabled);

    // The weather goes back on first, so that the dimmed options below can be put down to the two
    // drape switches and not to the weather.
    state.setIsEnabled(true);
    state.setMenuBarDrape(false);
    state.setDockDrape(false);
    EdgesRows edges = edgesRows(state, winter);
    // The sections as a whole stay enabled with both drapes off; just the options that depend on a
    // drape are dimmed.
    EXPECT_TRUE(edges.hasMenuBarSection && edges.hasDockDrape && edges.hasDockPile && edges.sectionsEnabled);
    EXPECT_FALSE(edges.menuBarOptionsEnabled);
    EXPECT_FALSE(edges.dockPickerEnabled);
    EXPECT_TRUE(state.menuBarDrapeSides()) << "the dimmed picker keeps its value";
    state.setIsEnabled(false);
    EXPECT_FALSE(edgesRows(state, winter).sectionsEnabled);
}

TEST_F(SettingsRulesTest, RequestButtonsRaiseTheirCountersOnePerPress) {
    // Two rounds tell a counter from a flag: a request that merely set a value to 1 would pass
    // after one press and fail after two.
    for (int i = 0; i < 2; ++i) {
        sendPloughNow(state);
        sendSleighNow(state);
        fireworksNow(state);
    }
    EXPECT_EQ(state.sweeperRequest(), 2);
    EXPECT_EQ(state.skyFlyerRequest(), 2);
    EXPECT_EQ(state.skyShowRequest(), 2);
    // The other request counters must not move, or a press would set off an action nobody asked
    // for.
    EXPECT_EQ(state.clearRequest(), 0);
    EXPECT_EQ(state.shakeRequest(), 0);
}

TEST_F(SettingsRulesTest, ResetPutsBackTheSnowsLookAndNothingElse) {
    // Each setting is moved away from the value expected after a reset, so a setting that the
    // reset missed shows up below.
    state.setFallBehindWindows(false);
    state.setParticleSize(1.5);
    state.setParticleOpacity(0.4);
    state.setPileDepth(2.0);
    state.setPilesMelt(false);
    state.setCursorSweeps(false);
    state.setGroundDrift(false);
    state.setSettleOnWidgets(false);
    state.setWindowCaps(false);
    state.setEaveHangers(false);
    state.setGroundSweeper(false);
    state.setPileFigures(false);
    state.setCompanion(false);
    state.setCountdownCard(false);
    resetToDefaults(state);
    EXPECT_TRUE(state.fallBehindWindows());
    // The percent text rounds to whole percents, so these three lines ask for what the user reads,
    // not for an exact double.
    EXPECT_EQ(percentText(state.particleSize()), "100%");
    EXPECT_EQ(percentText(state.particleOpacity()), "100%");
    EXPECT_EQ(percentText(state.pileDepth()), "100%");
    EXPECT_TRUE(state.pilesMelt());
    EXPECT_TRUE(state.cursorSweeps());
    // Read from the defaults and not from the state, with no turn of the loop in between: the
    // reset must write through in the same call.
    EXPECT_EQ(settings->doubleValue("weather.opacity"), 1.0) << "stored at once";
    // These eight switches were turned off above and must still be off, as they choose what takes
    // part and not how the snow looks.
    EXPECT_FALSE(state.groundDrift() || state.settleOnWidgets() || state.windowCaps() || state.eaveHangers() ||
                 state.groundSweeper() || state.pileFigures() || state.companion() || state.countdownCard());
}

// One picker with three positions stands on two stored booleans. Reading gives 2 if wraps is on,
// else 1 if tails is on, else 0. Writing 1 clears wraps and sets tails, and writing 0 clears both.
// Thus wraps on and tails off reads as 2, and choosing 1 leaves wraps off and tails on.
TEST_F(SettingsRulesTest, TheDockPickerReadsAndWritesBothStoredSwitches) {
    struct Case {
        bool wraps, tails;
        int shown;
        int chosen;
        bool wrapsAfter, tailsAfter;
    };
    const Case cases[] = {
        {false, true, 1, 2, true, true},    // the defaults; "All the way round" keeps the tails
        {true, true, 2, 0, false, false},
        {true, false, 2, 1, false, true},   // wraps wins whatever the tails hold
        {false, false, 0, 1, false, true},
        {false, true, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        state.setDockDrapeWraps(c.wraps);
        state.setDockDrapeTails(c.tails);
        EXPECT_EQ(dockDrapeChoice(state), c.shown) << c.wraps << c.tails;
        setDockDrapeChoice(state, c.chosen);
        EXPECT_EQ(state.dockDrapeWraps(), c.wrapsAfter) << c.wraps << c.tails << " -> " << c.chosen;
        EXPECT_EQ(state.dockDrapeTails(), c.tailsAfter) << c.wraps << c.tails << " -> " << c.chosen;
        // Reading back must give the position just chosen, or the picker would jump after a click.
        EXPECT_EQ(dockDrapeChoice(state), c.chosen);
    }
}

TEST_F(SettingsRulesTest, ExactDockAsksOnceWhenSwitchedOnWithoutTrust) {
    bool trusted = false;
    int prompts = 0;
    // The first function answers whether access is granted, the second asks the user for it. Both
    // capture by reference, so changing trusted later changes the answer of this same object.
    const AccessibilityTrust trust{[&] { return trusted; }, [&] { ++prompts; }};
    // The switch stays on although access is missing; the wish is stored, and the rows below then
    // tell the user what is still needed.
    setExactDock(state, true, trust);
    EXPECT_TRUE(state.dockExact());
    EXPECT_EQ(prompts, 1);
    // edgesRows is not handed the trust object, so what it knows about access has to come from the
    // state that setExactDock updated.
    EdgesRows rows = edgesRows(state, winter);
    EXPECT_TRUE(rows.showsOpenAccessibility);
    EXPECT_EQ(rows.exactDockHint, "Allow Tevra in Privacy & Security \u203A Accessibility to turn this on.");
    setExactDock(state, false, trust);
    EXPECT_EQ(prompts, 1) << "switching off asks nothing";
    // Access is still missing here, but with the switch off there is nothing to open the system
    // page for.
    EXPECT_FALSE(edgesRows(state, winter).showsOpenAccessibility);

    trusted = true;
    // With access already granted no prompt appears, so the count stays at 1 from the first
    // attempt.
    setExactDock(state, true, trust);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(state.dockAccessGranted());
    rows = edgesRows(state, winter);
    EXPECT_FALSE(rows.showsOpenAccessibility);
    EXPECT_EQ(rows.exactDockHint, "Follows the Dock the moment apps are added or removed. Needs Accessibility, "
                                  "used only to read where the Dock is.");

    // The desktop's own answer: the dock panel needs no permission.
    state.setDockAccessGranted(false);
    setExactDock(state, true, AccessibilityTrust::desktop());
    EXPECT_TRUE(state.dockAccessGranted());
}

// Each output follows few inputs. The banner shows while the weather is off, the note while the
// registry is missing, and the missing-pictures text while the pictures are. The size row follows
// the pointer switch alone. The section needs weather, registry and pictures together, but not the
// pointer switch, which lies inside it and must stay reachable when off, as in the fifth case.
TEST_F(SettingsRulesTest, PointerRowsDimForTheWeatherTheRegistryAndTheSwitch) {
    struct Case {
        bool enabled, pointer, registry, pictures;
        bool banner, section, size, note, missing;
    };
    const Case cases[] = {
        {true, true, true, true, false, true, true, false, false},
        {false, true, true, true, true, false, true, false, false},
        {true, true, false, true, false, false, true, true, false},
        {false, false, false, true, true, false, false, true, false},
        {true, false, true, true, false, true, false, false, false},
        // Without its pictures the set cannot be switched on, and the page says why.
        {true, true, true, false, false, false, true, false, true},
        {true, false, false, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        state.setIsEnabled(c.enabled);
        state.setSeasonalPointer(c.pointer);
        const PointerRows rows = pointerRows(state, winter, c.registry, c.pictures);
        EXPECT_EQ(rows.banner, c.banner);
        EXPECT_EQ(rows.sectionEnabled, c.section) << c.enabled << c.registry << c.pictures;
        EXPECT_EQ(rows.sizeEnabled, c.size);
        EXPECT_EQ(rows.showsNote, c.note);
        EXPECT_EQ(rows.showsMissing, c.missing);
    }
}

// The cell height is the base height times the chosen size, and the width is that height times the
// picture's width over its height. A base of 11 at size 1.0 with a 48 by 22 picture gives 11 * 48
// / 22 = 24 wide.
TEST_F(SettingsRulesTest, PointerCellsScaleWithTheSizeAndKeepThePicturesProportions) {
    struct Case {
        double height, size, pw, ph;
        Size cell;
    };
    const Case cases[] = {
        {24, 0.75, 48, 48, {18, 18}},
        {24, 1.5, 48, 48, {36, 36}},
        {11, 1.0, 48, 22, {24, 11}},
        {22, 1.0, 64, 0, {64 * 22, 22}},  // no height: divided by one pixel
    };
    for (const Case& c : cases) {
        const Size got = pointerCellSize(c.height, c.size, c.pw, c.ph);
        EXPECT_DOUBLE_EQ(got.width, c.cell.width);
        EXPECT_DOUBLE_EQ(got.height, c.cell.height);
    }
}

// 0.125 and 0.625 are exact in binary, so they give true halves, 12.5 and 62.5. Rounding halves to
// even would print 12% and 62%; the negative case shows that -12.5 goes to -13 and not up to -12.
TEST_F(SettingsRulesTest, PercentReadoutsRoundHalvesAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {1.25, "125%"}, {0.3, "30%"}, {0.6, "60%"},    {1.6, "160%"},   {0.75, "75%"},
        {0.125, "13%"}, {0.625, "63%"}, {-0.125, "-13%"}, {0.0, "0%"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(percentText(value), text) << value;
}

TEST_F(SettingsRulesTest, TimePickersBindTheMinuteOfTheDay) {
    test::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // The C library picks up a changed TZ when tzset runs, so this has to come before the calendar
    // is made. The zone is one hour ahead of UTC in winter and two in summer.
    tzset();
    const Calendar cal = Calendar::current();
    const Date noon = *cal.date(2025, 1, 15, 12, 0);
    struct Case {
        int64_t minute;
        int hour, min;
    };
    // The minute counts from midnight: 1320 is 22 * 60, hence 22:00, and 1439 is the last minute
    // of a day. The date must stay that of the reference moment, with the seconds at zero.
    for (const Case c : {Case{1320, 22, 0}, Case{1439, 23, 59}, Case{0, 0, 0}, Case{420, 7, 0}}) {
        const Date d = dateForMinuteOfDay(c.minute, noon, cal);
        EXPECT_EQ(cal.components(d), (DateComponents{2025, 1, 15, c.hour, c.min, 0})) << c.minute;
        EXPECT_EQ(minuteOfDay(d, cal), c.minute);
    }
    EXPECT_EQ(minuteOfDay(*cal.date(2025, 1, 15, 23, 59, 40), cal), 1439) << "seconds do not count";

    // 30 March 2025: 02:00 to 03:00 does not exist; 02:30 gives the first moment after the change.
    const Date spring = *cal.date(2025, 3, 30, 12, 0);
    // 150 is 2 * 60 + 30, a wall-clock time this day lacks. The result is 03:00, which is 01:00
    // UTC, and not 03:30.
    const Date skipped = dateForMinuteOfDay(150, spring, cal);
    EXPECT_EQ(cal.components(skipped), (DateComponents{2025, 3, 30, 3, 0, 0}));
    EXPECT_EQ(skipped, *Calendar::utc().date(2025, 3, 30, 1, 0));
    // 26 October 2025: 02:00 to 03:00 comes twice; 02:30 is its first, summer-time, occurrence.
    const Date autumn = *cal.date(2025, 10, 26, 12, 0);
    // The first 02:30 is two hours ahead of UTC, so it is 00:30 UTC; the second, one hour ahead,
    // is 01:30 UTC. Both read back as minute 150.
    EXPECT_EQ(dateForMinuteOfDay(150, autumn, cal), *Calendar::utc().date(2025, 10, 26, 0, 30));
    EXPECT_EQ(minuteOfDay(*Calendar::utc().date(2025, 10, 26, 1, 30), cal), 150) << "the second 02:30";
    tzset();
}

TEST_F(SettingsRulesTest, ShowingAnEventPageGrantsRewardsOfDoorsOpenedEarlier) {
    test::TempDir dir;
    auto store = std::make_shared<Store>(dir.path());
    // prepareEvents receives the program but no store, so the shared one has to be in place before
    // it is called.
    Store::setShared(store);
    const EventProgram& program = EventProgram::winterAdvent();
    const CalendarEvent& door = program.events[4];
    // A door recorded without its reward, as an interrupted save could leave it.
    store->openDoor(door.id, 2025, std::nullopt, 0);
    // Makes sure the reward is really absent first; otherwise the check after prepareEvents would
    // prove nothing.
    ASSERT_FALSE(store->owns(door.reward));
    prepareEvents(program);
    EXPECT_TRUE(store->owns(door.reward));
    // Besides granting rewards, prepareEvents must hand the program to the shared window
    // controller.
    ASSERT_TRUE(EventsWindowController::shared().program());
    EXPECT_EQ(EventsWindowController::shared().program()->id, program.id);
    // The store's directory goes away with this test, so the shared pointer is cleared for the
    // tests that follow.
    Store::setShared(nullptr);
}
