#include "platform/linux/X11Screens.h"

#include <xcb/randr.h>

namespace tevra {

X11Screens::X11Screens(std::shared_ptr<X11Connection> connection, X11EventSource* events)
    : m_conn(std::move(connection)), m_events(events) {
    xcb_connection_t* x = m_conn->raw();
    if (m_events) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, m_conn->root(), XCB_CW_EVENT_MASK, &mask);
        if (m_conn->hasRandr15())
            xcb_randr_select_input(x, m_conn->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
        xcb_flush(x);
        const xcb_atom_t workarea = m_conn->atom(X11Atom::NetWorkarea);
        const xcb_atom_t clients = m_conn->atom(X11Atom::NetClientList);
        const uint8_t randrBase = m_conn->randrEventBase();
        const bool randr = m_conn->hasRandr15();
        m_listening = m_events->listen([this, workarea, clients, randrBase, randr](const xcb_generic_event_t* e) {
            const uint8_t type = e->response_type & 0x7f;
            bool relevant = false;
            if (type == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                relevant = p->window == m_conn->root() && (p->atom == workarea || p->atom == clients);
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                relevant = reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window == m_conn->root();
            } else if (randr && (type == randrBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrBase + XCB_RANDR_NOTIFY)) {
                relevant = true;
            }
            if (relevant) refresh();
        });
    }
    m_last = read();
}

X11Space X11Screens::space() const {
    if (m_events && m_events->isLive()) return m_last.space;
    return read().space;
}

std::vector<Screen> X11Screens::screens() const {
    if (m_events && m_events->isLive()) return m_last.screens;
    return read().screens;
}

void X11Screens::refresh() {
    Reading now = read();
    if (now.screens == m_last.screens && now.space.originX == m_last.space.originX &&
        now.space.bottomY == m_last.space.bottomY && now.space.scale == m_last.space.scale) {
        m_last = std::move(now);
        return;
    }
    m_last = std::move(now);
    m_changed.notify();
}

X11Screens::Reading X11Screens::read() const {
    X11Connection& c = *m_conn;
    Reading out;
    {
        auto lock = c.lock();
        xcb_connection_t* x = c.raw();
        // Refresh the root size: a RandR resize changes it.
        auto geo = xcbReply(xcb_get_geometry_reply, x, xcb_get_geometry(x, c.root()));
        PixelRect root = c.rootRect();
        if (geo) {
            root = {0, 0, geo->width, geo->height};
            c.setRootSize(geo->width, geo->height);
        }
        const auto monitors = c.monitors();
        out.space = c.space(monitors);

        // Struts of every client (docks and panels set them; EWMH lets any client).
        std::vector<uint32_t> clients =
            c.cardinals(c.requestProperty(c.root(), c.atom(X11Atom::NetClientList), XCB_ATOM_WINDOW));
        if (clients.empty()) {
            if (auto tree = xcbReply(xcb_query_tree_reply, x, xcb_query_tree(x, c.root()))) {
                const xcb_window_t* kids = xcb_query_tree_children(tree.get());
                clients.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
            }
        }
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
        for (uint32_t id : clients)
            cookies.push_back({c.requestProperty(id, c.atom(X11Atom::NetWmStrutPartial), XCB_ATOM_CARDINAL, 12),
                               c.requestProperty(id, c.atom(X11Atom::NetWmStrut), XCB_ATOM_CARDINAL, 4)});
        std::vector<Strut> struts;
        for (auto& [partialCookie, plainCookie] : cookies) {
            auto partial = c.cardinals(partialCookie);
            auto plain = c.cardinals(plainCookie);
            if (auto s = Strut::fromCardinals(partial.size() >= 12 ? partial : plain, root); s && s->reservesSpace())
                struts.push_back(*s);
        }
        for (const X11Monitor& m : monitors) {
            Screen s;
            s.number = m.number;
            s.name = m.name;
            s.frame = out.space.toGlobal(m.rect);
            s.visibleFrame = out.space.toGlobal(visibleRect(m.rect, struts, root));
            s.scale = c.scale();
            s.primary = m.primary;
            out.screens.push_back(std::move(s));
        }
    }
    if (m_events) m_events->drainSoon();
    return out;
}

}  // namespace tevra
