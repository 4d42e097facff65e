#pragma once
// The monitors of the desktop. On X11 every RandR 1.5 monitor is a screen, so `xrandr --setmonitor`
// splits of one output count as separate screens. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

struct Screen {
    // Display number; stays the same for one monitor while the X server runs (its name atom).
    uint32_t number = 0;
    std::string name;
    Rect frame;         // global points
    Rect visibleFrame;  // frame minus the space docks and panels reserve (struts), global points
    double scale = 1;   // backing scale, pixels per point
    bool primary = false;
    // Height of the top band the system keeps clear of windows (a camera housing, say); 0 when
    // there is none. No X11 monitor has one.
    double topSafeInset = 0;
    // Name-based UUID (upper case) of the monitor's name and its display's EDID: the same across X
    // server restarts, different for twin monitors. Empty when the desktop gives none.
    std::string uuid;

    friend bool operator==(const Screen&, const Screen&) = default;
};

// The UUIDs of the displays the desktop backend read last, by display number, for code that holds
// only a number. Any thread. Empty for a number without one.
std::string displayUuid(uint32_t number);
// Replaces them with those of `screens` (the backend, after it read the monitors).
void publishDisplayUuids(const std::vector<Screen>& screens);

class Screens {
public:
    virtual ~Screens() = default;
    // Every screen in the system's order: the primary screen first, then the others.
    virtual std::vector<Screen> screens() const = 0;
    // Called after the set of screens, a frame, a visible frame or a scale changed.
    virtual Subscription onChange(std::function<void()> handler) = 0;
};

}  // namespace tevra
