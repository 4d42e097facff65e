#include "shell/OverlayManager.h"

#include "platform/Log.h"
#include "platform/Observation.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"
#include "shell/DesktopBindings.h"
#include "shell/HotspotController.h"
#include "shell/OverlayWindow.h"
#include "shell/ScreenInfo.h"
#include "shell/WindowTracker.h"
#include "state/AppState.h"
#include "state/PowerManager.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"

namespace tevra {

namespace {
// A bright frame along the screen's edges, so that a screenshot shows where each overlay lies.
std::shared_ptr<ShapeLayer> makeDebugFrame() {
    auto frame = ShapeLayer::make();
    frame->setName("debug frame");
    frame->setFillColor(Color::clear());
    frame->setStrokeColor(Color::rgba(1.0, 0.55, 0.1, 0.9));
    frame->setLineWidth(6);
    frame->setHidden(true);
    return frame;
}
}  // namespace

std::shared_ptr<OverlayManager> OverlayManager::make(AppState& state, SeasonEngine& seasons,
                                                     std::shared_ptr<PowerManager> power, Desktop desktop) {
    return std::shared_ptr<OverlayManager>(new OverlayManager(state, seasons, std::move(power), desktop));
}

OverlayManager::OverlayManager(AppState& state, SeasonEngine& seasons, std::shared_ptr<PowerManager> power,
                               Desktop desktop)
    : m_state(state), m_seasons(seasons), m_power(std::move(power)), m_desktop(desktop) {}

OverlayManager::~OverlayManager() {
    if (m_tracker) m_tracker->stop();
    if (m_hotspots) m_hotspots->stop();
    for (auto& [number, overlay] : m_overlays) overlay->teardown();
}

void OverlayManager::start() {
    if (m_started) return;
    m_started = true;
    if (m_desktop.pointer) m_hotspots = HotspotController::make(*m_desktop.pointer);
    if (m_power) m_power->start();
    if (m_desktop.screens) {
        m_screensChanged = m_desktop.screens->onChange(weakly(shared_from_this(), [](OverlayManager& self) {
            self.syncScreens();
        }));
    }
    syncScreens();
    trackChanges([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->apply();
    });
}

void OverlayManager::syncScreens() {
    if (!m_desktop.screens || !m_desktop.panels) return;
    if (m_hotspots) m_hotspots->stop();
    std::map<uint32_t, std::shared_ptr<OverlayWindow>> kept;
    for (const ScreenInfo& screen : ScreenInfo::all(*m_desktop.screens)) {
        std::shared_ptr<OverlayWindow> overlay;
        if (auto it = m_overlays.find(screen.id); it != m_overlays.end()) {
            overlay = std::move(it->second);
            m_overlays.erase(it);
            if (overlay->screenInfo() != screen) overlay->setScreen(screen);
        } else {
            overlay = std::make_shared<OverlayWindow>(*m_desktop.panels, screen,
                                                      m_seasons.currentSeason().particles(), m_state.defaults());
            auto frame = makeDebugFrame();
            overlay->interactive()->addSublayer(frame);
            m_debugFrames[screen.id] = std::move(frame);
        }
        applyTo(*overlay);
        if (!m_windows.empty()) overlay->debugOutlines().update(m_windows, screen);
        kept[screen.id] = std::move(overlay);
    }
    for (auto& [number, overlay] : m_overlays) {
        overlay->teardown();
        m_debugFrames.erase(number);
    }
    m_overlays = std::move(kept);
    if (m_hotspots && m_hotspots->isOn) m_hotspots->start();
    Log::info("Tevra: " + std::to_string(m_overlays.size()) + " overlay panel(s)");
}

void OverlayManager::windowsChanged(const std::vector<TrackedWindow>& windows) {
    m_windows = windows;
    if (!m_state.debugOutlines()) return;
    for (auto& [number, overlay] : m_overlays) overlay->debugOutlines().update(m_windows, overlay->screenInfo());
}

void OverlayManager::apply() {
    // Read for tracking: a change of any of these runs apply again.
    const bool running = m_state.isEnabled();
    const bool outlines = m_state.debugOutlines();
    (void)m_state.debugTint();
    for (auto& [number, overlay] : m_overlays) applyTo(*overlay);
    if (m_hotspots) {
        m_hotspots->isOn = running;
        if (running) m_hotspots->start();
        else m_hotspots->stop();
    }
    const bool wantTracker = running && outlines && m_desktop.windowServer;
    if (wantTracker && !m_tracker) {
        m_tracker = WindowTracker::make(windowTrackerEnvironment(m_desktop));
        m_tracker->onUpdate = [weak = weak_from_this()](const std::vector<TrackedWindow>& windows) {
            if (auto self = weak.lock()) self->windowsChanged(windows);
        };
        m_tracker->start();
    } else if (!wantTracker && m_tracker) {
        m_tracker->stop();
        m_tracker.reset();
    }
}

void OverlayManager::applyTo(OverlayWindow& overlay) {
    untracked([&] {
        const bool tint = m_state.debugTint();
        overlay.setDebugTint(tint);
        if (auto it = m_debugFrames.find(overlay.screenInfo().id); it != m_debugFrames.end()) {
            const Rect bounds = overlay.interactive()->bounds();
            it->second->setPath(Path::rect(bounds.insetBy(3, 3)));
            it->second->setHidden(!tint);
        }
        overlay.debugOutlines().layer()->setHidden(!m_state.debugOutlines());
        const bool running = m_state.isEnabled();
        overlay.setActive(running ? Active::Yes : Active::No, DockShown::No);
    });
}

}  // namespace tevra
