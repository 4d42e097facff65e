#pragma once
// Snowballs and snowmen. Holding Alt while moving the pointer through a snow pile starts a ball that
// rolls, turns and grows by the snow it picks up; a ball pushed into another is stacked on it, and a
// figure of the season's `levels` balls is dressed as a snowman. The figures of each display are
// kept in the saved state under the display's screen key, with the season they belong to, and come
// back after a restart. Saving is debounced to one write a second of changes, and a save still
// pending is written when the program quits.
//
// Figures ride the window tops they stand on, hide behind windows in front, and are knocked off
// into single balls when their window shakes or closes. The pointer picks a figure up, carries it
// and throws it; every flight is planned in full at 60 steps a second and played as one keyframe
// animation, ending on a window top, the Dock, another figure, the ground or, for a hard-thrown
// ball, as a splat that leaves a blob of snow on the window it hit.
//
// Figures stand in the overlay's local points (origin at the bottom left of its overlay frame, y
// up; a figure's x, y is the bottom centre of its bottom ball); pile queries and window frames are
// global. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "companions/FigureFlight.h"
#include "companions/FigureNode.h"
#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "platform/MainLoop.h"
#include "platform/Path.h"
#include "stage/DesktopLinks.h"
#include "stage/TrackedWindow.h"
#include "state/SettlingRule.h"
#include "snow/SurfaceID.h"
#include "state/AssetName.h"
#include "state/PersistedState.h"

namespace tevra {

struct PileFigure;
struct ScreenInfo;
class Hotspot;
class Layer;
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

    // What a figure stands on; `dx` is its global x minus the window's left edge.
    struct Rest {
        enum class Kind { window, ground, dock };
        Kind kind = Kind::ground;
        uint32_t window = 0;
        double dx = 0;

        static Rest ground() { return {}; }
        static Rest dock() { return {Kind::dock, 0, 0}; }
        static Rest onWindow(uint32_t number, double dx) { return {Kind::window, number, dx}; }
        friend bool operator==(const Rest&, const Rest&) = default;
    };

    // One snowball or snowman; identified by its node.
    struct Figure {
        double x = 0;  // local bottom centre of the bottom ball
        double y = 0;  // 0 on the ground
        std::vector<double> radii;  // bottom first, never empty
        std::shared_ptr<FigureNode> node;
        Rest rest;
        bool flying = false;
    };

    // A surface a ball can stand or roll on. `window` points into `windows` and is valid until the
    // next window list.
    struct Support {
        SurfaceID id;
        double y = 0;  // local height of the surface top
        Ranges ranges;  // local x ranges where it is open
        const TrackedWindow* window = nullptr;
    };

    // What becomes of a hard-thrown ball: it hit a window face, a side or the top of the display,
    // or anything else.
    enum class SplatKind { face, wall, plain };

    // A blob of snow left on a window face; it rides the window until it fades.
    struct Splat {
        std::shared_ptr<Layer> layer;  // container in the overlay's interactive layer
        uint32_t window = 0;
        uint32_t screen = 0;  // display number
        Point offset;         // impact point minus the window frame's origin (global)
    };

    // A flight's end and plan; see FigureFlight.
    using FlightEnd = FigureFlight::End;
    using FlightPlan = FigureFlight::Plan;

    // The figure being carried; points local to the display it was picked up on.
    struct Held {
        struct Sample {
            Point point;
            double time = 0;  // media seconds
        };
        uint32_t screen = 0;
        std::shared_ptr<FigureNode> node;
        Point grip;    // press point minus the bottom ball's centre
        Point press;
        Point center;  // of the bottom ball now
        std::vector<Sample> trail;  // the last 0.1 s, oldest first
        bool moved = false;
    };

    // Bound to the saved state (the figures of each season are kept there).
    explicit PileFigureController(Store& store);
    ~PileFigureController();
    PileFigureController(const PileFigureController&) = delete;
    PileFigureController& operator=(const PileFigureController&) = delete;

    // Set once by the overlay manager's start; `hotspots` is the manager's pointer router.
    std::weak_ptr<HotspotController> hotspots;
    OverlaysFn overlays = neutral::overlays;
    PileFn pile = [](SurfaceID, double) { return 0.0; };
    TakeFn take = [](SurfaceID, double, double) { return 0.0; };
    VisibleFn visible = [](uint32_t) { return std::optional<Ranges>(); };
    DockBarFn dockBar = neutral::dockBar;
    BurstFn burst = [](Point, double, Point) {};
    // Whether a window number still names a window (on another desktop, minimised).
    std::function<bool(uint32_t window)> windowExists = [](uint32_t) { return false; };
    // The pointer, global points; none when unknown.
    std::function<std::optional<Point>()> pointerLocation = [] { return std::optional<Point>(); };
    // Whether an overlay is in use; by default whether it is shown.
    std::function<bool(const OverlayWindow&)> isLive;
    // A one-shot sound; by default the shared player at level 1, centred.
    std::function<void(const AssetName&)> playSound;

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
    // Keeps the window list (balls roll on window tops too) and runs the layout pass; the first
    // call brings back saved figures that stood on windows or the Dock.
    void updateWindows(const std::vector<TrackedWindow>& windows,
                       const std::vector<TrackedWindow>& ownWindows);
    // Writes a pending save, removes every figure and, when enabled with a snowman record, recreates
    // the season's saved figures on the current displays.
    void rebuild();
    // Removes every snowball and snowman and this season's saved figures of every display.
    void clearAll();
    // A finished snowman on the ground of every overlay, a quarter of the way across.
    void spawnNow();

    // Writes the figures now when a save is pending; nothing otherwise.
    void persist();
    // Saves one second after the last of a run of changes.
    void scheduleSave();
    // Once windows are known: the waiting figures fall from their saved place onto what is under
    // them now; those of displays that are gone are dropped (they stay saved).
    void restorePending();
    // Removes the season's figures from every display of `state`, and the keys left empty.
    static void removeSaved(PersistedState& state, const std::string& season);
    // In the pointer router's table exactly while enabled with a figure, or while one is held.
    void updateHotspot();
    // --- the layout pass ---
    // After the windows or the figures changed: figures ride their windows, hide behind windows in
    // front, and are knocked off shaking or vanished windows; blobs follow their windows.
    void layoutFigures();
    bool isCovered(const Figure& figure, const ScreenInfo& screen, std::span<const TrackedWindow* const> windows) const;
    const TrackedWindow* frontWindowAt(Point global) const;
    // Breaks the figure into single balls that fly off window `window`.
    void knockOff(const std::shared_ptr<FigureNode>& node, OverlayWindow& overlay, uint32_t window, double vx,
                  double vy);
    // The dressing slides off and fades; the balls have left for their own nodes.
    void shedDressing(FigureNode& node);

    // --- flight ---
    // A figure thrown by the pointer, or knocked off or dropped: only a thrown single ball may come
    // down on another figure or, thrown hard, splat.
    enum class Launch { dropped, thrown };
    // Shown moving, or put at once where it ends.
    enum class Motion { immediate, animated };
    // Whether the figures are saved once it has come down.
    enum class Saving { skip, save };
    struct FlightStart {
        Point at{};      // the bottom centre, local
        Point velocity{};  // pt/s
        std::optional<uint32_t> leaving{};  // a window whose top is no landing
        Launch launch = Launch::dropped;
        Motion motion = Motion::animated;
        Saving saving = Saving::save;
    };
    void fly(const std::shared_ptr<FigureNode>& node, OverlayWindow& overlay, const FlightStart& start);
    void animateFlight(const std::vector<Point>& path, double duration, double tilt, FigureNode& node);

    // --- landings and splats ---
    void land(const std::shared_ptr<FigureNode>& node, uint32_t display, const std::shared_ptr<FigureNode>& target,
              Saving saving);
    static void squash(FigureNode& node);
    // x, y: the ball's centre, local.
    void splat(const std::shared_ptr<FigureNode>& node, uint32_t display, SplatKind kind, std::optional<uint32_t> window,
               double x, double y, double vx);
    void splatAnimation(SplatKind kind, FigureNode& node);
    // x, y global.
    void leaveSplat(OverlayWindow& overlay, const TrackedWindow& window, double x, double y, double radius);
    // The same seed always gives the same blob.
    static Path snowballOutline(int64_t seed, double radius);

    // --- the pointer ---
    std::shared_ptr<OverlayWindow> overlayUnderPointer() const;
    std::shared_ptr<FigureNode> figureAt(uint32_t display, Point point) const;
    void pickUp(OverlayWindow& overlay, Point point, double time);
    void lift(Layer& layer, Motion motion, FigureNode& node);
    void dragHeld(Point point, double time);
    std::optional<size_t> stackTarget(const Held& held, const PileFigure& spec, double radius) const;
    void releaseHeld();

    // --- rolling and stacking ---
    // The pointer's building gesture at a global point, media time `time`.
    void build(Point point, double time);
    // One step of a sample at a local point with the sample's horizontal movement; true on a change.
    bool rollStep(const PileFigure& spec, OverlayWindow& overlay, double x, double y, double dx);
    // The surfaces of a display: window tops front to back, the Dock, then the ground.
    // Valid until the next call.
    std::span<const Support> supports(const ScreenInfo& screen);
    std::optional<Support> restingSupport(const Figure& figure, const ScreenInfo& screen);
    bool push(std::vector<Figure>& figures, size_t index, const PileFigure& spec, OverlayWindow& overlay,
              double target);
    void grow(Figure& figure, const PileFigure& spec, const ScreenInfo& screen);
    static void spin(FigureNode& node, double distance);
    void melt(FigureNode& node);
    void stack(std::vector<Figure>& figures, size_t moving, size_t base, const PileFigure& spec);
    void pop(const PileFigure& spec, const std::vector<double>& radii, Motion motion, FigureNode& node);
    void finishBurst(const SettlingRule& rule, const std::vector<double>& radii, double nest, FigureNode& node);

    // --- geometry ---
    // The box of a figure in its own coordinates (y from the figure's y): wider than its widest ball
    // and reaching above its top.
    static Rect bounds(const std::vector<double>& radii, double x, double nest);
    // A press within 3 pt of a ball of a shown, resting figure.
    static bool contains(const Figure& figure, double nest, Point p);

private:
    friend struct PileFigureControllerTestAccess;

    // Whether g stands on the same surface as `rest` and may be met there (not flying, held or hidden).
    bool sameSurface(const Figure& g, const Rest& rest) const;
    bool isShown(const Figure& f) const;
    bool isHeld(const Figure& f) const;
    // A figure restored from its saved form, dressed when it has all its levels; none for empty radii.
    std::optional<Figure> restore(const SavedFigure& saved, const PileFigure& spec, OverlayWindow& overlay,
                                  double y);
    SavedFigure saved(const Figure& f) const;
    // A figure on the ground where the Dock bar hides it goes onto the bar, or beside a bar too
    // narrow to carry it. Answers whether it moved.
    bool keepOffHiddenGround(Figure& f, const ScreenInfo& screen) const;
    void removeAllLayers();
    // Runs `action` later on the main loop while this controller lives.
    MainLoop::Job whileAlive(std::function<void(PileFigureController&)> action);
    std::shared_ptr<OverlayWindow> overlayOf(uint32_t display) const;
    std::vector<Figure>* listOf(uint32_t display);
    // x moved sideways out of figures standing within 8 pt of y, at most three times.
    double spaced(const std::vector<Figure>& list, const FigureNode* self, double x, double y, double reach,
                  double width) const;
    static void highlight(FigureNode& node, bool on);

    Store& m_store;
    std::map<uint32_t, std::vector<Figure>> m_placed;
    std::optional<std::pair<Point, double>> m_lastCursor;  // global point, media time
    TimerHandle m_saveTask;
    bool m_savePending = false;  // the save job has not run yet
    std::vector<TrackedWindow> m_windows;
    std::vector<TrackedWindow> m_ownWindows;
    bool m_haveWindows = false;
    std::map<uint32_t, std::vector<SavedFigure>> m_pending;
    std::optional<Held> m_held;
    std::weak_ptr<FigureNode> m_aimed;  // the glowing stack target
    std::map<uint64_t, Splat> m_splats;  // by the container layer's identifier
    FigureFlight m_flight;
    std::vector<const TrackedWindow*> m_front;  // reused by the layout pass
    // Landings during a run of launches (a knock-off, the restore) lay out once, at its end.
    int m_launching = 0;
    bool m_layoutWanted = false;
    std::vector<Support> m_supports;      // reused by supports(): the first m_supportCount
    size_t m_supportCount = 0;
    std::vector<const TrackedWindow*> m_windowOrder;
    std::shared_ptr<Hotspot> m_hotspot;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tevra
