/*
 * Checks the calendar model against a real Store and a clock the tests set: which doors are
 * opened, openable, locked or missed, what an opening records, and when observers are told. Tests
 * put the clock and any earlier openings in place first, then make the model and compare its
 * answers or the Store's state. The auto-open tests also move the virtual main loop, which runs
 * the pauses without real waiting. That loop's time and the calendar's clock are separate here:
 * advancing the loop leaves clockNow where it is.
 */
#include <gtest/gtest.h>

#include "AdventFixture.h"
#include "platform/Observation.h"

using namespace tevra;
using namespace tevra::test;
using Status = AdventCalendarModel::DoorStatus;

namespace {

// Door states and missed doors around unlock days and the turn of the season year, with the
// openings stored before.
struct StatusCase {
    const char* name;
    Date now;
    std::vector<std::pair<int, int64_t>> stored;  // door, season year
    // Door numbers in ascending order, as the fixture's helpers return them. A missed door is also
    // openable, so missed repeats part of openable; today's door is the one left out.
    std::vector<int> opened, openable, missed;
};

// Lets GoogleTest print the sentence when a case fails, instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StatusCase& c) { return out << c.name; }

class DoorStatusTable : public AdventFixture, public testing::WithParamInterface<StatusCase> {};

TEST_P(DoorStatusTable, StatusAndMissedDoors) {
    const StatusCase& c = GetParam();
    // Stored ahead of the clock change, so these openings carry the fixture's default moment; only
    // their season year matters to the case.
    for (auto [n, year] : c.stored) openStored({n}, year);
    clockNow = c.now;
    auto model = makeModel();
    EXPECT_EQ(doorsWith(*model, Status::Opened), c.opened);
    EXPECT_EQ(doorsWith(*model, Status::Openable), c.openable);
    EXPECT_EQ(numbers(model->missedDoors()), c.missed);
    EXPECT_EQ(model->openedCount(), int(c.opened.size()));
}

// The season year turns on 1 October: 20 January and 30 September 2026 both belong to 2025, so its
// December doors still count. In January no door is today's, hence missed equals openable. Test
// names allow no spaces or punctuation, so the generator numbers the cases and the sentence stays
// in the printed value.
INSTANTIATE_TEST_SUITE_P(
    Winter, DoorStatusTable,
    testing::Values(
        StatusCase{"5 December, 10:00: today's door is openable, not missed", utcDate(2025, 12, 5, 10), {}, {},
                   range(1, 5), range(1, 4)},
        StatusCase{"4 December, a second before midnight", utcDate(2025, 12, 4, 23, 59, 59), {}, {}, range(1, 4),
                   range(1, 3)},
        StatusCase{"5 December at midnight", utcDate(2025, 12, 5), {}, {}, range(1, 5), range(1, 4)},
        StatusCase{"opened doors are neither openable nor missed", utcDate(2025, 12, 5, 10), {{2, 2025}, {5, 2025}},
                   {2, 5}, {1, 3, 4}, {1, 3, 4}},
        StatusCase{"20 January: the whole December of the season year", utcDate(2026, 1, 20), {{24, 2025}}, {24},
                   range(1, 23), range(1, 23)},
        StatusCase{"15 October: a new season year, last year's openings count for nothing",
                   utcDate(2026, 10, 15), {{1, 2025}, {2, 2025}}, {}, {}, {}},
        StatusCase{"30 September: still the old season year", utcDate(2026, 9, 30, 23), {{1, 2025}}, {1},
                   range(2, 24), range(2, 24)},
        StatusCase{"1 October: the old openings are gone", utcDate(2026, 10, 1), {{1, 2025}}, {}, {}, {}},
        StatusCase{"an opening of the next season year does not count now", utcDate(2025, 12, 3, 9), {{1, 2026}},
                   {}, range(1, 3), range(1, 2)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A January event belongs to the year after the season year; a date the calendar rolls over
// still opens on the day it lands on.
TEST_F(AdventFixture, JanuaryDoorsFallInTheNextCalendarYear) {
    EventProgram program = winter;
    program.events = {{"new_year", CalendarEvent::Holiday{"New Year"}, 1, 1, "winter_collectible_holly"},
                      {"dec", CalendarEvent::Advent{1}, 12, 1, "winter_collectible_knit_hat"}};
    // Season 2025 puts its January event on 1 January 2026, so it is locked until the last minute
    // of December. On 2 January 2025 the season is 2024, and both its dates, 1 December 2024 and 1
    // January 2025, have passed.
    const struct {
        Date now;
        Status newYear, december;
        std::string label;
    } cases[] = {
        {utcDate(2025, 12, 31, 23, 59), Status::Locked, Status::Openable, "Jan 1"},
        {utcDate(2026, 1, 1), Status::Openable, Status::Openable, "Jan 1"},
        {utcDate(2025, 1, 2), Status::Openable, Status::Openable, "Jan 1"},  // season 2024
    };
    // The Store is shared by the cases, but nothing is opened, so none affects the next.
    for (const auto& c : cases) {
        clockNow = c.now;
        auto model = makeModel(program);
        EXPECT_EQ(model->status(program.events[0]), c.newYear) << c.now;
        EXPECT_EQ(model->status(program.events[1]), c.december) << c.now;
        EXPECT_EQ(model->dateLabel(program.events[0]), c.label);
    }
}

TEST_F(AdventFixture, DateLabelsAreTheDoorDates) {
    auto model = makeModel();
    EXPECT_EQ(model->dateLabel(door(5)), "Dec 5");
    EXPECT_EQ(model->dateLabel(door(24)), "Dec 24");
    // A day the calendar rolls over is labelled with the day the door opens on.
    EventProgram program = winter;
    // November has 30 days, so the 31st lands on 1 December.
    program.events = {{"odd", CalendarEvent::Advent{1}, 11, 31, ""}};
    EXPECT_EQ(makeModel(program)->dateLabel(program.events[0]), "Dec 1");
}

// The second open of the same door must add neither an opening nor a collectible, hence the sizes
// of 1.
TEST_F(AdventFixture, OpeningRecordsTheSeasonYearTheClockAndTheRewardOnce) {
    clockNow = utcDate(2026, 1, 3, 9);  // season year 2025
    auto model = makeModel();
    clockNow += 3600;  // the opening reads the clock afresh
    model->open(door(4));
    model->open(door(4));
    const PersistedState& s = store.state();
    // ASSERT stops the test here, before the lines below index an empty list.
    ASSERT_EQ(s.openedEvents.size(), 1u);
    EXPECT_EQ(s.openedEvents[0].eventID, door(4).id);
    EXPECT_EQ(s.openedEvents[0].seasonYear, 2025);
    EXPECT_EQ(s.openedEvents[0].openedAt, clockNow);
    ASSERT_EQ(s.collectibles.size(), 1u);
    EXPECT_EQ(s.collectibles[0].id, door(4).reward);
    EXPECT_EQ(model->status(door(4)), Status::Opened);
    EXPECT_EQ(model->openedCount(), 1);
}

TEST_F(AdventFixture, AnOwnedRewardKeepsItsFirstEntry) {
    // A moment and a source that opening the door would not write, so an overwritten entry would
    // show.
    store.update([&](PersistedState& s) { s.collectibles.push_back({door(3).reward, 100, std::string("earlier")}); });
    makeModel()->open(door(3));
    ASSERT_EQ(store.state().collectibles.size(), 1u);
    EXPECT_EQ(store.state().collectibles[0].obtainedAt, 100);
    EXPECT_EQ(store.state().collectibles[0].source, std::optional<std::string>("earlier"));
    EXPECT_EQ(store.state().openedEvents.size(), 1u);
}

// Setting the same moment again must leave the count at the observer's first run; one second more
// adds exactly one run.
TEST_F(AdventFixture, NowNotifiesOnlyOnAChange) {
    auto model = makeModel();
    int runs = 0;
    trackChanges([&] {
        ++runs;
        (void)model->now();
    });
    loop.runPending();
    model->setNow(model->now());
    loop.runPending();
    EXPECT_EQ(runs, 1);
    model->setNow(model->now() + 1);
    loop.runPending();
    EXPECT_EQ(runs, 2);
}

// The auto-open sequence: a pause before every door, doors opened meanwhile skipped, and a
// cancel that stops it before its next door.
class AutoOpen : public AdventFixture {
protected:
    std::vector<std::pair<double, int>> openings;  // virtual time, opened count
    std::vector<bool> autoOpeningSeen;
    // The observer also runs when only isAutoOpening changes; comparing with the last count keeps
    // those runs out of openings.
    int lastCount = 0;

    std::shared_ptr<AdventCalendarModel> watched() {
        auto model = makeModel();
        // Holds the model weakly, so watching does not keep it alive.
        trackChanges([this, weak = std::weak_ptr<AdventCalendarModel>(model)] {
            auto m = weak.lock();
            if (!m) return;
            autoOpeningSeen.push_back(m->isAutoOpening());
            const int count = m->openedCount();
            if (count != lastCount) openings.push_back({loop.time(), count});
            lastCount = count;
        });
        // Lets the observer's first run pass and drops its entry, so whatever autoOpeningSeen
        // holds later comes from a change made by the test.
        loop.runPending();
        autoOpeningSeen.clear();
        return model;
    }
};

TEST_F(AutoOpen, OpensEachMissedDoorAfterItsPause) {
    clockNow = utcDate(2025, 12, 4, 10);  // doors 1 to 3 missed
    auto model = watched();
    bool done = false;
    // The returned Task is dropped and the sequence still runs to its end: only cancel stops it,
    // not losing the handle.
    model->autoOpenMissed(0.38, [&] { done = true; });
    EXPECT_TRUE(model->isAutoOpening());
    loop.advance(2);
    ASSERT_EQ(openings.size(), 3u);
    // The pause comes before the first door too: 0.38, then 2 × 0.38 and 3 × 0.38.
    const double expected[] = {0.38, 0.76, 1.14};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(openings[i].first, expected[i], 1e-9);
        EXPECT_EQ(openings[i].second, int(i + 1));
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->isAutoOpening());
    EXPECT_EQ(model->status(door(4)), Status::Openable);  // today's stays for the user
}

// On 1 December the only unlocked door is today's, so the missed list is empty: done is still
// called, but isAutoOpening never announces a change and no timer is left.
TEST_F(AutoOpen, NothingMissedReturnsAtOnceWithoutANotice) {
    clockNow = utcDate(2025, 12, 1, 10);
    auto model = watched();
    bool done = false;
    const Task task = model->autoOpenMissed(0.38, [&] { done = true; });
    loop.runPending();
    EXPECT_TRUE(done);
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(autoOpeningSeen.empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(AutoOpen, SkipsADoorTheUserOpenedMeanwhile) {
    clockNow = utcDate(2025, 12, 4, 10);
    auto model = watched();
    model->autoOpenMissed(0.38);
    // Between door 1 at 0.38 and door 2's turn at 0.76, so the user's opening comes first.
    loop.advance(0.5);
    model->open(door(2));  // the user is quicker than the sequence
    loop.advance(2);
    EXPECT_EQ(model->openedCount(), 3);
    // Door 2 was recorded at the user's moment, once.
    EXPECT_EQ(store.state().openedEvents.size(), 3u);
    // Openings are kept in the order they were made, so index 1 is the second one.
    EXPECT_EQ(store.state().openedEvents[1].eventID, door(2).id);
}

TEST_F(AutoOpen, CancelDuringTheSecondPauseLeavesOneDoor) {
    clockNow = utcDate(2025, 12, 4, 10);
    auto model = watched();
    const Task task = model->autoOpenMissed(0.38);
    loop.advance(0.5);
    task.cancel();
    // Checked before the loop moves again: cancel clears the flag itself, not at the next timer.
    EXPECT_FALSE(model->isAutoOpening());
    loop.advance(5);
    EXPECT_EQ(model->openedCount(), 1);
    // The pending pause is removed from the loop, not left to fire without effect.
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(AutoOpen, AModelGoneStopsTheSequence) {
    clockNow = utcDate(2025, 12, 4, 10);
    auto model = makeModel();
    model->autoOpenMissed(0.38);
    // Drops the test's only reference. A sequence that kept the model alive would go on writing to
    // the Store, which outlives it, so the Store is what gets checked.
    model.reset();
    loop.advance(5);
    EXPECT_TRUE(store.state().openedEvents.empty());
}

}  // namespace
