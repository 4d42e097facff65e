#include "state/EventClock.h"

#include <gtest/gtest.h>

#include "CalendarZone.h"
#include "platform/Defaults.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

using test::local;
using test::ScopedZone;

struct ParseCase {
    const char* text;
    std::optional<DateComponents> expected;  // the local day it names, at 00:00
};

TEST(EventClockTest, ParseDebugDate) {
    ScopedZone zone(test::kBerlin);
    const ParseCase cases[] = {
        {"2025-12-05", DateComponents{2025, 12, 5}},
        {"2025-12-x-05", DateComponents{2025, 12, 5}},   // the piece that is no number is skipped
        {"--2025--12-05-", DateComponents{2025, 12, 5}},  // empty pieces are dropped
        {"0002025-012-005", DateComponents{2025, 12, 5}},
        {"2026-3-29", DateComponents{2026, 3, 29}},
        {"2025-02-29", DateComponents{2025, 3, 1}},      // rolled over as the calendar does
        {"2025-12", std::nullopt},
        {"2025-12-05-07", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"2025-+12-05", std::nullopt},                   // a sign is not a digit
        {"2025-12-05 ", std::nullopt},
        {" 2025-12-05", std::nullopt},
        {"2025-1e1-05", std::nullopt},
        {"2025/12/05", std::nullopt},
        {"99999999999999999999-12-05", std::nullopt},    // too large to be a number
        {"9999999999999999-12-05", std::nullopt},         // a number, but no calendar day
    };
    for (const ParseCase& c : cases) {
        const auto got = EventClock::parseDebugDate(c.text, Calendar::current());
        if (!c.expected) {
            EXPECT_FALSE(got) << '"' << c.text << '"';
            continue;
        }
        ASSERT_TRUE(got) << '"' << c.text << '"';
        EXPECT_EQ(*got, local(c.expected->year, c.expected->month, c.expected->day)) << '"' << c.text << '"';
    }
}

class LiveClock : public ::testing::Test {
protected:
    ScopedZone m_zone{test::kBerlin};
    test::VirtualMainLoop m_loop;
    MemoryDefaults m_defaults;
};

TEST_F(LiveClock, MovesToTheChosenDayAtTheSameTimeOfDay) {
    // Summer time today, winter time on the chosen day: the wall-clock time still carries over.
    m_loop.setWallTime(local(2026, 7, 3, 15, 30));
    m_defaults.setString("debug.date", "2025-12-24");
    const EventClock clock = EventClock::live(m_defaults);
    EXPECT_EQ(clock.now(), local(2025, 12, 24, 15, 30));
    m_loop.advance(90);
    EXPECT_EQ(clock.now(), local(2025, 12, 24, 15, 31, 30));
    // It keeps its offset; a clock built later reads the key again.
    m_defaults.setString("debug.date", "2025-12-01");
    EXPECT_EQ(clock.now(), local(2025, 12, 24, 15, 31, 30));
    EXPECT_EQ(EventClock::live(m_defaults).now(), local(2025, 12, 1, 15, 31, 30));
}

TEST_F(LiveClock, FollowsTheRealDateWithoutAUsableKey) {
    m_loop.setWallTime(local(2026, 7, 3, 15, 30));
    for (const char* text : {"2025-12", "2025-12-05-07", "yesterday", ""}) {
        m_defaults.setString("debug.date", text);
        EXPECT_EQ(EventClock::live(m_defaults).now(), local(2026, 7, 3, 15, 30)) << text;
    }
    m_defaults.remove("debug.date");
    EXPECT_EQ(EventClock::live(m_defaults).now(), local(2026, 7, 3, 15, 30));
    // A value of another type is no date either.
    m_defaults.setInt("debug.date", 20251224);
    EXPECT_EQ(EventClock::live(m_defaults).now(), local(2026, 7, 3, 15, 30));
}

}  // namespace
}  // namespace tevra
