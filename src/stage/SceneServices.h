#pragma once
// What the feature controllers ask of the scene around them: the overlays, the piles, the dock bar,
// the program's own windows, the pointer and the pointer router. The overlay manager implements it
// once and hands it to every controller it builds, by reference, so a controller cannot be made
// without it. A controller needing more (scraping or taking snow, opening a window) gets its own
// small interface beside this one.
//
// Answers are read at the time of the call and kept by no one. Main thread only; global points, y up.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "stage/DesktopLinks.h"

namespace tevra {

class HotspotController;
struct TrackedWindow;

class SceneServices {
public:
    // The current overlay panels by display number; a controller keeping one keeps it weakly.
    virtual const OverlayMap& overlays() const = 0;
    // Pile height (pt) at global x on a window's top (by window number) or a display's ground.
    virtual double windowPileHeight(uint32_t window, double x) const = 0;
    virtual double groundPileHeight(uint32_t display, double x) const = 0;
    // The program's own windows as the tracker lists them (its panels and open windows).
    virtual const std::vector<TrackedWindow>& ownWindows() const = 0;
    // The dock bar the snow lies on, or none.
    virtual std::optional<Rect> dockBar() const = 0;
    // Displays taken as full screen; toys keep off them.
    virtual const DisplaySet& blockedScreens() const = 0;
    // Where the pointer is, or none without a pointer.
    virtual std::optional<Point> pointerLocation() const = 0;
    virtual bool windowExists(uint32_t window) const = 0;
    // The pointer router, or null without a pointer.
    virtual std::shared_ptr<HotspotController> hotspots() const = 0;

protected:
    ~SceneServices() = default;
};

}  // namespace tevra
