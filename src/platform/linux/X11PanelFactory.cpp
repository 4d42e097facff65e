#include "platform/linux/X11PanelFactory.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/linux/X11Panel.h"

namespace tevra {

X11PanelFactory::X11PanelFactory() {
    if (QGuiApplication::platformName() != "xcb") return;
    m_watch = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_watch)) {
        Log::error("Tevra: panels: cannot watch the window stacking (no X connection)");
        xcb_disconnect(m_watch);
        m_watch = nullptr;
        return;
    }
    auto intern = [this](const char* name) -> uint32_t {
        auto* r = xcb_intern_atom_reply(m_watch, xcb_intern_atom(m_watch, 0, uint16_t(std::strlen(name)), name),
                                        nullptr);
        const uint32_t atom = r ? r->atom : 0;
        free(r);
        return atom;
    };
    m_stackingAtom = intern("_NET_CLIENT_LIST_STACKING");
    m_clientListAtom = intern("_NET_CLIENT_LIST");
    m_typeAtom = intern("_NET_WM_WINDOW_TYPE");
    m_typeDesktopAtom = intern("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_watch)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_watch, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_watch);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_watch),
                                                   QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

X11PanelFactory::~X11PanelFactory() {
    m_notifier.reset();
    if (m_watch) xcb_disconnect(m_watch);
}

std::shared_ptr<Panel> X11PanelFactory::makePanel(PanelLevel level, const Rect& frame,
                                                  const std::string& name) {
    auto panel = std::make_shared<X11Panel>(level, frame, name,
                                            [alive = std::weak_ptr<int>(m_alive), this](X11Panel& p) {
                                                if (!alive.expired()) place(p);
                                            });
    std::erase_if(m_panels, [](const auto& w) { return w.expired(); });
    m_panels.push_back(panel);
    return panel;
}

bool X11PanelFactory::isOwn(uint32_t window) const {
    return std::any_of(m_panels.begin(), m_panels.end(), [window](const auto& w) {
        auto p = w.lock();
        return p && p->windowNumber() == window;
    });
}

void X11PanelFactory::readEvents() {
    bool restacked = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_watch)) {
        switch (e->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            // Only managed windows matter: menus and tooltips of others may stay above us.
            auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            if (!c->override_redirect && !isOwn(c->window)) restacked = true;
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (!m->override_redirect && !isOwn(m->window)) restacked = true;
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            if (reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == m_stackingAtom)
                restacked = true;
            break;
        default:
            break;
        }
        free(e);
    }
    if (xcb_connection_has_error(m_watch)) {
        Log::error("Tevra: panels: the X connection for the stacking watch broke");
        m_notifier->setEnabled(false);
        return;
    }
    if (restacked) scheduleRestack();
}

void X11PanelFactory::scheduleRestack() {
    if (m_restackScheduled) return;
    m_restackScheduled = true;
    // One pass per burst of events (a window drag sends many).
    MainLoop::main().post([alive = std::weak_ptr<int>(m_alive), this] {
        if (alive.expired()) return;
        m_restackScheduled = false;
        for (const auto& w : m_panels)
            if (auto p = w.lock(); p && p->isVisible()) place(*p);
        // Replies read while placing may have taken events off the socket unseen by the notifier.
        if (m_watch) readEvents();
    });
}

void X11PanelFactory::place(X11Panel& panel) {
    if (panel.level() == PanelLevel::AboveWindows) panel.stackOnTop();
    else panel.stackAbove(topDesktopWindow());
}

namespace {
std::vector<uint32_t> windowsOrAtoms(xcb_connection_t* c, uint32_t window, uint32_t property, uint32_t type) {
    std::vector<uint32_t> out;
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
}
}  // namespace

uint32_t X11PanelFactory::topDesktopWindow() {
    if (!m_watch || !m_clientListAtom) return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_watch)).data->root;
    std::vector<uint32_t> holders;  // children of the root holding a desktop window
    for (uint32_t client : windowsOrAtoms(m_watch, root, m_clientListAtom, XCB_ATOM_WINDOW)) {
        const auto types = windowsOrAtoms(m_watch, client, m_typeAtom, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), m_typeDesktopAtom) == types.end()) continue;
        // Up to the child of the root: the window manager's frame around the client.
        uint32_t w = client;
        for (int depth = 0; depth < 8; ++depth) {
            auto* tree = xcb_query_tree_reply(m_watch, xcb_query_tree(m_watch, w), nullptr);
            if (!tree) break;
            const uint32_t parent = tree->parent;
            free(tree);
            if (parent == root || parent == XCB_NONE) break;
            w = parent;
        }
        holders.push_back(w);
    }
    if (holders.empty()) return 0;
    auto* tree = xcb_query_tree_reply(m_watch, xcb_query_tree(m_watch, root), nullptr);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    uint32_t top = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)  // bottom to top
        if (std::find(holders.begin(), holders.end(), children[i]) != holders.end()) top = children[i];
    free(tree);
    return top;
}

}  // namespace tevra
