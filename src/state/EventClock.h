#pragma once
// The clock of calendar matters (doors, the fireworks date, the countdown). Its live form can be
// moved to another day for testing with the developer key "debug.date" (year-month-day): it then
// shows the same time of day on that day. A clock's now() may be called from any thread.

#include <functional>
#include <optional>
#include <string_view>

#include "state/Calendar.h"

namespace tevra {

class Defaults;

class EventClock {
public:
    explicit EventClock(std::function<Date()> now) : m_now(std::move(now)) {}

    Date now() const { return m_now(); }

    // A clock that honours "debug.date" in the program's settings; build one afresh where it is
    // needed (each build reads the key once and keeps its offset).
    static EventClock live();
    static EventClock live(const Defaults& defaults, const Calendar& calendar = Calendar::current());

    // "2025-12-05" → the start of 5 December 2025. The text is split at every '-' (empty pieces
    // dropped); pieces that are not all decimal digits are skipped; exactly three numbers must
    // remain: year, month, day. Otherwise none.
    static std::optional<Date> parseDebugDate(std::string_view text, const Calendar& calendar);

private:
    std::function<Date()> m_now;
};

}  // namespace tevra
