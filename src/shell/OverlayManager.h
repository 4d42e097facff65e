#pragma once
// The hub of the desktop machinery: owns the window tracker, the pointer router, the settling
// controller and every toy and decoration controller, keeps one overlay per display, and turns
// changes of settings, power state, season, screens, desktops, applications and the window list
// into calls on them, in fixed orders. The controllers never see the manager or each other: each
// gets the scene's services at construction and its settings through its configure().
//
// Main thread only; made with make() because its notices, timers and tracking loops hold it weakly.
// Geometry is global points, y up; times are media seconds.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/desktop/Desktop.h"
#include "stage/DesktopLinks.h"
#include "stage/DockInfo.h"
#include "shell/FullScreenLog.h"
#include "stage/ScreenInfo.h"
#include "shell/ShakeGesture.h"
#include "stage/TrackedWindow.h"

namespace tevra {

class AppState;
class CenterpieceController;
class CompanionController;
class CountdownCardController;
class DockAXWatcher;
class EaveController;
class FlakeRenderer;
class GroundSweeperController;
class HotspotController;
class KeepsakeController;
class PileFigureController;
class PowerManager;
class Season;
class SeasonEngine;
class SettlingController;
class ShapeLayer;
class SkyFlyerController;
class SkyShowController;
class WindowCapController;
class WindowTracker;

class OverlayManager : public std::enable_shared_from_this<OverlayManager> {
public:
    // `desktop`'s objects outlive the manager; state and seasons are the shared instances.
    // Builds every controller; starts nothing.
    static std::shared_ptr<OverlayManager> make(AppState& state, SeasonEngine& seasons,
                                                std::shared_ptr<PowerManager> power, Desktop desktop);
    ~OverlayManager();
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    // Wires the controllers, starts the power watch, builds the overlays, registers the notices
    // and arms the tracking loops. Only the first call counts.
    void start();
    bool isStarted() const { return m_started; }

    // Screens, desktops and full screen.
    void syncScreens();
    void activeSpaceChanged();
    void checkFrontmost();
    void appActivated(int32_t pid);
    // Takes `displays` as full screen for 0.8 s, or until a window update confirms them.
    void anticipate(DisplaySet displays);
    static constexpr double anticipationTime = 0.8;  // s

    // Window fan-out, the ambient tick, the pointer.
    void windowsChanged(const std::vector<TrackedWindow>& windows);
    void tick();
    static constexpr double tickInterval = 0.5;   // s
    static constexpr double tickTolerance = 0.1;  // s
    void cursorMoved(const PointerEvent& event);
    void trackShake(double x, bool altHeld);
    // One step of the developer pointer benchmark ("debug.cursorBench"): a virtual pointer ploughs
    // back and forth through the Dock pile (else a ground pile) at 800 pt/s, refilled every 2 s.
    void cursorBench();
    void edgeMoved(Point p);

    // Pushes settings, power state and season into everything, in a fixed order. Run by its
    // tracking loop; public for the benchmark of an apply that changes nothing.
    void apply();

    // Rules over the current settings and power state (read through change tracking).
    bool isRunning() const;
    bool isQuietHours() const;
    bool isCallQuiet() const;
    bool isCalm() const;
    double throttle() const;

    // One overlay brought up to date; `fadeIn`: the weather just started.
    void refresh(OverlayWindow& overlay, bool fadeIn);
    void connectRenderer(FlakeRenderer& flakes, OverlayWindow& overlay);
    // A renderer's landing field and landings go through the settling controller of its display.
    template <typename Renderer>
    void connectLandings(Renderer& renderer, uint32_t display);
    std::optional<DockInfo> dockInfo(const std::vector<ScreenInfo>& screens) const;
    void refreshDock();
    void applyDockDrape();
    void applyMenuBarDrape();
    // The dock's bar where it is a panel showing its own content, else none.
    std::optional<Rect> panelBar() const;

    // What the manager holds, for the application and for tests.
    const OverlayMap& overlays() const { return m_overlays; }
    std::vector<ScreenInfo> overlayScreens() const;
    const DisplaySet& fullScreen() const { return m_fullScreen; }
    const DisplaySet& fullScreenShaped() const { return m_fullScreenShaped; }
    const std::optional<DisplaySet>& anticipatedFullScreen() const { return m_anticipated; }
    // The displays toys keep off: the prediction while one is set, else the shown set.
    const DisplaySet& blockedScreens() const { return m_anticipated ? *m_anticipated : m_fullScreen; }
    std::optional<Rect> dockBarRect() const;
    const std::vector<TrackedWindow>& visibleWindows(const std::vector<TrackedWindow>& windows);
    int64_t ticks() const { return m_ticks; }
    double tickStep() const { return m_tickStep; }  // s the piles advanced at the last tick
    bool hasAmbientTimer() const { return m_ambientTimer.isActive(); }
    bool hasCursorMonitor() const { return bool(m_cursorMonitor); }
    bool hasEdgeMonitor() const { return bool(m_edgeMonitor); }
    const Season& season() const { return *m_season; }

    WindowTracker& tracker() const { return *m_tracker; }
    SettlingController& settling() const { return *m_settling; }
    HotspotController* hotspots() const { return m_hotspots.get(); }
    PowerManager* power() const { return m_power.get(); }
    WindowCapController& caps() const { return *m_caps; }
    GroundSweeperController& sweeper() const { return *m_sweeper; }
    PileFigureController& figures() const { return *m_figures; }
    SkyFlyerController& flyer() const { return *m_flyer; }
    KeepsakeController& keepsakes() const { return *m_keepsakes; }
    CenterpieceController& centerpiece() const { return *m_centerpiece; }
    EaveController& eaves() const { return *m_eaves; }
    SkyShowController& skyShow() const { return *m_skyShow; }
    CompanionController& companion() const { return *m_companion; }
    CountdownCardController& countdown() const { return *m_countdown; }

private:
    OverlayManager(AppState& state, SeasonEngine& seasons, std::shared_ptr<PowerManager> power, Desktop desktop);
    // What the controllers ask of the scene, answered from the manager's own state.
    class Services;
    void wireControllers();
    void observe();
    void readDeveloperSwitches();
    void seasonChanged(const Season& season);
    // The counters of what the user asked for once (from the menu): each change acts once.
    struct Requests {
        int64_t shake = 0, clear = 0, sweeper = 0, flyer = 0, skyShow = 0;
    };
    struct CursorRoutes {
        bool sweep = false, build = false, shake = false;
    };
    void applyGarlands(bool dockDrape, bool wraps, bool tails, const std::vector<bool>& menuBarDrape);
    void applyClearAndShake(const Requests& requests, bool running);
    void applyToyRequests(const Requests& requests);
    void applyPointer(const CursorRoutes& routes, bool running);
    void applyWindowTracking(bool track, bool showOver, bool settleOnWidgets);
    void applyAmbientTimer(bool running);
    void forgetCenterpiece();
    void updateFullScreen(const std::vector<TrackedWindow>& windows, bool& dockChanged, bool& shapedSame);
    void refreshAll(bool fadeIn);
    void placeDebugFrame(OverlayWindow& overlay);
    void setEdgeMonitor(bool on);
    void log(std::string_view text) const;
    double now() const;

    AppState& m_state;
    SeasonEngine& m_seasons;
    std::shared_ptr<PowerManager> m_power;
    Desktop m_desktop;

    std::unique_ptr<Services> m_services;  // made first, so that it outlives every controller
    std::shared_ptr<WindowTracker> m_tracker;
    std::unique_ptr<SettlingController> m_settling;
    std::shared_ptr<HotspotController> m_hotspots;  // null without a pointer
    std::unique_ptr<WindowCapController> m_caps;
    std::unique_ptr<GroundSweeperController> m_sweeper;
    std::unique_ptr<PileFigureController> m_figures;
    std::unique_ptr<SkyFlyerController> m_flyer;
    std::unique_ptr<KeepsakeController> m_keepsakes;
    std::unique_ptr<CenterpieceController> m_centerpiece;
    std::unique_ptr<EaveController> m_eaves;
    std::unique_ptr<SkyShowController> m_skyShow;
    std::unique_ptr<CompanionController> m_companion;
    std::unique_ptr<CountdownCardController> m_countdown;
    std::shared_ptr<DockAXWatcher> m_dockAX;

    const Season* m_season = nullptr;  // lives as long as the season engine
    OverlayMap m_overlays;
    std::map<uint32_t, std::shared_ptr<ShapeLayer>> m_debugFrames;  // by display number
    DisplaySet m_fullScreen;
    DisplaySet m_fullScreenApps;
    DisplaySet m_fullScreenShaped;
    std::optional<DisplaySet> m_anticipated;
    uint64_t m_anticipation = 0;
    std::optional<bool> m_lastShowOverFullScreen;
    std::optional<bool> m_lastSettleOnWidgets;
    std::vector<Subscription> m_observers;
    bool m_wasRunning = false;
    int64_t m_lastClearRequest = 0;
    int64_t m_lastSweeperRequest = 0;
    int64_t m_lastFlyerRequest = 0;
    int64_t m_lastShowRequest = 0;
    int64_t m_lastShakeRequest = 0;
    ShakeGesture m_shake;
    TimerHandle m_ambientTimer;
    Subscription m_cursorMonitor;
    double m_lastTick = 0;
    int64_t m_ticks = 0;
    double m_tickStep = 0;
    std::optional<bool> m_lastDockDrape, m_lastDockDrapeWraps, m_lastDockDrapeTails;
    std::optional<std::vector<bool>> m_lastMenuBarDrape;
    bool m_lastDockBarShown = true;
    Subscription m_edgeMonitor;
    std::vector<double> m_dockInsets;
    std::vector<std::string> m_dockTiles;
    CursorRoutes m_cursorRoutes;
    FullScreenLog m_log;
    std::vector<TrackedWindow> m_visibleScratch;  // reused by visibleWindows
    std::vector<TrackedWindow> m_listScratch;     // reused to append the widgets
    std::vector<TimerHandle> m_oneShots;
    TimerHandle m_cursorBenchTimer;
    std::optional<double> m_cursorBenchStart;  // media time of the benchmark's first step
    double m_cursorBenchFilled = 0;            // media time of its last refill
    bool m_started = false;
};

}  // namespace tevra
