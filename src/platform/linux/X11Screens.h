#pragma once
// The screens: RandR 1.5 monitors (so `xrandr --setmonitor` splits count), each numbered by its
// name atom, with the visible frame = monitor minus the struts of docks and panels. The monitors
// are read again only after a RandR or root-size change, without waiting; the struts come from the
// shared event-fed window model. Main thread only.

#include <memory>

#include "platform/desktop/Screens.h"
#include "platform/linux/X11EventSource.h"
#include "platform/linux/X11WindowModel.h"

namespace tevra {

class X11Screens final : public Screens {
public:
    // `model` lives on the same connection and is fed by `events`; both outlive this.
    X11Screens(std::shared_ptr<X11Connection> connection, X11EventSource& events, X11WindowModel& model);

    std::vector<Screen> screens() const override;
    Subscription onChange(std::function<void()> handler) override { return m_changed.add(std::move(handler)); }
    // The coordinate change of the current monitors (cached: no request).
    X11Space space() const;

private:
    void catchUpWithoutLoop() const;
    void modelChanged(uint32_t changes);
    void recompute();

    std::shared_ptr<X11Connection> m_conn;
    X11EventSource& m_events;
    X11WindowModel& m_model;
    std::vector<X11Monitor> m_monitors;  // primary first
    std::vector<Screen> m_screens;
    X11Space m_space;
    bool m_monitorsAsked = false;
    NoticeList<> m_changed;
    Subscription m_listening;
    Lifetime m_lifetime;  // drops the monitors' answer still on its way when this goes
};

}  // namespace tevra
