#pragma once
// The overlay manager's rules that depend only on the values handed in: the gusting wind, whether
// the weather is calm and how dense it falls, the window list the features get while overlays show
// over full-screen applications, the garland shelf under the Dock pile, the edge of a full-screen
// display where the hidden Dock is called up, and the delays of the one-shot developer switches.
// No state, no platform calls; main thread or any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Geometry.h"
#include "stage/CornerShape.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "stage/BedShelf.h"

namespace tevra {

struct DockDrape;
struct DockInfo;

// The wind the snow gets at media time t (seconds) for the user's wind `base` (-1...1): base 0
// wanders within ±0.08, a stronger base gusts towards its own side; always within -1...1.
double windGust(double t, double base);

// Whether the weather runs: switched on, the machine not paused (asleep, displays asleep, locked),
// and not hidden while the screen is shared.
bool isRunning(bool enabled, bool paused, bool hideWhileSharing, bool screenSharing);

// How one overlay shows. `full`: its display is in the shown full-screen set (the prediction
// while one is set); `fullScreenApp`: it is in the set last decided from the window list.
struct OverlayLook {
    bool shown = false;                   // the overlay panel
    bool dockShown = false;               // its Dock panel
    bool particlesBehindWindows = false;  // snow in the backdrop, behind the windows
    bool menuBarDrapeSuppressed = false;  // no menu-bar garland over a full-screen application

    friend bool operator==(const OverlayLook&, const OverlayLook&) = default;
};
OverlayLook overlayLook(bool running, bool showOverFullScreen, bool fallBehindWindows, bool full,
                        bool fullScreenApp);

// What the ambient tick (every 0.5 s while the weather runs) does besides the every-tick work:
// `ticks` counts this tick (1 for the first), `dt` is the time since the last one.
struct AmbientTickPlan {
    double step = 0;         // s the piles advance: dt, at most 2
    bool keepsakes = false;  // every 2nd tick
    bool skyShow = false;    // every 2nd tick (while the fireworks setting is on)
    bool eaves = false;      // every 4th tick, advancing 4 × step
    bool trust = false;      // every 4th tick
    bool fullDockRefresh = false;  // every 20th tick; else only when the Dock reading changed

    friend bool operator==(const AmbientTickPlan&, const AmbientTickPlan&) = default;
};
AmbientTickPlan ambientTickPlan(int64_t ticks, double dt);

// Quiet hours from `from` to `to` (minutes of the day, 0...1439), passing midnight when to < from;
// from == to is an empty window.
bool isQuietHours(bool on, int64_t minuteOfDay, int64_t from, int64_t to);

// How much the snowfall is scaled down: halved on low power, halved with reduce motion, to 0.3
// while calm.
double snowThrottle(bool lowPower, bool reduceMotion, bool calm);

// The settling density for the user's intensity (clamped to 0...1) and the throttle.
double densityFactor(double intensity, double throttle);

// The windows the features get: while showing over full-screen applications is on and some display
// is full screen, the windows whose frame centre lies on such a display (edges included) are left
// out. Returns `windows` itself when nothing is left out, else `scratch` holding the rest (its
// storage is reused from call to call).
const std::vector<TrackedWindow>& visibleWindows(const std::vector<TrackedWindow>& windows,
                                                 bool showOverFullScreen,
                                                 const std::set<uint32_t>& fullScreenApps,
                                                 const std::vector<ScreenInfo>& overlayScreens,
                                                 std::vector<TrackedWindow>& scratch);

// The sagging garland shelf the Dock pile rests on, for a bar (global points), icon size `tile`,
// the Dock's corner and the season's Dock garland record; `strandAspect` is the first strand image's pixel
// width / max(1, pixel height). None when the bar is too short for the garland's insets.
std::optional<BedShelf> dockShelf(const Rect& bar, double tile, const CornerShape& corner,
                                  const DockDrape& spec, double strandAspect);
// The first strand image's aspect as `dockShelf` wants it (its drawn placeholder when the picture
// is missing); 1 for a garland without strands.
double strandAspect(const DockDrape& spec);
// How far the Dock garland (without its ends wrapped or tailed) must rise so that none of it hangs
// below the bar's top edge: 0 when nothing does. Pieces count with their turn.
double drapeLift(const DockDrape& spec, const Rect& bar, double tile, const CornerShape& corner);

// Whether the pointer at `p` should make the window tracker poll fast: it lies on a display judged
// full screen by the shaped test (the first overlay screen containing it, edges included) and is
// within 4 pt of its bottom, or over the Dock bar shown on that display or up to 30 pt above it.
bool edgeWantsFastPoll(Point p, const std::vector<ScreenInfo>& overlayScreens,
                       const std::set<uint32_t>& fullScreenShaped, bool dockBarShown,
                       const std::optional<DockInfo>& dock);

// The delay of a one-shot developer switch read as "number, then Bool" from its stored value: a
// positive number is the delay in seconds (a true Bool reads as the number 1); a value that is not
// positive but reads as a true Bool gives 8 s; anything else (absent included) does nothing.
std::optional<double> oneShotDelay(const std::optional<DefaultsValue>& stored);

}  // namespace tevra
