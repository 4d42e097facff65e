#pragma once
// Pointer routing: the overlays let every click through, except where a registered object lies
// under the pointer. Ten times a second, while the weather runs and some object is registered, it
// reads the pointer, makes only the overlay under a hit object take the mouse (in a small square
// around the pointer), and forwards
// press, drag and release on it to that object. During a press the routing stays as it is. At
// most one overlay takes the mouse; after stop() none does. A press that went through to the
// desktop before a poll saw the pointer arrive is caught by the pointer's monitors: it reaches the
// object under it all the same, with its drag and release, once. Main thread only; made with
// make() because its timer, monitor and the overlay callbacks hold it weakly.

#include <memory>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Geometry.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

class Hotspot;
class OverlayWindow;
class Pointer;
struct PointerEvent;

class HotspotController : public std::enable_shared_from_this<HotspotController> {
public:
    static constexpr double pollInterval = 0.1;    // seconds
    static constexpr double pollTolerance = 0.03;  // seconds

    // `pointer` is owned by the desktop, which outlives the controller.
    static std::shared_ptr<HotspotController> make(Pointer& pointer);
    ~HotspotController();
    HotspotController(const HotspotController&) = delete;
    HotspotController& operator=(const HotspotController&) = delete;

    // Held strongly until unregistered; registering twice keeps one entry.
    void registerHotspot(std::shared_ptr<Hotspot> hotspot);
    void unregisterHotspot(const Hotspot* hotspot);

    // Polling is allowed (the weather runs); written by the overlay manager with start/stop.
    bool isOn = false;
    // Starts polling when it is not running and some object is registered.
    void start();
    // Stops polling and makes the active overlay click-through again.
    void stop();
    void poll();

    bool isPolling() const { return m_timer.isActive(); }
    std::shared_ptr<OverlayWindow> activeOverlay() const { return m_active.lock(); }

private:
    explicit HotspotController(Pointer& pointer) : m_pointer(pointer) {}
    void releaseActive();
    // The first registered object whose overlay shows it under the global point, if any.
    std::shared_ptr<Hotspot> hotspotAt(Point global, std::shared_ptr<OverlayWindow>& overlay) const;
    void onDesktopPointer(const PointerEvent& event);

    Pointer& m_pointer;
    std::vector<std::shared_ptr<Hotspot>> m_hotspots;  // in order of registration
    TimerHandle m_timer;
    std::weak_ptr<OverlayWindow> m_active;
    std::weak_ptr<Hotspot> m_pressed;
    // The press reached the object from the monitors, not from its overlay: they bring its drag and
    // release too, on the overlay it was pressed on.
    bool m_pressedFromDesktop = false;
    std::weak_ptr<OverlayWindow> m_pressOverlay;
    // A press the overlay had, which the monitors are still to report.
    bool m_echoOwed = false;
    double m_echoUntil = 0;
    Subscription m_presses;
    std::weak_ptr<Hotspot> m_routed;  // the object the active overlay's callbacks reach
};

}  // namespace tevra
