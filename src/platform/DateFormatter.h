#pragma once
// Dates as the user's locale writes them. The real formatter (linux/QtDateFormatter) follows the
// system locale; without one installed, dates come out in plain English from the C library, which
// is also what tests see. Main thread.

#include <string>

namespace tevra {

class DateFormatter {
public:
    virtual ~DateFormatter() = default;
    // Weekday and month written out, with the day of the month: "Thursday, December 25" in US
    // English. `date` in wall seconds since the Unix epoch, shown in the local time zone.
    virtual std::string weekdayDayMonth(double date) const = 0;
    // Abbreviated month with the day of the month: "Dec 5" in English, "5. Dez." in German.
    // Given as calendar fields, so no time zone can move it to another day.
    virtual std::string abbreviatedMonthDay(int month, int day) const = 0;

    // The installed formatter, else the plain English one.
    static const DateFormatter& shared();
    static void setShared(const DateFormatter* formatter);
};

}  // namespace tevra
