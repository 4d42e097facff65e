#pragma once
// A deterministic main loop and clock for tests. Time stands still until the test advances it;
// due jobs run in due-time order, equal times in posting order; a cancelled job never runs.
// Timer lengths follow MainLoop's rules, as on the real loop (an infinite one is never queued).
// Construction installs it as MainLoop::main() and Clock::current(); destruction uninstalls it.
// Work queues post their results from their own threads, as to the real loop: the queue and the
// time are guarded, and jobs run only on the thread that advances the loop.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Clock.h"
#include "platform/MainLoop.h"

namespace tevra::test {

class VirtualMainLoop final : public MainLoop, public Clock {
public:
    // `wallStart`: the wall time (Unix seconds) at virtual time 0.
    explicit VirtualMainLoop(double wallStart = 1'800'000'000.0);
    ~VirtualMainLoop() override;

    void post(Job job) override;
    TimerHandle after(double seconds, Job job) override;
    TimerHandle every(double interval, double tolerance, Job job) override;
    bool isMainThread() const override { return true; }

    double media() const override { return m_time; }
    double uptime() const override { return m_time; }
    double now() const override { return m_wallStart + m_time; }
    void setWallTime(double unixSeconds) { m_wallStart = unixSeconds - m_time; }

    // Runs every job due now, including ones they post for now.
    void runPending();
    // Moves time forward by `seconds`, running each job at its due time.
    void advance(double seconds);
    void advanceTo(double time);
    // Number of jobs waiting (cancelled ones excluded).
    size_t pendingCount() const;
    double time() const { return m_time; }

private:
    struct Entry {
        Job job;
        std::shared_ptr<bool> cancelled;
        double interval = 0;  // > 0: repeating
    };
    void schedule(double due, Entry entry);
    bool runNextDue(double limit);

    std::atomic<double> m_time = 0;
    std::atomic<double> m_wallStart;
    mutable std::mutex m_lock;  // guards the queue and the sequence
    uint64_t m_sequence = 0;
    std::map<std::pair<double, uint64_t>, Entry> m_queue;
};

}  // namespace tevra::test
