#pragma once
// The desktop's windows as the X server reports them by events, so that nobody re-reads what the
// server would tell: the root's children in stacking order (window-manager frames, docks,
// override-redirect menus), the manager's client lists, and per window the properties that seldom
// change (pid, type, state, class, struts, opacity, frame extents, desktop) with its place in the
// tree. A change (PropertyNotify, map, unmap, reparent, create, destroy, restack) asks for the new
// value without waiting and applies it when the reply is in (X11Connection::whenReplied).
//
// One model per connection, used on the thread that reads that connection's events: the main
// connection's (screens, workspace, panel stacking) and the window list's (tracker queue). Windows
// that vanish between two requests simply drop out; properties of the wrong type or length read
// as absent.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/desktop/Subscription.h"
#include "platform/linux/X11Connection.h"

namespace tevra {

struct X11WindowRecord {
    xcb_window_t id = 0;
    xcb_window_t parent = XCB_NONE;  // XCB_NONE until known
    bool mapped = false;        // viewable when read, then as map and unmap events tell
    bool mappedItself = false;  // mapped, whether or not its ancestors are
    bool overrideRedirect = false;
    bool inputOnly = false;
    bool known = false;  // its attributes and properties have been read once
    // Sequence numbers of the last map or unmap and of the last reparent event seen for it: a reply
    // to a request sent before such an event is older than what the event told, and leaves the
    // mapped state or the parent alone.
    std::optional<uint32_t> mapSeq, parentSeq;
    // Raw property values; empty or absent when unset or malformed.
    std::optional<uint32_t> pid, opacity, desktop;
    std::vector<uint32_t> types, states, extents, strut, strutPartial;
    std::string wmClass;
    // The window's rectangle in root pixels with its border, when known; a window inside a frame
    // holds it while its top-level has not moved since (`readAt` against the top-level's `movedAt`).
    std::optional<PixelRect> rect;
    uint64_t readAt = 0, movedAt = 0;
};

class X11WindowModel {
public:
    enum class Change : uint32_t {
        Clients = 1,         // _NET_CLIENT_LIST, or a window's pid became known
        Stacking = 2,        // the stacking list or the root's children order
        Struts = 4,          // a strut, or the set of windows that may hold one
        CurrentDesktop = 8,
        ActiveWindow = 16,
        Geometry = 32,       // a managed window or a top-level moved or was resized
        Properties = 64,     // any other window property
        Screens = 128,       // RandR or the root's size
    };

    explicit X11WindowModel(std::shared_ptr<X11Connection> connection);

    // Selects the events it needs on the root and asks for everything once. With Wait::Yes the
    // replies are collected before it returns (start-up, or a background thread).
    enum class Wait { No, Yes };
    void start(Wait wait);
    // Feeds one event of the connection.
    void handle(const xcb_generic_event_t* event);
    // After a batch of events and replies: tells listeners once what changed.
    void flushChanges();
    // Collects the replies of every request sent so far (a background thread's read).
    void collectAll();
    // Waits for what is on its way, deselects every event start() and tracking selected and
    // forgets the desktop; start() begins again. Listeners stay. A background thread's model.
    void stop();

    Subscription onChange(std::function<void(uint32_t changes)> handler) { return m_changed.add(std::move(handler)); }

    bool ewmh() const { return m_ewmh; }
    // The windows to list, bottom to top: the manager's stacking list (or its client list when it
    // keeps no stacking list); without an EWMH manager, the root's children.
    std::vector<xcb_window_t> stacking() const;
    const std::vector<xcb_window_t>& clients() const { return m_clients; }
    const std::vector<xcb_window_t>& rootChildren() const { return m_rootChildren; }  // bottom to top
    std::optional<uint32_t> currentDesktop() const { return m_currentDesktop; }
    // The window manager's work area on the current desktop (_NET_WORKAREA); nullopt without one.
    std::optional<PixelRect> workArea() const { return workAreaOf(m_workArea, m_currentDesktop.value_or(0)); }
    xcb_window_t activeWindow() const { return m_activeWindow; }
    const X11WindowRecord* record(xcb_window_t window) const;
    // The child of the root that holds `window` (its frame), or the window itself.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // Whether a window followed here sits inside `top` (a frame holding a client or a panel).
    bool holdsAnything(xcb_window_t top) const;
    // Space reserved by the mapped top-levels, the managed clients and the panels a window manager
    // holds in a frame of its own without listing them (i3bar, icewm's taskbar).
    std::vector<Strut> struts(PixelRect root) const;
    // The places of the root's mapped children whose place is known: where a work area without
    // struts says a panel is (fluxbox's toolbar).
    std::vector<PixelRect> shownTopLevels() const;
    // A pid as the window states it; 0 when absent or not a valid process id.
    static int32_t pidOf(const X11WindowRecord& r);
    // The windows whose rectangle is stale (moved, resized, remapped since it was read).
    std::vector<xcb_window_t> staleRects(const std::vector<xcb_window_t>& among) const;
    void setRect(xcb_window_t window, std::optional<PixelRect> rect);

private:
    X11WindowRecord& track(xcb_window_t window);
    void forget(xcb_window_t window);
    void fetchAll(xcb_window_t window);
    void fetchProperty(xcb_window_t window, xcb_atom_t property);
    void fetchRoot(xcb_atom_t property);
    void fetchParent(xcb_window_t window);
    // Looks below a newly shown top-level for panels reserving a strut, and tracks those.
    void probeForStruts(xcb_window_t top, int depth);
    void fetchOwnRect(xcb_window_t window);
    void fetchTopLevelRect(xcb_window_t window);
    // Whether a work area without struts shortens the monitors: then root children's places count.
    bool workAreaCuts() const;
    bool needsOwnRect(const X11WindowRecord& r) const;
    void invalidateRect(xcb_window_t window);
    void raise(xcb_window_t window, xcb_window_t above);  // in m_rootChildren
    void setClients(std::vector<uint32_t> ids);
    void change(Change c) { m_pending |= uint32_t(c); }
    bool isTracked(xcb_window_t w) const { return m_records.count(w) != 0; }
    bool holdsStrut(const X11WindowRecord& r) const;
    bool isStale(const X11WindowRecord& r) const;

    std::shared_ptr<X11Connection> m_conn;
    std::unordered_map<xcb_window_t, X11WindowRecord> m_records;
    std::vector<xcb_window_t> m_rootChildren;  // bottom to top
    std::unordered_set<xcb_window_t> m_probed;  // top-levels looked below for struts
    std::vector<xcb_window_t> m_clients, m_clientStacking;
    std::optional<uint32_t> m_currentDesktop;
    std::vector<uint32_t> m_workArea;  // x, y, width, height per desktop
    xcb_window_t m_activeWindow = 0;
    xcb_window_t m_wmCheck = 0;
    bool m_ewmh = false;
    uint32_t m_pending = 0;
    uint64_t m_moves = 0;  // serial of top-level moves
    NoticeList<uint32_t> m_changed;
    Lifetime m_lifetime;  // drops the replies still on their way when the model goes
};

}  // namespace tevra
