#pragma once
// Where the dock's bar is, how big its icons are and how its corners are rounded, for the snow pile
// and the garland on it. Only a dock along the bottom of a screen that does not hide itself counts.
//
// On X11 the dock is a dock-type window such as tint2: its "preferences" come from that window
// (orientation from its edge, auto-hide when it reserves no space, tile size from its thickness) and
// the tile arrays have no source, so they read as empty. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "stage/CornerShape.h"
#include "stage/ScreenInfo.h"
#include "stage/BedShelf.h"

namespace tevra {

class Defaults;

struct DockInfo {
    uint32_t screenID = 0;
    Rect bar;  // global points
    CornerShape corner;
    double tile = 0;  // icon size, points
    std::optional<BedShelf> shelf;  // set by the overlay manager while the garland shows
    bool holdsPile = true;
    // The bar shows its own content over its whole height (an X11 panel's task buttons, tray and
    // clock): nothing may hang over it, so the garland hangs `drapeLift` points higher, wholly
    // above the bar, and never runs round its ends.
    bool showsContent = false;
    double drapeLift = 0;  // set by the overlay manager while the garland shows

    friend bool operator==(const DockInfo&, const DockInfo&) = default;

    // The dock's settings and tiles. A missing key is absent; an absent suite has every key absent.
    struct Preferences {
        std::optional<std::string> orientation;
        std::optional<bool> autohide;
        std::optional<double> tilesize;
        std::optional<bool> showRecents;
        // Bundle identifier of every tile (absent for a tile without one).
        std::vector<std::optional<std::string>> persistentApps;
        std::vector<std::optional<std::string>> recentApps;
        std::vector<std::optional<std::string>> persistentOthers;
    };
    struct SystemScreen {
        std::optional<uint32_t> id;  // absent: the screen has no display number
        Rect frame;
        Rect visibleFrame;
    };
    struct Environment {
        std::function<std::optional<Preferences>()> preferences;
        std::function<std::vector<SystemScreen>()> screens;
        // Identifiers of the running applications that show in the dock.
        std::function<std::vector<std::optional<std::string>>()> dockApplications;
        std::function<bool()> systemAtLeast26;
        Defaults* defaults = nullptr;  // for "debug.dockCornerExtent"
        // Space between the screen's dock gap and the visible bar, above and below it. A dock
        // that draws margins inside its reserved strip needs 4; an X11 panel fills its strip.
        double barInset = 4;
        // The dock's own extent in global points, where its window tells it without a reading (an
        // X11 panel is its own bar); it then stands in for the estimate from tile counts.
        std::function<std::optional<Rect>()> barExtent;
        // A screen is the dock's when its visible frame starts more than this above its bottom.
        // The default passes over the few points an auto-hidden dock keeps; where the dock says
        // itself whether it hides (an X11 panel reserves space or not), any strip counts: i3bar
        // and fluxbox's toolbar are 20 px thin.
        double minimumGap = 20;
        // The dock's bar is a panel whose content fills it (see `showsContent`).
        bool barShowsContent = false;
    };
    static void setEnvironment(Environment env);

    // `reading`: the dock's exact bar in global points, if one was read.
    static std::optional<DockInfo> current(const std::vector<ScreenInfo>& screens, bool dockShown,
                                           std::optional<Rect> reading);
    static CornerShape cornerShape(double tile);
    static std::vector<std::string> signature();
    static std::vector<double> bottomInsets();
    static void forgetLast();
};

}  // namespace tevra
