#pragma once
// The dock: the panel along an edge of a monitor, by chooseDock's rule among the listed windows and
// the shown top-level windows nobody lists (tint2, i3bar, icewm's taskbar, fluxbox's toolbar). Answered
// from the window server's latest reading (the tracker reads it on its queue, twice a second or
// more), so asking on the main thread never waits on the server; only the very first question,
// before any reading, reads the list. Any thread.

#include "platform/desktop/DockWindow.h"
#include "platform/linux/X11WindowServer.h"

namespace tevra {

class X11DockWindow final : public DockWindow {
public:
    explicit X11DockWindow(X11WindowServer& windows) : m_windows(windows) {}
    std::optional<DockWindowInfo> dock() override;
    static std::optional<DockWindowInfo> find(const X11WindowServer::Snapshot& snapshot);

private:
    X11WindowServer& m_windows;  // owned by the same X11Desktop
};

}  // namespace tevra
