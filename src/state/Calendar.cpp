#include "state/Calendar.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace tevra {

namespace {

// Beyond this the C library's broken-down years overflow; no calendar question needs it.
constexpr double kLimit = 1e15;

std::optional<std::tm> brokenDown(time_t t, Calendar::Zone zone) {
    std::tm tm{};
    const bool ok = zone == Calendar::Zone::UTC ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
    if (!ok) return std::nullopt;
    return tm;
}

// The wall time as if it were UTC: seconds since the epoch of that wall clock. Rolls over
// out-of-range fields. None when the year does not fit.
std::optional<int64_t> wallSeconds(int64_t year, int month, int day, int hour, int minute, int second) {
    // Fold the month into the year first so that tm_year and tm_mon stay small.
    int64_t m0 = int64_t(month) - 1;
    int64_t y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    m0 -= (y - year) * 12;
    if (y - 1900 < std::numeric_limits<int>::min() / 2 || y - 1900 > std::numeric_limits<int>::max() / 2)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = int(y - 1900);
    tm.tm_mon = int(m0);
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = 0;
    tm.tm_wday = -1;
    const time_t t = timegm(&tm);
    if (tm.tm_wday < 0) return std::nullopt;  // timegm failed
    return int64_t(t);
}

std::optional<int64_t> wallSecondsOf(const std::tm& tm) {
    return wallSeconds(int64_t(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<long> utcOffset(int64_t t, Calendar::Zone zone) {
    if (zone == Calendar::Zone::UTC) return 0L;
    auto tm = brokenDown(time_t(t), zone);
    if (!tm) return std::nullopt;
    return tm->tm_gmtoff;
}

DateComponents componentsOf(const std::tm& tm) {
    return {int64_t(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool dayBefore(const DateComponents& c, int64_t y, int m, int d) {
    if (c.year != y) return c.year < y;
    if (c.month != m) return c.month < m;
    return c.day < d;
}

}  // namespace

std::optional<DateComponents> Calendar::components(Date date) const {
    if (!std::isfinite(date) || std::fabs(date) > kLimit) return std::nullopt;
    auto tm = brokenDown(time_t(std::floor(date)), m_zone);
    if (!tm) return std::nullopt;
    return componentsOf(*tm);
}

std::optional<Date> Calendar::date(int64_t year, int month, int day, int hour, int minute, int second) const {
    const auto wall = wallSeconds(year, month, day, hour, minute, second);
    if (!wall || std::fabs(double(*wall)) > kLimit) return std::nullopt;
    // The offsets in force around that wall time; a day never holds more than one change here.
    constexpr int64_t kAround = 18 * 3600;
    std::optional<int64_t> best;
    for (int64_t probe : {*wall - kAround, *wall, *wall + kAround}) {
        const auto offset = utcOffset(probe, m_zone);
        if (!offset) continue;
        const int64_t t = *wall - *offset;
        const auto tm = brokenDown(time_t(t), m_zone);
        if (!tm) continue;
        // Ambiguous times (clocks set back) take the earlier moment.
        if (wallSecondsOf(*tm) == wall && (!best || t < *best)) best = t;
    }
    if (best) return Date(*best);
    // Skipped by a change to summer time: read it with the offset before the change, which moves
    // it forward by the skipped length.
    const auto before = utcOffset(*wall - kAround, m_zone);
    if (!before) return std::nullopt;
    return Date(*wall - *before);
}

std::optional<Date> Calendar::startOfDay(int64_t year, int month, int day) const {
    // Normalise first, so that 29 February of a common year is the start of 1 March.
    const auto wall = wallSeconds(year, month, day, 0, 0, 0);
    if (!wall) return std::nullopt;
    const auto norm = brokenDown(time_t(*wall), Zone::UTC);
    if (!norm) return std::nullopt;
    const DateComponents d = componentsOf(*norm);
    const auto midnight = date(d.year, d.month, d.day);
    if (!midnight) return std::nullopt;
    const auto got = components(*midnight);
    if (got && got->hour == 0 && got->minute == 0 && got->second == 0 && !dayBefore(*got, d.year, d.month, d.day))
        return midnight;
    // Midnight was skipped: the day begins at the first second whose date is that day.
    int64_t lo = int64_t(*midnight) - 86400;  // still the day before
    int64_t hi = int64_t(*midnight);           // already that day
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        const auto c = components(Date(mid));
        if (c && !dayBefore(*c, d.year, d.month, d.day)) hi = mid;
        else lo = mid;
    }
    return Date(hi);
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    const auto c = components(date);
    if (!c) return std::nullopt;
    return startOfDay(c->year, c->month, c->day);
}

std::optional<Date> Calendar::addingDays(Date date, int64_t days) const {
    const auto c = components(date);
    if (!c) return std::nullopt;
    const int64_t day = int64_t(c->day) + days;
    if (day > std::numeric_limits<int>::max() || day < std::numeric_limits<int>::min()) return std::nullopt;
    const auto moved = this->date(c->year, c->month, int(day), c->hour, c->minute, c->second);
    if (!moved) return std::nullopt;
    return *moved + (date - std::floor(date));
}

DayTimeSpan Calendar::difference(Date from, Date to) const {
    if (!std::isfinite(from) || !std::isfinite(to)) return {};
    if (to < from) {
        const DayTimeSpan back = difference(to, from);
        return {-back.days, -back.hours, -back.minutes, -back.seconds};
    }
    // Whole calendar days: the most days that, added to from, do not pass to.
    int64_t days = int64_t(std::floor((to - from) / 86400.0));
    auto at = [&](int64_t n) { return addingDays(from, n); };
    while (true) {
        const auto next = at(days + 1);
        if (!next || *next > to) break;
        ++days;
    }
    while (days > 0) {
        const auto here = at(days);
        if (here && *here <= to) break;
        --days;
    }
    // No whole day: count from `from` itself, since rebuilding it from its wall time would take
    // the earlier of a repeated hour.
    const auto base = days > 0 ? at(days) : std::optional<Date>(from);
    const double rest = base ? to - *base : to - from;
    const int64_t whole = int64_t(std::floor(rest));
    return {days, whole / 3600, whole % 3600 / 60, whole % 60};
}

}  // namespace tevra
