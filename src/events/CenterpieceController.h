#pragma once
// The decorated tree standing on the desktop's ground, built from the saved placement and
// ornaments. For now only what the overlay manager drives, doing nothing yet. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "shell/DesktopLinks.h"
#include "shell/TrackedWindow.h"
#include "state/EventProgram.h"

namespace tevra {

struct Centerpiece;
class Store;

class CenterpieceController {
public:
    // Bound to the saved state: the manager's tracking loop reads its state and then rebuilds.
    explicit CenterpieceController(Store& store) : m_store(store) {}

    // Set once by the overlay manager's start; `hotspots` is the manager's pointer router.
    std::weak_ptr<HotspotController> hotspots;
    OverlaysFn overlays = neutral::overlays;
    DockBarFn dockBar = neutral::dockBar;
    OwnWindowsFn ownWindows = neutral::windows;
    std::function<void()> onOpen = [] {};  // opens the tree-decorating window

    // The unfiltered window list, assigned at every window update.
    std::vector<TrackedWindow> windows;

    // The overlay the tree stands on, the pointer press on it (global points) and whether it is
    // dragged. The manager forgets all three when the screens or the season change.
    std::weak_ptr<OverlayWindow> overlay;
    std::optional<Point> press;
    bool dragging = false;

    // Set by apply, each followed by its observer.
    std::string season;
    CollectibleCatalog catalog;
    bool calm = false;
    const Centerpiece* spec = nullptr;
    bool enabled = false;

    Store& store() const { return m_store; }

    // Rebuilds when the set of collectible ids changed.
    void catalogDidSet();
    // On a change of calm: tears the tree down, unregisters it and rebuilds.
    void calmDidSet(bool calm);
    // When the tree picture changed, or the tree record appeared or vanished: tears down, unregisters and
    // rebuilds.
    void specDidSet(const Centerpiece* previous);
    // On a change: turning off tears down and unregisters; then rebuilds.
    void enabledDidSet(bool enabled);
    // Enabled with a tree record: builds or updates the tree from the saved placement and ornaments and
    // registers with the pointer router; otherwise tears it down and unregisters.
    void rebuild();
    // Removes the tree layer and releases the overlay's ground layer.
    void teardown();

private:
    Store& m_store;
};

}  // namespace tevra
