/*
 * Derives each calendar door's state from the event program, the store's opened records and the
 * model's current time, and opens doors singly or as a timed sequence. A door counts as opened per
 * season year, so the same event id is checked afresh in another season. The automatic sequence
 * takes its list from missedDoors once, then runNext re-arms a main-loop timer per door and goes
 * through the same status and open calls as a single opening.
 */
#include "events/AdventCalendarModel.h"

#include "platform/DateFormatter.h"
#include "platform/MainLoop.h"
#include "state/Store.h"

namespace tevra {

// One auto-open sequence: the doors it found missed at its start and the pause before each.
struct AutoOpenRun {
    // Weak, so a pending sequence does not keep the model alive; if the model is gone at the next
    // tick, the sequence stops without calling `done`.
    std::weak_ptr<AdventCalendarModel> model;
    std::vector<CalendarEvent> doors;
    size_t next = 0;
    double pause = 0;
    std::function<void()> done;
    TimerHandle timer;
    Task task;
};

// autoOpenMissed relies on weak_from_this(), which needs an instance owned by a shared_ptr.
std::shared_ptr<AdventCalendarModel> AdventCalendarModel::make(EventProgram program, Store& store, EventClock clock,
                                                               Calendar calendar) {
    return std::shared_ptr<AdventCalendarModel>(
        new AdventCalendarModel(std::move(program), store, std::move(clock), calendar));
}

AdventCalendarModel::AdventCalendarModel(EventProgram program, Store& store, EventClock clock, Calendar calendar)
    : m_program(std::move(program)), m_store(store), m_clock(std::move(clock)), m_calendar(calendar),
      m_now(m_clock.now()) {}

std::optional<Date> AdventCalendarModel::doorDate(const CalendarEvent& event) const {
    return m_program.unlockDate(event, now(), m_calendar);
}

bool AdventCalendarModel::isOpenedNow(const CalendarEvent& event) const {
    return m_store.isOpened(event.id, m_program.seasonYear(now(), m_calendar));
}

// The opened record wins over the date. A door without a date stays locked, and one whose date
// equals now() is already openable.
AdventCalendarModel::DoorStatus AdventCalendarModel::status(const CalendarEvent& event) const {
    if (isOpenedNow(event)) return DoorStatus::Opened;
    const auto date = doorDate(event);
    return date && *date <= now() ? DoorStatus::Openable : DoorStatus::Locked;
}

int AdventCalendarModel::openedCount() const {
    int count = 0;
    for (const CalendarEvent& event : m_program.events)
        if (status(event) == DoorStatus::Opened) ++count;
    return count;
}

// Missed means unopened and dated before today's midnight: at 10:00 on 5 December, a door dated 4
// December counts but one dated 5 December does not.
std::vector<CalendarEvent> AdventCalendarModel::missedDoors() const {
    std::vector<CalendarEvent> missed;
    const Date present = now();
    const auto today = m_calendar.startOfDay(present);
    for (const CalendarEvent& event : m_program.events) {
        if (isOpenedNow(event)) continue;
        const auto date = doorDate(event);
        if (date && *date <= present && today && *date < *today) missed.push_back(event);
    }
    return missed;
}

void AdventCalendarModel::open(const CalendarEvent& event) {
    const int64_t seasonYear = m_program.seasonYear(now(), m_calendar);
    m_store.openDoor(event.id, seasonYear, event.reward, m_clock.now());
}

// With nothing missed, `done` runs before this returns and the flag is never raised. Cancelling
// does not call `done`.
Task AdventCalendarModel::autoOpenMissed(double pause, std::function<void()> done) {
    auto run = std::make_shared<AutoOpenRun>();
    run->doors = missedDoors();
    if (run->doors.empty()) {
        if (done) done();
        return {};
    }
    run->model = weak_from_this();
    run->pause = pause;
    run->done = std::move(done);
    m_isAutoOpening.set(true);
    // The sleep is cut short: the sequence ends at once and says it no longer runs.
    run->task = Task([weak = std::weak_ptr<AutoOpenRun>(run)] {
        // The run owns this task, so a strong capture here would form a cycle.
        auto r = weak.lock();
        if (!r) return;
        r->timer.cancel();
        if (auto model = r->model.lock()) model->m_isAutoOpening.set(false);
    });
    runNext(run);
    return run->task;
}

// The pause precedes the first door too: three doors with a pause of 0.5 are handled at about 0.5,
// 1.0 and 1.5 s. The closure holds the run, keeping it alive between ticks.
void AdventCalendarModel::runNext(const std::shared_ptr<AutoOpenRun>& run) {
    run->timer = MainLoop::main().after(run->pause, [run] {
        auto model = run->model.lock();
        if (!model || !run->task.isRunning()) return;
        // The index advances even if the door is then skipped, so a skipped door still uses up its
        // pause.
        const CalendarEvent& event = run->doors[run->next++];
        // The user may have opened it meanwhile, or the refresh moved `now` back before its day.
        if (model->status(event) == DoorStatus::Openable) model->open(event);
        if (run->next < run->doors.size()) {
            model->runNext(run);
            return;
        }
        run->task.finish();
        // Cleared before `done`, so the callback already sees the sequence as over.
        model->m_isAutoOpening.set(false);
        if (run->done) run->done();
    });
}

// A door without a date is labelled with the current day; the label is empty if the date cannot be
// split into components.
std::string AdventCalendarModel::dateLabel(const CalendarEvent& event) const {
    const Date date = doorDate(event).value_or(now());
    const auto c = m_calendar.components(date);
    if (!c) return {};
    return DateFormatter::shared().abbreviatedMonthDay(c->month, c->day);
}

}  // namespace tevra
