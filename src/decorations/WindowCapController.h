#pragma once
// Hats on window tops: placed on the windows, riding with them, knocked off shaking windows and
// put back later. For now only what the overlay manager drives: its closures, the values apply
// sets and the operations it calls, which do nothing yet. Main thread.

#include <vector>

#include "shell/DesktopLinks.h"
#include "shell/TrackedWindow.h"

namespace tevra {

struct WindowCap;

class WindowCapController {
public:
    // Set once by the overlay manager's start.
    OverlaysFn overlays = neutral::overlays;
    WindowPileHeightFn pileHeight = neutral::height;
    OwnWindowsFn ownWindows = neutral::windows;
    DockBarFn dockBar = neutral::dockBar;

    // Set by apply. The hat record lives as long as its season (for the process).
    const WindowCap* cap = nullptr;
    bool calm = false;
    bool enabled = false;

    // The last window list given to update; apply re-sends it when `enabled` flips.
    const std::vector<TrackedWindow>& windows() const { return m_windows; }

    // After `cap` changed: when the picture, width, anchor, offset or tilt differ, every hat is
    // taken off and put on again.
    void capDidSet(const WindowCap* previous);
    // Places, keeps, throws or removes hats for the windows; while disabled nothing shown changes.
    void update(const std::vector<TrackedWindow>& windows);
    // Removes every worn and lying hat and stops the pointer monitor; scheduled returns stay.
    void clear();

private:
    std::vector<TrackedWindow> m_windows;
};

}  // namespace tevra
