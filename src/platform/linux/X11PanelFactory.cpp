#include "platform/linux/X11PanelFactory.h"

#include <QGuiApplication>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/desktop/FrameClock.h"
#include "platform/desktop/TimerDisplayLink.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11Geometry.h"
#include "platform/linux/QtCoordinates.h"
#include "platform/linux/X11Panel.h"
#include "platform/linux/X11RootPicture.h"

namespace tevra {

X11PanelFactory::X11PanelFactory(X11Desktop* desktop)
    : m_desktop(QGuiApplication::platformName() == "xcb" ? desktop : nullptr),
      m_clock(FrameClock::make(
          [](DisplayLink::Callback callback) { return std::make_unique<TimerDisplayLink>(std::move(callback)); })) {
    // Behind a busy main thread Qt keeps only the last of the queued pointer motions; a throw takes
    // its speed from each of them, with its own time.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    // TEVRA_FRAME_GAPS=<ms>: log every longer wait between two frames (the end-to-end runs read it).
    if (const char* gaps = std::getenv("TEVRA_FRAME_GAPS"); gaps && std::atoi(gaps) > 0)
        m_clock->logGapsOver(std::atoi(gaps) / 1000.0);
    if (!m_desktop) return;
    const xcb_window_t root = m_desktop->mainConnection()->root();
    const X11Connection& x = *m_desktop->mainConnection();
    const xcb_atom_t stacking = x.atom(X11Atom::NetClientListStacking);
    const xcb_atom_t pictures[] = {x.atom(X11Atom::RootPmapId), x.atom(X11Atom::EsetrootPmapId)};
    m_listening = m_desktop->events().listen([this, root, stacking, pictures](const xcb_generic_event_t* e) {
        switch (e->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            // Override-redirect windows too: i3's frames are. Popups keep their place (popupCeiling).
            auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
            if (c->event == root && !isOwn(c->window)) scheduleRestack();
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
            if (m->event != root || isOwn(m->window)) break;
            // Maybe another program's menu or tooltip, which goes over the panels, not under them.
            m_popups.insert(m->window);
            scheduleRestack();
            break;
        }
        case XCB_UNMAP_NOTIFY:
            m_popups.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window);
            break;
        case XCB_DESTROY_NOTIFY:
            m_popups.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
            break;
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window == root && p->atom == stacking) scheduleRestack();
            if (p->window == root && (p->atom == pictures[0] || p->atom == pictures[1]))
                for (const auto& w : m_panels)
                    if (auto panel = w.lock()) panel->rootPictureChanged();
            break;
        }
        default:
            if (m_xfixesEvent && (e->response_type & 0x7f) == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
                if (n->selection == m_compositorAtom) setComposited(n->owner != XCB_NONE);
            }
            break;
        }
    });
    watchCompositor();
    findOpenPopups();
    // Without a compositing manager the backdrop carries a copy of the root picture, followed by
    // the property events above.
    xcb_connection_t* c = m_desktop->mainConnection()->raw();
    // Read before our backdrops cover the root; a colour set later is not seen.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        if (it.data->root == root) m_rootColour = rootBackgroundColour(c, *it.data).value_or(0);
}

X11PanelFactory::~X11PanelFactory() = default;

std::shared_ptr<Panel> X11PanelFactory::makePanel(PanelLevel level, const Rect& frame,
                                                  const std::string& name) {
    auto panel = std::make_shared<X11Panel>(level, frame, name,
                                            m_desktop ? m_desktop->mainConnection() : nullptr,
                                            m_lifetime.guard([this](X11Panel& p) { place(p); }),
                                            m_clock);
    std::erase_if(m_panels, [](const auto& w) { return w.expired(); });
    m_panels.push_back(panel);
    panel->setRootColour(m_rootColour);
    if (const char* every = std::getenv("TEVRA_RESHAPE_EVERY_FRAME"); every && std::string_view(every) == "1")
        panel->setReshapeEveryFrame(true);
    panel->setComposited(m_composited);
    if (level != PanelLevel::AboveWindows)
        panel->setCoverTest(m_lifetime.guard([this](const X11Panel& p) { return coveredByWindows(p); }));
    return panel;
}

bool X11PanelFactory::ownWidget(uint32_t window) const {
    return std::any_of(m_panels.begin(), m_panels.end(), [window](const auto& w) {
        auto p = w.lock();
        return p && p->isVisible() && p->level() == PanelLevel::DesktopWidget && p->windowNumber() == window;
    });
}

bool X11PanelFactory::ownBackdrop(uint32_t window) const {
    return std::any_of(m_panels.begin(), m_panels.end(), [window](const auto& w) {
        auto p = w.lock();
        return p && p->isVisible() && p->level() == PanelLevel::BelowWindows && p->windowNumber() == window;
    });
}

bool X11PanelFactory::coveredByWindows(const X11Panel& panel) const {
    if (!m_desktop) return false;
    // Our panels below the windows lie under every managed one: the shown frames count, in pixels.
    const QRect q = qt::toQt(panel.frame());
    const X11WindowModel& model = m_desktop->model();
    std::vector<PixelRect> frames;
    for (xcb_window_t client : model.clients())
        if (const X11WindowRecord* r = model.record(model.topLevelOf(client)); r && r->mapped && r->rect)
            frames.push_back(*r->rect);
    return coveredBy({q.x(), q.y(), q.width(), q.height()}, frames);
}

bool X11PanelFactory::isOwn(uint32_t window) const {
    return std::any_of(m_panels.begin(), m_panels.end(), [window](const auto& w) {
        auto p = w.lock();
        return p && p->windowNumber() == window;
    });
}

void X11PanelFactory::watchCompositor() {
    X11Connection& conn = *m_desktop->mainConnection();
    xcb_connection_t* c = conn.raw();
    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++screen)
        if (it.data->root == conn.root()) break;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    if (auto atom = conn.reply(xcb_intern_atom_reply, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str())))
        m_compositorAtom = atom->atom;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present && conn.reply(xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 5, 0))) {
        m_xfixesEvent = xfixes->first_event;
        xcb_xfixes_select_selection_input(c, conn.root(), m_compositorAtom,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    } else {
        logOnce("x11.xfixes.cm", LogLevel::Info, "panel",
                "no XFixes: a compositing manager that starts or stops later is not noticed");
    }
    if (auto owner = conn.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(c, m_compositorAtom)))
        m_composited = owner->owner != XCB_NONE;
    if (!m_composited)
        Log::info("Tevra: panels: no compositing manager: overlays show only what they draw, without soft edges");
    xcb_flush(c);
}

void X11PanelFactory::findOpenPopups() {
    X11Connection& conn = *m_desktop->mainConnection();
    const X11WindowModel& model = m_desktop->model();
    // A popup is typed as one (toolkits' menus and tooltips) or, under a window manager, is a shown
    // window of the manager's own that holds nothing (openbox's menus). Untyped override-redirect
    // windows are left out: fluxbox's toolbar is one, and the panels stay above it.
    const X11Atom popupTypes[] = {X11Atom::TypeMenu,    X11Atom::TypeDropdownMenu, X11Atom::TypePopupMenu,
                                  X11Atom::TypeTooltip, X11Atom::TypeCombo,        X11Atom::TypeNotification,
                                  X11Atom::TypeDnd};
    const auto& clients = model.clients();
    for (xcb_window_t w : model.rootChildren()) {
        const X11WindowRecord* r = model.record(w);
        if (!r || !r->mapped || model.holdsAnything(w)) continue;
        if (std::find(clients.begin(), clients.end(), w) != clients.end()) continue;
        const bool typed = std::any_of(std::begin(popupTypes), std::end(popupTypes), [&](X11Atom t) {
            return std::find(r->types.begin(), r->types.end(), conn.atom(t)) != r->types.end();
        });
        const bool managersOwn = model.ewmh() && !r->overrideRedirect;
        if (!typed && !managersOwn) continue;
        // Only one on screen: openbox keeps a 1x1 check window off it.
        const auto cookie = xcb_get_geometry(conn.raw(), w);
        conn.whenReplied<xcb_get_geometry_reply_t>(
            cookie.sequence, m_lifetime, [this, w](const xcb_get_geometry_reply_t* g) {
                if (!g || g->width <= 1 || g->height <= 1) return;
                const PixelRect root = m_desktop->mainConnection()->rootRect();
                const PixelRect rect{g->x, g->y, g->width, g->height};
                if (rect.right() <= root.x || rect.bottom() <= root.y || rect.x >= root.right() || rect.y >= root.bottom())
                    return;
                m_popups.insert(w);
                scheduleRestack();
            });
    }
    xcb_flush(conn.raw());
}

void X11PanelFactory::setComposited(bool composited) {
    if (composited == m_composited) return;
    m_composited = composited;
    Log::info(composited ? "Tevra: panels: a compositing manager runs: overlays are translucent again"
                         : "Tevra: panels: the compositing manager went away: overlays show only what they draw");
    for (const auto& w : m_panels)
        if (auto p = w.lock()) p->setComposited(composited);
    scheduleRestack();  // the backdrops and widgets swap places
}

void X11PanelFactory::scheduleRestack() {
    if (m_restackScheduled) return;
    m_restackScheduled = true;
    // One pass per burst of events (a window drag sends many); the model has taken the burst in
    // by the time the job runs.
    MainLoop::main().post(m_lifetime.guard([this] {
        m_restackScheduled = false;
        for (const auto& w : m_panels)
            if (auto p = w.lock(); p && p->isVisible()) place(*p);
    }));
}

void X11PanelFactory::place(X11Panel& panel) {
    if (panel.level() == PanelLevel::DesktopWidget) {
        // An opaque backdrop (no compositing manager) would hide the widgets: they go over it.
        uint32_t floor = topDesktopWindow();
        if (!m_composited && m_desktop)
            for (xcb_window_t child : m_desktop->model().rootChildren())  // bottom to top
                if (ownBackdrop(child)) floor = child;
        panel.stackAbove(floor);
        return;
    }
    if (panel.level() == PanelLevel::BelowWindows && !m_composited) {
        panel.stackAbove(topDesktopWindow());
        return;
    }
    if (panel.level() == PanelLevel::BelowWindows) {
        // Over our desktop widgets, which stand right above the desktop windows.
        uint32_t floor = topDesktopWindow();
        if (m_desktop)
            for (xcb_window_t child : m_desktop->model().rootChildren())  // bottom to top
                if (ownWidget(child)) floor = child;
        panel.stackAbove(floor);
        return;
    }
    if (auto ceiling = popupCeiling()) panel.stackBelow(*ceiling);
    else panel.stackOnTop();
}

std::optional<uint32_t> X11PanelFactory::popupCeiling() const {
    if (!m_desktop || m_popups.empty()) return std::nullopt;
    const X11WindowModel& model = m_desktop->model();
    // A popup holds no listed client (a frame does, i3's override-redirect ones included) and is
    // override-redirect or, under a window manager, the manager's own (openbox's menus are not
    // override-redirect); without a window manager a plain window is an application's.
    std::vector<xcb_window_t> frames;
    for (xcb_window_t client : model.clients()) frames.push_back(model.topLevelOf(client));
    const PixelRect root = m_desktop->mainConnection()->rootRect();
    std::vector<StackEntry> stack;  // the shown windows, bottom to top
    for (xcb_window_t w : model.rootChildren()) {
        const X11WindowRecord* r = model.record(w);
        if (!r || !r->mapped) continue;
        const bool frame = std::find(frames.begin(), frames.end(), w) != frames.end();
        // Off-screen windows show nothing: openbox keeps its 1x1 check window at (-100, -100)
        // raised over everything, its menus included. One that never moved while we ran has no
        // known place: only frames count among those.
        if (!frame && (!r->rect || r->rect->right() <= root.x || r->rect->bottom() <= root.y ||
                       r->rect->x >= root.right() || r->rect->y >= root.bottom()))
            if (!m_popups.count(w)) continue;
        const bool popup = m_popups.count(w) && !frame && (r->overrideRedirect || model.ewmh());
        stack.push_back({w, isOwn(w) ? StackRole::Own : popup ? StackRole::Popup : StackRole::Other});
    }
    return panelCeiling(stack);
}

uint32_t X11PanelFactory::topDesktopWindow() const {
    if (!m_desktop) return 0;
    const X11WindowModel& model = m_desktop->model();
    const xcb_atom_t desktopType = m_desktop->mainConnection()->atom(X11Atom::TypeDesktop);
    std::vector<xcb_window_t> holders;  // children of the root holding a desktop window
    for (xcb_window_t client : model.clients()) {
        const X11WindowRecord* r = model.record(client);
        if (!r || std::find(r->types.begin(), r->types.end(), desktopType) == r->types.end()) continue;
        holders.push_back(model.topLevelOf(client));
    }
    if (holders.empty()) return 0;
    uint32_t top = 0;
    for (xcb_window_t child : model.rootChildren())  // bottom to top
        if (std::find(holders.begin(), holders.end(), child) != holders.end()) top = child;
    return top;
}

}  // namespace tevra
