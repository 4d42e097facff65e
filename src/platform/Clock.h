#pragma once
// Time sources, injected so that tests run on a virtual clock.
//   media(), uptime(): monotonic seconds (CLOCK_MONOTONIC on the real machine).
//   now(): wall time, seconds since the Unix epoch (UTC).

namespace tevra {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double media() const = 0;
    virtual double uptime() const = 0;
    virtual double now() const = 0;

    // The clock the program reads. Defaults to the system clock; tests install a virtual one.
    static Clock& current();
    static void setCurrent(Clock* clock);  // nullptr restores the system clock
};

class SystemClock final : public Clock {
public:
    double media() const override;
    double uptime() const override;
    double now() const override;
};

}  // namespace tevra
