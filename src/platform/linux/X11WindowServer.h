#pragma once
// The window list read from the X server on a connection of its own, so that the window tracker
// can read it on its background queue. With an EWMH window manager the list is its stacking list
// (_NET_CLIENT_LIST_STACKING, reversed to front to back) and frames include the decorations it
// reports (_NET_FRAME_EXTENTS), or, where it reports none, are its frame windows' rectangles;
// without one, the root's mapped children in stacking order.
// Override-redirect windows (menus, tooltips, our own overlay panels) are not managed and so not
// in the EWMH list; override-redirect desktop widgets (our countdown card) are added behind the
// managed windows, in the widget layer, so that snow settles on them.
//
// What seldom changes (pids, types, states, struts, the lists themselves) comes from an event-fed
// X11WindowModel; a read takes the events that arrived since the last one and asks the server only
// for the rectangles that moved, all in one batch. Calls are serialised on the connection; any
// thread, but reads belong on the tracker's queue: the last one is kept for the main thread.

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/desktop/WindowServer.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11TopLevels.h"
#include "platform/linux/X11WindowModel.h"

namespace tevra {

class X11WindowServer final : public WindowServer {
public:
    explicit X11WindowServer(std::shared_ptr<X11Connection> connection);

    std::optional<std::vector<WindowInfo>> windowList(WindowListOptions options = {}) override;
    bool windowExists(uint32_t number) override;
    int32_t ownPid() const override { return m_ownPid; }
    Subscription onWindowsChanged(std::function<void()> handler) override {
        return m_activity.add(std::move(handler));
    }
    // Unread, the connection would queue every window's property changes without end: stop
    // listening, drop what came, forget the model. The next read starts it afresh.
    void pause() override;
    // Events read and dropped by pause() so far (tests see that nothing piled up).
    uint64_t eventsDropped() const { return m_dropped; }
    // Main thread: a managed window moved, was resized or restacked (the main connection's
    // model saw it). Tells the window-change listeners.
    void windowsChanged() { m_activity.notify(); }

    // The windows in front-to-back order with their records, for the dock and the applications.
    struct Snapshot {
        std::vector<WindowInfo> windows;
        std::vector<X11Monitor> monitors;  // primary first
        X11Space space;
        bool ewmh = false;
        std::vector<uint32_t> reservingSpace;  // windows with a strut
        // The shown top-level windows the manager does not list (i3bar, icewm's taskbar,
        // fluxbox's toolbar), front to back, with their owners; and the manager's work area.
        struct Unlisted {
            X11TopLevel window;
            int32_t pid = 0;
            std::string ownerName;
        };
        std::vector<Unlisted> unlisted;
        std::optional<PixelRect> workArea;
    };
    std::optional<Snapshot> snapshot();
    // The snapshot of the last read, without asking the server; nullopt before the first.
    std::optional<Snapshot> latest() const;
    // Round trips waited for on this server's connection so far.
    uint64_t roundTrips() const { return m_conn->roundTrips(); }
    // Runs once, in the next read, after the rectangles are asked for and before their answers
    // are read: tests close windows there to see a read survive windows vanishing under it.
    void setMidReadHook(std::function<void()> hook) { m_midRead = std::move(hook); }

    // The name of the program owning a window: its process's, else its WM_CLASS class.
    std::string ownerName(int32_t pid, const std::string& wmClass);

private:
    void catchUp();  // with the connection locked
    WindowInfo infoOf(const X11WindowRecord& r, const PixelRect& rect, const Snapshot& snap) const;
    static WindowInfo widgetInfo(const Snapshot::Unlisted& u, const Snapshot& snap);

private:

    std::shared_ptr<X11Connection> m_conn;
    X11WindowModel m_model;  // guarded by the connection's lock
    bool m_started = false;
    bool m_screensStale = true;
    std::vector<X11Monitor> m_monitors;
    Subscription m_modelChanges;
    ProcFs m_proc;
    int32_t m_ownPid;
    std::mutex m_namesMutex;
    std::unordered_map<int32_t, std::string> m_names;  // pid -> name of the last read
    X11TopLevels m_topLevels;  // read under the connection's lock
    // The top-level windows of the last reading of them, kept while nothing under the root was
    // made, shown, hidden, moved or restacked, and read again at most kTopLevelsFor seconds after:
    // a read of every root child costs a few round trips a window, twice a second.
    static constexpr int kTopLevelsFor = 5;
    std::vector<X11TopLevel> m_lastTopLevels;
    std::chrono::steady_clock::time_point m_topLevelsRead{};
    bool m_topLevelsStale = true;
    mutable std::mutex m_latestMutex;
    std::optional<Snapshot> m_latest;
    NoticeList<> m_activity;
    std::function<void()> m_midRead;
    uint64_t m_dropped = 0;  // guarded by the connection's lock
};

}  // namespace tevra
