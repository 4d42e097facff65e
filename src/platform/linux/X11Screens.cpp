/*
 * Keeps a cached list of screens, built from the monitors, the struts and shown windows of the
 * window model, and the connection's scale. The constructor reads the monitors under the lock,
 * then subscribes and builds the first list. Later a Screens change asks for the monitors and
 * recomputes when they arrive, while a Struts change recomputes at once from the monitors held.
 * The getters return the cache, after catching up when no event loop runs.
 */
#include "platform/linux/X11Screens.h"

namespace tevra {

X11Screens::X11Screens(std::shared_ptr<X11Connection> connection, X11EventSource& events, X11WindowModel& model)
    : m_conn(std::move(connection)), m_events(events), m_model(model) {
    {
        // Start-up reads once, waiting; afterwards only events and replies that come by themselves.
        auto lock = m_conn->lock();
        m_monitors = m_conn->monitors();
    }
    m_listening = m_model.onChange([this](uint32_t changes) { modelChanged(changes); });
    recompute();
}

void X11Screens::catchUpWithoutLoop() const {
    // No Qt loop watches the socket (a tool or a test without one): take what has arrived.
    if (m_events.isLive()) return;
    m_events.drain();
    m_conn->awaitReplies();
    m_events.drain();
    m_model.flushChanges();
}

X11Space X11Screens::space() const {
    catchUpWithoutLoop();
    return m_space;
}

std::vector<Screen> X11Screens::screens() const {
    catchUpWithoutLoop();
    return m_screens;
}

void X11Screens::modelChanged(uint32_t changes) {
    using C = X11WindowModel::Change;
    if (changes & uint32_t(C::Screens)) {
        if (m_monitorsAsked) return;  // the answer on its way reads the newest state
        m_monitorsAsked = true;
        m_conn->requestMonitors(m_lifetime, [this](std::vector<X11Monitor> monitors) {
            m_monitorsAsked = false;
            m_monitors = std::move(monitors);
            recompute();
        });
        // Struts that changed in the same notice need no pass of their own: the recompute after
        // the answer reads them too.
        return;
    }
    if (changes & uint32_t(C::Struts)) recompute();
}

void X11Screens::recompute() {
    const PixelRect root = m_conn->rootRect();
    const X11Space space = m_conn->space(m_monitors);
    const std::vector<Strut> struts = m_model.struts(root);
    const std::vector<PixelRect> shown = m_model.shownTopLevels();
    std::vector<Screen> screens;
    for (const X11Monitor& m : m_monitors) {
        Screen s;
        s.number = m.number;
        s.name = m.name;
        s.frame = space.toGlobal(m.rect);
        s.visibleFrame = space.toGlobal(visibleRect(m.rect, struts, root, m_model.workArea(), shown));
        s.scale = m_conn->scale();
        s.primary = m.primary;
        s.uuid = m.uuid;
        screens.push_back(std::move(s));
    }
    const bool same = screens == m_screens && space.originX == m_space.originX && space.bottomY == m_space.bottomY &&
                      space.scale == m_space.scale;
    m_space = space;
    if (same) return;
    // Stored before the notice, so a handler that calls screens() or space() gets the new values.
    m_screens = std::move(screens);
    publishDisplayUuids(m_screens);
    m_changed.notify();
}

}  // namespace tevra
