/*
 * Lets single spots of otherwise click-through overlays take the mouse. A timer polls the pointer;
 * where it rests on a registered hotspot, that overlay's panel starts accepting the mouse and its
 * root view's callbacks are pointed at the object, and elsewhere the panel ignores the mouse
 * again. A press freezes this choice until the button is up. The timer runs between start() and
 * stop(), and start() does nothing while no hotspot is registered.
 */
#include "shell/HotspotController.h"

#include <algorithm>

#include "platform/desktop/Panel.h"
#include "platform/desktop/Pointer.h"
#include "shell/Hotspot.h"
#include "shell/OverlayWindow.h"

namespace tevra {

std::shared_ptr<HotspotController> HotspotController::make(Pointer& pointer) {
    return std::shared_ptr<HotspotController>(new HotspotController(pointer));
}

HotspotController::~HotspotController() { stop(); }

void HotspotController::registerHotspot(std::shared_ptr<Hotspot> hotspot) {
    if (!hotspot) return;
    if (std::find(m_hotspots.begin(), m_hotspots.end(), hotspot) == m_hotspots.end())
        m_hotspots.push_back(std::move(hotspot));
    // Needed because start() did nothing if the list was still empty when it was called.
    if (isOn) start();
}

void HotspotController::unregisterHotspot(const Hotspot* hotspot) {
    std::erase_if(m_hotspots, [hotspot](const auto& h) { return h.get() == hotspot; });
    if (m_hotspots.empty()) stop();
}

void HotspotController::start() {
    if (m_timer.isActive() || m_hotspots.empty()) return;
    m_timer = MainLoop::main().every(pollInterval, pollTolerance,
                                     weakly(shared_from_this(), [](HotspotController& self) { self.poll(); }));
}

void HotspotController::stop() {
    m_timer.cancel();
    m_timer = {};
    m_pressed.reset();
    releaseActive();
}

void HotspotController::releaseActive() {
    if (auto active = m_active.lock()) active->panel().setIgnoresMouse(true);
    m_active.reset();
    m_routed.reset();
}

void HotspotController::poll() {
    const Point pointer = m_pointer.location();
    // During a press the routing holds, wherever the pointer goes.
    if (!m_pressed.expired() && (m_pointer.pressedButtons() & MouseButtons::left)) return;
    // Also drops a press whose mouse-up did not arrive here, so the routing cannot stay frozen.
    m_pressed.reset();

    // The first registered hotspot that is hit wins where two overlap.
    for (const auto& hotspot : m_hotspots) {
        const auto overlay = hotspot->hotspotOverlay();
        if (!overlay || !overlay->panel().isVisible()) continue;
        if (!overlay->panel().frame().contains(pointer)) continue;
        if (!hotspot->hitTest(overlay->localPoint(pointer))) continue;

        if (m_active.lock() != overlay) {
            // Clears m_routed too, so the callbacks below are installed on the new overlay's view
            // even when the same hotspot is hit there.
            releaseActive();
            m_active = overlay;
            overlay->panel().setIgnoresMouse(false);
        }
        // Resting over the same object: its callbacks are in place already (no allocation per poll).
        if (m_routed.lock() == hotspot) return;
        m_routed = hotspot;
        // Weak references: the view keeps these callbacks after the pointer leaves, and they must
        // not keep a removed object alive.
        const std::weak_ptr<Hotspot> target = hotspot;
        const std::weak_ptr<HotspotController> controller = weak_from_this();
        OverlayRootView& view = overlay->rootView();
        view.onMouseDown = [target, controller](Point p, double time) {
            const auto object = target.lock();
            if (!object) return;
            if (auto self = controller.lock()) self->m_pressed = object;
            object->mouseDown(p, time);
        };
        view.onMouseDragged = [target](Point p, double time) {
            if (const auto object = target.lock()) object->mouseDragged(p, time);
        };
        view.onMouseUp = [target, controller](Point p, double time) {
            const auto object = target.lock();
            if (!object) return;
            object->mouseUp(p, time);
            if (auto self = controller.lock()) self->m_pressed.reset();
        };
        return;
    }
    releaseActive();
}

}  // namespace tevra
