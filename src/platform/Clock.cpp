/*
 * Callers reach the time through one atomic pointer that can be swapped while the program runs;
 * while it is null, a system clock built on first use answers.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace tevra {

namespace {
std::atomic<Clock*> g_current{nullptr};

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

Clock& Clock::current() {
    static SystemClock system;
    Clock* c = g_current.load();
    return c ? *c : system;
}

// Only the pointer is kept, so the clock must outlive its use as the current one.
void Clock::setCurrent(Clock* clock) { g_current.store(clock); }

double SystemClock::media() const { return monotonicSeconds(); }
double SystemClock::uptime() const { return monotonicSeconds(); }
double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tevra
