/*
 * Keeps jobs in a map sorted by due time and sequence number, and moves virtual time to each job
 * as it runs. post, after and every feed the map through schedule(); runPending and advanceTo
 * drain it through runNextDue, which removes one entry under the lock and runs it unlocked, so
 * jobs can schedule more.
 */
#include "support/VirtualMainLoop.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tevra::test {

VirtualMainLoop::VirtualMainLoop(double wallStart) : m_wallStart(wallStart) {
    MainLoop::setMain(this);
    Clock::setCurrent(this);
}

VirtualMainLoop::~VirtualMainLoop() {
    // Another loop may have been installed since; that one stays in place.
    if (MainLoop::hasMain() && &MainLoop::main() == this) MainLoop::setMain(nullptr);
    Clock::setCurrent(nullptr);
}

void VirtualMainLoop::schedule(double due, Entry entry) {
    std::lock_guard hold(m_lock);
    // The sequence also keeps keys unique: two posts at time 5 get (5, 0) and (5, 1), where equal
    // keys would make emplace drop the second.
    m_queue.emplace(std::make_pair(due, m_sequence++), std::move(entry));
}

void VirtualMainLoop::post(Job job) { schedule(m_time, {std::move(job), std::make_shared<bool>(false), 0}); }

// The same length rules as the real loop: refused when negative or NaN, never run at infinity.
TimerHandle VirtualMainLoop::after(double seconds, Job job) {
    if (!acceptsDelay(seconds, "a timer")) return {};
    auto cancelled = std::make_shared<bool>(false);
    if (std::isfinite(seconds)) schedule(m_time + seconds, {std::move(job), cancelled, 0});
    return TimerHandle(cancelled);
}

TimerHandle VirtualMainLoop::every(double interval, double /*tolerance*/, Job job) {
    if (!acceptsDelay(interval, "a repeating timer")) return {};
    auto cancelled = std::make_shared<bool>(false);
    // An interval of 0 would mark the entry as one-shot in runNextDue, so the step gets a small
    // positive floor.
    const double step = std::max(interval, 1e-6);
    if (std::isfinite(step)) schedule(m_time + step, {std::move(job), cancelled, step});
    return TimerHandle(cancelled);
}

bool VirtualMainLoop::runNextDue(double limit) {
    for (;;) {
        Entry entry;
        double due = 0;
        {
            std::lock_guard hold(m_lock);
            if (m_queue.empty()) return false;
            auto it = m_queue.begin();
            if (it->first.first > limit) return false;
            due = it->first.first;
            entry = std::move(it->second);
            m_queue.erase(it);
        }
        if (*entry.cancelled) continue;
        // A job can be overdue if an earlier one advanced the loop itself; time must not run
        // backwards for it.
        m_time = std::max(m_time.load(), due);
        if (entry.interval > 0) {
            // Re-arm before running, so that the job may cancel its own timer.
            Entry next{entry.job, entry.cancelled, entry.interval};
            // Counted from the due time, so repeats do not drift: an interval of 2 armed at 0 runs
            // at 2 and 4 during advance(5), and waits next for 6.
            schedule(due + entry.interval, std::move(next));
        } else {
            *entry.cancelled = true;  // fired: the handle reads inactive, as in the real loop
        }
        entry.job();
        return true;
    }
}

void VirtualMainLoop::runPending() {
    while (runNextDue(m_time)) {
    }
}

void VirtualMainLoop::advanceTo(double time) {
    while (runNextDue(time)) {
    }
    // Covers the rest of the way after the last due job, from 4 to 5 in that example.
    m_time = std::max(m_time.load(), time);
}

void VirtualMainLoop::advance(double seconds) { advanceTo(m_time + seconds); }

size_t VirtualMainLoop::pendingCount() const {
    std::lock_guard hold(m_lock);
    return size_t(std::count_if(m_queue.begin(), m_queue.end(), [](const auto& kv) { return !*kv.second.cancelled; }));
}

}  // namespace tevra::test
