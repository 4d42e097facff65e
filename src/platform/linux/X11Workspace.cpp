#include "platform/linux/X11Workspace.h"

namespace tevra {

X11Workspace::X11Workspace(std::shared_ptr<X11Connection> connection, X11EventSource& events)
    : m_conn(std::move(connection)), m_events(events) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn->raw(), m_conn->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_conn->raw());
    m_lastSpace = currentSpace();
    m_lastActive = activePid();
    // Seed the windows known now, so that only later ones count as launches.
    clientsMayHaveChanged(Notify::No);
    const xcb_atom_t space = m_conn->atom(X11Atom::NetCurrentDesktop);
    const xcb_atom_t active = m_conn->atom(X11Atom::NetActiveWindow);
    const xcb_atom_t clients = m_conn->atom(X11Atom::NetClientList);
    m_listening = m_events.listen([this, space, active, clients](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window != m_conn->root()) return;
        if (p->atom == space) spaceMayHaveChanged();
        else if (p->atom == active) activeMayHaveChanged();
        else if (p->atom == clients) clientsMayHaveChanged();
    });
}

int64_t X11Workspace::currentSpace() const {
    auto lock = m_conn->lock();
    auto v = m_conn->cardinal(
        m_conn->requestProperty(m_conn->root(), m_conn->atom(X11Atom::NetCurrentDesktop), XCB_ATOM_CARDINAL, 1));
    m_events.drainSoon();
    return v ? int64_t(*v) : 0;
}

int32_t X11Workspace::activePid() const {
    X11Connection& c = *m_conn;
    auto lock = c.lock();
    auto window = c.cardinal(c.requestProperty(c.root(), c.atom(X11Atom::NetActiveWindow), XCB_ATOM_WINDOW, 1));
    int32_t pid = 0;
    if (window && *window != 0) {
        auto v = c.cardinal(c.requestProperty(*window, c.atom(X11Atom::NetWmPid), XCB_ATOM_CARDINAL, 1));
        if (v && *v > 0 && *v <= 0x7fffffff) pid = int32_t(*v);
    }
    m_events.drainSoon();
    return pid;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    const int32_t pid = activePid();
    if (pid <= 0) return std::nullopt;
    return m_proc.application(pid);
}

void X11Workspace::spaceMayHaveChanged() {
    const int64_t now = currentSpace();
    if (now == m_lastSpace) return;
    m_lastSpace = now;
    m_space.notify();
}

void X11Workspace::activeMayHaveChanged() {
    const int32_t pid = activePid();
    if (pid == m_lastActive) return;
    // Focus on no window (the desktop) ends the activation, so coming back notices again.
    m_lastActive = pid;
    if (pid > 0) m_activated.notify(pid);
}

void X11Workspace::clientsMayHaveChanged(Notify notify) {
    X11Connection& c = *m_conn;
    std::map<uint32_t, int32_t> now;
    {
        auto lock = c.lock();
        const auto clients = c.cardinals(c.requestProperty(c.root(), c.atom(X11Atom::NetClientList), XCB_ATOM_WINDOW));
        std::vector<std::pair<uint32_t, xcb_get_property_cookie_t>> cookies;
        for (uint32_t id : clients) {
            if (auto it = m_clientPids.find(id); it != m_clientPids.end()) now[id] = it->second;
            else cookies.push_back({id, c.requestProperty(id, c.atom(X11Atom::NetWmPid), XCB_ATOM_CARDINAL, 1)});
        }
        for (auto& [id, cookie] : cookies) {
            auto v = c.cardinal(cookie);
            now[id] = v && *v > 0 && *v <= 0x7fffffff ? int32_t(*v) : 0;
        }
    }
    m_events.drainSoon();
    std::multiset<int32_t> pids;
    for (const auto& [id, pid] : now)
        if (pid > 0) pids.insert(pid);
    std::vector<int32_t> launched, terminated;
    for (auto it = pids.begin(); it != pids.end(); it = pids.upper_bound(*it))
        if (!m_pids.count(*it)) launched.push_back(*it);
    for (auto it = m_pids.begin(); it != m_pids.end(); it = m_pids.upper_bound(*it))
        if (!pids.count(*it)) terminated.push_back(*it);
    m_clientPids = std::move(now);
    m_pids = std::move(pids);
    if (notify == Notify::No) return;
    for (int32_t pid : launched) m_launched.notify(pid);
    for (int32_t pid : terminated) m_terminated.notify(pid);
}

}  // namespace tevra
