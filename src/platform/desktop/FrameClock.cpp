#include "platform/desktop/FrameClock.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Log.h"
#include "platform/render/Transaction.h"

namespace tevra {

// One link as the clock sees it. The callback lives here, so that a link destroyed from within
// its own callback does not take the running callback with it.
struct FrameClock::Entry {
    DisplayLink::Callback callback;
    Stage stage = Stage::Step;
    DisplayLink* link = nullptr;  // null once the link is gone
    FrameRateRange range;
    bool paused = true;
    double timestamp = 0;
    double target = 0;
    double due = 0;  // a step link fires again from the tick nearest this time
};

class FrameClock::Link final : public DisplayLink {
public:
    Link(std::weak_ptr<FrameClock> clock, std::shared_ptr<Entry> entry)
        : m_clock(std::move(clock)), m_entry(std::move(entry)) {
        m_entry->link = this;
    }
    ~Link() override { invalidate(); }

    void setPreferredFrameRateRange(FrameRateRange range) override {
        if (range == m_entry->range) return;
        m_entry->range = range;
        changed();
    }
    FrameRateRange preferredFrameRateRange() const override { return m_entry->range; }
    void setPaused(bool paused) override {
        if (!m_entry->link || paused == m_entry->paused) return;
        m_entry->paused = paused;
        if (!paused) m_entry->due = 0;  // the next tick
        changed();
    }
    bool isPaused() const override { return m_entry->paused; }
    double timestamp() const override { return m_entry->timestamp; }
    double targetTimestamp() const override { return m_entry->target; }
    void invalidate() override {
        if (!m_entry->link) return;
        m_entry->link = nullptr;
        m_entry->paused = true;
        changed();
    }
    bool isValid() const override { return m_entry->link != nullptr; }

private:
    void changed() {
        if (auto clock = m_clock.lock()) clock->linkChanged();
    }
    std::weak_ptr<FrameClock> m_clock;
    std::shared_ptr<Entry> m_entry;
};

std::shared_ptr<FrameClock> FrameClock::make(const MakeTimer& makeTimer) {
    std::shared_ptr<FrameClock> clock(new FrameClock());
    clock->m_timer = makeTimer([weak = std::weak_ptr<FrameClock>(clock)](DisplayLink& timer) {
        if (auto c = weak.lock()) c->tick(timer);
    });
    clock->m_timer->setPreferredFrameRateRange(baseRate);
    return clock;
}

FrameClock::~FrameClock() {
    if (m_timer) m_timer->invalidate();
}

std::unique_ptr<DisplayLink> FrameClock::makeLink(DisplayLink::Callback callback, Stage stage) {
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    entry->stage = stage;
    m_entries.push_back(entry);
    return std::make_unique<Link>(weak_from_this(), std::move(entry));
}

bool FrameClock::anyRunning() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->link && !e->paused; });
}

FrameRateRange FrameClock::rate() const {
    FrameRateRange fastest = baseRate;
    for (const auto& e : m_entries)
        if (e->stage == Stage::Step && e->link && !e->paused && e->range.effectiveRate() > fastest.effectiveRate())
            fastest = e->range;
    return fastest;
}

void FrameClock::linkChanged() {
    m_timer->setPreferredFrameRateRange(rate());
    const bool running = anyRunning();
    m_timer->setPaused(!running);
    if (!running) m_lastTick = -1;  // a sleep is no gap
}

void FrameClock::fire(Entry& e, double now, double target) {
    e.timestamp = now;
    e.target = target;
    e.callback(*e.link);
}

void FrameClock::tick(DisplayLink& timer) {
    const double now = timer.timestamp();
    if (m_gapLimit > 0 && m_lastTick >= 0 && now - m_lastTick > m_gapLimit)
        Log::write(LogLevel::Notice, "frames",
                   "frame gap of " + std::to_string(std::lround((now - m_lastTick) * 1000)) + " ms");
    m_lastTick = now;
    std::erase_if(m_entries, [](const auto& e) { return !e->link; });
    // A callback may make or drop links: fire the ones there were when the tick began.
    m_firing.assign(m_entries.begin(), m_entries.end());
    const double slack = 0.5 / timer.preferredFrameRateRange().effectiveRate();  // half a tick
    for (const auto& e : m_firing) {
        if (e->stage != Stage::Step || !e->link || e->paused || now + slack < e->due) continue;
        e->due = now + 1 / e->range.effectiveRate();
        fire(*e, now, e->due);
    }
    // The steps' changes reach the panels now (their commit wakes the draw links), not after the tick.
    Transaction::flush();
    for (const auto& e : m_firing)
        if (e->stage == Stage::Draw && e->link && !e->paused) fire(*e, now, timer.targetTimestamp());
    m_firing.clear();
    linkChanged();
}

}  // namespace tevra
