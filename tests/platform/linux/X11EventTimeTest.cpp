// The X server's event times put on the media clock: a press, then the drags and release after it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/X11EventTime.h"

namespace tevra {
namespace {

struct Event {
    uint32_t stamp;  // the server's milliseconds; 0: none
    double now;      // media seconds when handled
    double time;     // what it is taken to have happened at
};

struct TimeCase {
    const char* name;
    std::vector<Event> events;  // a press, then what follows it
};

class X11EventTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(X11EventTimes, KeepTheServersGapsAndNeverRunAhead) {
    X11EventTime times;
    const auto& events = GetParam().events;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const double time = i == 0 ? times.press(e.stamp, e.now) : times.later(e.stamp, e.now);
        EXPECT_NEAR(time, e.time, 1e-9) << GetParam().name << ", event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, X11EventTimes,
    testing::Values(
        TimeCase{"handled as they come", {{5000, 10, 10}, {5016, 10.016, 10.016}, {5033, 10.033, 10.033}, {5050, 10.05, 10.05}}},
        TimeCase{"a burst handled late",
                 {{5000, 10, 10}, {5020, 10.3, 10.02}, {5040, 10.3, 10.04}, {5060, 10.3, 10.06}, {5080, 10.301, 10.08}}},
        TimeCase{"across the 32-bit wrap", {{0xFFFFFFF6u, 10, 10}, {10, 10.3, 10.02}, {30, 10.3, 10.04}}},
        // Stamped 100 ms after the press, handled 50 ms after it: the press came 50 ms late. A stamp
        // older than the one before does not go back.
        TimeCase{"from the future",
                 {{5000, 10, 10}, {5100, 10.05, 10.05}, {5120, 10.2, 10.07}, {5110, 10.2, 10.07}}},
        TimeCase{"without stamps", {{0, 10, 10}, {5020, 10.3, 10.3}, {5040, 10.31, 10.31}}}));

}  // namespace
}  // namespace tevra
