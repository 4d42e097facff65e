#pragma once
// A calendar over the winter program, a Store in a temporary folder and a clock the test sets,
// on the virtual main loop; dates in UTC.

#include <gtest/gtest.h>

#include <memory>

#include "events/AdventCalendarModel.h"
#include "state/EventProgram.h"
#include "state/Store.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

namespace tevra::test {

inline Date utcDate(int64_t y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return *Calendar::utc().date(y, m, d, h, mi, s);
}

class AdventFixture : public testing::Test {
protected:
    VirtualMainLoop loop;
    TempDir temp;
    Store store{temp.path()};
    Date clockNow = utcDate(2025, 12, 5, 10);
    const EventProgram& winter = EventProgram::winterAdvent();

    std::shared_ptr<AdventCalendarModel> makeModel(const EventProgram& program) {
        return AdventCalendarModel::make(program, store, EventClock([this] { return clockNow; }), Calendar::utc());
    }
    std::shared_ptr<AdventCalendarModel> makeModel() { return makeModel(winter); }

    const CalendarEvent& door(int n) const { return winter.events[size_t(n - 1)]; }
    // Doors opened in `seasonYear`, as the Store recorded them.
    void openStored(std::initializer_list<int> doors, int64_t seasonYear) {
        for (int n : doors) store.openDoor(door(n).id, seasonYear, door(n).reward, clockNow);
    }
    std::vector<int> numbers(const std::vector<CalendarEvent>& events) const {
        std::vector<int> out;
        for (const auto& e : events) out.push_back(std::get<CalendarEvent::Advent>(e.kind).day);
        return out;
    }
    std::vector<int> doorsWith(const AdventCalendarModel& model, AdventCalendarModel::DoorStatus status) const {
        std::vector<int> out;
        for (int n = 1; n <= 24; ++n)
            if (model.status(door(n)) == status) out.push_back(n);
        return out;
    }
};

inline std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

}  // namespace tevra::test
