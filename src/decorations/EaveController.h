#pragma once
// Icicles along the snowy tops of windows: they grow, melt, drop when a window shakes and are put
// away when it goes. For now only what the overlay manager drives, doing nothing yet. Main thread.

#include <vector>

#include "shell/DesktopLinks.h"

namespace tevra {

struct EaveHangers;

class EaveController {
public:
    // Set once by the overlay manager's start.
    OverlaysFn overlays = neutral::overlays;
    WindowPileHeightFn pileHeight = neutral::height;
    OwnWindowsFn ownWindows = neutral::windows;

    // Set by apply.
    const EaveHangers* hangers = nullptr;
    bool calm = false;
    bool enabled = false;

    // Takes the new (filtered) window list: icicles of shaking windows drop, eaves of vanished
    // windows are put away.
    void update(const std::vector<TrackedWindow>& windows);
    // Grows, melts and redraws the icicles; dt in seconds.
    void tick(double dt);
    // Removes every icicle and forgets all eaves.
    void clear();
    // Lets the icicles of every eave drop.
    void knockAll();
};

}  // namespace tevra
