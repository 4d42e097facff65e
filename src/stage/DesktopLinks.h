#pragma once
// The closures through which the overlay manager hands the feature controllers what they need from
// outside: the controllers never refer to the manager or to each other. Every closure a controller
// holds answers the neutral value (nothing, 0, none) until the manager sets it, and the manager's
// own closures answer the same once it is gone. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {

class OverlayWindow;
class HotspotController;
struct TrackedWindow;

using DisplaySet = std::set<uint32_t>;

// The current overlay panels by display number, as the manager holds them. A controller that
// keeps one past the call keeps it weakly.
using OverlayMap = std::map<uint32_t, std::shared_ptr<OverlayWindow>>;
using OverlaysFn = std::function<const OverlayMap&()>;
// Pile height (pt) at global x on the top of a window (by window number), or on the ground of a
// display (by display number).
using WindowPileHeightFn = std::function<double(uint32_t window, double x)>;
using GroundHeightFn = std::function<double(uint32_t display, double x)>;
// The program's own windows as the tracker lists them (its panels and open windows).
using OwnWindowsFn = std::function<const std::vector<TrackedWindow>&()>;
// The Dock bar the snow lies on, global points, or none.
using DockBarFn = std::function<std::optional<Rect>()>;
// Where something `width` wide with its left edge at global x stands on a screen's bottom: on the
// Dock bar's top (global y) when the bar lies on that screen and under it, else none (the ground).
// A bar at the bottom hides whatever stands on the ground behind it.
std::optional<double> deckUnder(const std::optional<Rect>& bar, const Rect& screen, double x, double width);
// Displays taken as full screen; toys keep off them.
using BlockedFn = std::function<const DisplaySet&()>;

// Neutral answers, for controllers not yet wired and for a manager that is gone.
namespace neutral {
const OverlayMap& overlays();
inline double height(uint32_t, double) { return 0; }
const std::vector<TrackedWindow>& windows();
inline std::optional<Rect> dockBar() { return std::nullopt; }
const DisplaySet& displays();
}  // namespace neutral

}  // namespace tevra
