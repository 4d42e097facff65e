#pragma once
// Every snow pile of the desktop: on the visible tops of tracked windows, on the Dock bar and along
// the bottom of each screen. Windows, screens and the Dock become surfaces; each surface keeps one
// height map that landing snow feeds, the ambient tick grows, melts and relaxes, and each overlay
// draws. Toys and the pointer read and change the piles through the services at the end. Snow
// leaves the piles as falling debris on the overlays (or as puffs where an overlay has no debris
// renderer) when windows are resized, dragged, shaken or go, and settles below.
// Created once by the overlay manager with the season's rule. Main thread only.
//
// Coordinates are global points, origin at the bottom left of the primary screen, y up; times are
// media seconds.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <unordered_map>
#include <vector>

#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "platform/Lifetime.h"
#include "stage/DesktopLinks.h"
#include "stage/DockInfo.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "snow/DriftHeightMap.h"
#include "snow/Landing.h"
#include "snow/LandingField.h"
#include "snow/PileColumn.h"
#include "snow/PilePaths.h"
#include "state/SettlingRule.h"
#include "snow/SettlingSurface.h"
#include "platform/SplitMix64.h"
#include "snow/SurfaceID.h"

namespace tevra {

class DebrisRenderer;
struct Debris;

using SurfaceMap = std::unordered_map<SurfaceID, SettlingSurface>;
using WindowCornerFn = std::function<CornerShape(const TrackedWindow&)>;

// Which kinds of surface carry snow.
struct SurfaceSwitches {
    bool settleOnWindows = true;
    bool groundDrift = true;
    bool dockPile = true;
};

class SettlingController {
public:
    // `debrisLog` writes the diagnostic lines of window drops and landed lumps to standard error.
    explicit SettlingController(SettlingRule rule, bool debrisLog = false);
    ~SettlingController();
    SettlingController(const SettlingController&) = delete;
    SettlingController& operator=(const SettlingController&) = delete;

    const SettlingRule& rule() const { return m_rule; }
    // A season change: the new season's rule (the manager empties the piles with clear()).
    void setRule(SettlingRule rule) { m_rule = std::move(rule); }

    // What the manager decides from the settings: which surfaces carry snow, how the piles grow,
    // melt and burst, and how deep they may get.
    struct Config {
        bool settleOnWindows = true;
        bool groundDrift = true;
        bool dockPile = true;
        double densityFactor = 1;  // scales growth by random drops
        bool showBursts = true;    // debris, puffs and sprays may show
        bool melts = true;
        double depthScale = 1;     // times both maximum pile heights of the rule
        bool operator==(const Config&) const = default;
    };
    // Applies what differs from the last configuration: a surface kind switched off drops its piles
    // without a fall, one switched on starts empty, and a new depth rebuilds and redraws the piles.
    void configure(const Config& config);
    const Config& config() const { return m_config; }

    // Written directly by the overlay manager; after changing screens it calls rebuildSurfaces()
    // and render() itself.
    double wind = 0;           // as the snowfall gets it, not clamped
    bool particlesLand = false;  // some overlay delivers real landings: no random growth
    OverlaysFn overlays = neutral::overlays;
    std::vector<ScreenInfo> screens;
    std::optional<DockInfo> dock;  // assigned with `screens`, else through updateDock
    bool keepsDockDrawn = false;   // draw the shelved Dock pile although the Dock carries none
    bool dirty = true;             // some pile or surface changed since the last render
    // Corner of a window's top; the default gives widgets their own and asks CornerShape otherwise.
    WindowCornerFn windowCorner = defaultWindowCorner;
    // Whether the window server still knows a window (minimised, on another desktop); false for a
    // closed one. The manager asks the real window server.
    std::function<bool(uint32_t)> windowExists = [](uint32_t) { return false; };
    uint32_t lastTag = 0;  // of the last release a Space switch may call back; 0 is never handed out

    // Piles of windows that left the list, kept by the window update.
    struct ParkedPile {
        DriftHeightMap map;
        Rect frame;
        double since = 0;
    };
    struct VanishingPile {
        DriftHeightMap map;
        Rect frame;
        std::vector<ClosedRange<double>> visible;
        double since = 0;
    };
    struct RecallablePile {
        DriftHeightMap map;
        Rect frame;
        double since = 0;
        uint32_t tag = 0;  // of the debris that carries its snow
    };
    std::unordered_map<uint32_t, ParkedPile> parked;          // kept while under 1800 s old
    std::unordered_map<uint32_t, VanishingPile> vanishing;    // falls once 0.35 s old
    std::unordered_map<uint32_t, RecallablePile> recallable;  // called back while under 0.35 s old

    // What one overlay last drew for one surface.
    struct DrawnPile {
        SettlingSurface surface;
        DriftHeightMap map;  // as drawn: a column is redrawn once it moved 0.5 pt from here
        ScreenInfo screen;
        PilePaths paths;
        uint64_t pass = 0;  // the render that last kept it
    };
    using DrawnPiles = std::unordered_map<SurfaceID, DrawnPile>;

    // The last Dock that carried a pile, and its surface, kept drawn while its display is full screen.
    const std::optional<DockInfo>& shelvedDock() const { return m_shelvedDock; }
    const std::optional<SettlingSurface>& shelvedDockSurface() const { return m_shelvedDockSurface; }
    const SurfaceMap& surfaces() const { return m_surfaces; }
    const std::unordered_map<SurfaceID, DriftHeightMap>& maps() const { return m_maps; }
    // The pile of a surface, or nullptr (for tools and tests that shape one by hand).
    DriftHeightMap* map(SurfaceID id);
    const std::vector<TrackedWindow>& windows() const { return m_windows; }
    // Snow that flowed off the open ends of a pile and has not fallen yet (pt²).
    const std::unordered_map<SurfaceID, DriftHeightMap::Spill>& spill() const { return m_spill; }
    // More snow off a pile's ends, kept until releaseSpill lets it fall.
    void addSpill(SurfaceID surface, DriftHeightMap::Spill off);
    // The landing targets of one display for its renderers, or nullptr. Valid until the next render.
    const LandingField* landingField(uint32_t display) const;
    const std::unordered_map<uint32_t, DrawnPiles>& drawnPiles() const { return m_drawnPiles; }
    double lastSpaceChange() const { return m_lastSpaceChange; }
    bool renderScheduled() const { return m_renderScheduled; }

    // The surfaces of these windows, screens and Dock; a pure function of its arguments.
    static SurfaceMap makeSurfaces(const std::vector<TrackedWindow>& windows, const std::vector<ScreenInfo>& screens,
                                   const std::optional<DockInfo>& dock, SurfaceSwitches switches,
                                   double windowMaxHeight, double groundMaxHeight, const WindowCornerFn& windowCorner);
    static CornerShape defaultWindowCorner(const TrackedWindow& window);
    // Growth by random drops: the weight of a drop at map x on a pile `span` pt long (rising from
    // 1 - 0.7 wind at the left end to 1 + 0.7 wind at the right, never below 0.2), and the number
    // of drops a visible stretch gets per tick (one per 5 pt, 1 to 400).
    static double growthWeight(double x, double span, double wind);
    static int dropCount(double length);

    // Surfaces, Dock and Space.
    void rebuildSurfaces();
    void render();
    void updateDock(const std::optional<DockInfo>& dock);
    void activeSpaceChanged(double now);

    // Windows, landings and the ambient tick.
    void updateWindows(const std::vector<TrackedWindow>& windows, double now);
    // Vanishing piles at least 0.35 s old fall (or puff).
    void dropVanished(double now);
    // Every overlay of the list has a debris renderer (also for none).
    static bool debrisAvailable(const OverlayMap& overlays);
    void tick(double dt);  // dt in seconds, at most 2
    void absorbLandings(std::span<const Landing> landings, const ScreenInfo& screen);
    void rebuildLandingFields();
    // The pointer holds these columns still against relaxation until 0.3 s after `now`.
    void holdColumns(SurfaceID surface, ClosedRange<int> columns, double now);

    // Whole piles at once.
    void shakeAll();        // every pile with snow falls as debris
    void clear();           // every pile emptied
    void dropWindowPiles(); // removed without falling
    void dropGroundPiles();
    void dropDockPile();
    void fillForBenchmark();

    // Piles as columns for falling debris, in global points: every column over 0.05 pt whose centre
    // lies in a visible range (all of them when there are no ranges) ...
    static std::vector<PileColumn> pileColumns(const DriftHeightMap& map, std::span<const ClosedRange<double>> visible,
                                               double originX, double baseline);
    // ... and a volume spread as an even layer over the ranges, a column every 2 pt.
    static std::vector<PileColumn> evenColumns(std::span<const ClosedRange<double>> visible, double volume,
                                               double bedY);
    // One diagnostic line on standard error: "Tevra debris <seconds>: <message>".
    static void debrisLog(std::string_view message);

    // Snow leaving piles: columns falling as debris over every overlay they lie over (false when
    // no debris can show and the caller must puff instead), a puff that settles below after the
    // fall time, a volume settled onto the Dock and ground piles under a span, spilled snow falling
    // off open ends, and the pointer's scoops turned into pushed snow and sprays.
    bool releaseAsDebris(std::span<const PileColumn> columns, std::optional<SurfaceID> source, uint32_t tag,
                         double vx, double vy, double kick);
    void puff(std::span<const ClosedRange<double>> visible, bool heavy, double volume, Rect rect);
    double restingY(double x0, double x1, double y) const;
    void settle(bool withPuff, double volume, double x0, double x1, double y);
    void releaseSpill(const SettlingSurface& surface, double threshold);
    void sprayFromScoop(std::span<const DriftHeightMap::Piece> pieces, const SettlingSurface& surface,
                        DriftHeightMap& map, double x, double speed);
    void showSpray(double now);

    // Services for toys and the pointer.
    double pileHeight(SurfaceID surface, double x) const;
    std::optional<double> groundFullness(uint32_t display) const;  // 0...1
    std::optional<std::vector<ClosedRange<double>>> groundVisible(uint32_t display) const;
    double scrapeGround(uint32_t display, double from, double to);  // volume removed, pt²
    void releaseScrape(uint32_t display);
    double take(SurfaceID surface, double from, double to);  // volume removed, pt²
    void burst(Point centre, double radius, Point velocity);
    void trample(SurfaceID surface, double x, double direction, double width);
    void sweepCursor(Point p, double now);
    void redrawForCursor(double now);  // renders at most every 1/30 s; the last change always shows
    // The columns a broken snowman's disc of snow falls as: one every 2 pt across it, global points.
    static std::vector<PileColumn> burstColumns(Point centre, double radius);

private:
    // What one landing-field entry was built from; the entry is reused while all three are equal.
    struct LandingSource {
        SettlingSurface surface;
        DriftHeightMap map;
        ScreenInfo screen;
        size_t index = 0;   // of the entry in its screen's field
        uint64_t pass = 0;  // the rebuild that last used it
    };
    using LandingSources = std::unordered_map<SurfaceID, LandingSource>;

    void refillUnderDock(const DockInfo& old);
    void grow(const SettlingSurface& surface, DriftHeightMap& map, double dt);
    void melt(const SettlingSurface& surface, DriftHeightMap& map, double meltStep) const;
    void scheduleRender();
    void fall(const DriftHeightMap& pile, const Rect& frame, std::span<const ClosedRange<double>> visible,
              uint32_t tag, std::optional<SurfaceID> source);
    // A main-loop job after `seconds` that runs only while the controller lives.
    void later(double seconds, std::function<void()> job);
    // Bursts on, at least one overlay, and debris on every one.
    bool debrisReady() const;
    // Pieces join a falling simulation up to its cap and the rest land at once; an inactive renderer
    // lands them all.
    static void handOver(DebrisRenderer& renderer, std::span<const Debris> pieces);
    // A volume raised evenly over the columns whose centres lie in [a, b] (global), then relaxed.
    static void raise(DriftHeightMap& map, double originX, double a, double b, double volume);

    SettlingRule m_rule;
    Config m_config;
    bool m_debrisLog = false;
    std::unordered_map<SurfaceID, DriftHeightMap> m_maps;
    SurfaceMap m_surfaces;
    std::optional<DockInfo> m_shelvedDock;
    std::optional<SettlingSurface> m_shelvedDockSurface;
    std::vector<TrackedWindow> m_windows;
    std::unordered_map<uint32_t, Rect> m_lastFrames;
    std::unordered_map<uint32_t, Size> m_settledSizes;  // a pile follows its window's size past 2 pt
    std::unordered_map<uint32_t, std::vector<ClosedRange<double>>> m_lastVisible;
    std::unordered_set<uint32_t> m_sliding;
    double m_lastWindowUpdate = 0;
    // A pile that falls after the surfaces were rebuilt.
    struct Drop {
        DriftHeightMap map;
        Rect frame;
        std::vector<ClosedRange<double>> visible;
        uint32_t tag = 0;
        std::optional<SurfaceID> source;  // a resized window's own top, which its snow skips
    };
    std::vector<PileColumn> m_columnScratch;  // one overlay's share of a release
    double m_lastSpaceChange = -std::numeric_limits<double>::infinity();
    std::unordered_map<SurfaceID, DriftHeightMap::Spill> m_spill;
    std::unordered_map<SurfaceID, ClosedRange<int>> m_held;
    double m_heldAt = 0;
    std::unordered_map<SurfaceID, ClosedRange<int>> m_sweeperHold;
    // A pending kick per surface: a new kick replaces point and velocity and adds its volume.
    struct SprayKick {
        Point point;     // global, where the snow leaves the pile
        Point velocity;  // pt/s
        double volume = 0;
    };
    std::unordered_map<SurfaceID, SprayKick> m_spray;
    double m_lastSprayShown = 0;
    std::unordered_map<uint32_t, double> m_spillDebt;  // shed from a dragged window, not yet fallen
    struct CursorSample {
        Point point;
        double time = 0;
    };
    std::optional<CursorSample> m_lastCursor;
    Point m_cursorVelocity;
    double m_lastCursorRedraw = -std::numeric_limits<double>::infinity();
    bool m_cursorRedrawPending = false;
    std::unordered_map<uint32_t, LandingField> m_landingFields;
    std::unordered_map<uint32_t, LandingSources> m_landingSources;
    std::unordered_map<uint32_t, DrawnPiles> m_drawnPiles;
    std::array<ClosedRange<int>, PilePaths::kMaxChanged> m_movedRuns{};  // scratch of render()
    SplitMix64 m_random{0x0A1CE5EE};
    bool m_renderScheduled = false;
    std::vector<double> m_before;  // a tick's scratch copy of one pile's heights
    // Renders run up to 20 times a second while flakes land: what they build is updated in place.
    std::unordered_map<uint32_t, std::unordered_map<SurfaceID, PilePaths>> m_piles;  // per display
    std::vector<LandingField::Surface> m_entryScratch;
    uint64_t m_renderPass = 0;
    uint64_t m_fieldPass = 0;
    std::vector<DriftHeightMap::Piece> m_scoopPieces;  // the pointer's scratch: a sweep allocates nothing
    Lifetime m_lifetime;  // delayed jobs do nothing once the controller is gone

public:
    // What the services left behind, for tools and tests: kicks waiting for showSpray, the columns the
    // plough and the pointer hold still, and the pointer's smoothed velocity (pt/s).
    const std::unordered_map<SurfaceID, SprayKick>& pendingSprays() const { return m_spray; }
    const std::unordered_map<SurfaceID, ClosedRange<int>>& sweeperHolds() const { return m_sweeperHold; }
    const std::unordered_map<SurfaceID, ClosedRange<int>>& cursorHolds() const { return m_held; }
    Point cursorVelocity() const { return m_cursorVelocity; }
};

}  // namespace tevra
