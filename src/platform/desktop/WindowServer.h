#pragma once
// The window list of the desktop as raw records, front to back. The real server reads the X
// server on a connection of its own, so every call here may run on a background queue (the window
// tracker's); calls are serialised inside. Frames are global points (y up): the backend converted
// them already.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

// Stacking layers derived from a window's type and state. Higher is further in front; ordinary
// application windows are `normal`. A desktop-type window that does not cover a whole monitor is a
// desktop widget (conky, say) and gets `widget`, inside the band widgetMin...widgetMax just above
// the desktop icons; one that covers a monitor is the desktop itself.
struct WindowLayer {
    static constexpr int desktop = -1000;     // the desktop itself (type DESKTOP): a desktop element
    static constexpr int desktopIcon = -20;   // lowest level a desktop widget is measured from
    static constexpr int widgetMin = desktopIcon + 1;
    static constexpr int widgetMax = desktopIcon + 8;
    static constexpr int widget = widgetMin;
    static constexpr int below = -1;          // kept below ordinary windows (state BELOW)
    static constexpr int normal = 0;
    static constexpr int above = 3;           // kept above (state ABOVE)
    static constexpr int dock = 20;           // docks and panels (type DOCK)
    static constexpr int notification = 23;   // notifications and splash screens
    static constexpr int popup = 101;         // menus, tooltips, drop-downs
};

enum class WindowType { Normal, Desktop, Dock, Toolbar, Menu, Utility, Splash, Dialog, Notification, Popup };

// _NET_WM_STATE flags of a window.
struct WindowStates {
    bool hidden = false;  // minimised (iconic)
    bool fullScreen = false;
    bool above = false;
    bool below = false;
    bool skipTaskbar = false;
    bool skipPager = false;
    bool sticky = false;  // on every desktop
    friend bool operator==(const WindowStates&, const WindowStates&) = default;
};

struct WindowInfo {
    uint32_t number = 0;      // the X window id of the client window
    int32_t ownerPid = 0;     // 0 when the window does not say (_NET_WM_PID missing)
    std::string ownerName;    // the process's name, else the window's class, else ""
    int layer = WindowLayer::normal;
    Rect frame;               // global points, including the window manager's frame
    double alpha = 1;         // window opacity 0...1 (1 without an opacity property)
    bool onScreen = false;    // mapped, not minimised, on the current desktop
    bool fullScreen = false;  // the window manager shows it full screen
    WindowType type = WindowType::Normal;
    WindowStates states;
    int64_t desktop = -1;     // its virtual desktop, -1 on every desktop or unknown

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

struct WindowListOptions {
    bool onScreenOnly = true;             // only windows shown now
    bool excludeDesktopElements = true;   // leave out the desktop window itself
};

class WindowServer {
public:
    virtual ~WindowServer() = default;
    // The windows front to back; nullopt when the list cannot be read (no X server, say).
    virtual std::optional<std::vector<WindowInfo>> windowList(WindowListOptions options = {}) = 0;
    // Whether the window still exists (on any desktop, shown or not).
    virtual bool windowExists(uint32_t number) = 0;
    // The windows of one process on every desktop, shown or not, front to back, desktop elements
    // left out.
    std::vector<WindowInfo> windowsOf(int32_t pid) {
        std::vector<WindowInfo> out;
        if (auto all = windowList({.onScreenOnly = false, .excludeDesktopElements = true})) {
            for (auto& w : *all)
                if (w.ownerPid == pid) out.push_back(std::move(w));
        }
        return out;
    }
    // This program's process id, by which its own panels are recognised in the list.
    virtual int32_t ownPid() const = 0;
    // Told on the main thread, once per burst, when a listed window moves, changes size or is
    // restacked, so that a reader can look at once instead of at its next tick.
    virtual Subscription onWindowsChanged(std::function<void()> handler) = 0;
    // Nobody will read for a while (the tracker stopped): stop following the desktop and let go of
    // what was kept for that. The next read picks it up again. Runs where the reads run.
    virtual void pause() {}
};

}  // namespace tevra
