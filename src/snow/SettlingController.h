#pragma once
// Every snow pile of the desktop: on the visible tops of tracked windows, on the Dock bar and along
// the bottom of each screen; fed by landing snow, grown, melted, shed as debris when windows move,
// and drawn into each overlay. This is the surface the overlay manager drives; the piles
// themselves come later, so every operation does nothing yet and the queries answer "no snow".
// Created once by the overlay manager with the season's rule. Main thread only.
//
// Coordinates are global points, origin at the bottom left of the primary screen, y up; times are
// media seconds.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Geometry.h"
#include "shell/DesktopLinks.h"
#include "shell/DockInfo.h"
#include "shell/ScreenInfo.h"
#include "platform/ClosedRange.h"
#include "snow/Landing.h"
#include "snow/LandingField.h"
#include "snow/SettlingRule.h"
#include "snow/SettlingSurface.h"
#include "snow/SurfaceID.h"

namespace tevra {

class SettlingController {
public:
    explicit SettlingController(SettlingRule rule) : m_rule(std::move(rule)) {}

    const SettlingRule& rule() const { return m_rule; }
    // A season change: the new season's rule (the manager empties the piles with clear()).
    void setRule(SettlingRule rule) { m_rule = std::move(rule); }

    // Written directly by the overlay manager; after changing screens, switches or depth it calls
    // rebuildSurfaces() and render() itself (or the drop operation of a switch that went off).
    bool settleOnWindows = true;
    bool groundDrift = true;
    bool dockPile = true;
    double densityFactor = 1;  // scales growth by random drops
    double wind = 0;           // as the snowfall gets it, not clamped
    bool showBursts = true;    // debris, puffs and sprays may show
    bool particlesLand = false;  // some overlay delivers real landings: no random growth
    bool melts = true;
    double depthScale = 1;     // times both maximum pile heights of the rule
    OverlaysFn overlays = neutral::overlays;
    std::vector<ScreenInfo> screens;
    std::optional<DockInfo> dock;  // assigned with `screens`, else through updateDock
    bool keepsDockDrawn = false;   // draw the shelved Dock pile although the Dock carries none
    bool dirty = true;             // some pile or surface changed since the last render

    // The last Dock that carried a pile, kept drawn while its display is full screen.
    const std::optional<DockInfo>& shelvedDock() const { return m_shelvedDock; }
    const std::unordered_map<SurfaceID, SettlingSurface>& surfaces() const { return m_surfaces; }
    // The landing targets of one display for its renderers, or nullptr.
    const LandingField* landingField(uint32_t display) const;

    // Surfaces, Dock and Space.
    void rebuildSurfaces();
    void render();
    void updateDock(const std::optional<DockInfo>& dock);
    void activeSpaceChanged(double now);

    // Windows and the ambient tick.
    void updateWindows(const std::vector<TrackedWindow>& windows, double now);
    void tick(double dt);  // dt in seconds, at most 2
    void absorbLandings(const std::vector<Landing>& landings, const ScreenInfo& screen);

    // Whole piles at once.
    void shakeAll();        // every pile with snow falls as debris
    void clear();           // every pile emptied
    void dropWindowPiles(); // removed without falling
    void dropGroundPiles();
    void dropDockPile();
    void fillForBenchmark();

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

private:
    SettlingRule m_rule;
    std::optional<DockInfo> m_shelvedDock;
    std::unordered_map<SurfaceID, SettlingSurface> m_surfaces;
    std::unordered_map<uint32_t, LandingField> m_landingFields;
};

}  // namespace tevra
