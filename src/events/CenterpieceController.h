#pragma once
// The decorated tree standing on the desktop: a picture at the bottom of one screen, behind the
// windows (in an overlay's ground, in its backdrop panel), with presents, twinkling lights, a
// topper with a glow and a glint, and the ornaments hung in the decorating window, each swaying.
// It is built from the season's tree and the saved record, kept while the overlay and scale
// stay, and answers the pointer through the router: a click opens the decorating window, a drag
// carries it (to another screen too) and saves where it is dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "stage/DesktopLinks.h"
#include "stage/Hotspot.h"
#include "stage/SceneServices.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "state/Centerpiece.h"
#include "state/EventProgram.h"
#include "state/PersistedState.h"

namespace tevra {


class Layer;
class Store;

class CenterpieceController final : public Hotspot {
public:
    // 64 uniformly random bits; the system's source unless a test fixes it.
    using RandomFn = std::function<uint64_t()>;

    // A press on the tree: where (global points), when (media seconds) and the grip (press point
    // minus the foot).
    struct Press {
        Point point;
        double time = 0;
        Point grip;
    };

    // What the manager decides: the season (its key in the saved trees), the decorations that may
    // hang, calm (no sway or twinkle), the season's tree (it lives as long as its season) and
    // whether the tree stands.
    struct Config {
        std::string season{};
        CollectibleCatalog catalog{};
        bool calm = false;
        const Centerpiece* spec = nullptr;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // Bound to the saved state: the manager's tracking loop reads its state and then rebuilds.
    // `services` belongs to the overlay manager that owns the controller and outlives it; its
    // pointer router is taken once, here.
    CenterpieceController(const SceneServices& services, Store& store);
    ~CenterpieceController() override;
    CenterpieceController(const CenterpieceController&) = delete;
    CenterpieceController& operator=(const CenterpieceController&) = delete;

    // Set once by the overlay manager's start: opens the tree-decorating window.
    std::function<void()> onOpen = [] {};
    RandomFn random;

    // The unfiltered window list, assigned at every window update.
    std::vector<TrackedWindow> windows;

    // The overlay the tree stands on, the press on it and whether it is dragged.
    std::weak_ptr<OverlayWindow> overlay;
    std::optional<Press> press;
    bool dragging = false;

    Store& store() const { return m_store; }

    // Applies what differs from the last configuration: a new set of decoration ids rebuilds; a
    // change of calm, or of the tree picture (or the season's tree coming or going), stops and
    // rebuilds, so every animation is made anew; switching off stops, switching on builds.
    void configure(Config config);
    const Config& config() const { return m_config; }
    // Enabled with a tree and an overlay: builds the tree (unless it stands built on the same
    // overlay at the same scale), brings the ornaments in line with the store and registers with
    // the router; otherwise stops.
    void rebuild();
    // Tears the layers down, forgets the overlay and the press, and leaves the router.
    void stop();
    // Removes the tree layer and releases the overlay's ground; the overlay is kept.
    void teardown();

    // The pointer router's side (overlay-local points: origin at the overlay frame's bottom left).
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override;
    bool hitTest(Point local) override;
    void mouseDown(Point local, double time) override;
    void mouseDragged(Point local, double time) override;
    void mouseUp(Point local, double time) override;

    // The overlay for the tree: the current one, else the saved screen's, else the primary, else
    // the first.
    std::shared_ptr<OverlayWindow> pickOverlay(const std::optional<std::string>& savedScreen) const;
    // The foot x that puts a tree `width` wide 70 pt from the screen's right edge, 20 pt clear of a
    // dock bar at the bottom of that screen.
    double defaultFootX(const ScreenInfo& screen, double width) const;
    // Keeps a foot on its screen: the tree whole between the side edges, its topper below the
    // overlay's top, its base no lower than `sink` below the bottom.
    Point clampFoot(Point wanted, const ScreenInfo& screen, Size tree) const;

private:
    friend struct CenterpieceControllerTestAccess;

    void catalogChanged();
    void specChanged(const Centerpiece* previous);

    void buildTree(const Centerpiece& spec, const std::shared_ptr<OverlayWindow>& overlay, const SavedCenterpiece& saved);
    std::shared_ptr<Layer> buildTopper(const CenterpieceTopper& topper, const Rect& rect, double scale);
    void syncOrnaments(const std::vector<SavedOrnament>& ornaments);
    void registerHotspot();
    void wiggle(Layer& layer);
    void setLifted(Layer& layer, bool lifted);
    // The body's transform from its lift and tilt.
    void applyTransform(Layer& layer);
    double now() const;
    double uniform(double lo, double hi);

    const SceneServices& m_services;
    std::weak_ptr<HotspotController> m_router;  // the manager's pointer router
    Store& m_store;
    Config m_config;
    std::shared_ptr<Hotspot> m_hotspot;  // what the router holds: forwards here
    std::shared_ptr<Layer> m_body;
    std::shared_ptr<Layer> m_ornamentsLayer;
    std::map<Uuid, std::pair<SavedOrnament, std::shared_ptr<Layer>>> m_ornamentLayers;
    std::weak_ptr<OverlayWindow> m_pressOverlay;
    std::set<CollectibleID> m_catalogIds;
    Point m_foot;
    double m_builtScale = 1;
    double m_lift = 1;  // the body's scale: 1.04 while carried
    double m_tilt = 0;  // the body's rotation, radians
    bool m_registered = false;
};

}  // namespace tevra
