#pragma once
// The machine's power and session notices on Linux:
//   sleep and wake        logind's PrepareForSleep on the system bus;
//   lock and unlock       our logind session's Lock and Unlock signals and its LockedHint;
//   low power             power-profiles-daemon's active profile is "power-saver";
//   reduce motion         the desktop's animation setting through the settings portal
//                         (org.gnome.desktop.interface enable-animations off) on the session bus;
//   display sleep         the X server's DPMS power level, read every 5 s on a background queue.
// Every call is asynchronous; a service that is missing reads as "not" and is logged once.
// Main thread only (it needs a running Qt event loop).

#include <memory>
#include <string>

#include "platform/desktop/PowerNotices.h"

namespace tevra {

class LinuxPowerNoticesImpl;

class LinuxPowerNotices final : public PowerNotices {
public:
    struct Options {
        std::string systemBus;     // bus address; empty: the machine's system bus
        std::string sessionBus;    // bus address; empty: the user's session bus
        bool displaySleep = true;  // read the X server's DPMS state ($DISPLAY)
    };
    LinuxPowerNotices();
    explicit LinuxPowerNotices(Options options);
    ~LinuxPowerNotices() override;

    bool lowPowerEnabled() const override;
    bool reduceMotionEnabled() const override;
    void startNotices(Handler handler) override;

private:
    std::unique_ptr<LinuxPowerNoticesImpl> m_impl;
};

}  // namespace tevra
