#pragma once
// Keeps AppState::doorWaiting up to date: true while a calendar door of this season year is
// unlocked and not yet opened, so that the tray icon carries its badge. Re-checked at once when the
// saved state, the season or the flag changes, and every 60 s (a door unlocks at midnight while
// nothing else changes). Main thread only.

#include <memory>

#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "state/Calendar.h"

namespace tevra {

class AppState;
class SeasonEngine;
class Store;
struct EventProgram;

class DoorWatch {
public:
    static constexpr double interval = 60;   // seconds
    static constexpr double tolerance = 10;  // seconds

    DoorWatch() = default;
    ~DoorWatch();
    DoorWatch(const DoorWatch&) = delete;
    DoorWatch& operator=(const DoorWatch&) = delete;

    // The three outlive the watch (the program's shared instances).
    void start(AppState& state, SeasonEngine& seasons, Store& store);
    bool isStarted() const { return m_timer.isActive(); }

    static void check(AppState& state, SeasonEngine& seasons, Store& store);
    // Whether an unlocked door of now's season year is not opened; false without a program.
    static bool doorWaiting(const EventProgram* program, const Store& store, Date now,
                            const Calendar& calendar = Calendar::current());

private:
    TimerHandle m_timer;
    // The tracking body runs only while the watch lives, so a test that drops the store first is safe.
    Lifetime m_lifetime;
};

}  // namespace tevra
