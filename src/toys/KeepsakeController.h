#pragma once
// Keepsakes from the Advent calendar placed on the desktop: they ride with windows, lie on the
// piles and expire. For now only what the overlay manager drives, doing nothing yet. Main thread.

#include <memory>
#include <vector>

#include "shell/DesktopLinks.h"
#include "state/EventProgram.h"

namespace tevra {

class Store;

class KeepsakeController {
public:
    // Bound to the saved state: the manager's tracking loop reads its state and then syncs.
    explicit KeepsakeController(Store& store) : m_store(store) {}

    // Set once by the overlay manager's start; `hotspots` is the manager's pointer router.
    std::weak_ptr<HotspotController> hotspots;
    OverlaysFn overlays = neutral::overlays;
    WindowPileHeightFn pileHeight = neutral::height;
    GroundHeightFn groundHeight = neutral::height;
    DockBarFn dockBar = neutral::dockBar;
    OwnWindowsFn ownWindows = neutral::windows;

    // Set by apply.
    bool calm = false;
    bool enabled = false;

    Store& store() const { return m_store; }
    const CollectibleCatalog& catalog() const { return m_catalog; }

    // Replaces the catalog; when its ids changed, removes all keepsakes and syncs again.
    void setCatalog(CollectibleCatalog catalog);
    // Keepsakes ride, hide, park or fall with the (filtered) windows.
    void updateWindows(const std::vector<TrackedWindow>& windows);
    // Removes expired keepsakes and keeps ground keepsakes on the pile.
    void tick();
    // Removes every keepsake layer, forgets the held one and unregisters from the pointer router.
    void removeAll();
    // Matches the keepsakes on the desktop to the store's placed ones, then registers with or
    // unregisters from the pointer router.
    void syncWithStore();

private:
    Store& m_store;
    CollectibleCatalog m_catalog;
};

}  // namespace tevra
