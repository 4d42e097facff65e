#pragma once
// One screen's overlay: a transparent, click-through panel over the whole screen, above the
// application windows and on every desktop, with its two companions: the Dock strip (the bottom
// min(height, 320) pt of the screen, also above the windows) and the backdrop (the whole screen,
// just below the application windows). It owns every drawing the program puts on that screen.
//
// Made hidden and inactive; the overlay manager shows it, re-frames it when its screen changes
// and tears it down when the screen goes. The three panels live and die together. Main thread
// only; shared so that the pointer routing and toys can hold it weakly.
//
// Every subsystem draws into it, and it holds drawings of the snow and the decorations, so this
// header only names those: its building and drawing live with the manager, in
// shell/OverlayWindow.cpp, and a user of drifts() or debris() includes their own headers.

#include <memory>
#include <set>
#include <string>

#include "stage/DebugOutlines.h"
#include "stage/OverlayRootView.h"
#include "stage/ScreenInfo.h"

namespace tevra {

class DebrisRenderer;
class Defaults;
class DockDrapeLayer;
class DriftLayer;
class FallingParticles;
class Layer;
class MenuBarDrapeLayer;
class Panel;
class PanelFactory;
struct ParticleStyle;

enum class Active { No, Yes };
enum class DockShown { No, Yes };

class OverlayWindow {
public:
    // The Dock strip is never taller than this (points).
    static constexpr double dockStripHeight = 320;

    // Builds the three panels for `screen` and the overlay's drawings; hidden and inactive.
    // `defaults` answers the renderer switch ("debug.emitter").
    OverlayWindow(PanelFactory& panels, const ScreenInfo& screen, const ParticleStyle& style,
                  const Defaults& defaults);
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    // The Dock strip's frame on a screen of that frame (global points).
    static Rect dockFrame(const Rect& screenFrame);

    const ScreenInfo& screenInfo() const { return m_screenInfo; }
    // A global point in the overlay's own points (origin at its bottom left).
    Point localPoint(Point global) const {
        return {global.x - m_screenInfo.overlayFrame.minX(), global.y - m_screenInfo.overlayFrame.minY()};
    }
    // A new frame for the same display: re-frames the three panels and lays the drawings out.
    void setScreen(const ScreenInfo& screen);
    // Sizes every drawing to width × height points.
    void layout(double width, double height);

    void setActive(Active active, DockShown dockShown);
    void setParticlesBehindWindows(bool behind);
    // The toy `owner` claims (inUse) or releases the ground layer in the backdrop.
    void setGround(bool inUse, const std::string& owner);
    void setDebugTint(bool on);
    void setSharing(bool capturable);
    // Stops the drawing and closes the three panels; the overlay is not used again.
    void teardown();

    bool isActive() const { return m_isActive; }
    bool dockShown() const { return m_dockShown; }
    bool particlesBehindWindows() const { return m_particlesBehindWindows; }
    bool groundInUse() const { return m_groundInUse; }
    const std::set<std::string>& groundOwners() const { return m_groundOwners; }

    Panel& panel() const { return *m_panel; }
    Panel& dockPanel() const { return *m_dockPanel; }
    Panel& backdrop() const { return *m_backdrop; }
    OverlayRootView& rootView() const { return *m_rootView; }
    FallingParticles& particles() const { return *m_particles; }
    // Null when the disc painter cannot be made: the settling controller then puffs instead.
    DebrisRenderer* debris() const { return m_debris.get(); }
    DriftLayer& drifts() { return *m_drifts; }
    DockDrapeLayer& dockDrape() { return *m_dockDrape; }
    MenuBarDrapeLayer& menuBarDrape() { return *m_menuBarDrape; }
    DebugOutlines& debugOutlines() { return m_debugOutlines; }
    // Toys and decorations drawn in front of the windows.
    const std::shared_ptr<Layer>& interactive() const { return m_interactive; }
    // Toys drawn behind the windows, in the backdrop.
    const std::shared_ptr<Layer>& ground() const { return m_ground; }

private:
    ScreenInfo m_screenInfo;
    std::unique_ptr<DockDrapeLayer> m_dockDrape;
    std::unique_ptr<MenuBarDrapeLayer> m_menuBarDrape;
    std::unique_ptr<DriftLayer> m_drifts;
    std::shared_ptr<Layer> m_interactive;
    DebugOutlines m_debugOutlines;
    std::shared_ptr<Layer> m_ground;
    std::unique_ptr<FallingParticles> m_particles;
    std::unique_ptr<DebrisRenderer> m_debris;
    std::shared_ptr<Panel> m_backdrop;
    std::shared_ptr<Panel> m_dockPanel;
    std::shared_ptr<Panel> m_panel;
    std::unique_ptr<OverlayRootView> m_rootView;  // routes m_panel's mouse events; dies before it

    bool m_particlesBehindWindows = false;
    bool m_groundInUse = false;
    std::set<std::string> m_groundOwners;
    bool m_isActive = false;
    bool m_dockShown = false;
    bool m_tornDown = false;
};

}  // namespace tevra
