/*
 * Checks what a countdown to a month and day shows at a given moment: Today for the whole of that
 * day, otherwise the days, hours, minutes and seconds left until it next begins. A table of local
 * times runs through reading() in several zones, and plain tests pin down nextDate(), the instant
 * being counted to.
 */
#include "state/Countdown.h"

#include <gtest/gtest.h>

#include "CalendarZone.h"

namespace tevra {
namespace {

using test::local;
using test::ScopedZone;

Countdown countdownTo(int month, int day) {
    Countdown c;
    c.title = "Christmas";
    c.month = month;
    c.day = day;
    return c;
}

struct ReadingCase {
    const char* zone;
    int month, day;  // of the countdown
    int y, m, d, h, mi, s;  // local time of the reading
    double fraction;
    Countdown::Reading expected;
    const char* what;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadingCase; without it a failure would print the row as raw bytes.
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.what << " (" << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << ")";
}

class CountdownReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(CountdownReading, CountsOnTheCalendar) {
    const ReadingCase& c = GetParam();
    // Set before local() and reading(), as both work in the zone in force when they are called.
    ScopedZone zone(c.zone);
    const Date now = local(c.y, c.m, c.d, c.h, c.mi, c.s) + c.fraction;
    EXPECT_EQ(countdownTo(c.month, c.day).reading(now), c.expected) << c.what;
}

using R = Countdown::Remaining;
const Countdown::Reading kToday = Countdown::Today{};

// For the Advent row, 1 December 08:15:10 plus 23 days is 24 December 08:15:10, and 15:44:50 is
// left to midnight. Half a second before the day all parts are zero, yet the reading is still
// Remaining and not Today.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownReading,
    ::testing::Values(
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 25, 15, 0, 0, 0, kToday, "on the day"},
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 25, 0, 0, 0, 0, kToday, "from its first second"},
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 25, 23, 59, 59, 0.9, kToday, "to its last"},
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 24, 23, 59, 30, 0, R{0, 0, 0, 30}, "30 s before"},
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 24, 23, 59, 59, 0.5, R{0, 0, 0, 0}, "fractions dropped"},
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 1, 8, 15, 10, 0, R{23, 15, 44, 50}, "in Advent"},
        ReadingCase{test::kBerlin, 12, 25, 2026, 12, 26, 0, 0, 0, 0, R{364, 0, 0, 0}, "the day after: next year"},
        ReadingCase{test::kNewYork, 12, 25, 2026, 12, 31, 23, 59, 59, 0, R{358, 0, 0, 1}, "over the new year"},
        // 28 March 12:00 to 30 March 00:00 spans 35 hours but a day and a half on the calendar.
        ReadingCase{test::kBerlin, 3, 30, 2026, 3, 28, 12, 0, 0, 0, R{1, 12, 0, 0}, "over the spring change"},
        ReadingCase{test::kBerlin, 10, 26, 2026, 10, 24, 12, 0, 0, 0, R{1, 12, 0, 0}, "over the autumn change"},
        ReadingCase{test::kNewYork, 3, 9, 2026, 3, 7, 18, 30, 0, 0, R{1, 5, 30, 0}, "over the spring change"},
        // 18 October 2026 begins at 01:00 there: 23:59:30 the evening before is 30 s away.
        ReadingCase{test::kMidnightGap, 10, 18, 2026, 10, 17, 23, 59, 30, 0, R{0, 0, 0, 30}, "midnight skipped"},
        ReadingCase{test::kMidnightGap, 10, 18, 2026, 10, 18, 1, 0, 0, 0, kToday, "midnight skipped"}));

TEST(CountdownTest, NextDateOfTheTwentyNinthOfFebruary) {
    ScopedZone zone(test::kBerlin);
    const Countdown leap = countdownTo(2, 29);
    // In a common year the calendar rolls it over to 1 March; in a leap year it is itself.
    EXPECT_EQ(leap.nextDate(local(2025, 2, 10, 9, 0)), local(2025, 3, 1));
    EXPECT_EQ(leap.nextDate(local(2028, 2, 10, 9, 0)), local(2028, 2, 29));
    // The 2027 date was 1 March and has passed, so the result is in 2028, where 29 February
    // exists.
    EXPECT_EQ(leap.nextDate(local(2027, 3, 2, 9, 0)), local(2028, 2, 29));
    // During the day itself the result is that day's start, which is earlier than the moment asked
    // about.
    EXPECT_EQ(leap.nextDate(local(2028, 2, 29, 23, 0)), local(2028, 2, 29));
}

TEST(CountdownTest, NextDateIsTheStartOfTheDayInTheZone) {
    ScopedZone zone(test::kNewYork);
    const Countdown christmas = countdownTo(12, 25);
    // 04:00 UTC on Christmas Day is still Christmas Eve in New York.
    EXPECT_EQ(christmas.nextDate(test::utc(2026, 12, 25, 4, 0)), test::utc(2026, 12, 25, 5, 0));
    EXPECT_EQ(christmas.reading(test::utc(2026, 12, 25, 4, 0)), Countdown::Reading(R{0, 1, 0, 0}));
    // The calendar passed in decides the day: 04:00 UTC is 23:00 on the 24th in New York, but
    // already the 25th in UTC.
    EXPECT_EQ(christmas.reading(test::utc(2026, 12, 25, 4, 0), Calendar::utc()), kToday);
}

}  // namespace
}  // namespace tevra
