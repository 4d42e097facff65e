/*
 * Drives a frame callback from a repeating main-loop timer. Changes of rate or pause state go
 * through rearm(), which replaces the timer, and each tick updates both timestamps before calling
 * out. A link starts paused, so nothing fires until setPaused(false), and invalidate() ends it for
 * good.
 */
#include "platform/desktop/TimerDisplayLink.h"

#include "platform/Clock.h"

namespace tevra {

TimerDisplayLink::TimerDisplayLink(Callback callback)
    : m_callback(std::make_shared<Callback>(std::move(callback))) {}

TimerDisplayLink::~TimerDisplayLink() { m_timer.cancel(); }

void TimerDisplayLink::setPreferredFrameRateRange(FrameRateRange range) {
    if (range == m_range) return;
    m_range = range;
    // A new range with the same effective rate keeps the running timer and its phase.
    if (1.0 / m_range.effectiveRate() != m_interval) rearm();
}

void TimerDisplayLink::setPaused(bool paused) {
    if (paused == m_paused) return;
    m_paused = paused;
    rearm();
}

void TimerDisplayLink::invalidate() {
    m_valid = false;
    m_timer.cancel();
    m_timer = {};
}

void TimerDisplayLink::rearm() {
    m_timer.cancel();
    m_timer = {};
    m_interval = 1.0 / m_range.effectiveRate();
    if (m_paused || !m_valid) return;
    m_target = Clock::current().media() + m_interval;
    // A tenth of a frame of slack lets the loop coalesce wake-ups without visible jitter.
    m_timer = MainLoop::main().every(m_interval, m_interval / 10, m_lifetime.guard([this] { fire(); }));
}

void TimerDisplayLink::fire() {
    if (m_paused || !m_valid) return;
    m_timestamp = Clock::current().media();
    m_target = m_timestamp + m_interval;
    auto callback = m_callback;
    if (*callback) (*callback)(*this);
}

}  // namespace tevra
