#pragma once
// The sleigh that crosses a screen now and then and drops presents on the piles. For now only what
// the overlay manager drives, doing nothing yet. Main thread.

#include <optional>
#include <vector>

#include "shell/DesktopLinks.h"
#include "snow/SettlingRule.h"

namespace tevra {

struct SkyFlyer;

class SkyFlyerController {
public:
    // Set once by the overlay manager's start.
    OverlaysFn overlays = neutral::overlays;
    BlockedFn blocked = neutral::displays;
    WindowPileHeightFn pileHeight = neutral::height;
    GroundHeightFn groundHeight = neutral::height;
    DockBarFn dockBar = neutral::dockBar;
    OwnWindowsFn ownWindows = neutral::windows;

    // Set by apply; apply empties `nextFlight` whenever `enabled` flips, so the first flight is
    // scheduled afresh.
    const SkyFlyer* flyer = nullptr;
    SettlingRule rule = SettlingRule::neutral();
    bool calm = false;
    bool enabled = false;
    std::optional<double> nextFlight;  // media seconds

    // After `flyer` changed: the flight ends and the presents go when it was added or removed, or
    // its picture, drop, width or drop width differ.
    void flyerChanged(const SkyFlyer* previous);
    // Expires presents and schedules or starts a flight; `now` in media seconds.
    void tick(double now);
    // Presents follow, hide or fall with the (filtered) windows.
    void updateWindows(const std::vector<TrackedWindow>& windows);
    // Ends the flight and removes every present.
    void clear();
    // Ends any flight and starts one at once on the screen under the pointer, else on a random
    // active, unblocked screen.
    void flyNow(double now);
};

}  // namespace tevra
