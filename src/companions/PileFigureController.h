#pragma once
// Snowballs and snowmen rolled from the piles with the pointer (Alt held), standing on the ground,
// the Dock or window tops and saved with the season. For now only what the overlay manager drives,
// doing nothing yet. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "shell/DesktopLinks.h"
#include "platform/ClosedRange.h"
#include "snow/SettlingRule.h"
#include "snow/SurfaceID.h"

namespace tevra {

struct PileFigure;
class Store;

class PileFigureController {
public:
    using PileFn = std::function<double(SurfaceID, double x)>;
    // Removes the snow between two global x and answers the volume taken (pt²).
    using TakeFn = std::function<double(SurfaceID, double x0, double x1)>;
    // The visible x ranges of a display's ground pile, or none without one.
    using Ranges = std::vector<ClosedRange<double>>;
    using VisibleFn = std::function<std::optional<Ranges>(uint32_t display)>;
    // Snow around a point falls or settles: centre, radius (pt), velocity (pt/s).
    using BurstFn = std::function<void(Point centre, double radius, Point velocity)>;

    // Bound to the saved state (the figures of each season are kept there).
    explicit PileFigureController(Store& store) : m_store(store) {}

    // Set once by the overlay manager's start; `hotspots` is the manager's pointer router.
    std::weak_ptr<HotspotController> hotspots;
    OverlaysFn overlays = neutral::overlays;
    PileFn pile = [](SurfaceID, double) { return 0.0; };
    TakeFn take = [](SurfaceID, double, double) { return 0.0; };
    VisibleFn visible = [](uint32_t) { return std::optional<Ranges>(); };
    DockBarFn dockBar = neutral::dockBar;
    BurstFn burst = [](Point, double, Point) {};

    // Set by apply.
    std::string seasonID;
    SettlingRule rule = SettlingRule::neutral();
    bool calm = false;
    const PileFigure* figure = nullptr;
    bool enabled = false;

    Store& store() const { return m_store; }

    // After `figure` changed: rebuilds when it was added or removed, or its ball, levels or
    // dressing count differ.
    void figureDidSet(const PileFigure* previous);
    // Figures ride, hide or fall with their windows; the first call restores saved figures that
    // stood on windows or the Dock.
    void updateWindows(const std::vector<TrackedWindow>& windows,
                       const std::vector<TrackedWindow>& ownWindows);
    // Saves the figures, removes their layers and, when enabled with a snowman record, recreates the
    // season's saved figures on the current displays.
    void rebuild();
    // Removes every snowball and snowman and this season's saved figures.
    void clearAll();
    // The pointer's building gesture at a global point, media time `now`.
    void build(Point p, double now);
    // A finished snowman on the ground of every overlay.
    void spawnNow();

private:
    Store& m_store;
};

}  // namespace tevra
