// Timers of any length behave alike on the real Qt loop and on the virtual loop: months fire on
// time, infinity never fires, a negative or NaN length is refused with a log line.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Log.h"
#include "platform/linux/QtMainLoop.h"
#include "support/VirtualMainLoop.h"
#include "QtTestApp.h"

namespace tevra {
namespace {

constexpr double kDay = 86'400;
constexpr double kNever = std::numeric_limits<double>::infinity();

// One loop under test and the time it sees, moved by the test.
class LoopDriver {
public:
    virtual ~LoopDriver() = default;
    virtual MainLoop& loop() = 0;
    virtual double now() const = 0;
    virtual void advanceTo(double time) = 0;
};

// Real Qt timers, re-armed in 2 ms steps, against an uptime the test sets.
class QtDriver final : public LoopDriver {
public:
    QtDriver() { test::qtTestApp(); }
    MainLoop& loop() override { return m_loop; }
    double now() const override { return m_now; }
    void advanceTo(double time) override {
        m_now = time;
        // Long enough for every stepped timer to wake at least once and look at the new time.
        QElapsedTimer watch;
        watch.start();
        do QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        while (watch.elapsed() < 10);
    }

private:
    double m_now = 0;
    QtMainLoop m_loop{[this] { return m_now; }, 0.002};
};

class VirtualDriver final : public LoopDriver {
public:
    MainLoop& loop() override { return m_loop; }
    double now() const override { return m_loop.time(); }
    void advanceTo(double time) override { m_loop.advanceTo(time); }

private:
    test::VirtualMainLoop m_loop;
};

enum class Kind { Qt, Virtual };

struct TimerCase {
    const char* name;
    double length;
    bool repeating;
    std::vector<double> fires;  // times the job must run, exactly
    double horizon;             // how far the test moves time
    bool accepted;              // false: refused, inactive handle, a log line
};

const TimerCase kTimerCases[] = {
    {"after30Days", 30 * kDay, false, {30 * kDay}, 60 * kDay, true},
    {"after400Days", 400 * kDay, false, {400 * kDay}, 500 * kDay, true},
    {"every30Days", 30 * kDay, true, {30 * kDay, 60 * kDay, 90 * kDay}, 100 * kDay, true},
    {"afterInfinity", kNever, false, {}, 1e5 * kDay, true},
    {"everyInfinity", kNever, true, {}, 1e5 * kDay, true},
    {"afterNaN", std::nan(""), false, {}, 10 * kDay, false},
    {"afterNegative", -1, false, {}, 10 * kDay, false},
    {"everyNegative", -5, true, {}, 10 * kDay, false},
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class TimerLengthTest : public ::testing::TestWithParam<std::tuple<TimerCase, Kind>> {};

TEST_P(TimerLengthTest, FiresOnTimeNeverOrIsRefused) {
    const auto& [c, kind] = GetParam();
    std::unique_ptr<LoopDriver> driver;
    if (kind == Kind::Qt) driver = std::make_unique<QtDriver>();
    else driver = std::make_unique<VirtualDriver>();
    LogCapture log;

    std::vector<double> fired;
    auto job = [&] { fired.push_back(driver->now()); };
    const TimerHandle handle =
        c.repeating ? driver->loop().every(c.length, 0, job) : driver->loop().after(c.length, job);
    EXPECT_EQ(handle.isActive(), c.accepted);
    EXPECT_EQ(log.contains("refused"), !c.accepted);

    // Strides across the whole horizon, and a stop one second before and at each due time.
    std::vector<double> stops;
    for (int i = 1; i <= 40; ++i) stops.push_back(c.horizon * i / 40);
    for (double t : c.fires) stops.insert(stops.end(), {t - 1, t});
    std::sort(stops.begin(), stops.end());
    for (double t : stops) driver->advanceTo(t);

    EXPECT_EQ(fired, c.fires);
    // Active means "will still fire": a one-shot that ran is done, a repeating or unfired one is not.
    const bool ranOnce = !c.repeating && !c.fires.empty();
    EXPECT_EQ(handle.isActive(), c.accepted && !ranOnce);
    handle.cancel();
}

INSTANTIATE_TEST_SUITE_P(Loops, TimerLengthTest,
                         ::testing::Combine(::testing::ValuesIn(kTimerCases), ::testing::Values(Kind::Qt, Kind::Virtual)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Kind::Qt ? "OnQt" : "OnVirtual");
                         });

// On the machine's own clock: a month-long timer is quiet now, a short one still runs, and a
// cancelled long timer never runs.
TEST(QtMainLoop, LongTimersOnTheRealClockWaitAndShortOnesRun) {
    test::qtTestApp();
    QtMainLoop loop;
    int longRuns = 0, shortRuns = 0, cancelledRuns = 0;
    const TimerHandle month = loop.after(30 * kDay, [&] { ++longRuns; });
    const TimerHandle year = loop.every(365 * kDay, 1, [&] { ++longRuns; });
    const TimerHandle gone = loop.after(2 * kDay, [&] { ++cancelledRuns; });
    gone.cancel();
    loop.after(0.01, [&] { ++shortRuns; });
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shortRuns, 1);
    EXPECT_EQ(longRuns, 0);
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_TRUE(month.isActive());
    EXPECT_TRUE(year.isActive());
    month.cancel();
    year.cancel();
}

}  // namespace
}  // namespace tevra
