/*
 * Checks the built-in winter program: its doors, rewards and wallpapers, and the rules that decide
 * from a date which doors are open. A date first gives a season year, that year gives each event
 * its unlock date, and the date is then compared with it. The answers depend on the local zone, so
 * the date tests set one before they build their dates.
 */
#include "state/EventProgram.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "CalendarZone.h"

namespace tevra {
namespace {

using test::local;
using test::ScopedZone;

const EventProgram& winter() { return EventProgram::winterAdvent(); }

TEST(EventProgramTest, WinterContent) {
    const EventProgram& p = winter();
    // Repeated calls return the same object. The lookup test relies on this when it compares the
    // addresses of rows.
    EXPECT_EQ(&p, &EventProgram::winterAdvent());
    EXPECT_EQ(p.id, "winter_advent");
    EXPECT_EQ(p.title, "Advent Calendar");
    EXPECT_EQ(p.seasonStartMonth, 10);
    EXPECT_EQ(p.artPrefix, "event_advent");
    ASSERT_EQ(p.events.size(), 24u);
    ASSERT_EQ(p.collectibles.size(), 24u);

    struct Row {
        // Both the door number, counted from 1, and its day in December, so door 7 is at index 6
        // of each list.
        int n;
        const char* event;
        const char* reward;
        const char* title;
        const char* symbol;
        double width;
    };
    const Row rows[] = {
        {1, "winter_advent_01", "winter_collectible_ornament_star", "Star Ornament", "star.fill", 34},
        {7, "winter_advent_07", "winter_collectible_gingerbread", "Gingerbread Cookie", "birthday.cake.fill", 34},
        {11, "winter_advent_11", "winter_collectible_snow_globe", "Snow Globe", "snowflake.circle.fill", 36},
        {17, "winter_advent_17", "winter_collectible_sled", "Wooden Sled", "figure.skiing.downhill", 56},
        {21, "winter_advent_21", "winter_collectible_star_garland", "Star Garland", "sparkles", 60},
        {24, "winter_advent_24", "winter_collectible_fir_tree", "Little Fir Tree", "tree.fill", 40},
    };
    for (const Row& r : rows) {
        const CalendarEvent& e = p.events[size_t(r.n - 1)];
        EXPECT_EQ(e, (CalendarEvent{r.event, CalendarEvent::Advent{r.n}, 12, r.n, r.reward}));
        EXPECT_EQ(p.collectibles[size_t(r.n - 1)],
                  (Collectible{r.reward, r.title, Collectible::Decoration{}, r.symbol, r.width}));
    }
    // Every door grants its own row, and no two rows share an id.
    std::unordered_set<CollectibleID> ids;
    for (size_t i = 0; i < p.events.size(); ++i) {
        EXPECT_EQ(p.events[i].reward, p.collectibles[i].id);
        EXPECT_TRUE(ids.insert(p.collectibles[i].id).second) << p.collectibles[i].id.rawValue;
        EXPECT_TRUE(p.collectibles[i].placeWidth);
    }

    const char* titles[] = {"Alpine Village", "Moonlit Forest", "Frozen Lake",     "Cabin Lights",
                            "Pine Forest",    "Northern Lights", "Village at Dusk", "Christmas Eve"};
    ASSERT_EQ(p.wallpapers.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // The fixed zero suits one digit after it: a tenth wallpaper would get the ending 010
        // here.
        const std::string id = "winter_wallpaper_0" + std::to_string(i + 1);
        EXPECT_EQ(p.wallpapers[i], (WallpaperInfo{WallpaperID(id), titles[i], std::nullopt}));
    }
}

TEST(EventProgramTest, CollectibleLookup) {
    const Collectible* bell = winter().collectible("winter_collectible_sleigh_bell");
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->title, "Sleigh Bell");
    // The result points into the program's own list, not to a copy, so it is good only while that
    // list stays unchanged.
    EXPECT_EQ(bell, &winter().collectibles[13]);
    EXPECT_EQ(winter().collectible("winter_collectible_unknown"), nullptr);
    EXPECT_EQ(winter().collectible(""), nullptr);
}

TEST(EventProgramTest, SeasonYearBeginsInOctober) {
    ScopedZone zone(test::kBerlin);
    struct Case {
        Date now;
        int64_t year;
    };
    // Months before October count to the year before: 3 January 2026 is in season 2025. The rows
    // around 1 October 2026 are one second apart, on either side of the change.
    const Case cases[] = {
        {local(2025, 12, 5, 12, 0), 2025},
        {local(2026, 1, 3, 12, 0), 2025},
        {local(2026, 9, 30, 23, 59, 59), 2025},
        {local(2026, 10, 1, 0, 0, 0), 2026},
        {local(2026, 12, 31, 23, 59, 59), 2026},
    };
    for (const Case& c : cases) EXPECT_EQ(winter().seasonYear(c.now), c.year) << c.now;
}

// Doors open at local midnight and stay open until the season year ends.
struct UnlockCase {
    int door;
    int y, m, d, h, mi, s;
    bool unlocked;
};

void PrintTo(const UnlockCase& c, std::ostream* os) {
    *os << "door " << c.door << " at " << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

// Each case runs once per zone: three zones by eight cases give 24 tests.
class DoorUnlock : public ::testing::TestWithParam<std::tuple<const char*, UnlockCase>> {};

TEST_P(DoorUnlock, AtLocalMidnight) {
    const auto& [tz, c] = GetParam();
    ScopedZone zone(tz);
    // The fields are read as local time in the zone just set, so one table of cases holds for
    // every zone.
    const Date now = local(c.y, c.m, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(winter().isUnlocked(winter().events[size_t(c.door - 1)], now), c.unlocked)
        << ::testing::PrintToString(c) << " in " << tz;
}

// Door 24 on 15 January 2026 belongs to season 2025 and opened on 24 December 2025. From 1 October
// 2026 the season is 2026, so its date becomes 24 December 2026 and the door is shut again.
INSTANTIATE_TEST_SUITE_P(
    Zones, DoorUnlock,
    ::testing::Combine(::testing::Values(test::kBerlin, test::kNewYork, "UTC0"),
                       ::testing::Values(UnlockCase{1, 2025, 12, 1, 0, 0, 0, true},
                                         UnlockCase{1, 2025, 11, 30, 23, 59, 59, false},
                                         UnlockCase{24, 2025, 12, 24, 0, 0, 0, true},
                                         UnlockCase{24, 2025, 12, 23, 23, 59, 59, false},
                                         UnlockCase{24, 2026, 1, 15, 12, 0, 0, true},
                                         UnlockCase{1, 2026, 9, 30, 23, 59, 59, true},
                                         UnlockCase{1, 2026, 10, 1, 0, 0, 0, false},
                                         UnlockCase{24, 2026, 10, 1, 0, 0, 0, false})));

TEST(EventProgramTest, UnlockedEventsInProgramOrder) {
    ScopedZone zone(test::kNewYork);
    auto ids = [](const std::vector<CalendarEvent>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(winter().unlockedEvents(local(2025, 12, 3, 9, 0))),
              (std::vector<std::string>{"winter_advent_01", "winter_advent_02", "winter_advent_03"}));
    EXPECT_EQ(winter().unlockedEvents(local(2026, 1, 15, 9, 0)).size(), 24u);
    EXPECT_TRUE(winter().unlockedEvents(local(2026, 11, 30, 9, 0)).empty());
    // 03:00 UTC on 1 December is the first of December in Berlin but not yet in New York.
    const Date instant = test::utc(2025, 12, 1, 3, 0);
    EXPECT_TRUE(winter().unlockedEvents(instant).empty());
    {
        ScopedZone berlin(test::kBerlin);
        // The zone is read at the time of the call: the same instant is 04:00 on 1 December here,
        // which opens door 1, but 22:00 on 30 November in New York.
        EXPECT_EQ(winter().unlockedEvents(instant).size(), 1u);
    }
}

TEST(EventProgramTest, EventsBeforeTheStartMonthBelongToTheNextYear) {
    ScopedZone zone(test::kBerlin);
    // A copy, because the shared program is const and other tests read it.
    EventProgram p = winter();
    const CalendarEvent epiphany{"epiphany", CalendarEvent::Holiday{"Epiphany"}, 1, 6, "winter_collectible_holly"};
    p.events = {epiphany};
    // January comes before the start month, so the event falls in the year after the season year:
    // mid-December 2025 is in season 2025, which puts the event in 2026.
    EXPECT_EQ(p.unlockDate(epiphany, local(2025, 12, 15, 12, 0)), local(2026, 1, 6));
    EXPECT_FALSE(p.isUnlocked(epiphany, local(2025, 12, 15, 12, 0)));
    EXPECT_FALSE(p.isUnlocked(epiphany, local(2026, 1, 5, 23, 59, 59)));
    EXPECT_TRUE(p.isUnlocked(epiphany, local(2026, 1, 6, 0, 0, 0)));
    EXPECT_TRUE(p.isUnlocked(epiphany, local(2026, 9, 30, 12, 0)));
    // Season 2026 has begun, so the unlock date moves on to 6 January 2027.
    EXPECT_FALSE(p.isUnlocked(epiphany, local(2026, 10, 1, 12, 0)));
}

TEST(EventProgramTest, IsTodayIgnoresTheYear) {
    ScopedZone zone(test::kBerlin);
    const CalendarEvent& door5 = winter().events[4];
    EXPECT_TRUE(door5.isToday(local(2025, 12, 5, 0, 0, 0)));
    EXPECT_TRUE(door5.isToday(local(2031, 12, 5, 23, 59, 59)));
    EXPECT_FALSE(door5.isToday(local(2025, 12, 4, 23, 59, 59)));
    EXPECT_FALSE(door5.isToday(local(2025, 12, 6, 0, 0, 0)));
    EXPECT_FALSE(door5.isToday(local(2025, 11, 5, 12, 0)));
    // A moment with no calendar fields matches no day, so the answer is false.
    EXPECT_FALSE(door5.isToday(1e300));
}

TEST(EventProgramTest, HashFollowsEquality) {
    const CalendarEvent& e = winter().events[0];
    CalendarEvent copy = e;
    // Unordered containers need equal values to hash alike. Unequal values may share a hash, so
    // the changed copy below is compared by value alone.
    EXPECT_EQ(std::hash<CalendarEvent>{}(copy), std::hash<CalendarEvent>{}(e));
    copy.kind = CalendarEvent::Holiday{"Advent"};
    EXPECT_NE(copy, e);
    std::unordered_set<Collectible> set(winter().collectibles.begin(), winter().collectibles.end());
    EXPECT_EQ(set.size(), 24u);
    EXPECT_TRUE(set.count(winter().collectibles[3]));
}

}  // namespace
}  // namespace tevra
