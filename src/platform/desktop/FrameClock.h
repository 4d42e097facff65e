#pragma once
// One frame clock for all of the program's panels. On each tick the renderers step first (the
// snowfall, the debris), then every panel whose layers changed draws: a renderer's step and the
// drawing of it share one wake-up and every step is drawn once, whichever panel its layer sits in
// (the snow moves between the overlay and the backdrop). Separate timers drifted apart: a panel
// woken by another's commit drew a step late or not at all, and each drawing costs the X server
// and the compositing manager a repaint of everything that changed.
//
// The clock ticks at 30 frames a second (range 20-30), or at the rate of the fastest renderer
// running (the debris while a lump falls); it sleeps while no link runs. A step link fires at its
// own preferred rate; a draw link on every tick while it runs. Links may outlive the clock and then
// never fire. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/desktop/DisplayLink.h"

namespace tevra {

class FrameClock : public std::enable_shared_from_this<FrameClock> {
public:
    using MakeTimer = std::function<std::unique_ptr<DisplayLink>(DisplayLink::Callback)>;
    enum class Stage { Step, Draw };
    static constexpr FrameRateRange baseRate{20, 30, 30};

    // `makeTimer` makes the link the clock itself runs on (a main-loop timer on the desktop).
    static std::shared_ptr<FrameClock> make(const MakeTimer& makeTimer);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // A link fired from this clock's ticks; starts paused.
    std::unique_ptr<DisplayLink> makeLink(DisplayLink::Callback callback, Stage stage);

    const DisplayLink& timer() const { return *m_timer; }

    // Logs each gap longer than `seconds` between two ticks while the clock runs (a blocked main
    // thread shows as one); 0 turns it off. For developers and the end-to-end runs.
    void logGapsOver(double seconds) { m_gapLimit = seconds; }

private:
    struct Entry;
    class Link;

    FrameClock() = default;
    void tick(DisplayLink& timer);
    void fire(Entry& e, double now, double target);
    // After a link changed: the clock's rate, and the timer awake while a link runs.
    void linkChanged();
    bool anyRunning() const;
    FrameRateRange rate() const;

    std::unique_ptr<DisplayLink> m_timer;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::vector<std::shared_ptr<Entry>> m_firing;  // reused: the links of the tick being fired
    double m_gapLimit = 0;
    double m_lastTick = -1;  // negative while the clock sleeps
};

}  // namespace tevra
