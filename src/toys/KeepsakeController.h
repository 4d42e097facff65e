#pragma once
// Keepsakes from the Advent collection placed on the desktop. The store says which are placed and
// where they rest (screen key, x from the screen's left edge, on a window or not); this controller
// turns those records into pictures in the overlays' interactive layers, lets new ones fall from
// the top of the screen onto a free window top or the ground, rides them on their windows, drops
// them when a window shakes or closes, lets the pointer click, drag and throw them, and removes
// ground keepsakes a few minutes after they landed. Global points, y up; a keepsake's point is the
// bottom centre of its picture; times in media seconds. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "state/EventProgram.h"
#include "toys/SkyFlyerController.h"

namespace tevra {

class Hotspot;
class Layer;
class Store;

class KeepsakeController {
public:
    enum class Phase { lying, falling, held };

    // One keepsake on screen.
    struct Item {
        CollectibleID id;
        std::shared_ptr<Layer> layer;     // in the interactive layer of the overlay of `screen`
        uint32_t screen = 0;              // display number
        std::optional<uint32_t> window;   // the window whose top it rides; none on the Dock or ground
        double dx = 0;                    // point x minus the window's left edge at landing
        Point point;                      // global bottom centre
        Phase phase = Phase::lying;
        bool parked = false;              // its window exists but is off the list
        std::optional<double> expires;    // media seconds; ground keepsakes only
    };

    using RandomFn = std::function<uint64_t()>;

    // What the manager decides: the season's keepsakes (those with a place width), calm (they land
    // at once, without a fall) and whether they show.
    struct Config {
        CollectibleCatalog catalog{};
        bool calm = false;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // Bound to the saved state: the manager's tracking loop reads its state and then syncs.
    // `services` belongs to the overlay manager that owns the controller and outlives it; its
    // pointer router is taken once, here.
    KeepsakeController(const SceneServices& services, Store& store);
    ~KeepsakeController();
    KeepsakeController(const KeepsakeController&) = delete;
    KeepsakeController& operator=(const KeepsakeController&) = delete;

    RandomFn random;

    // Applies what differs from the last configuration: a catalog with other ids removes every
    // keepsake and syncs again; switching off removes them, switching on or off syncs.
    void configure(Config config);
    const Config& config() const { return m_config; }

    Store& store() const { return m_store; }
    const CollectibleCatalog& catalog() const { return m_config.catalog; }
    const std::unordered_map<CollectibleID, Item>& items() const { return m_items; }
    const std::optional<CollectibleID>& heldID() const { return m_heldID; }
    const std::shared_ptr<Hotspot>& hotspot() const { return m_hotspot; }

    // Removes every keepsake layer at once, forgets the held one and unregisters from the router.
    void removeAll();
    // Matches the keepsakes on the desktop to the store's placed ones, then registers with or
    // unregisters from the pointer router.
    void syncWithStore();
    // Lets a keepsake just placed in the collection fall onto the screen under the pointer.
    void placeNew(const Collectible& collectible);
    // The global x for a new keepsake `width` wide: the middle of the frontmost window top with
    // room, else a random free place on the ground away from the Dock, else the screen's centre.
    double freeSpot(const ScreenInfo& screen, double width);
    // Brings a saved keepsake back at once where its saved place puts it.
    void restore(const Collectible& collectible, const std::string& screenKey, bool onWindow, double x);
    // After a landing: saves screen key, x and onWindow, and sets or clears the ground expiry.
    void settle(const CollectibleID& id);
    // Every second: expiry, parked keepsakes whose window went, ground keepsakes on the pile.
    void tick();

    // Keepsakes ride, hide, park or fall with the (filtered) windows.
    void updateWindows(const std::vector<TrackedWindow>& windows);
    // Throws a keepsake off its window with 0.3 of the window's horizontal speed and a hop.
    void knockOff(const CollectibleID& id, double windowSpeed);
    // Lets an existing keepsake fall again, never onto `window`.
    void fallFrom(const CollectibleID& id, std::optional<uint32_t> window, Point start, Point velocity);
    // Computes the fall from `start` onto the overlay's screen, records the item at its landing at
    // once, and animates the fall or places it at once.
    void drop(const Collectible& collectible, const std::shared_ptr<OverlayWindow>& overlay, bool animated,
              std::shared_ptr<Layer> existing, Point start, Point velocity);
    // Window tops (raised by 0.8 of their pile) and the Dock bar when it lies on this screen.
    std::vector<SkyFlyerController::Surface> surfaces(const ScreenInfo& screen) const;

    static std::shared_ptr<Layer> makeLayer(const Collectible& collectible, double scale);
    // The collectible's picture: its bundle image, else its symbol in red; decoded once.
    static Image image(const Collectible& collectible);

    // --- the pointer (through the registered hotspot; points overlay-local) ---
    std::shared_ptr<OverlayWindow> overlay() const;
    std::optional<CollectibleID> hitTest(Point local) const;
    void mouseDown(Point local, double time);
    void mouseDragged(Point local, double time);
    void mouseUp(Point local, double time);
    // Pointer speed over the drag's trail, pt/s; zero when it spans 0.01 s or less.
    Point releaseVelocity() const;

    // Lengths of the animations, for the landing step and tests.
    static double fallDuration(size_t points) { return (double(std::max<size_t>(points, 2)) - 1) / 60; }

private:
    struct Sample {
        Point point;
        double time = 0;
    };

    std::shared_ptr<OverlayWindow> overlayOf(uint32_t display) const;
    std::vector<ScreenInfo> screens() const;
    void finishFall(const CollectibleID& id, const std::shared_ptr<Layer>& layer, double duration, Point end,
                    uint32_t target);
    void placeLayer(const std::shared_ptr<Layer>& layer, const OverlayWindow& overlay, Point global);
    void fallAnimation(const std::shared_ptr<Layer>& layer, const std::vector<Point>& path,
                       const OverlayWindow& overlay);
    static void land(Layer& layer);
    static void appear(Layer& layer);
    static void fadeOut(const std::shared_ptr<Layer>& layer);
    static void wiggle(Layer& layer);
    void updateHotspot();
    double closed(double lo, double hi);

    const SceneServices& m_services;
    std::weak_ptr<HotspotController> m_router;  // the manager's pointer router
    Store& m_store;
    Config m_config;
    std::unordered_map<CollectibleID, Item> m_items;
    std::vector<TrackedWindow> m_windows;
    bool m_haveWindows = false;
    std::optional<CollectibleID> m_heldID;
    Point m_grip;
    std::vector<Sample> m_trail;
    std::optional<Sample> m_pressStart;
    bool m_deferPass = false;    // inside fallFrom: its window is off the list for the moment
    bool m_passPending = false;  // a landing asked for a window pass meanwhile
    std::shared_ptr<Hotspot> m_hotspot;  // the stand-in registered with the router
    Lifetime m_lifetime;  // ends the landing steps with this
};

}  // namespace tevra
