#pragma once
// The records read from the window list on the tracker queue. The platform's window server lists
// every on-screen window front to back; the reader keeps the ordinary and desktop-widget layers,
// drops tiny and invisible windows and notes whether the dock bar is on screen.

#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {

namespace WindowListReader {

struct RawWindow {
    uint32_t id = 0;
    int32_t pid = 0;
    Rect cgBounds;       // top-left origin, y down, as the window server gives them
    double alpha = 1;
    bool own = false;    // owned by this process
    bool desktopLevel = false;  // in the desktop-widget layers, not the normal layer

    friend bool operator==(const RawWindow&, const RawWindow&) = default;
};

struct Snapshot {
    std::vector<RawWindow> windows;  // front to back
    bool dockBarShown = true;
};

}  // namespace WindowListReader

}  // namespace tevra
