#pragma once
// The rules of the settings window apart from its widgets: which pages the season has and which
// one opens, which rows of each page show and which are dimmed, the Dock garland's picker, the
// reset, the request buttons, the time pickers' binding, the percent readouts, the pointer
// preview's cells and the Accessibility rows. A dimmed row keeps its value; nothing here writes
// a setting unless its name says so. Main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "state/Calendar.h"

namespace tevra {

class AppState;
class Season;
struct EventProgram;

enum class SettingsPage { general, advent, weather, sky, edges, pointer, collection, decorate, wallpaper, about };

inline constexpr std::array<SettingsPage, 10> allSettingsPages{
    SettingsPage::general, SettingsPage::advent,     SettingsPage::weather,  SettingsPage::sky,
    SettingsPage::edges,   SettingsPage::pointer,    SettingsPage::collection, SettingsPage::decorate,
    SettingsPage::wallpaper, SettingsPage::about};

// The settings key of the page last chosen, kept as the page's raw value.
inline constexpr const char* kSettingsPageKey = "settings.page";

// The case name ("general", "edges", ...).
std::string_view rawValue(SettingsPage page);
// None for a string that names no page.
std::optional<SettingsPage> settingsPage(std::string_view raw);
// The sidebar title in `season` (the Advent and tree pages take the season's own words).
std::string title(SettingsPage page, const Season& season);
// The symbol name of the page's tile, and the tile's colour.
std::string_view symbol(SettingsPage page);
Color tint(SettingsPage page);

// The pages `season` has content for, in declaration order.
std::vector<SettingsPage> visiblePages(const Season& season);
// The page to show for the stored raw value: that page while it is visible, else General. The
// stored value itself is left alone.
SettingsPage selectedPage(const std::optional<std::string>& stored, const Season& season);

// ---- General ----
struct GeneralRows {
    bool displaysEnabled = true;
    bool quietEnabled = true;
    bool showsTimes = false;  // the two time pickers
};
GeneralRows generalRows(const AppState& state);

// The time pickers' binding. Reading: today's date (the day of `now`) at the minute of the day in
// `calendar`; a time a clock change skips gives the first moment after the change, a repeated one
// its first occurrence; `now` when the calendar cannot form the day. Writing: the date's hour × 60
// + minute (0 when the calendar cannot read it).
Date dateForMinuteOfDay(int64_t minute, Date now, const Calendar& calendar);
int64_t minuteOfDay(Date date, const Calendar& calendar);

// ---- Weather ----
struct WeatherRows {
    bool banner = false;          // the weather is off
    bool sectionsEnabled = true;  // every section but the reset
    bool hasWindowCap = false;
    bool hasEaveHangers = false;
    bool hasGroundSection = false;  // "On the ground"
    bool hasSweeper = false;
    bool hasPileFigure = false;
    bool hasCompanion = false;
    bool hasCountdown = false;
    bool widgetsEnabled = true;
    bool eaveHangersEnabled = true;
    bool sweeperEnabled = true;
    bool sweeperNowEnabled = true;
    bool pileFiguresEnabled = true;
};
WeatherRows weatherRows(const AppState& state, const Season& season);
// Puts the falling and settling look back: behind windows, size, opacity, depth, melting and the
// pointer's sweep. The feature switches keep their values.
void resetToDefaults(AppState& state);

// One more plough run, sleigh flight or fireworks show.
void sendPloughNow(AppState& state);
void sendSleighNow(AppState& state);
void fireworksNow(AppState& state);

// ---- Sky ----
struct SkyRows {
    bool banner = false;
    bool hasSleigh = false;
    bool hasFireworks = false;
    bool sectionsEnabled = true;
    bool sleighNowEnabled = true;  // "Fireworks now" has no such rule
};
SkyRows skyRows(const AppState& state, const Season& season);

// ---- Screen & Dock ----
// Whether the process may read the Dock's exact frame, and asking the user to allow it. On X11 the
// dock panel's own window gives its frame: always trusted, and asking is a no-op.
struct AccessibilityTrust {
    std::function<bool()> isTrusted;
    std::function<void()> prompt;
    static AccessibilityTrust desktop();
};

struct EdgesRows {
    bool banner = false;
    bool hasMenuBarSection = false;
    bool hasDockDrape = false;
    bool hasDockPile = false;
    bool sectionsEnabled = true;
    bool menuBarOptionsEnabled = true;  // the "Along" picker and the bow
    bool dockPickerEnabled = true;
    bool showsOpenAccessibility = false;
    std::string exactDockHint;
};
EdgesRows edgesRows(const AppState& state, const Season& season);

// The Dock garland's shape: 0 "The top", 1 "The top, with short ends", 2 "All the way round".
int dockDrapeChoice(const AppState& state);
void setDockDrapeChoice(AppState& state, int choice);
// Stores the trust answer (observers hear of it only when it changed).
void refreshDockAccess(AppState& state, const AccessibilityTrust& trust);
// The exact Dock switch: stores the value, refreshes the trust, and asks once when switched on
// without it.
void setExactDock(AppState& state, bool on, const AccessibilityTrust& trust);

// ---- Pointer ----
struct PointerRows {
    bool banner = false;
    bool hasPointerSet = false;
    bool sectionEnabled = true;
    bool sizeEnabled = true;
    bool showsNote = false;  // this X server cannot change named pointers
    bool showsMissing = false;  // the season's pointer pictures are not installed
};
PointerRows pointerRows(const AppState& state, const Season& season, bool registryAvailable,
                        bool picturesAvailable = true);
// A preview cell in points: `height` × `size` high, as wide as the picture's proportions give (a
// picture without height counts as 1 pixel high).
Size pointerCellSize(double height, double size, double pixelWidth, double pixelHeight);

// ---- Event pages ----
// The bar's notice row ("The weather is off ...") shows, and its switch is dimmed, while the
// weather is off.
bool pageBarNotice(const AppState& state);
// Hands the program and the shared Store to the event windows' controller, which grants the
// rewards of doors opened earlier that are not owned yet.
void prepareEvents(const EventProgram& program);

// ---- Shared controls ----
// "125%": value × 100 rounded half away from zero.
std::string percentText(double value);

}  // namespace tevra
