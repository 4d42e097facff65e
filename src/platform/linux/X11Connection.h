#pragma once
// One xcb connection of the desktop backend with the atoms it uses and small property helpers.
// xcb itself is thread-safe; `lock()` serialises the multi-request reads of one user so that a
// window list is read as one consistent batch.
//
// Requests are sent together and their replies collected afterwards: `reply()` waits (a round trip,
// counted, so that tests and benchmarks can show the main thread never waits), `whenReplied()` hands
// the reply to a callback once it has arrived, without waiting (`collectReplies()`, called by the
// event source, delivers them in request order). X errors of replies are dropped here, once.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/linux/X11Geometry.h"

namespace tevra {

enum class X11Atom {
    NetSupportingWmCheck,
    NetClientList,
    NetClientListStacking,
    NetActiveWindow,
    NetCurrentDesktop,
    NetWorkarea,
    NetWmPid,
    NetWmDesktop,
    NetFrameExtents,
    NetWmWindowOpacity,
    NetWmWindowType,
    NetWmState,
    NetWmStrut,
    NetWmStrutPartial,
    WmState,
    TypeDesktop, TypeDock, TypeToolbar, TypeMenu, TypeUtility, TypeSplash, TypeDialog, TypeDropdownMenu,
    TypePopupMenu, TypeTooltip, TypeNotification, TypeCombo, TypeDnd, TypeNormal,
    StateHidden, StateFullscreen, StateAbove, StateBelow, StateSkipTaskbar, StateSkipPager, StateSticky,
    WmChangeState,
    Edid,
    RootPmapId, EsetrootPmapId,  // the root picture, as feh, hsetroot and xwallpaper name it
    Count
};

template <class T>
struct XcbFree {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree<T>>;

// Waits for a reply; an X error (a window that vanished, say) gives null and is dropped here, so
// that it never piles up in the connection's event queue.
template <class R, class C>
XcbReply<R> xcbReply(R* (*fn)(xcb_connection_t*, C, xcb_generic_error_t**), xcb_connection_t* c, C cookie) {
    xcb_generic_error_t* error = nullptr;
    R* r = fn(c, cookie, &error);
    std::free(error);
    return XcbReply<R>(r);
}

class X11Connection {
public:
    // nullptr when the display cannot be opened (logged once).
    static std::shared_ptr<X11Connection> open(const char* display = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* raw() const { return m_conn; }
    xcb_window_t root() const { return m_root; }
    PixelRect rootRect() const { return {0, 0, m_rootWidth.load(), m_rootHeight.load()}; }
    // After a RandR resize of the root window.
    void setRootSize(int64_t width, int64_t height) {
        m_rootWidth = width;
        m_rootHeight = height;
    }
    xcb_atom_t atom(X11Atom a) const { return m_atoms[size_t(a)]; }

    // Waits for the reply of one request sent earlier: one round trip (when not already in).
    template <class R, class C>
    XcbReply<R> reply(R* (*fn)(xcb_connection_t*, C, xcb_generic_error_t**), C cookie) {
        m_roundTrips.fetch_add(1, std::memory_order_relaxed);
        return xcbReply(fn, m_conn, cookie);
    }
    // Round trips waited for on this connection so far.
    uint64_t roundTrips() const { return m_roundTrips.load(std::memory_order_relaxed); }

    // Calls `done` with the reply (null after an error: a window that vanished) once it is in,
    // unless `owner` (the object `done` works on) has been destroyed by then: its callbacks are
    // dropped uncalled, the replies still read and freed. The thread that owns the connection's
    // events only.
    template <class R>
    void whenReplied(unsigned sequence, Lifetime::Watch owner, std::function<void(const R*)> done) {
        m_pending.push_back(
            {sequence, std::move(owner), [done = std::move(done)](void* r) { done(static_cast<const R*>(r)); }});
    }
    // Delivers the replies that have arrived, in request order; returns how many.
    size_t collectReplies();
    // Delivers every reply, waiting for those not in yet (one counted round trip per wait; a batch
    // sent together costs one). Off the main thread.
    void awaitReplies();
    bool hasPendingReplies() const { return !m_pending.empty(); }
    std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }
    bool hasError() const { return xcb_connection_has_error(m_conn) != 0; }
    // Drops events queued on a connection nobody dispatches events from.
    void discardEvents();
    // An error of a request sent without waiting for it (a window that vanished before a request
    // about it arrived): normal on X, so logged once and otherwise dropped.
    static void noteError(const xcb_generic_event_t* error);
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale > 0 ? scale : 1; }

    bool hasRandr15() const { return m_randr15; }
    uint8_t randrEventBase() const { return m_randrEventBase; }

    // Property requests and their decoded replies (empty when absent or of another format).
    xcb_get_property_cookie_t requestProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                              uint32_t maxLongs = 1024);
    std::vector<uint32_t> cardinals(xcb_get_property_cookie_t cookie);  // CARDINAL, ATOM, WINDOW: 32-bit
    std::optional<uint32_t> cardinal(xcb_get_property_cookie_t cookie);
    std::string string(xcb_get_property_cookie_t cookie);  // 8-bit, NULs kept
    // The same decoding of a reply already in; a property of another format reads as absent.
    static std::vector<uint32_t> cardinalsOf(const xcb_get_property_reply_t* r);
    static std::string stringOf(const xcb_get_property_reply_t* r);

    // The RandR monitors (primary first); the whole root as one monitor without RandR 1.5.
    // Callers hold lock().
    std::vector<X11Monitor> monitors();
    // Asks for the monitors without waiting: `done` receives them as monitors() would, unless
    // `owner` has been destroyed by then.
    void requestMonitors(Lifetime::Watch owner, std::function<void(std::vector<X11Monitor>)> done);
    X11Space space(const std::vector<X11Monitor>& ordered) const {
        return X11Space::of(ordered, rootRect(), m_scale);
    }

    // The EWMH window manager's check window, when one runs.
    std::optional<xcb_window_t> ewmhWindowManager();
    std::string atomName(xcb_atom_t atom);

private:
    explicit X11Connection(xcb_connection_t* conn, int screen);

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    std::atomic<int64_t> m_rootWidth = 0, m_rootHeight = 0;
    std::vector<xcb_atom_t> m_atoms;
    std::mutex m_mutex;
    double m_scale = 1;
    bool m_randr15 = false;
    std::map<uint32_t, std::string> m_monitorNames;  // name atom -> name, guarded by m_mutex
    uint8_t m_randrEventBase = 0;
    std::atomic<uint64_t> m_roundTrips = 0;
    struct Pending {
        unsigned sequence;
        Lifetime::Watch owner;
        std::function<void(void*)> done;
        void deliver(void* reply) const {
            if (!owner.ended()) done(reply);
        }
    };
    std::deque<Pending> m_pending;

    std::vector<X11Monitor> monitorsOf(const xcb_randr_get_monitors_reply_t* r, std::vector<size_t>* unnamed);
    xcb_randr_get_output_property_cookie_t requestEdid(uint32_t output);
    static std::string edidOf(const xcb_randr_get_output_property_reply_t* r);
    // Reads the monitors' EDIDs without waiting, then hands them on, ordered and with their UUIDs.
    void finishMonitors(Lifetime::Watch owner, std::shared_ptr<std::vector<X11Monitor>> monitors,
                        std::function<void(std::vector<X11Monitor>)> done);
    X11Monitor wholeRoot() const;
};

}  // namespace tevra
