#pragma once
// Calendar arithmetic: dates to year/month/day and back, start of a day, adding days, and the
// difference of two dates in days, hours, minutes and seconds. Works in the machine's local time
// zone (TZ, else /etc/localtime, read by the C library; call tzset() after changing TZ) or in UTC,
// and stays right across daylight-saving changes: a day is a calendar day of 23, 24 or 25 hours.
// Plain values; usable from any thread.

#include <cstdint>
#include <optional>

namespace tevra {

// A moment in time: wall seconds since the Unix epoch (the scale of Clock::now()).
using Date = double;

struct DateComponents {
    int64_t year = 0;
    int month = 1;    // 1...12
    int day = 1;      // 1...31
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// A span as a calendar counts it: whole days, then hours, minutes and whole seconds.
struct DayTimeSpan {
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    friend bool operator==(const DayTimeSpan&, const DayTimeSpan&) = default;
};

class Calendar {
public:
    enum class Zone { Local, UTC };

    // The user's calendar: Gregorian in the local time zone.
    static Calendar current() { return Calendar(Zone::Local); }
    static Calendar utc() { return Calendar(Zone::UTC); }

    explicit Calendar(Zone zone) : m_zone(zone) {}
    Zone zone() const { return m_zone; }

    // The components of a date; none when the date is out of the C library's range.
    std::optional<DateComponents> components(Date date) const;

    // The date of a wall-clock time. Out-of-range parts roll over as a calendar does (29 February of
    // a common year is 1 March; month 13 is January of the next year). A time that a
    // daylight-saving change skips moves forward by the skipped length. None when out of range.
    std::optional<Date> date(int64_t year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) const;

    // The first moment of that day (midnight, or the first existing moment when a change skips it).
    std::optional<Date> startOfDay(int64_t year, int month, int day) const;
    std::optional<Date> startOfDay(Date date) const;

    // The same wall-clock time `days` calendar days later (earlier when negative).
    std::optional<Date> addingDays(Date date, int64_t days) const;

    // from → to in whole calendar days, then hours, minutes and whole seconds (fractions dropped).
    // Negative spans give negative parts.
    DayTimeSpan difference(Date from, Date to) const;

private:
    Zone m_zone;
};

}  // namespace tevra
