#pragma once
// The dock: a dock-type window (a panel such as tint2) lying along an edge of a monitor. Read live
// on every call through the window server's connection; any thread.

#include <memory>

#include "platform/desktop/DockWindow.h"
#include "platform/linux/X11WindowServer.h"

namespace tevra {

class X11DockWindow final : public DockWindow {
public:
    X11DockWindow(std::shared_ptr<X11Connection> connection, X11WindowServer& windows)
        : m_conn(std::move(connection)), m_windows(windows) {}
    // Of several docks the one along a bottom edge wins, else the frontmost.
    std::optional<DockWindowInfo> dock() override;

private:
    std::shared_ptr<X11Connection> m_conn;
    X11WindowServer& m_windows;  // owned by the same X11Desktop
};

}  // namespace tevra
