/*
 * Takes events and late replies off one xcb connection and passes each event to the listeners,
 * then tells the batch-end handlers once. The Qt notifier leads to drain() when the socket turns
 * readable; drainSoon() posts the same call for events xcb has already queued, for which the
 * socket stays silent. Without a Qt application at construction neither path runs.
 */
#include "platform/linux/X11EventSource.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace tevra {

X11EventSource::X11EventSource(std::shared_ptr<X11Connection> connection) : m_conn(std::move(connection)) {
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_conn->raw()), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    } else {
        logOnce("x11.events", LogLevel::Notice, "desktop", "no Qt application: desktop notices are not delivered");
    }
}

X11EventSource::~X11EventSource() = default;

void X11EventSource::drain() {
    m_drainPosted = false;
    if (m_conn->hasError()) {
        if (m_notifier) m_notifier->setEnabled(false);
        logOnce("x11.events.lost", LogLevel::Error, "desktop", "the X connection of desktop notices broke");
        return;
    }
    // Events and the replies to requests sent without waiting, until neither has more.
    bool any = false;
    for (bool more = true; more;) {
        more = false;
        // xcb hands over ownership of the event, which is freed right after the listeners ran, so
        // they must copy what they keep.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn->raw())) {
            more = true;
            if (e->response_type == 0) X11Connection::noteError(e);
            m_events.notify(e);
            std::free(e);
        }
        // A reply handler may leave new events in xcb's queue, so another round follows.
        if (m_conn->collectReplies() > 0) more = true;
        any = any || more;
    }
    if (any) m_batchEnd.notify();
    xcb_flush(m_conn->raw());
}

void X11EventSource::drainSoon() {
    if (m_drainPosted || !m_notifier || !MainLoop::hasMain()) return;
    m_drainPosted = true;
    MainLoop::main().post(m_lifetime.guard([this] { drain(); }));
}

}  // namespace tevra
