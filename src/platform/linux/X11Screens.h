#pragma once
// The screens: RandR 1.5 monitors (so `xrandr --setmonitor` splits count), each numbered by its
// name atom, with the visible frame = monitor minus the struts of docks and panels. Notices come
// from RandR screen changes and from root property changes of the work area and client list
// (window managers update _NET_WORKAREA when a strut changes). Main thread only.

#include <memory>

#include "platform/desktop/Screens.h"
#include "platform/linux/X11EventSource.h"

namespace tevra {

class X11Screens final : public Screens {
public:
    // `events` may be null: then every call reads the server afresh and no notice is given.
    X11Screens(std::shared_ptr<X11Connection> connection, X11EventSource* events);

    std::vector<Screen> screens() const override;
    Subscription onChange(std::function<void()> handler) override { return m_changed.add(std::move(handler)); }
    // The coordinate change of the current monitors.
    X11Space space() const;

private:
    struct Reading {
        std::vector<Screen> screens;
        X11Space space;
    };
    Reading read() const;
    void refresh();

    std::shared_ptr<X11Connection> m_conn;
    X11EventSource* m_events;  // owned by X11Desktop, outlives this
    Reading m_last;
    NoticeList<> m_changed;
    Subscription m_listening;
};

}  // namespace tevra
