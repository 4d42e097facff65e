/*
 * Finds the start of the target day, then measures the calendar time left until it.
 */
#include "state/Countdown.h"

namespace tevra {

std::optional<Date> Countdown::nextDate(Date now, const Calendar& calendar) const {
    const auto today = calendar.startOfDay(now);
    const auto parts = calendar.components(now);
    if (!today || !parts) return std::nullopt;
    for (int64_t year : {parts->year, parts->year + 1}) {
        const auto candidate = calendar.startOfDay(year, month, day);
        // Compared with the start of today, not with now, so at noon on the day itself this year's
        // date still matches and reading gives Today.
        if (candidate && *candidate >= *today) return candidate;
    }
    return std::nullopt;
}

Countdown::Reading Countdown::reading(Date now, const Calendar& calendar) const {
    const auto target = nextDate(now, calendar);
    if (!target || *target <= now) return Today{};
    const DayTimeSpan left = calendar.difference(now, *target);
    return Remaining{int(left.days), int(left.hours), int(left.minutes), int(left.seconds)};
}

}  // namespace tevra
