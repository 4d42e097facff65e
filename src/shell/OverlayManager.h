#pragma once
// The hub of the desktop machinery. For now it does the least that keeps the program's picture:
// one overlay per screen, following the screens, shown while the weather is on; the pointer
// routing switched with the weather; and the developer drawings (a tint with a frame along each
// screen under `debugTint`, the tracked windows' outlines under `debugOutlines`). Main thread
// only; made with make() because its notices and tracking hold it weakly.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "shell/TrackedWindow.h"

namespace tevra {

class AppState;
class HotspotController;
class OverlayWindow;
class PowerManager;
class SeasonEngine;
class ShapeLayer;
class WindowTracker;

class OverlayManager : public std::enable_shared_from_this<OverlayManager> {
public:
    // `desktop`'s objects outlive the manager; state and seasons are the shared instances.
    static std::shared_ptr<OverlayManager> make(AppState& state, SeasonEngine& seasons,
                                                std::shared_ptr<PowerManager> power, Desktop desktop);
    ~OverlayManager();
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    // Starts the power watch, builds the overlays and follows the settings. Only the first call counts.
    void start();
    bool isStarted() const { return m_started; }

    // By display number.
    const std::map<uint32_t, std::shared_ptr<OverlayWindow>>& overlays() const { return m_overlays; }
    HotspotController& hotspots() const { return *m_hotspots; }
    PowerManager& power() const { return *m_power; }

    void syncScreens();
    void windowsChanged(const std::vector<TrackedWindow>& windows);

private:
    OverlayManager(AppState& state, SeasonEngine& seasons, std::shared_ptr<PowerManager> power, Desktop desktop);
    void apply();
    void applyTo(OverlayWindow& overlay);

    AppState& m_state;
    SeasonEngine& m_seasons;
    std::shared_ptr<PowerManager> m_power;
    Desktop m_desktop;
    std::shared_ptr<HotspotController> m_hotspots;
    std::map<uint32_t, std::shared_ptr<OverlayWindow>> m_overlays;
    std::map<uint32_t, std::shared_ptr<ShapeLayer>> m_debugFrames;  // by display number
    std::shared_ptr<WindowTracker> m_tracker;
    std::vector<TrackedWindow> m_windows;
    Subscription m_screensChanged;
    bool m_started = false;
};

}  // namespace tevra
