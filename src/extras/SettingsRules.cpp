/*
 * Turns the app's state and the current season into plain answers the settings window can draw:
 * which pages exist, which rows they have and which of those are dimmed. The season's content
 * decides what is present, while the stored switches decide what is enabled, so the two are worked
 * out separately in the row functions. Those functions keep nothing between calls; a caller asks
 * again after a change. The few functions that write go through AppState's setters, and the page
 * lookups share one table that is indexed by the page's enum value.
 */
#include "extras/SettingsRules.h"

#include <cmath>
#include <tuple>

#include "events/EventsWindowController.h"
#include "state/SettlingRule.h"
#include "state/AppState.h"
#include "state/EventProgram.h"
#include "state/Season.h"
#include "state/SeasonStrings.h"

namespace tevra {

namespace {

struct PageInfo {
    SettingsPage page;
    std::string_view raw;
    std::string_view title;  // empty: the season names it
    std::string_view symbol;
    Color tint;
};

// The named tints are fixed colours of our own, chosen to read on light and dark sidebars.
constexpr std::array<PageInfo, 10> kPages{{
    {SettingsPage::general, "general", "General", "gearshape", Color::rgba(0.56, 0.56, 0.58)},
    {SettingsPage::advent, "advent", "", "calendar", Color::rgba(1.0, 0.58, 0.0)},
    {SettingsPage::weather, "weather", "Weather", "cloud", Color::rgba(0.0, 0.48, 1.0)},
    {SettingsPage::sky, "sky", "Sky", "moon.stars", Color::rgba(0.35, 0.34, 0.84)},
    {SettingsPage::edges, "edges", "Screen & Dock", "dock.rectangle", Color::rgba(0.19, 0.69, 0.78)},
    {SettingsPage::pointer, "pointer", "Pointer", "cursorarrow", Color::rgba(1.0, 0.18, 0.33)},
    {SettingsPage::collection, "collection", "Collection", "gift", Color::rgba(1.0, 0.23, 0.19)},
    {SettingsPage::decorate, "decorate", "", "star", Color::rgba(0.2, 0.78, 0.35)},
    {SettingsPage::wallpaper, "wallpaper", "Wallpaper", "photo", Color::rgba(0.69, 0.32, 0.87)},
    {SettingsPage::about, "about", "About", "info.circle", Color::rgba(0.6, 0.6, 0.63)},
}};

// The enum value is the index, so the table's rows must stay in the order in which SettingsPage
// declares its cases. A row moved or inserted on one side only would give pages each other's names
// and tints without any error.
const PageInfo& info(SettingsPage page) { return kPages[size_t(page)]; }

// The switch has no default, so a compiler that warns about unhandled cases points here when a
// page is added. Until it gets a case, a new page falls through to false and stays hidden.
bool shows(SettingsPage page, const Season& season) {
    switch (page) {
    case SettingsPage::advent:
    case SettingsPage::collection:
    case SettingsPage::wallpaper: return season.advent() != nullptr;
    // A season with fireworks alone, or a Dock garland alone, still reaches its switches.
    case SettingsPage::sky: return season.skyFlyer() || season.skyShow();
    case SettingsPage::edges: return season.menuBarDrape() || season.dockDrape();
    case SettingsPage::pointer: return season.cursors() != nullptr;
    // Both parts are needed: a season with a centerpiece but no advent calendar does not get this
    // page.
    case SettingsPage::decorate: return season.centerpiece() && season.advent();
    case SettingsPage::general:
    case SettingsPage::weather:
    case SettingsPage::about: return true;
    }
    return false;
}

// (year, month, day, hour, minute) for ordering wall times of nearby moments.
using WallMinute = std::tuple<int64_t, int, int, int, int>;

// Tuples compare from the year down to the minute, so a time late yesterday sorts before one early
// today. Seconds are dropped, which makes all moments of one minute equal.
std::optional<WallMinute> wallMinute(Date date, const Calendar& calendar) {
    const auto c = calendar.components(date);
    if (!c) return std::nullopt;
    return WallMinute{c->year, c->month, c->day, c->hour, c->minute};
}

}  // namespace

std::string_view rawValue(SettingsPage page) { return info(page).raw; }

std::optional<SettingsPage> settingsPage(std::string_view raw) {
    for (const PageInfo& p : kPages)
        if (p.raw == raw) return p.page;
    return std::nullopt;
}

// Two pages have an empty title in the table and must be answered before the lookup at the end.
// Without an advent calendar the first of them still gets a fixed text rather than a blank one.
std::string title(SettingsPage page, const Season& season) {
    if (page == SettingsPage::advent) return season.advent() ? season.advent()->title : "Advent Calendar";
    if (page == SettingsPage::decorate) return season.strings().centerpieceTitle;
    return std::string(info(page).title);
}

std::string_view symbol(SettingsPage page) { return info(page).symbol; }
Color tint(SettingsPage page) { return info(page).tint; }

std::vector<SettingsPage> visiblePages(const Season& season) {
    std::vector<SettingsPage> pages;
    for (SettingsPage page : allSettingsPages)
        if (shows(page, season)) pages.push_back(page);
    return pages;
}

// A stored "sky" opens General in a season without sky content and opens Sky again once a season
// has it, because the fallback is only returned and not written back.
SettingsPage selectedPage(const std::optional<std::string>& stored, const Season& season) {
    if (!stored) return SettingsPage::general;
    const auto page = settingsPage(*stored);
    if (!page || !shows(*page, season)) return SettingsPage::general;
    return *page;
}

GeneralRows generalRows(const AppState& state) {
    return {state.isEnabled(), state.isEnabled(), state.quietHours()};
}

// The result is checked by reading it back: if its wall time equals the one asked for, it stands.
// With a clock change from 02:00 to 03:00, minute 150 asks for 02:30, the calendar answers 03:30,
// and the search below brings that back to 03:00.
Date dateForMinuteOfDay(int64_t minute, Date now, const Calendar& calendar) {
    const auto today = calendar.components(now);
    if (!today) return now;
    const int hour = int(minute / 60), min = int(minute % 60);
    const auto date = calendar.date(today->year, today->month, today->day, hour, min, 0);
    if (!date) return now;
    const WallMinute wanted{today->year, today->month, today->day, hour, min};
    const auto got = wallMinute(*date, calendar);
    if (!got || *got == wanted) return *date;
    // Skipped by a clock change: the calendar moved it past the gap by the gap's length; the
    // first moment after the change is the earliest one whose wall time is not before it.
    int64_t lo = int64_t(std::floor(*date)) - 6 * 3600, hi = int64_t(std::floor(*date));
    // Halves the span down to one second, keeping hi at a moment whose wall time is not before the
    // wanted one. The six hours, 21600 seconds, take about 15 rounds. The start of the span has to
    // lie before the gap, so a longer skip would not be found correctly.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        const auto w = wallMinute(Date(mid), calendar);
        if (w && *w >= wanted) hi = mid;
        else lo = mid;
    }
    return Date(hi);
}

int64_t minuteOfDay(Date date, const Calendar& calendar) {
    const auto c = calendar.components(date);
    return c ? int64_t(c->hour) * 60 + c->minute : 0;
}

// Presence comes from the season and dimming from the switch that a row depends on, so a row can
// be present and dimmed at once. The master switch is reported apart, in sectionsEnabled, and is
// not folded into the single flags; the caller has to combine them.
WeatherRows weatherRows(const AppState& state, const Season& season) {
    WeatherRows rows;
    rows.banner = !state.isEnabled();
    rows.sectionsEnabled = state.isEnabled();
    rows.hasWindowCap = season.windowCap() != nullptr;
    rows.hasEaveHangers = season.eaveHangers() != nullptr;
    rows.hasSweeper = season.groundSweeper() != nullptr;
    rows.hasPileFigure = season.pileFigure() != nullptr;
    // The snowman switch keeps a section of its own also in a season without a plough.
    rows.hasGroundSection = rows.hasSweeper || rows.hasPileFigure;
    rows.hasCompanion = season.companion() != nullptr;
    rows.hasCountdown = season.countdown() != nullptr;
    rows.widgetsEnabled = state.settleOnWindows();
    rows.eaveHangersEnabled = state.settleOnWindows();
    rows.sweeperEnabled = state.groundDrift();
    // Sending one now needs the ground layer and the sweeper's own switch, while the sweeper's
    // switch itself needs only the ground layer.
    rows.sweeperNowEnabled = state.groundDrift() && state.groundSweeper();
    rows.pileFiguresEnabled = state.groundDrift();
    return rows;
}

void resetToDefaults(AppState& state) {
    state.setFallBehindWindows(true);
    state.setParticleSize(1.0);
    state.setParticleOpacity(1.0);
    state.setPileDepth(1.0);
    state.setPilesMelt(true);
    state.setCursorSweeps(true);
}

// Requests are counters, not flags: adding one gives a value different from the last, so two
// requests in a row remain two changes and nobody has to reset anything.
void sendPloughNow(AppState& state) { state.setSweeperRequest(state.sweeperRequest() + 1); }
void sendSleighNow(AppState& state) { state.setSkyFlyerRequest(state.skyFlyerRequest() + 1); }
void fireworksNow(AppState& state) { state.setSkyShowRequest(state.skyShowRequest() + 1); }

SkyRows skyRows(const AppState& state, const Season& season) {
    SkyRows rows;
    rows.banner = !state.isEnabled();
    rows.hasSleigh = season.skyFlyer() != nullptr;
    rows.hasFireworks = season.skyShow() != nullptr;
    rows.sectionsEnabled = state.isEnabled();
    rows.sleighNowEnabled = state.skyFlyer();
    return rows;
}

AccessibilityTrust AccessibilityTrust::desktop() {
    return {[] { return true; }, [] {}};
}

EdgesRows edgesRows(const AppState& state, const Season& season) {
    EdgesRows rows;
    rows.banner = !state.isEnabled();
    rows.hasMenuBarSection = season.menuBarDrape() != nullptr;
    rows.hasDockDrape = season.dockDrape() != nullptr;
    rows.hasDockPile = season.settling().groundMaxHeight > 0;
    rows.sectionsEnabled = state.isEnabled();
    rows.menuBarOptionsEnabled = state.menuBarDrape();
    rows.dockPickerEnabled = state.dockDrape();
    // True only while the exact Dock is switched on and access is not yet granted. It drives both
    // the button and the hint, so the two cannot disagree.
    const bool waiting = state.dockExact() && !state.dockAccessGranted();
    rows.showsOpenAccessibility = waiting;
    rows.exactDockHint = waiting ? "Allow Tevra in Privacy & Security \u203A Accessibility to turn this on."
                                 : "Follows the Dock the moment apps are added or removed. Needs Accessibility, "
                                   "used only to read where the Dock is.";
    return rows;
}

// Wrapping wins over the tails setting, so stored values with both set read as 2.
int dockDrapeChoice(const AppState& state) {
    if (state.dockDrapeWraps()) return 2;
    return state.dockDrapeTails() ? 1 : 0;
}

// Choice 2 leaves the tails setting as it was, which does no harm because wrapping is read first.
// The other choices must clear wrapping, or the picker would go on showing 2. A value other than 1
// or 2 ends as 0.
void setDockDrapeChoice(AppState& state, int choice) {
    if (choice == 2) {
        state.setDockDrapeWraps(true);
        return;
    }
    state.setDockDrapeWraps(false);
    state.setDockDrapeTails(choice == 1);
}

// A missing isTrusted function counts as not trusted; calling an empty std::function would throw.
void refreshDockAccess(AppState& state, const AccessibilityTrust& trust) {
    state.setDockAccessGranted(trust.isTrusted && trust.isTrusted());
}

// The trust is refreshed before it is tested, so a grant made since the last look does not cause
// another prompt. The switch stays on even without access, and that is the waiting state edgesRows
// reports.
void setExactDock(AppState& state, bool on, const AccessibilityTrust& trust) {
    state.setDockExact(on);
    refreshDockAccess(state, trust);
    if (on && !state.dockAccessGranted() && trust.prompt) trust.prompt();
}

// Missing pictures are reported only for a season that has a pointer set. Either a missing
// registry or missing pictures dims the section, whatever the master switch says.
PointerRows pointerRows(const AppState& state, const Season& season, bool registryAvailable, bool picturesAvailable) {
    PointerRows rows;
    rows.banner = !state.isEnabled();
    rows.hasPointerSet = season.cursors() != nullptr;
    rows.showsMissing = rows.hasPointerSet && !picturesAvailable;
    rows.sectionEnabled = state.isEnabled() && registryAvailable && !rows.showsMissing;
    rows.sizeEnabled = state.seasonalPointer();
    rows.showsNote = !registryAvailable;
    return rows;
}

// With height 32, size 1.5 and a picture of 48 × 64 pixels, the cell is 48 high and 48 × 48 / 64 =
// 36 wide. The lower limit of 1 keeps a zero pixel height from dividing.
Size pointerCellSize(double height, double size, double pixelWidth, double pixelHeight) {
    const double h = height * size;
    return {pixelWidth * h / std::max(pixelHeight, 1.0), h};
}

bool pageBarNotice(const AppState& state) { return !state.isEnabled(); }

void prepareEvents(const EventProgram& program) { EventsWindowController::shared().configure(program); }

// Infinity and NaN are caught first because llround has no defined result for them. 0.125 becomes
// 12.5 and reads "13%".
std::string percentText(double value) {
    if (!std::isfinite(value)) return "0%";
    return std::to_string(std::llround(value * 100)) + "%";
}

}  // namespace tevra
