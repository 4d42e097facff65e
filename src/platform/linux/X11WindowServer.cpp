/*
 * Builds the front-to-back window list from the X server. Under the connection's lock, snapshot()
 * has catchUp() feed the waiting events to the model, asks for the stale rectangles in one batch,
 * makes an entry for each usable window and sorts out the top-level windows the manager does not
 * list. It then gives up that lock, looks up the owners' names and stores a copy, which latest()
 * returns without a round trip. windowList() filters a fresh snapshot, while windowExists() needs
 * only catchUp(). After pause() the next catchUp() starts the model again.
 */
#include "platform/linux/X11WindowServer.h"

#include <unistd.h>

#include <algorithm>

#include "platform/Log.h"

namespace tevra {

namespace {

// The outer loop runs over the window's own list, so the order of the table does not matter: an
// unknown atom, then TypeDock, then TypeNormal gives Dock. Several X types share one of ours, such
// as both kinds of popup menu.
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
    // A window that lists no type, or only types missing from the table, counts as normal.
    return WindowType::Normal;
}

WindowStates statesOf(const X11Connection& c, const std::vector<uint32_t>& atoms) {
    WindowStates s;
    // States are independent flags, so each is searched for in the whole list, unlike the type,
    // where the first match ends the search.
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

// Whether an event tells of a change among the root's children (made, gone, shown, hidden, moved,
// restacked, reparented).
bool changesTopLevels(const xcb_generic_event_t* e, xcb_window_t root) {
    // The top bit marks an event sent by another client with SendEvent; masking it off leaves the
    // event's code.
    switch (e->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: return reinterpret_cast<const xcb_create_notify_event_t*>(e)->parent == root;
    // The event field is the window the notice was selected on. It equals the root only when the
    // root reports on a child; the same notice selected on a client carries that client's id.
    case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->event == root;
    case XCB_MAP_NOTIFY: return reinterpret_cast<const xcb_map_notify_event_t*>(e)->event == root;
    case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->event == root;
    case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t*>(e)->event == root;
    case XCB_CIRCULATE_NOTIFY: return reinterpret_cast<const xcb_circulate_notify_event_t*>(e)->event == root;
    case XCB_GRAVITY_NOTIFY: return reinterpret_cast<const xcb_gravity_notify_event_t*>(e)->event == root;
    // A reparented window may be leaving the root or joining it, so this counts without a look at
    // either parent.
    case XCB_REPARENT_NOTIFY: return true;
    default: return false;
    }
}

}  // namespace

// The parameter is moved into m_conn, so the model is built from the member. That relies on m_conn
// being declared before m_model.
X11WindowServer::X11WindowServer(std::shared_ptr<X11Connection> connection)
    : m_conn(std::move(connection)), m_model(m_conn), m_ownPid(int32_t(::getpid())) {
    // The handler only raises a flag. catchUp() tests it after flushing the model, so many changes
    // cost one reading of the screens.
    m_modelChanges = m_model.onChange([this](uint32_t changes) {
        if (changes & uint32_t(X11WindowModel::Change::Screens)) m_screensStale = true;
    });
}

// A process name found here is kept under its pid until snapshot() replaces the map. Without a
// pid, or when the process lookup fails, the name comes from wmClass and is not stored here.
std::string X11WindowServer::ownerName(int32_t pid, const std::string& wmClass) {
    if (pid > 0) {
        std::lock_guard lock(m_namesMutex);
        if (auto it = m_names.find(pid); it != m_names.end()) return it->second;
        if (auto app = m_proc.application(pid)) return m_names[pid] = app->name;
    }
    // WM_CLASS is "instance\0class\0": the class names the program.
    const auto nul = wmClass.find('\0');
    // For example "term\0Term\0" gives "Term", "term\0\0" has an empty class and gives "term", and
    // a string without a NUL is returned whole.
    if (nul != std::string::npos) {
        std::string cls = wmClass.substr(nul + 1);
        if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
        if (!cls.empty()) return cls;
        return wmClass.substr(0, nul);
    }
    return wmClass;
}

// The caller holds the connection's lock. The events must reach the model before its answers are
// collected and its changes flushed, since the flush can mark the screens stale for the last step.
void X11WindowServer::catchUp() {
    X11Connection& c = *m_conn;
    if (!m_started) {
        m_started = true;
        m_model.start(X11WindowModel::Wait::Yes);
    }
    // Everything the server said since the last read; the values it names arrive in one batch.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c.raw())) {
        // Response type 0 is an X error, not an event. It is noted, then passed on and freed like
        // the rest.
        if (e->response_type == 0) X11Connection::noteError(e);
        if (changesTopLevels(e, c.root())) m_topLevelsStale = true;
        m_model.handle(e);
        // xcb hands over events allocated with malloc, so each is freed here, after its last use.
        std::free(e);
    }
    m_model.collectAll();
    m_model.flushChanges();
    if (m_screensStale) {
        m_screensStale = false;
        // The root's size is renewed along with the monitors because struts are measured against
        // the root rectangle. If the request fails, the earlier size stays.
        auto geo = c.reply(xcb_get_geometry_reply, xcb_get_geometry(c.raw(), c.root()));
        if (geo) c.setRootSize(geo->width, geo->height);
        m_monitors = c.monitors();
    }
}

void X11WindowServer::pause() {
    X11Connection& c = *m_conn;
    auto lock = c.lock();
    // Before a start there is nothing to stop, and a broken connection would give no answers.
    if (!m_started || c.hasError()) return;
    m_started = false;
    // The events dropped below may have told of changed screens or top-level windows, so the next
    // read must ask for both again.
    m_screensStale = true;
    m_topLevelsStale = true;
    m_model.stop();
    // Whatever the server sent before it saw the deselection is in once this is answered.
    c.reply(xcb_get_input_focus_reply, xcb_get_input_focus(c.raw()));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c.raw())) {
        ++m_dropped;
        std::free(e);
    }
}

WindowInfo X11WindowServer::infoOf(const X11WindowRecord& r, const PixelRect& outer, const Snapshot& snap) const {
    const X11Connection& c = *m_conn;
    WindowInfo w;
    w.number = r.id;
    w.ownerPid = X11WindowModel::pidOf(r);
    // Without extents the frame is the manager's frame window holding the client (i3).
    const auto extents = FrameExtents::fromCardinals(r.extents);
    // A window that is its own top level has no holder; only a different window around it can
    // stand in for the missing extents.
    std::optional<PixelRect> holder;
    if (!extents)
        if (const auto* top = m_model.record(m_model.topLevelOf(r.id)); top && top != &r) holder = top->rect;
    const PixelRect px = windowFrame(outer, extents, holder);
    w.frame = snap.space.toGlobal(px);
    // Compositors also take the opacity from the window manager's frame around a client.
    std::optional<uint32_t> opacity = r.opacity;
    if (!opacity)
        if (const auto* frame = m_model.record(m_model.topLevelOf(r.id))) opacity = frame->opacity;
    // Opacity is a 32-bit fraction: 0xFFFFFFFF gives 1.0 and 0x7FFFFFFF about 0.5. Without the
    // property alpha keeps its default.
    if (opacity) w.alpha = double(*opacity) / 4294967295.0;
    w.type = typeOf(c, r.types);
    w.states = statesOf(c, r.states);
    w.fullScreen = w.states.fullScreen;
    // EWMH uses 0xFFFFFFFF for a window on all desktops. It becomes -1, as does a window with no
    // desktop set.
    w.desktop = r.desktop && *r.desktop != 0xFFFFFFFFu ? int64_t(*r.desktop) : -1;
    w.onScreen = r.mapped && !w.states.hidden;
    // The monitor test takes px, the rectangle before its conversion to global space, together
    // with the snapshot's monitors.
    w.layer = windowLayer(w.type, w.states, coversAMonitor(px, snap.monitors), r.overrideRedirect);
    return w;
}

WindowInfo X11WindowServer::widgetInfo(const Snapshot::Unlisted& u, const Snapshot& snap) {
    WindowInfo w;
    w.number = u.window.client;
    w.ownerPid = u.pid;
    w.frame = snap.space.toGlobal(u.window.rect);
    w.type = WindowType::Desktop;
    w.states.sticky = true;  // no manager puts it on a desktop of its own
    w.layer = windowLayer(w.type, w.states, false, true);
    w.onScreen = true;
    return w;
}

std::optional<X11WindowServer::Snapshot> X11WindowServer::snapshot() {
    X11Connection& c = *m_conn;
    auto lock = c.lock();
    // Callers get nullopt rather than an empty list, and latest() goes on returning the last
    // completed read.
    if (c.hasError()) {
        logOnce("x11.windows.lost", LogLevel::Error, "desktop", "the X connection of the window list broke");
        return std::nullopt;
    }
    xcb_connection_t* x = c.raw();
    catchUp();
    Snapshot snap;
    snap.monitors = m_monitors;
    snap.space = c.space(snap.monitors);
    snap.ewmh = m_model.ewmh();

    std::vector<xcb_window_t> ids = m_model.stacking();  // bottom to top
    std::reverse(ids.begin(), ids.end());                // front to back

    // Only rectangles that moved since the last read are asked for, together.
    struct Pending {
        // The cookies let all requests go out before the first answer is awaited. The origin is
        // asked for separately because a reparented client's geometry is relative to its frame,
        // not to the root.
        xcb_window_t id;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Pending> pending;
    // Frame windows too, for clients whose manager publishes no extents (i3).
    std::vector<xcb_window_t> wanted = ids;
    for (xcb_window_t id : ids)
        if (const X11WindowRecord* r = m_model.record(id); r && r->known && r->extents.size() < 4)
            if (const xcb_window_t top = m_model.topLevelOf(id); top != id) wanted.push_back(top);
    for (xcb_window_t id : m_model.staleRects(wanted))
        pending.push_back({id, xcb_get_geometry(x, id), xcb_translate_coordinates(x, id, c.root(), 0, 0)});
    if (auto hook = std::exchange(m_midRead, nullptr)) hook();
    std::vector<xcb_window_t> vanished;
    for (const Pending& p : pending) {
        // Both answers are fetched before either is tested, so neither stays behind in the
        // connection's queue.
        auto geo = c.reply(xcb_get_geometry_reply, p.geometry);
        auto origin = c.reply(xcb_translate_coordinates_reply, p.origin);
        // A window destroyed between the list and these requests answers nothing: leave it out.
        if (!geo || !origin) {
            vanished.push_back(p.id);
            continue;
        }
        // The translated origin lies inside the border, while the rectangle includes it. With a
        // border of 2, an origin of 100,50 and a size of 300x200, the result is 98,48 and 304x204.
        const int64_t b = geo->border_width;
        m_model.setRect(p.id, PixelRect{int64_t(origin->dst_x) - b, int64_t(origin->dst_y) - b,
                                        int64_t(geo->width) + 2 * b, int64_t(geo->height) + 2 * b});
    }

    std::vector<std::string> classes;
    for (xcb_window_t id : ids) {
        const X11WindowRecord* r = m_model.record(id);
        if (!r || !r->known || !r->rect || r->inputOnly) continue;
        // The model can still hold an old rectangle for a window that gave no answer just now, so
        // a record alone does not prove that the window is there.
        if (std::find(vanished.begin(), vanished.end(), id) != vanished.end()) continue;
        // With an EWMH manager an unmapped client stays in the list and is marked as off screen by
        // infoOf().
        if (!snap.ewmh && !r->mapped) continue;
        snap.windows.push_back(infoOf(*r, *r->rect, snap));
        // The twelve-value strut is preferred and the plain one is used when it is shorter. A
        // strut that reserves nothing is not listed.
        if (!r->strut.empty() || !r->strutPartial.empty())
            if (auto s = Strut::fromCardinals(r->strutPartial.size() >= 12 ? r->strutPartial : r->strut, c.rootRect());
                s && s->reservesSpace())
                snap.reservingSpace.push_back(id);
        // One class is added for each window pushed, here and for the widgets below, because the
        // names are later looked up by index.
        classes.push_back(r->wmClass);
    }
    // The panels nobody lists, for the dock (read afresh: the model follows listed clients).
    std::vector<std::pair<X11TopLevel, std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>>> unlisted;
    const auto now = std::chrono::steady_clock::now();
    // The time limit picks up what changesTopLevels() does not report, such as a property set on a
    // window already shown.
    if (m_topLevelsStale || now - m_topLevelsRead > std::chrono::seconds(kTopLevelsFor)) {
        m_lastTopLevels = m_topLevels.read(c);
        m_topLevelsRead = now;
        m_topLevelsStale = false;
    }
    for (const X11TopLevel& t : m_lastTopLevels) {
        const auto& listed = m_model.clients();
        if (std::find(listed.begin(), listed.end(), t.client) != listed.end() ||
            std::find(ids.begin(), ids.end(), t.client) != ids.end())
            continue;
        const xcb_window_t client = t.client;
        // Both properties are requested for all candidates before the next loop reads the first
        // answer.
        unlisted.push_back({t, {c.requestProperty(client, c.atom(X11Atom::NetWmPid), XCB_ATOM_CARDINAL, 1),
                                           c.requestProperty(client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64)}});
    }
    std::vector<std::string> unlistedClasses;
    for (auto it = unlisted.rbegin(); it != unlisted.rend(); ++it) {
        const auto pid = c.cardinal(it->second.first);
        // A missing, zero or too large pid becomes 0, which makes ownerName() use the class.
        Snapshot::Unlisted u{std::move(it->first), pid && *pid > 0 && *pid <= 0x7fffffff ? int32_t(*pid) : 0, {}};
        std::string wmClass = c.string(it->second.second);
        // Desktop widgets no manager lists (our countdown card) go behind every managed window,
        // which is where they stand; the rest stay candidates for the dock.
        if (isUnmanagedWidget(u.window.overrideRedirect, u.window.typedDesktop, u.window.rect, snap.monitors)) {
            snap.windows.push_back(widgetInfo(u, snap));
            classes.push_back(std::move(wmClass));
            continue;
        }
        unlistedClasses.push_back(std::move(wmClass));
        snap.unlisted.push_back(std::move(u));
    }
    snap.workArea = m_model.workArea();
    // Looking up names reads process data and needs nothing from the server, so other callers may
    // use the connection meanwhile. Nothing below touches the model.
    lock.unlock();
    for (size_t i = 0; i < snap.unlisted.size(); ++i)
        snap.unlisted[i].ownerName = ownerName(snap.unlisted[i].pid, unlistedClasses[i]);

    std::unordered_map<int32_t, std::string> seen;
    for (size_t i = 0; i < snap.windows.size(); ++i) {
        WindowInfo& w = snap.windows[i];
        w.ownerName = ownerName(w.ownerPid, classes[i]);
        if (w.ownerPid > 0) seen[w.ownerPid] = w.ownerName;
    }
    {
        std::lock_guard names(m_namesMutex);
        // A pid without a window in this read is looked up anew if it turns up later, which
        // matters because the system reuses pids.
        m_names = std::move(seen);  // forget processes that have no window any more
    }
    {
        std::lock_guard latest(m_latestMutex);
        m_latest = snap;
    }
    return snap;
}

std::optional<X11WindowServer::Snapshot> X11WindowServer::latest() const {
    std::lock_guard latest(m_latestMutex);
    return m_latest;
}

std::optional<std::vector<WindowInfo>> X11WindowServer::windowList(WindowListOptions options) {
    auto snap = snapshot();
    if (!snap) return std::nullopt;
    std::vector<WindowInfo> out;
    out.reserve(snap->windows.size());
    for (auto& w : snap->windows) {
        if (options.onScreenOnly && !w.onScreen) continue;
        if (options.excludeDesktopElements && w.layer == WindowLayer::desktop) continue;
        // Moving is fine here: the snapshot is a local copy, and the one kept for latest() is
        // separate.
        out.push_back(std::move(w));
    }
    return out;
}

bool X11WindowServer::windowExists(uint32_t number) {
    auto lock = m_conn->lock();
    if (m_conn->hasError()) return false;
    catchUp();
    const X11WindowRecord* r = m_model.record(number);
    if (!r || !r->known) return false;
    // Without a manager's client list, being mapped is what counts as existing.
    if (!m_model.ewmh()) return r->mapped;
    // A withdrawn window still exists as an X window but is no longer one of the manager's clients.
    const auto& clients = m_model.clients();
    return std::find(clients.begin(), clients.end(), number) != clients.end();
}

}  // namespace tevra
