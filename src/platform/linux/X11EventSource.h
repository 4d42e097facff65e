#pragma once
// Dispatches the events of the main-thread X connection to its listeners, and the replies of
// requests sent without waiting (X11Connection::whenReplied). With a Qt application a socket
// notifier wakes it; what xcb queued while reading something else is picked up by drainSoon(),
// which every user calls after its own requests. Main thread only.

#include <xcb/xcb.h>

#include <functional>
#include <memory>

#include "platform/Lifetime.h"
#include "platform/desktop/Subscription.h"
#include "platform/linux/X11Connection.h"

class QSocketNotifier;

namespace tevra {

class X11EventSource {
public:
    explicit X11EventSource(std::shared_ptr<X11Connection> connection);
    ~X11EventSource();
    X11EventSource(const X11EventSource&) = delete;
    X11EventSource& operator=(const X11EventSource&) = delete;

    Subscription listen(std::function<void(const xcb_generic_event_t*)> listener) {
        return m_events.add(std::move(listener));
    }
    // Called once after each batch of events (to coalesce work over a burst of motion).
    Subscription onBatchEnd(std::function<void()> handler) { return m_batchEnd.add(std::move(handler)); }

    void drain();
    void drainSoon();
    // Events reach the program by themselves (a Qt application's loop watches the socket).
    bool isLive() const { return m_notifier != nullptr; }

private:
    std::shared_ptr<X11Connection> m_conn;
    std::unique_ptr<QSocketNotifier> m_notifier;
    NoticeList<const xcb_generic_event_t*> m_events;
    NoticeList<> m_batchEnd;
    bool m_drainPosted = false;
    Lifetime m_lifetime;
};

}  // namespace tevra
