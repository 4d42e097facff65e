/*
 * Turns changes in the window model into workspace notices by comparing each new reading with the
 * last one kept: the space, the active pid and the pids of the client windows. The constructor
 * takes its first readings before it subscribes, so what is already open is not announced.
 */
#include "platform/linux/X11Workspace.h"

namespace tevra {

X11Workspace::X11Workspace(X11WindowModel& model) : m_model(model) {
    m_lastSpace = currentSpace();
    m_lastActive = activePid();
    // Seed the windows known now, so that only later ones count as launches.
    clientsMayHaveChanged(Notify::No);
    m_listening = m_model.onChange([this](uint32_t changes) { modelChanged(changes); });
}

int64_t X11Workspace::currentSpace() const { return int64_t(m_model.currentDesktop().value_or(0)); }

int32_t X11Workspace::activePid() const {
    const xcb_window_t window = m_model.activeWindow();
    const X11WindowRecord* r = window ? m_model.record(window) : nullptr;
    return r ? X11WindowModel::pidOf(*r) : 0;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    const int32_t pid = activePid();
    if (pid <= 0) return std::nullopt;
    return m_proc.application(pid);
}

void X11Workspace::modelChanged(uint32_t changes) {
    using C = X11WindowModel::Change;
    if (changes & uint32_t(C::CurrentDesktop)) {
        const int64_t now = currentSpace();
        if (now != m_lastSpace) {
            m_lastSpace = now;
            m_space.notify();
        }
    }
    if (changes & (uint32_t(C::Clients) | uint32_t(C::ActiveWindow))) {
        // Clients come before the active window, so a new application is announced as launched
        // before it is announced as activated.
        clientsMayHaveChanged();
        const int32_t pid = activePid();
        if (pid != m_lastActive) {
            // Focus on no window (the desktop) ends the activation, so coming back notices again.
            m_lastActive = pid;
            if (pid > 0) m_activated.notify(pid);
        }
    }
}

void X11Workspace::clientsMayHaveChanged(Notify notify) {
    std::multiset<int32_t> pids;
    for (xcb_window_t id : m_model.clients())
        if (const X11WindowRecord* r = m_model.record(id))
            if (const int32_t pid = X11WindowModel::pidOf(*r); pid > 0) pids.insert(pid);
    std::vector<int32_t> launched, terminated;
    // upper_bound skips further windows of the same pid. If the pids go from 10, 10, 30 to 10, 20,
    // then 20 is launched, 30 is terminated and 10 gives no notice.
    for (auto it = pids.begin(); it != pids.end(); it = pids.upper_bound(*it))
        if (!m_pids.count(*it)) launched.push_back(*it);
    for (auto it = m_pids.begin(); it != m_pids.end(); it = m_pids.upper_bound(*it))
        if (!pids.count(*it)) terminated.push_back(*it);
    // The new set is in place before the handlers run, so a nested call compares against current
    // pids.
    m_pids = std::move(pids);
    if (notify == Notify::No) return;
    for (int32_t pid : launched) m_launched.notify(pid);
    for (int32_t pid : terminated) m_terminated.notify(pid);
}

}  // namespace tevra
