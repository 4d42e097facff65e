#pragma once
// The window list read from the X server on a connection of its own, so that the window tracker
// can read it on its background queue. With an EWMH window manager the list is its stacking list
// (_NET_CLIENT_LIST_STACKING, reversed to front to back) and frames include the decorations it
// reports (_NET_FRAME_EXTENTS); without one, the root's mapped children in stacking order.
// Override-redirect windows (menus, tooltips, our own overlay panels) are not managed and so not
// in the EWMH list. Calls are serialised on the connection; any thread.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/desktop/WindowServer.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/X11Connection.h"

namespace tevra {

class X11WindowServer final : public WindowServer {
public:
    explicit X11WindowServer(std::shared_ptr<X11Connection> connection);

    std::optional<std::vector<WindowInfo>> windowList(WindowListOptions options = {}) override;
    bool windowExists(uint32_t number) override;
    int32_t ownPid() const override { return m_ownPid; }

    // The windows in front-to-back order with their records, for the dock and the applications.
    struct Snapshot {
        std::vector<WindowInfo> windows;
        std::vector<X11Monitor> monitors;  // primary first
        X11Space space;
        bool ewmh = false;
    };
    std::optional<Snapshot> snapshot();

private:
    std::string ownerName(int32_t pid, const std::string& wmClass);

    std::shared_ptr<X11Connection> m_conn;
    ProcFs m_proc;
    int32_t m_ownPid;
    std::mutex m_namesMutex;
    std::unordered_map<int32_t, std::string> m_names;  // pid -> name of the last read
};

}  // namespace tevra
