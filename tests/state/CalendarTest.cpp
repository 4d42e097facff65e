/*
 * Checks how Calendar turns wall-clock fields into instants and back, finds where a day begins,
 * and adds or counts days across clock changes. Each test sets a zone with ScopedZone before it
 * asks for Calendar::current(), and the zone holds until the scope ends. Expected instants are
 * written with utc(), so they do not depend on the zone being tested.
 */
#include "state/Calendar.h"

#include <gtest/gtest.h>

#include "CalendarZone.h"

namespace tevra {
namespace {

using test::kBerlin;
using test::kMidnightGap;
using test::kNewYork;
using test::ScopedZone;
using test::utc;

TEST(CalendarTest, WallTimesAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        int y, m, d, h, mi;
        Date expected;
        const char* what;
    };
    // In Berlin, 02:30 on 29 March 2026 falls in the hour the clocks skip. Read with the winter
    // offset of one hour it is 01:30 UTC, which the clocks there show as 03:30.
    const Case cases[] = {
        {kBerlin, 2026, 1, 15, 10, 0, utc(2026, 1, 15, 9, 0), "winter time"},
        {kBerlin, 2026, 7, 15, 10, 0, utc(2026, 7, 15, 8, 0), "summer time"},
        {kBerlin, 2026, 3, 29, 2, 30, utc(2026, 3, 29, 1, 30), "skipped hour moves forward to 03:30"},
        {kBerlin, 2026, 10, 25, 2, 30, utc(2026, 10, 25, 0, 30), "repeated hour takes the earlier"},
        {kNewYork, 2026, 3, 8, 2, 30, utc(2026, 3, 8, 7, 30), "skipped hour moves forward"},
        {kNewYork, 2026, 11, 1, 1, 30, utc(2026, 11, 1, 5, 30), "repeated hour takes the earlier"},
        {kBerlin, 2025, 2, 29, 0, 0, utc(2025, 2, 28, 23, 0), "29 February of a common year is 1 March"},
        {kBerlin, 2025, 13, 1, 0, 0, utc(2025, 12, 31, 23, 0), "month 13 is January of the next year"},
        {kBerlin, 2026, 0, 1, 0, 0, utc(2025, 11, 30, 23, 0), "month 0 is December of the year before"},
    };
    for (const Case& c : cases) {
        ScopedZone zone(c.zone);
        const auto got = Calendar::current().date(c.y, c.m, c.d, c.h, c.mi);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.expected) << c.what;
    }
}

TEST(CalendarTest, ComponentsFollowTheZone) {
    ScopedZone zone(kNewYork);
    const auto c = Calendar::current().components(utc(2026, 1, 1, 3, 59, 59));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (DateComponents{2025, 12, 31, 22, 59, 59}));
    // Fields hold whole seconds: the 0.75 is dropped, not rounded up to 04:00:00.
    EXPECT_EQ(*Calendar::utc().components(utc(2026, 1, 1, 3, 59, 59) + 0.75),
              (DateComponents{2026, 1, 1, 3, 59, 59}));
    // An instant too far away for calendar fields gives no value, so callers must test the result
    // before using it.
    EXPECT_FALSE(Calendar::current().components(1e300));
}

TEST(CalendarTest, StartOfDay) {
    {
        ScopedZone zone(kBerlin);
        const Calendar cal = Calendar::current();
        // Both days of the changes begin at a normal midnight.
        EXPECT_EQ(*cal.startOfDay(utc(2026, 3, 29, 20, 0)), utc(2026, 3, 28, 23, 0));
        // The offset must be the one in force at midnight: 20:00 UTC is already winter time, but
        // the day began in summer time, two hours ahead of UTC.
        EXPECT_EQ(*cal.startOfDay(utc(2026, 10, 25, 20, 0)), utc(2026, 10, 24, 22, 0));
        // Just before midnight is still the day before.
        EXPECT_EQ(*cal.startOfDay(utc(2026, 12, 24, 22, 59, 59)), utc(2026, 12, 23, 23, 0));
    }
    {
        ScopedZone zone(kMidnightGap);
        const Calendar cal = Calendar::current();
        // 18 October 2026 has no 00:00: it begins at 01:00 summer time.
        EXPECT_EQ(*cal.startOfDay(2026, 10, 18), utc(2026, 10, 18, 3, 0));
        EXPECT_EQ(*cal.startOfDay(utc(2026, 10, 18, 15, 0)), utc(2026, 10, 18, 3, 0));
        EXPECT_EQ(*cal.startOfDay(2026, 10, 17), utc(2026, 10, 17, 3, 0));
    }
}

TEST(CalendarTest, DaysAreCalendarDaysAcrossChanges) {
    ScopedZone zone(kBerlin);
    const Calendar cal = Calendar::current();
    // A day added over the spring change is 23 hours long, over the autumn change 25.
    EXPECT_EQ(*cal.addingDays(utc(2026, 3, 28, 11, 0), 1), utc(2026, 3, 29, 10, 0));
    EXPECT_EQ(*cal.addingDays(utc(2026, 10, 24, 10, 0), 1), utc(2026, 10, 25, 11, 0));
    EXPECT_EQ(*cal.addingDays(utc(2026, 10, 25, 11, 0) + 0.5, -1), utc(2026, 10, 24, 10, 0) + 0.5);

    struct Case {
        Date from, to;
        DayTimeSpan expected;
    };
    const Case cases[] = {
        // 28 March 12:00 to 30 March 00:00 is 35 hours, but a day and a half on the calendar.
        {utc(2026, 3, 28, 11, 0), utc(2026, 3, 29, 22, 0), {1, 12, 0, 0}},
        {utc(2026, 10, 24, 10, 0), utc(2026, 10, 26, 23, 0), {2, 12, 0, 0}},
        // From the second 02:30 of the repeated hour to the next midnight.
        {utc(2026, 10, 25, 1, 30), utc(2026, 10, 25, 23, 0), {0, 21, 30, 0}},
        {utc(2026, 12, 24, 22, 59, 29) + 0.5, utc(2026, 12, 24, 23, 0), {0, 0, 0, 30}},
        {utc(2026, 12, 24, 23, 0), utc(2026, 12, 24, 23, 0), {0, 0, 0, 0}},
        {utc(2026, 12, 25, 0, 0), utc(2026, 12, 23, 22, 58, 59), {-1, -1, -1, -1}},
        {utc(2025, 12, 26, 9, 0), utc(2026, 12, 24, 23, 0), {363, 14, 0, 0}},
    };
    // Whole days come first and the rest is measured from there: 24 October 12:00 plus two days is
    // 26 October 12:00, and 12 hours remain to midnight, though 61 hours pass in all. An end
    // before the start gives negative parts.
    for (const Case& c : cases) EXPECT_EQ(cal.difference(c.from, c.to), c.expected) << c.from << " " << c.to;
}

}  // namespace
}  // namespace tevra
