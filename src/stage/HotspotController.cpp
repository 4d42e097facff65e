#include "stage/HotspotController.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Lifetime.h"
#include "platform/desktop/Panel.h"
#include "platform/desktop/Pointer.h"
#include "stage/Hotspot.h"
#include "stage/OverlayWindow.h"

namespace tevra {

namespace {
// How long the monitors may take to report a press the overlay has had already.
constexpr double kEchoWithin = 0.5;  // seconds
// Half the side of the square around the pointer that takes the mouse over an object.
constexpr double kReach = 16;  // points
}  // namespace

std::shared_ptr<HotspotController> HotspotController::make(Pointer& pointer) {
    return std::shared_ptr<HotspotController>(new HotspotController(pointer));
}

HotspotController::~HotspotController() { stop(); }

void HotspotController::registerHotspot(std::shared_ptr<Hotspot> hotspot) {
    if (!hotspot) return;
    if (std::find(m_hotspots.begin(), m_hotspots.end(), hotspot) == m_hotspots.end())
        m_hotspots.push_back(std::move(hotspot));
    if (isOn) start();
}

void HotspotController::unregisterHotspot(const Hotspot* hotspot) {
    std::erase_if(m_hotspots, [hotspot](const auto& h) { return h.get() == hotspot; });
    if (m_hotspots.empty()) stop();
}

void HotspotController::start() {
    if (m_timer.isActive() || m_hotspots.empty()) return;
    m_timer = MainLoop::main().every(pollInterval, pollTolerance,
                                     guarded(shared_from_this(), [](HotspotController& self) { self.poll(); }));
    m_presses = m_pointer.addGlobalMonitor(
        PointerEventMask::leftMouseDown | PointerEventMask::leftMouseDragged | PointerEventMask::leftMouseUp,
        guarded(weak_from_this(), [](HotspotController& self, const PointerEvent& e) { self.onDesktopPointer(e); }));
}

void HotspotController::stop() {
    m_timer.cancel();
    m_timer = {};
    m_presses = {};
    m_pressed.reset();
    m_pressedFromDesktop = false;
    m_echoOwed = false;
    m_pressOverlay.reset();
    releaseActive();
}

void HotspotController::releaseActive() {
    if (auto active = m_active.lock()) active->panel().setIgnoresMouse(true);
    m_active.reset();
    m_routed.reset();
}

std::shared_ptr<Hotspot> HotspotController::hotspotAt(Point global, std::shared_ptr<OverlayWindow>& overlay) const {
    for (const auto& hotspot : m_hotspots) {
        overlay = hotspot->hotspotOverlay();
        if (!overlay || !overlay->panel().isVisible()) continue;
        if (!overlay->panel().frame().contains(global)) continue;
        if (hotspot->hitTest(overlay->localPoint(global))) return hotspot;
    }
    overlay.reset();
    return nullptr;
}

void HotspotController::onDesktopPointer(const PointerEvent& e) {
    const double now = Clock::current().media();
    if (e.type == PointerEventType::LeftMouseDown) {
        // The overlay had it already (the monitors may hear of it even after its release); else
        // it went through to what lies below, and the object under the pointer takes it here.
        if (m_echoOwed) {
            m_echoOwed = false;
            if (now <= m_echoUntil) return;
        }
        if (!m_pressed.expired()) return;
        std::shared_ptr<OverlayWindow> overlay;
        const auto hotspot = hotspotAt(e.location, overlay);
        if (!hotspot) return;
        m_pressed = hotspot;
        m_pressedFromDesktop = true;
        m_pressOverlay = overlay;
        hotspot->mouseDown(overlay->localPoint(e.location), now);
        return;
    }
    if (!m_pressedFromDesktop) return;
    const auto hotspot = m_pressed.lock();
    const auto overlay = m_pressOverlay.lock();
    if (e.type == PointerEventType::LeftMouseUp) {
        m_pressed.reset();
        m_pressedFromDesktop = false;
        m_pressOverlay.reset();
    }
    if (!hotspot || !overlay) return;
    if (e.type == PointerEventType::LeftMouseDragged) hotspot->mouseDragged(overlay->localPoint(e.location), now);
    else hotspot->mouseUp(overlay->localPoint(e.location), now);
}

void HotspotController::poll() {
    const Point pointer = m_pointer.location();
    // During a press the routing holds, wherever the pointer goes.
    if (!m_pressed.expired() && (m_pointer.pressedButtons() & MouseButtons::left)) return;
    if (!m_pressedFromDesktop) m_pressed.reset();
    // Over an object the overlay takes the mouse, and a warp away from it may go unseen.
    if (!m_active.expired()) m_pointer.refresh();

    std::shared_ptr<OverlayWindow> overlay;
    if (const auto hotspot = hotspotAt(pointer, overlay)) {
        // Only a little square around the pointer takes the mouse: a click just after the pointer
        // left the object goes to what it is on now, not to the object.
        Panel& panel = overlay->panel();
        const Rect frame = panel.frame();
        panel.setMouseRegion(Rect{pointer.x - frame.minX() - kReach, pointer.y - frame.minY() - kReach, 2 * kReach,
                                  2 * kReach});
        if (m_active.lock() != overlay) {
            releaseActive();
            m_active = overlay;
            panel.setIgnoresMouse(false);
        }
        // Resting over the same object: its callbacks are in place already (no allocation per poll).
        if (m_routed.lock() == hotspot) return;
        m_routed = hotspot;
        const std::weak_ptr<Hotspot> target = hotspot;
        const std::weak_ptr<HotspotController> controller = weak_from_this();
        OverlayRootView& view = overlay->rootView();
        view.onMouseDown = [target, controller](Point p, double time) {
            const auto object = target.lock();
            if (!object) return;
            if (auto self = controller.lock()) {
                // The monitors brought this press first: it is one press, and the overlay, which
                // holds the pointer now, brings the rest of it.
                if (self->m_pressedFromDesktop && !self->m_pressed.expired()) {
                    self->m_pressedFromDesktop = false;
                    return;
                }
                self->m_pressed = object;
                self->m_echoOwed = true;
                self->m_echoUntil = Clock::current().media() + kEchoWithin;
            }
            object->mouseDown(p, time);
        };
        view.onMouseDragged = [target, controller](Point p, double time) {
            if (auto self = controller.lock(); self && self->m_pressedFromDesktop) return;
            if (const auto object = target.lock()) object->mouseDragged(p, time);
        };
        view.onMouseUp = [target, controller](Point p, double time) {
            auto self = controller.lock();
            if (self && self->m_pressedFromDesktop) return;
            const auto object = target.lock();
            if (!object) return;
            object->mouseUp(p, time);
            if (self) self->m_pressed.reset();
        };
        return;
    }
    releaseActive();
}

}  // namespace tevra
