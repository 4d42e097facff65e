/*
 * Holds one xcb connection and reads properties, atoms and monitors over it. Opening it interns
 * the atom table and checks for RandR 1.5, which decides how monitors are found later. Requests
 * are sent in batches before their replies are read, either by blocking calls or by callbacks
 * queued in m_pending. collectReplies hands over what has already arrived, while awaitReplies
 * blocks until the queue is empty. Both ways of listing monitors share the parsing in monitorsOf
 * and the name cache m_monitorNames.
 */
#include "platform/linux/X11Connection.h"

#include <xcb/xcbext.h>

#include <cstring>

#include "platform/Log.h"

namespace tevra {

namespace {

// Keep the order of X11Atom: the constructor fills m_atoms in this order. The assertion below
// compares only the counts, so two swapped names would still compile.
const char* const kAtomNames[] = {
    "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",
    "_NET_CURRENT_DESKTOP", "_NET_WORKAREA", "_NET_WM_PID", "_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS",
    "_NET_WM_WINDOW_OPACITY", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY",
    "WM_CHANGE_STATE", "EDID",
    "_XROOTPMAP_ID", "ESETROOT_PMAP_ID",
};
static_assert(sizeof(kAtomNames) / sizeof(kAtomNames[0]) == size_t(X11Atom::Count));

}  // namespace

std::shared_ptr<X11Connection> X11Connection::open(const char* display) {
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(display, &screen);
    // xcb_connect returns an object even when it fails, so failure is read from its error state
    // and the object still has to be released.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn) xcb_disconnect(conn);
        logOnce("x11.open", LogLevel::Error, "desktop",
                std::string("cannot open the X display ") + (display ? display : "(DISPLAY)") +
                    "; the desktop is not sensed");
        return nullptr;
    }
    return std::shared_ptr<X11Connection>(new X11Connection(conn, screen));
}

X11Connection::X11Connection(xcb_connection_t* conn, int screenNumber) : m_conn(conn) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The display string picks the screen: ":0.1" gives number 1, so the iterator moves on once.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    m_root = it.data->root;
    m_rootWidth = it.data->width_in_pixels;
    m_rootHeight = it.data->height_in_pixels;

    std::vector<xcb_intern_atom_cookie_t> cookies;
    // All requests go out before the first reply is read, so the table costs about one round trip
    // instead of one per name. The 0 makes the server create atoms that do not exist yet.
    for (const char* name : kAtomNames) cookies.push_back(xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name));
    for (auto c : cookies) {
        auto r = xcbReply(xcb_intern_atom_reply, conn, c);
        // A failed reply still takes a slot; otherwise every later atom would shift to a wrong
        // index.
        m_atoms.push_back(r ? r->atom : xcb_atom_t(XCB_ATOM_NONE));
    }

    // This reply belongs to xcb's own cache and must not be freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_randr_id);
    if (ext && ext->present) {
        m_randrEventBase = ext->first_event;
        auto v = xcbReply(xcb_randr_query_version_reply, conn, xcb_randr_query_version(conn, 1, 5));
        // 1.5 and 2.0 pass, 1.4 does not.
        m_randr15 = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
    }
    if (!m_randr15)
        logOnce("x11.randr", LogLevel::Notice, "desktop",
                "no RandR 1.5 on this X server; the whole root window is one screen");
}

X11Connection::~X11Connection() {
    if (m_conn) xcb_disconnect(m_conn);
}

// Only queues the request; the cookie must be handed to one of the readers below. maxLongs counts
// units of four bytes, and a longer value is cut there.
xcb_get_property_cookie_t X11Connection::requestProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                                         uint32_t maxLongs) {
    return xcb_get_property(m_conn, 0, w, property, type, 0, maxLongs);
}

std::vector<uint32_t> X11Connection::cardinalsOf(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 32 || r->type == XCB_ATOM_NONE) return {};
    // The length is in bytes: 12 bytes give 3 values.
    const int n = xcb_get_property_value_length(r) / 4;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    return std::vector<uint32_t>(v, v + n);
}

std::string X11Connection::stringOf(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 8) return {};
    // Copied by length, because property text carries no terminating null.
    return std::string(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
}

std::vector<uint32_t> X11Connection::cardinals(xcb_get_property_cookie_t cookie) {
    return cardinalsOf(reply(xcb_get_property_reply, cookie).get());
}

// Empty when the property is missing, has another format or holds no values, so a stored 0 stays
// distinct from no answer.
std::optional<uint32_t> X11Connection::cardinal(xcb_get_property_cookie_t cookie) {
    auto v = cardinals(cookie);
    if (v.empty()) return std::nullopt;
    return v.front();
}

std::string X11Connection::string(xcb_get_property_cookie_t cookie) {
    return stringOf(reply(xcb_get_property_reply, cookie).get());
}

// Never blocks. Replies come in request order, so when the front one is not here yet the later
// ones need not be asked for. Returns how many callbacks ran, including those of failed requests.
size_t X11Connection::collectReplies() {
    size_t n = 0;
    while (!m_pending.empty()) {
        void* r = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(m_conn, m_pending.front().sequence, &r, &error)) break;
        std::free(error);
        // Taken off the queue before the call, since a callback may queue further requests, as the
        // monitor steps do.
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        // A failed request delivers null. The reply is freed right after the call, so the callback
        // must copy what it keeps.
        p.deliver(r);
        std::free(r);
        ++n;
    }
    return n;
}

// Also serves requests that callbacks add along the way, so a chain of exchanges is finished when
// this returns.
void X11Connection::awaitReplies() {
    xcb_flush(m_conn);
    while (!m_pending.empty()) {
        if (collectReplies() > 0) continue;
        if (hasError()) {
            // Nothing more will come: every waiting callback hears "gone".
            while (!m_pending.empty()) {
                Pending p = std::move(m_pending.front());
                m_pending.pop_front();
                p.deliver(nullptr);
            }
            return;
        }
        // Counted only here, where nothing was ready and the thread really has to wait.
        m_roundTrips.fetch_add(1, std::memory_order_relaxed);
        xcb_generic_error_t* error = nullptr;
        void* r = xcb_wait_for_reply(m_conn, m_pending.front().sequence, &error);
        std::free(error);
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        p.deliver(r);
        std::free(r);
    }
}

X11Monitor X11Connection::wholeRoot() const {
    X11Monitor whole;
    whole.number = 1;
    whole.name = "root";
    whole.rect = rootRect();
    whole.primary = true;
    return whole;
}

// `unnamed` receives indexes into the returned list, not into the reply: if the first of two
// monitors has zero size, the second gets index 0. The caller fetches those names. A null reply
// gives an empty list.
std::vector<X11Monitor> X11Connection::monitorsOf(const xcb_randr_get_monitors_reply_t* r, std::vector<size_t>* unnamed) {
    std::vector<X11Monitor> out;
    if (!r) return out;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
        const auto* m = it.data;
        if (m->width == 0 || m->height == 0) continue;
        X11Monitor mon;
        mon.number = m->name;
        mon.rect = {m->x, m->y, m->width, m->height};
        mon.primary = m->primary;
        if (xcb_randr_monitor_info_outputs_length(m) > 0) mon.firstOutput = xcb_randr_monitor_info_outputs(m)[0];
        // An atom names the same string while the server runs: ask once.
        if (auto known = m_monitorNames.find(m->name); known != m_monitorNames.end()) mon.name = known->second;
        else if (unnamed) unnamed->push_back(out.size());
        out.push_back(mon);
    }
    return out;
}

// 128 longs are 512 bytes, four EDID blocks of 128 bytes each.
xcb_randr_get_output_property_cookie_t X11Connection::requestEdid(uint32_t output) {
    // 128 longs hold a base block and three extensions: more than a name-based key needs.
    return xcb_randr_get_output_property(m_conn, output, atom(X11Atom::Edid), XCB_ATOM_ANY, 0, 128, 0, 0);
}

std::string X11Connection::edidOf(const xcb_randr_get_output_property_reply_t* r) {
    // An output without the property answers with format 0 and so yields an empty string.
    if (!r || r->format != 8) return {};
    return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(r)),
                       size_t(xcb_randr_get_output_property_data_length(r)));
}

void X11Connection::finishMonitors(Lifetime::Watch owner, std::shared_ptr<std::vector<X11Monitor>> monitors,
                                   std::function<void(std::vector<X11Monitor>)> done) {
    // Captured by value, because it runs after this function has returned. It moves the list out,
    // so it may run only once.
    auto finish = [monitors, done] {
        for (X11Monitor& m : *monitors) m.uuid = monitorUuid(m.name, m.edid);
        done(orderMonitors(std::move(*monitors)));
    };
    std::vector<size_t> withOutput;
    for (size_t i = 0; i < monitors->size(); ++i)
        if ((*monitors)[i].firstOutput != 0) withOutput.push_back(i);
    if (withOutput.empty()) {
        finish();
        return;
    }
    // Read again on every change: another display may now sit on the same connector.
    auto left = std::make_shared<size_t>(withOutput.size());
    for (size_t index : withOutput) {
        const auto c = requestEdid((*monitors)[index].firstOutput);
        whenReplied<xcb_randr_get_output_property_reply_t>(
            c.sequence, owner, [monitors, left, index, finish](const xcb_randr_get_output_property_reply_t* r) {
                (*monitors)[index].edid = edidOf(r);
                // Failed replies count down too, so one bad output cannot hold up the result. With
                // two outputs the count goes 2, 1, 0 and the second reply finishes.
                if (--*left == 0) finish();
            });
    }
    // Nobody waits for these replies here, so without a flush the requests could stay in the
    // output buffer.
    xcb_flush(m_conn);
}

// Asks for the monitor list, then for names not yet cached, then for EDIDs, each step started from
// the last reply of the one before. Without RandR 1.5 `done` runs before this returns; otherwise
// it runs from collectReplies or awaitReplies.
void X11Connection::requestMonitors(Lifetime::Watch owner, std::function<void(std::vector<X11Monitor>)> done) {
    if (!m_randr15) {
        done(orderMonitors({wholeRoot()}));
        return;
    }
    // The 1 asks for active monitors only.
    const auto cookie = xcb_randr_get_monitors(m_conn, m_root, 1);
    // Each step belongs to the requester and ends with it; `this` holds the callbacks, so it outlives them.
    whenReplied<xcb_randr_get_monitors_reply_t>(cookie.sequence, owner, [this, owner, done](const xcb_randr_get_monitors_reply_t* r) {
        std::vector<size_t> unnamed;
        auto out = monitorsOf(r, &unnamed);
        // A failed request and a list without usable monitors end the same way, as one screen.
        if (out.empty()) {
            done(orderMonitors({wholeRoot()}));
            return;
        }
        auto shared = std::make_shared<std::vector<X11Monitor>>(std::move(out));
        if (unnamed.empty()) {
            finishMonitors(owner, shared, done);
            return;
        }
        // New monitor names: one more exchange, still without waiting.
        auto left = std::make_shared<size_t>(unnamed.size());
        for (size_t index : unnamed) {
            const auto c = xcb_get_atom_name(m_conn, (*shared)[index].number);
            whenReplied<xcb_get_atom_name_reply_t>(c.sequence, owner, [this, owner, shared, left, index, done](const xcb_get_atom_name_reply_t* n) {
                // Without a reply the name stays empty and is not cached, so the next listing asks
                // again.
                if (n) {
                    (*shared)[index].name.assign(xcb_get_atom_name_name(n), size_t(xcb_get_atom_name_name_length(n)));
                    m_monitorNames[(*shared)[index].number] = (*shared)[index].name;
                }
                if (--*left == 0) finishMonitors(owner, shared, done);
            });
        }
        xcb_flush(m_conn);
    });
    xcb_flush(m_conn);
}

// The blocking counterpart of requestMonitors. Name and EDID requests are all sent before any of
// their replies is read, which keeps it to about two round trips.
std::vector<X11Monitor> X11Connection::monitors() {
    std::vector<X11Monitor> out;
    if (m_randr15) {
        auto r = reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(m_conn, m_root, 1));
        std::vector<size_t> unnamed;
        out = monitorsOf(r.get(), &unnamed);
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (size_t index : unnamed) cookies.push_back(xcb_get_atom_name(m_conn, out[index].number));
        std::vector<std::pair<size_t, xcb_randr_get_output_property_cookie_t>> edids;
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].firstOutput != 0) edids.emplace_back(i, requestEdid(out[i].firstOutput));
        for (size_t i = 0; i < unnamed.size(); ++i) {
            // cookies[i] belongs to unnamed[i], which in turn indexes `out`.
            auto n = reply(xcb_get_atom_name_reply, cookies[i]);
            if (!n) continue;
            X11Monitor& m = out[unnamed[i]];
            m.name.assign(xcb_get_atom_name_name(n.get()), size_t(xcb_get_atom_name_name_length(n.get())));
            m_monitorNames[m.number] = m.name;
        }
        for (auto& [index, cookie] : edids) out[index].edid = edidOf(reply(xcb_randr_get_output_property_reply, cookie).get());
        // Needs both name and EDID, so it comes after both loops.
        for (X11Monitor& m : out) m.uuid = monitorUuid(m.name, m.edid);
    }
    if (out.empty()) out.push_back(wholeRoot());
    return orderMonitors(std::move(out));
}

std::optional<xcb_window_t> X11Connection::ewmhWindowManager() {
    const xcb_atom_t check = atom(X11Atom::NetSupportingWmCheck);
    auto w = cardinal(requestProperty(m_root, check, XCB_ATOM_WINDOW, 1));
    if (!w || *w == 0) return std::nullopt;
    // A stale id left by a window manager that died does not point at itself.
    auto self = cardinal(requestProperty(*w, check, XCB_ATOM_WINDOW, 1));
    // If the window is gone the request fails and `self` is empty, which also means no window
    // manager.
    if (!self || *self != *w) return std::nullopt;
    return *w;
}

// xcb delivers errors of unchecked requests among the events, with response type 0; only such an
// event may be passed, as the cast does not check.
void X11Connection::noteError(const xcb_generic_event_t* e) {
    auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
    logOnce("x11.request.error", LogLevel::Info, "desktop",
            "an X request failed (error " + std::to_string(error->error_code) + ", request " +
                std::to_string(error->major_code) + "); such failures come from windows that vanish and are "
                "not logged again");
}

// Drops what is queued, errors included, without waiting for more.
void X11Connection::discardEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) std::free(e);
}

// Blocks for a reply on each call and does not use m_monitorNames. An unknown atom gives an empty
// string.
std::string X11Connection::atomName(xcb_atom_t a) {
    auto n = reply(xcb_get_atom_name_reply, xcb_get_atom_name(m_conn, a));
    if (!n) return {};
    return std::string(xcb_get_atom_name_name(n.get()), size_t(xcb_get_atom_name_name_length(n.get())));
}

}  // namespace tevra
