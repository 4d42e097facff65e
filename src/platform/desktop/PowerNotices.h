#pragma once
// The machine's power and session notices: sleep and wake, display sleep, screen lock, the
// low-power mode and the reduce-motion setting. Real: logind, power-profiles-daemon, the desktop
// settings portal and the X server's DPMS state (linux/LinuxPowerNotices). Tests: a scripted fake.
// Main thread only; notices are delivered on the main thread.

#include <functional>

namespace tevra {

enum class PowerNotice {
    WillSleep,
    DidWake,
    ScreensDidSleep,
    ScreensDidWake,
    ScreenLocked,
    ScreenUnlocked,
    PowerStateChanged,      // read lowPowerEnabled() again
    DisplayOptionsChanged,  // read reduceMotionEnabled() again
};

class PowerNotices {
public:
    using Handler = std::function<void(PowerNotice)>;
    virtual ~PowerNotices() = default;

    // What the source knows now; a source that cannot tell answers false. Never blocks.
    virtual bool lowPowerEnabled() const = 0;
    virtual bool reduceMotionEnabled() const = 0;

    // Starts delivering notices to handler, for the life of this object. Called once. Notices for
    // answers that arrived before this call are delivered after it, on a later turn of the loop.
    virtual void startNotices(Handler handler) = 0;
};

}  // namespace tevra
