#include "platform/linux/X11PanelFactory.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
    const char* name = "_NET_CLIENT_LIST_STACKING";
    if (auto* r = xcb_intern_atom_reply(
            m_watch, xcb_intern_atom(m_watch, 0, uint16_t(std::strlen(name)), name), nullptr)) {
        m_stackingAtom = r->atom;
        free(r);
    }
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
    auto panel = std::make_shared<X11Panel>(level, frame, name);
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
    if (restacked) scheduleRaise();
}

void X11PanelFactory::scheduleRaise() {
    if (m_raiseScheduled) return;
    m_raiseScheduled = true;
    // One raise per burst of events (a window drag sends many).
    MainLoop::main().post([alive = std::weak_ptr<int>(m_alive), this] {
        if (alive.expired()) return;
        m_raiseScheduled = false;
        for (const auto& w : m_panels)
            if (auto p = w.lock(); p && p->level() == PanelLevel::AboveWindows) p->raise();
    });
}

}  // namespace tevra
