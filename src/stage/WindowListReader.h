#pragma once
// The records read from the window list on the tracker queue. The platform's window server lists
// every on-screen window front to back; the reader keeps the ordinary and desktop-widget layers,
// drops tiny and invisible windows and notes whether the dock bar is on screen.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {
class WindowServer;
struct WindowInfo;
}

namespace tevra {

namespace WindowListReader {

struct RawWindow {
    uint32_t id = 0;
    int32_t pid = 0;
    Rect frame;          // global points (the platform converted them from X's top-left origin)
    double alpha = 1;
    bool own = false;    // owned by this process
    bool desktopLevel = false;  // in the desktop-widget layers, not the normal layer

    friend bool operator==(const RawWindow&, const RawWindow&) = default;
};

struct Snapshot {
    std::vector<RawWindow> windows;  // front to back
    bool dockBarShown = true;
};

// Runs on the tracker queue. An unreadable list gives no windows with the dock bar shown.
Snapshot read(WindowServer& server, int32_t ownPid);
// One entry of the list, or nothing when it is not a window snow can settle on.
std::optional<RawWindow> rawWindow(const WindowInfo& info, int32_t ownPid);
bool isDockBar(const WindowInfo& info, const std::vector<WindowInfo>& all);

}  // namespace WindowListReader

}  // namespace tevra
