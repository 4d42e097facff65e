#pragma once
// The real main loop: jobs and timers on Qt's event loop of the thread that created it.
//
// Qt arms timers in int milliseconds (about 24.8 days at most), so a longer wait is armed in steps
// of at most `maxStep` seconds against a deadline on a monotonic clock, and fires on time however
// long it is. Repeating timers short enough for one step stay plain repeating QTimers.

#include <QObject>
#include <functional>
#include <memory>

#include "platform/MainLoop.h"

namespace tevra {

class QtMainLoop final : public MainLoop {
public:
    // Monotonic seconds. The default reads CLOCK_MONOTONIC; tests hand in one they move by hand to
    // cross months without waiting for them.
    using Uptime = std::function<double()>;
    static constexpr double kMaxStep = 86'400;  // seconds: one day, far below Qt's int limit

    explicit QtMainLoop(Uptime uptime = {}, double maxStep = kMaxStep);
    ~QtMainLoop() override;
    void post(Job job) override;
    TimerHandle after(double seconds, Job job) override;
    TimerHandle every(double interval, double tolerance, Job job) override;
    bool isMainThread() const override;

private:
    struct LongTimer;
    void arm(std::shared_ptr<LongTimer> timer);

    Uptime m_uptime;
    double m_maxStep;
    QObject m_context;  // lives on the main thread; queued jobs die with it
};

}  // namespace tevra
