#include <gtest/gtest.h>

#include "AdventFixture.h"
#include "events/AdventCalendarRefresh.h"

using namespace tevra;
using namespace tevra::test;
using Status = AdventCalendarModel::DoorStatus;

namespace {

class Refresh : public AdventFixture {
protected:
    // The virtual time at which each door was recorded (openedAt runs on the same clock).
    std::vector<double> openedAfterStart(Date start) const {
        std::vector<double> out;
        for (const auto& e : store.state().openedEvents) out.push_back(e.openedAt - start);
        return out;
    }
};

// 7 December with doors 1 and 2 opened: doors 3 to 6 open by themselves after 0.83, 1.21, 1.59
// and 1.97 s; today's door stays for the user.
TEST_F(Refresh, OpensTheMissedDoorsAfterShowing) {
    clockNow = utcDate(2025, 12, 7, 9);
    openStored({1, 2}, 2025);
    const Date start = clockNow;
    auto model = AdventCalendarModel::make(winter, store, EventClock([&] { return start + loop.time(); }),
                                           Calendar::utc());
    const double shownAt = loop.time();
    const Task task = AdventCalendarRefresh::start(model);
    loop.advance(3);
    const auto times = openedAfterStart(start);
    ASSERT_EQ(times.size(), 6u);
    const double expected[] = {0.83, 1.21, 1.59, 1.97};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(times[i + 2] - shownAt, expected[i], 1e-6) << "door " << i + 3;
    EXPECT_EQ(model->status(door(7)), Status::Openable);
    EXPECT_EQ(model->openedCount(), 6);
    task.cancel();
}

// Hidden 1 s after showing: the later doors stay closed until the calendar shows again.
TEST_F(Refresh, HidingStopsTheSequenceAndShowingAgainFinishesIt) {
    clockNow = utcDate(2025, 12, 7, 9);
    auto model = makeModel();
    Task task = AdventCalendarRefresh::start(model);
    loop.advance(1.0);
    task.cancel();
    loop.advance(10);
    EXPECT_EQ(model->openedCount(), 1);
    EXPECT_FALSE(model->isAutoOpening());

    auto again = makeModel();  // a window shown again has a new model
    task = AdventCalendarRefresh::start(again);
    loop.advance(10);
    EXPECT_EQ(doorsWith(*makeModel(), Status::Opened), range(1, 6));
    task.cancel();
}

// Hidden within the first 0.45 s: no door opens.
TEST_F(Refresh, HidingBeforeTheFirstPauseOpensNothing) {
    clockNow = utcDate(2025, 12, 7, 9);
    auto model = makeModel();
    const Task task = AdventCalendarRefresh::start(model);
    loop.advance(0.3);
    task.cancel();
    loop.advance(10);
    EXPECT_TRUE(store.state().openedEvents.empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

// Shown across midnight: within 60 s the next door unlocks; yesterday's stays openable (the
// sequence runs once per showing).
TEST_F(Refresh, ReadsTheClockEveryMinute) {
    const Date start = utcDate(2025, 12, 7, 23, 59, 30);
    openStored({1, 2, 3, 4, 5, 6}, 2025);
    auto model = AdventCalendarModel::make(winter, store, EventClock([&] { return start + loop.time(); }),
                                           Calendar::utc());
    const Task task = AdventCalendarRefresh::start(model);
    loop.advance(59);
    EXPECT_EQ(model->status(door(8)), Status::Locked);
    loop.advance(2);
    EXPECT_EQ(model->status(door(8)), Status::Openable);
    EXPECT_EQ(model->status(door(7)), Status::Openable);
    // Nothing was missed, so the minute's readings began 0.45 s after showing.
    EXPECT_DOUBLE_EQ(model->now(), start + 60.45);
    task.cancel();
}

}  // namespace
