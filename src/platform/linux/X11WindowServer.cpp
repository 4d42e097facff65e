#include "platform/linux/X11WindowServer.h"

#include <unistd.h>

#include <algorithm>

#include "platform/Log.h"

namespace tevra {

namespace {

WindowType typeOf(const X11Connection& c, const std::vector<uint32_t>& atoms) {
    using A = X11Atom;
    const std::pair<A, WindowType> table[] = {
        {A::TypeDesktop, WindowType::Desktop}, {A::TypeDock, WindowType::Dock},
        {A::TypeToolbar, WindowType::Toolbar}, {A::TypeMenu, WindowType::Menu},
        {A::TypeUtility, WindowType::Utility}, {A::TypeSplash, WindowType::Splash},
        {A::TypeDialog, WindowType::Dialog},   {A::TypeDropdownMenu, WindowType::Menu},
        {A::TypePopupMenu, WindowType::Menu},  {A::TypeTooltip, WindowType::Popup},
        {A::TypeNotification, WindowType::Notification}, {A::TypeCombo, WindowType::Popup},
        {A::TypeDnd, WindowType::Popup},       {A::TypeNormal, WindowType::Normal},
    };
    // The first type the window lists that we know wins, as EWMH asks.
    for (uint32_t a : atoms)
        for (const auto& [atom, type] : table)
            if (a != XCB_ATOM_NONE && c.atom(atom) == a) return type;
    return WindowType::Normal;
}

WindowStates statesOf(const X11Connection& c, const std::vector<uint32_t>& atoms) {
    WindowStates s;
    auto has = [&](X11Atom a) { return std::find(atoms.begin(), atoms.end(), c.atom(a)) != atoms.end(); };
    s.hidden = has(X11Atom::StateHidden);
    s.fullScreen = has(X11Atom::StateFullscreen);
    s.above = has(X11Atom::StateAbove);
    s.below = has(X11Atom::StateBelow);
    s.skipTaskbar = has(X11Atom::StateSkipTaskbar);
    s.skipPager = has(X11Atom::StateSkipPager);
    s.sticky = has(X11Atom::StateSticky);
    return s;
}

}  // namespace

X11WindowServer::X11WindowServer(std::shared_ptr<X11Connection> connection)
    : m_conn(std::move(connection)), m_ownPid(int32_t(::getpid())) {}

std::string X11WindowServer::ownerName(int32_t pid, const std::string& wmClass) {
    if (pid > 0) {
        std::lock_guard lock(m_namesMutex);
        if (auto it = m_names.find(pid); it != m_names.end()) return it->second;
        if (auto app = m_proc.application(pid)) return m_names[pid] = app->name;
    }
    // WM_CLASS is "instance\0class\0": the class names the program.
    const auto nul = wmClass.find('\0');
    if (nul != std::string::npos) {
        std::string cls = wmClass.substr(nul + 1);
        if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
        if (!cls.empty()) return cls;
        return wmClass.substr(0, nul);
    }
    return wmClass;
}

std::optional<X11WindowServer::Snapshot> X11WindowServer::snapshot() {
    X11Connection& c = *m_conn;
    auto lock = c.lock();
    if (c.hasError()) {
        logOnce("x11.windows.lost", LogLevel::Error, "desktop", "the X connection of the window list broke");
        return std::nullopt;
    }
    xcb_connection_t* x = c.raw();
    c.discardEvents();
    Snapshot snap;
    snap.monitors = c.monitors();
    snap.space = c.space(snap.monitors);

    std::vector<xcb_window_t> ids;  // bottom to top
    // Ask for the manager's check window and its stacking list in one go.
    const xcb_atom_t check = c.atom(X11Atom::NetSupportingWmCheck);
    auto checkCookie = c.requestProperty(c.root(), check, XCB_ATOM_WINDOW, 1);
    auto stackingCookie = c.requestProperty(c.root(), c.atom(X11Atom::NetClientListStacking), XCB_ATOM_WINDOW);
    const auto wm = c.cardinal(checkCookie);
    if (wm && *wm != 0) {
        // A stale id left by a manager that died does not point at itself.
        const auto self = c.cardinal(c.requestProperty(*wm, check, XCB_ATOM_WINDOW, 1));
        snap.ewmh = self && *self == *wm;
    }
    auto stacking = c.cardinals(stackingCookie);
    if (snap.ewmh) {
        if (stacking.empty())  // some managers keep only the mapping-order list
            stacking = c.cardinals(c.requestProperty(c.root(), c.atom(X11Atom::NetClientList), XCB_ATOM_WINDOW));
        ids.assign(stacking.begin(), stacking.end());
    } else {
        auto tree = xcbReply(xcb_query_tree_reply, x, xcb_query_tree(x, c.root()));
        if (!tree) return std::nullopt;
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        ids.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    }
    std::reverse(ids.begin(), ids.end());  // front to back

    struct Pending {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attrs;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_query_tree_cookie_t tree;
        xcb_get_property_cookie_t pid, extents, opacity, type, state, desktop, wmClass;
    };
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    for (xcb_window_t id : ids) {
        pending.push_back({id, xcb_get_window_attributes(x, id), xcb_get_geometry(x, id),
                           xcb_translate_coordinates(x, id, c.root(), 0, 0), xcb_query_tree(x, id),
                           c.requestProperty(id, c.atom(X11Atom::NetWmPid), XCB_ATOM_CARDINAL, 1),
                           c.requestProperty(id, c.atom(X11Atom::NetFrameExtents), XCB_ATOM_CARDINAL, 4),
                           c.requestProperty(id, c.atom(X11Atom::NetWmWindowOpacity), XCB_ATOM_CARDINAL, 1),
                           c.requestProperty(id, c.atom(X11Atom::NetWmWindowType), XCB_ATOM_ATOM, 32),
                           c.requestProperty(id, c.atom(X11Atom::NetWmState), XCB_ATOM_ATOM, 32),
                           c.requestProperty(id, c.atom(X11Atom::NetWmDesktop), XCB_ATOM_CARDINAL, 1),
                           c.requestProperty(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64)});
    }

    struct Read {
        WindowInfo info;
        bool valid = false;
        bool hasOpacity = false;
        xcb_window_t parent = 0;
        std::string wmClass;
    };
    std::vector<Read> reads(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        Read& r = reads[i];
        auto attrs = xcbReply(xcb_get_window_attributes_reply, x, p.attrs);
        auto geo = xcbReply(xcb_get_geometry_reply, x, p.geometry);
        auto origin = xcbReply(xcb_translate_coordinates_reply, x, p.origin);
        auto tree = xcbReply(xcb_query_tree_reply, x, p.tree);
        const auto pid = c.cardinal(p.pid);
        const auto extents = c.cardinals(p.extents);
        const auto opacity = c.cardinal(p.opacity);
        const auto types = c.cardinals(p.type);
        const auto states = c.cardinals(p.state);
        const auto desktop = c.cardinal(p.desktop);
        r.wmClass = c.string(p.wmClass);
        // A window destroyed between the list and these requests answers nothing: leave it out.
        if (!attrs || !geo || !origin) continue;
        if (attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        if (!snap.ewmh && attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        r.valid = true;
        r.parent = tree ? tree->parent : 0;
        WindowInfo& w = r.info;
        w.number = p.id;
        w.ownerPid = pid && *pid > 0 && *pid <= 0x7fffffff ? int32_t(*pid) : 0;
        const int64_t b = geo->border_width;
        int64_t left = 0, right = 0, top = 0, bottom = 0;
        if (extents.size() == 4) left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
        const PixelRect px{int64_t(origin->dst_x) - b - left, int64_t(origin->dst_y) - b - top,
                           int64_t(geo->width) + 2 * b + left + right, int64_t(geo->height) + 2 * b + top + bottom};
        w.frame = snap.space.toGlobal(px);
        r.hasOpacity = opacity.has_value();
        if (opacity) w.alpha = double(*opacity) / 4294967295.0;
        w.type = typeOf(c, types);
        w.states = statesOf(c, states);
        w.fullScreen = w.states.fullScreen;
        w.desktop = desktop && *desktop != 0xFFFFFFFFu ? int64_t(*desktop) : -1;
        w.onScreen = attrs->map_state == XCB_MAP_STATE_VIEWABLE && !w.states.hidden;
        const bool covers = std::any_of(snap.monitors.begin(), snap.monitors.end(), [&](const X11Monitor& m) {
            return px.x <= m.rect.x && px.y <= m.rect.y && px.right() >= m.rect.right() && px.bottom() >= m.rect.bottom();
        });
        w.layer = windowLayer(w.type, w.states, covers, attrs->override_redirect);
    }

    // Compositors also take the opacity from the window manager's frame around a client.
    std::vector<std::pair<size_t, xcb_get_property_cookie_t>> frameOpacity;
    for (size_t i = 0; i < reads.size(); ++i)
        if (reads[i].valid && !reads[i].hasOpacity && reads[i].parent != 0 && reads[i].parent != c.root())
            frameOpacity.push_back(
                {i, c.requestProperty(reads[i].parent, c.atom(X11Atom::NetWmWindowOpacity), XCB_ATOM_CARDINAL, 1)});
    for (auto& [i, cookie] : frameOpacity)
        if (auto o = c.cardinal(cookie)) reads[i].info.alpha = double(*o) / 4294967295.0;

    lock.unlock();
    std::unordered_map<int32_t, std::string> seen;
    for (Read& r : reads) {
        if (!r.valid) continue;
        r.info.ownerName = ownerName(r.info.ownerPid, r.wmClass);
        if (r.info.ownerPid > 0) seen[r.info.ownerPid] = r.info.ownerName;
        snap.windows.push_back(std::move(r.info));
    }
    {
        std::lock_guard names(m_namesMutex);
        m_names = std::move(seen);  // forget processes that have no window any more
    }
    return snap;
}

std::optional<std::vector<WindowInfo>> X11WindowServer::windowList(WindowListOptions options) {
    auto snap = snapshot();
    if (!snap) return std::nullopt;
    std::vector<WindowInfo> out;
    out.reserve(snap->windows.size());
    for (auto& w : snap->windows) {
        if (options.onScreenOnly && !w.onScreen) continue;
        if (options.excludeDesktopElements && w.layer == WindowLayer::desktop) continue;
        out.push_back(std::move(w));
    }
    return out;
}

bool X11WindowServer::windowExists(uint32_t number) {
    X11Connection& c = *m_conn;
    auto lock = c.lock();
    xcb_connection_t* x = c.raw();
    auto attrsCookie = xcb_get_window_attributes(x, number);
    const bool ewmh = c.ewmhWindowManager().has_value();
    auto attrs = xcbReply(xcb_get_window_attributes_reply, x, attrsCookie);
    if (!attrs) return false;
    if (!ewmh) return attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    // A withdrawn window still exists as an X window but is no longer one of the manager's clients.
    const auto clients = c.cardinals(c.requestProperty(c.root(), c.atom(X11Atom::NetClientList), XCB_ATOM_WINDOW));
    return std::find(clients.begin(), clients.end(), number) != clients.end();
}

}  // namespace tevra
