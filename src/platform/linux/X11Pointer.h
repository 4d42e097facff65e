#pragma once
// The pointer on the main-thread X connection. With XInput 2 it watches raw events on the root
// window for as long as it lives (never grabbing, taking nothing from other programs) and keeps
// the pointer's place, buttons and modifiers from them, so the getters answer without asking the
// server; the modifiers are those of the last pointer event. Without XInput 2 the getters ask the
// server and monitors poll it 60 times a second. Alt (Mod1) is the Option flag. Main thread only.

#include <functional>
#include <memory>

#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/desktop/Pointer.h"
#include "platform/linux/X11EventSource.h"

namespace tevra {

class X11Pointer final : public Pointer {
public:
    // `space` gives the current coordinate change (X11Screens::space). `events` may be null: then
    // monitors poll.
    X11Pointer(std::shared_ptr<X11Connection> connection, X11EventSource* events, std::function<X11Space()> space);
    ~X11Pointer() override;

    Point location() const override;
    uint32_t pressedButtons() const override { return current().buttons; }
    uint64_t modifierFlags() const override { return current().modifiers; }
    Subscription addGlobalMonitor(uint64_t mask, std::function<void(const PointerEvent&)> handler) override;
    // Root motion does not come from a window that takes XInput 2 motion itself (our own Qt
    // windows), and a warp makes no raw motion: a warp over one of them is learnt only by asking.
    void refresh() override {
        if (m_xiOpcode) poll();
    }

    bool usesRawEvents() const { return m_xiOpcode != 0; }

    struct State {
        Point location;
        double rootX = 0, rootY = 0;  // root pixels, for a location in the current screen layout
        uint32_t buttons = 0;
        uint64_t modifiers = 0;
        bool valid = false;
    };
    // Core button and modifier masks to the platform's masks.
    static uint32_t buttonsFromMask(uint16_t mask);
    static uint64_t modifiersFromMask(uint16_t mask);

private:
    State query() const;  // waits: the getters and monitors without XInput 2, and the first state
    State current() const { return m_xiOpcode ? m_last : query(); }
    void queryLater(std::function<void(const State&)> done);
    static State stateOf(const xcb_query_pointer_reply_t* r, const X11Space& space);
    void monitorsChanged();
    void select(bool on);
    void onEvent(const xcb_generic_event_t* e);
    void flushMotion();
    void poll();
    void report(PointerEventType type, const State& s);
    void compareAndEmit(const State& now);

    std::shared_ptr<X11Connection> m_conn;
    X11EventSource* m_events;  // owned by X11Desktop, outlives this
    std::function<X11Space()> m_space;
    uint8_t m_xiOpcode = 0;
    bool m_selected = false;
    bool m_motionPending = false;
    bool m_pollPending = false;
    bool m_motionQueryPending = false;  // one motion query in flight at a time
    State m_last;
    TimerHandle m_poll;
    NoticeList<const PointerEvent&> m_monitors;
    Subscription m_listening, m_batch;
    Lifetime m_lifetime;
};

}  // namespace tevra
