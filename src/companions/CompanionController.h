#pragma once
// The elf: it lives on the snowy ledges of windows, the Dock and the ground, walks, climbs and
// answers the pointer. For now only what the overlay manager drives, doing nothing yet. Main
// thread.

#include <functional>
#include <memory>
#include <vector>

#include "shell/DesktopLinks.h"
#include "shell/TrackedWindow.h"
#include "snow/SettlingRule.h"
#include "snow/SurfaceID.h"

namespace tevra {

struct Companion;

class CompanionController {
public:
    // Moves snow where the elf walks: surface, global x, direction (-1 or +1), width in points.
    using TrampleFn = std::function<void(SurfaceID, double x, double direction, double width)>;

    // Set once by the overlay manager's start. `hotspots` is the manager's pointer router; the elf
    // registers with it while it is on the desktop.
    std::weak_ptr<HotspotController> hotspots;
    OverlaysFn overlays = neutral::overlays;
    WindowPileHeightFn pileHeight = neutral::height;
    GroundHeightFn groundHeight = neutral::height;
    TrampleFn trample = [](SurfaceID, double, double, double) {};
    DockBarFn dockBar = neutral::dockBar;
    OwnWindowsFn ownWindows = neutral::windows;

    // Set by apply.
    SettlingRule rule = SettlingRule::neutral();
    const Companion* companion = nullptr;
    bool enabled = false;

    // The last window list given to updateWindows.
    const std::vector<TrackedWindow>& windows() const { return m_windows; }

    // After `companion` changed: a different elf record stops the elf, drops its art and places it anew.
    void companionDidSet(const Companion* previous);
    // Stores the list (filtered windows, then the desktop widgets) and, while enabled with an elf record,
    // spawns the elf or puts it back on its ledge.
    void updateWindows(const std::vector<TrackedWindow>& windows);
    // Stops the elf's timers and effects, removes its layers, forgets its place and press, and
    // unregisters from the pointer router.
    void stop();

private:
    std::vector<TrackedWindow> m_windows;
};

}  // namespace tevra
