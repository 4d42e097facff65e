#include "platform/linux/X11Pointer.h"

#include <xcb/xinput.h>

#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace tevra {

X11Pointer::X11Pointer(std::shared_ptr<X11Connection> connection, X11EventSource* events,
                       std::function<X11Space()> space)
    : m_conn(std::move(connection)), m_events(events), m_space(std::move(space)) {
    xcb_connection_t* x = m_conn->raw();
    if (m_events && m_events->isLive()) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x, &xcb_input_id);
        if (ext && ext->present) {
            // From 2.1 on raw events reach every client that selects them, not only a grabbing one.
            auto v = m_conn->reply(xcb_input_xi_query_version_reply, xcb_input_xi_query_version(x, 2, 2));
            if (v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 1)))
                m_xiOpcode = ext->major_opcode;
        }
        if (!m_xiOpcode)
            logOnce("x11.xinput", LogLevel::Notice, "desktop", "no XInput 2: pointer monitors poll the pointer");
        else {
            m_listening = m_events->listen([this](const xcb_generic_event_t* e) { onEvent(e); });
            m_batch = m_events->onBatchEnd([this] { flushMotion(); });
            // Events selected first, then the one state read that the events carry on from.
            select(true);
            m_last = query();
        }
    }
}

Point X11Pointer::location() const {
    if (!m_xiOpcode) return query().location;
    // Kept in pixels: a layout change since the last event moves the point, not the pointer.
    return m_space().toGlobal(m_last.rootX, m_last.rootY);
}

X11Pointer::~X11Pointer() {
    m_poll.cancel();
    if (m_selected) select(false);
}

uint32_t X11Pointer::buttonsFromMask(uint16_t mask) {
    uint32_t b = 0;
    if (mask & XCB_BUTTON_MASK_1) b |= MouseButtons::left;
    if (mask & XCB_BUTTON_MASK_2) b |= MouseButtons::middle;
    if (mask & XCB_BUTTON_MASK_3) b |= MouseButtons::right;
    return b;
}

uint64_t X11Pointer::modifiersFromMask(uint16_t mask) {
    uint64_t m = 0;
    if (mask & XCB_MOD_MASK_SHIFT) m |= ModifierFlags::shift;
    if (mask & XCB_MOD_MASK_LOCK) m |= ModifierFlags::capsLock;
    if (mask & XCB_MOD_MASK_CONTROL) m |= ModifierFlags::control;
    if (mask & XCB_MOD_MASK_1) m |= ModifierFlags::option;
    if (mask & XCB_MOD_MASK_4) m |= ModifierFlags::command;
    return m;
}

X11Pointer::State X11Pointer::stateOf(const xcb_query_pointer_reply_t* r, const X11Space& space) {
    State s;
    if (!r) return s;
    s.rootX = r->root_x;
    s.rootY = r->root_y;
    s.location = space.toGlobal(s.rootX, s.rootY);
    s.buttons = buttonsFromMask(r->mask);
    s.modifiers = modifiersFromMask(r->mask);
    s.valid = true;
    return s;
}

X11Pointer::State X11Pointer::query() const {
    const X11Space space = m_space();  // before taking the connection: it reads the screens
    State s;
    {
        auto lock = m_conn->lock();
        auto r = m_conn->reply(xcb_query_pointer_reply, xcb_query_pointer(m_conn->raw(), m_conn->root()));
        s = stateOf(r.get(), space);
    }
    if (m_events) m_events->drainSoon();
    return s;
}

void X11Pointer::queryLater(std::function<void(const State&)> done) {
    // Monitors run on the event source's loop: the answer comes with the next events, in order.
    const auto cookie = xcb_query_pointer(m_conn->raw(), m_conn->root());
    m_conn->whenReplied<xcb_query_pointer_reply_t>(
        cookie.sequence, m_lifetime, [this, done = std::move(done)](const xcb_query_pointer_reply_t* r) {
            done(stateOf(r, m_space()));
        });
    xcb_flush(m_conn->raw());
}

Subscription X11Pointer::addGlobalMonitor(uint64_t mask, std::function<void(const PointerEvent&)> handler) {
    auto inner = std::make_shared<Subscription>(m_monitors.add([mask, handler = std::move(handler)](const PointerEvent& e) {
        if (mask & PointerEventMask::of(e.type)) handler(e);
    }));
    monitorsChanged();
    return Subscription([inner, changed = m_lifetime.guard([this] { monitorsChanged(); })]() mutable {
        inner->cancel();
        changed();
    });
}

void X11Pointer::monitorsChanged() {
    // With XInput 2 the events are watched all along: the monitors only listen in.
    if (m_xiOpcode) return;
    const bool want = !m_monitors.empty();
    if (want) {
        if (m_poll.isActive()) return;
        m_last = query();
        if (MainLoop::hasMain())
            m_poll = MainLoop::main().every(1.0 / 60, 0.004, m_lifetime.guard([this] { poll(); }));
    } else {
        m_poll.cancel();
    }
}

void X11Pointer::select(bool on) {
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } m;
    m.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    m.head.mask_len = 1;
    // Raw events come from the devices; a warp of the pointer (xdotool mousemove, say) makes none,
    // so plain motion on the root, which reaches it from every window that does not take it, is
    // watched as well.
    m.mask = on ? (XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_MOTION)
                : 0;
    xcb_input_xi_select_events(m_conn->raw(), m_conn->root(), 1, &m.head);
    xcb_flush(m_conn->raw());
    m_selected = on;
}

void X11Pointer::onEvent(const xcb_generic_event_t* e) {
    if (!m_selected || (e->response_type & 0x7f) != XCB_GE_GENERIC) return;
    auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
    if (ge->extension != m_xiOpcode) return;
    switch (ge->event_type) {
    case XCB_INPUT_RAW_MOTION: m_motionPending = true; break;
    case XCB_INPUT_MOTION: {
        // It carries the pointer and modifiers as they were at that moment: no query needed.
        auto* m = reinterpret_cast<const xcb_input_motion_event_t*>(e);
        State s;
        s.rootX = double(m->root_x) / 65536.0;
        s.rootY = double(m->root_y) / 65536.0;
        s.location = m_space().toGlobal(s.rootX, s.rootY);
        const uint32_t* mask = xcb_input_button_press_button_mask(m);
        const uint32_t bits = m->buttons_len > 0 ? mask[0] : 0;
        uint16_t core = 0;
        if (bits & (1u << 1)) core |= XCB_BUTTON_MASK_1;
        if (bits & (1u << 2)) core |= XCB_BUTTON_MASK_2;
        if (bits & (1u << 3)) core |= XCB_BUTTON_MASK_3;
        s.buttons = buttonsFromMask(core);
        s.modifiers = modifiersFromMask(uint16_t(m->mods.effective));
        s.valid = true;
        m_motionPending = false;
        compareAndEmit(s);
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        // The server has applied the event before it answers our query, so the core button mask
        // (after the user's button mapping) tells which button changed.
        m_motionPending = false;
        const bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        const bool left = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(e)->detail == 1;
        queryLater([this, press, left](const State& now) {
            // The press and the release of a quick click (a touchpad tap) can both be over before
            // the query is answered; the mask then shows no change, and the event tells the step
            // missed.
            const bool wasDown = m_last.buttons & MouseButtons::left, isDown = now.buttons & MouseButtons::left;
            if (now.valid && left && wasDown == isDown && isDown != press) {
                State missed = now;
                missed.buttons = press ? now.buttons | MouseButtons::left : now.buttons & ~MouseButtons::left;
                compareAndEmit(missed);
            }
            compareAndEmit(now);
        });
        break;
    }
    default: break;
    }
}

void X11Pointer::flushMotion() {
    // A fast pointer on a slow server gets one question at a time; motion that came meanwhile
    // asks again once it is answered.
    if (!m_motionPending || m_motionQueryPending) return;
    m_motionPending = false;
    m_motionQueryPending = true;
    queryLater([this](const State& now) {
        m_motionQueryPending = false;
        compareAndEmit(now);
        flushMotion();
    });
}

void X11Pointer::poll() {
    if (!m_events || !m_events->isLive()) {
        compareAndEmit(query());
        return;
    }
    if (m_pollPending) return;  // a slow server gets one question at a time
    m_pollPending = true;
    queryLater([this](const State& now) {
        m_pollPending = false;
        compareAndEmit(now);
    });
}

void X11Pointer::compareAndEmit(const State& now) {
    if (!now.valid) return;
    const State before = m_last;
    m_last = now;
    const bool wasDown = before.buttons & MouseButtons::left, isDown = now.buttons & MouseButtons::left;
    // A press or release carries its own location; a move is reported only without one.
    if (!(now.location == before.location) && wasDown == isDown)
        report(isDown ? PointerEventType::LeftMouseDragged : PointerEventType::MouseMoved, now);
    if (!wasDown && isDown) report(PointerEventType::LeftMouseDown, now);
    if (wasDown && !isDown) report(PointerEventType::LeftMouseUp, now);
}

void X11Pointer::report(PointerEventType type, const State& s) {
    m_monitors.notify(PointerEvent{type, s.location, s.buttons, s.modifiers});
}

}  // namespace tevra
