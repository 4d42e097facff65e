#pragma once
// The model behind every view of the Advent calendar: for one event program it tells each door's
// state against the saved state and the calendar clock, counts the opened doors, lists the missed
// ones, opens doors through the Store and opens the missed ones one after another. Doors unlock
// at 00:00 of their day in the model's calendar, as seen by `now` (the clock's present at the
// last refresh), not by the system clock at the moment of asking. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/Task.h"
#include "platform/Observation.h"
#include "state/Calendar.h"
#include "state/EventClock.h"
#include "state/EventProgram.h"

namespace tevra {

class Store;

class AdventCalendarModel : public std::enable_shared_from_this<AdventCalendarModel> {
public:
    enum class DoorStatus { Locked, Openable, Opened };

    // Spring of every door opening (the flip and the counter): response and damping fraction.
    static constexpr double openResponse = 0.85;
    static constexpr double openDamping = 0.68;

    // `now` starts as one reading of the clock. The store outlives the model (Store::shared, or
    // a test's own).
    static std::shared_ptr<AdventCalendarModel> make(EventProgram program, Store& store, EventClock clock,
                                                     Calendar calendar = Calendar::current());

    const EventProgram& program() const { return m_program; }
    Store& store() const { return m_store; }
    const EventClock& clock() const { return m_clock; }
    const Calendar& calendar() const { return m_calendar; }

    // Observed; notify only when the value changes.
    Date now() const { return m_now.get(); }
    void setNow(Date now) { m_now.set(now); }
    bool isAutoOpening() const { return m_isAutoOpening.get(); }

    DoorStatus status(const CalendarEvent& event) const;
    int openedCount() const;
    // Unopened doors of earlier days, in program order; today's door is never missed.
    std::vector<CalendarEvent> missedDoors() const;
    // Records the opening for the season year of `now` at a fresh reading of the clock and grants
    // the reward; an already opened door changes nothing. Callers open only openable doors.
    void open(const CalendarEvent& event);
    // Opens the missed doors, each after a pause of `pause` seconds (the first one too), checking
    // each again when its turn comes. `done` runs when the sequence ends by itself (at once when
    // nothing is missed). The sequence holds the model weakly; cancelling stops it before its
    // next door.
    Task autoOpenMissed(double pause, std::function<void()> done = {});
    // "Dec 5": the door date (or `now` when there is none) as the user's locale writes an
    // abbreviated month and a day.
    std::string dateLabel(const CalendarEvent& event) const;

    // The start of the event's day in the season year of `now`; none when the calendar cannot form it.
    std::optional<Date> doorDate(const CalendarEvent& event) const;

private:
    AdventCalendarModel(EventProgram program, Store& store, EventClock clock, Calendar calendar);
    bool isOpenedNow(const CalendarEvent& event) const;
    void runNext(const std::shared_ptr<struct AutoOpenRun>& run);

    EventProgram m_program;
    Store& m_store;
    EventClock m_clock;
    Calendar m_calendar;
    Observed<Date> m_now;
    Observed<bool> m_isAutoOpening{false};
};

}  // namespace tevra
