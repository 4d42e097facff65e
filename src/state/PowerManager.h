#pragma once
// Watches the machine and its user for what decides whether the weather may run and whether it
// must be calm: sleep, display sleep, screen lock, low-power mode, reduce motion, screen sharing,
// a camera or microphone in use (a call), and the minute of the day (quiet hours).
//
// Its observable values are read by the overlay manager's apply step inside a tracking scope, which
// runs again when one of them changes. Notices come from a PowerNotices source; every 5 s a poll
// reads the process table and, while calls are watched, the camera and microphone, each on its own
// background queue, one read at a time. Main thread only; made with make() because timers and
// background answers hold it weakly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/MainLoop.h"
#include "platform/Observation.h"
#include "platform/desktop/PowerNotices.h"
#include "platform/desktop/PresenceProbe.h"

namespace tevra {

class SerialQueue;

class PowerManager : public std::enable_shared_from_this<PowerManager> {
public:
    static constexpr double pollInterval = 5;       // seconds
    static constexpr double pollTolerance = 1;      // seconds
    // A background read that has not answered by then is given up (its late answer is dropped)
    // and the next one runs on a fresh worker, so one stuck read cannot stop all later ones.
    static constexpr double readTimeout = 15;       // seconds
    // Given-up reads still waiting on their workers; while this many are stuck no new read starts.
    static constexpr int maxStuckReads = 3;

    static std::shared_ptr<PowerManager> make(std::shared_ptr<PowerNotices> notices,
                                              std::shared_ptr<PresenceProbe> probe);
    ~PowerManager();
    PowerManager(const PowerManager&) = delete;
    PowerManager& operator=(const PowerManager&) = delete;

    // Starts the notices, the 5 s poll, and polls once at once. Only the first call counts.
    void start();

    // Observable: each read registers with the current tracking scope.
    bool isAsleep() const { return m_isAsleep.get(); }
    bool displaysAsleep() const { return m_displaysAsleep.get(); }
    bool isLocked() const { return m_isLocked.get(); }
    bool lowPower() const { return m_lowPower.get(); }
    bool reduceMotion() const { return m_reduceMotion.get(); }
    bool isScreenSharing() const { return m_isScreenSharing.get(); }
    bool inCall() const { return m_inCall.get(); }
    int minuteOfDay() const { return m_minuteOfDay.get(); }  // hour * 60 + minute, local time
    // Asleep, displays asleep or locked; reads stop at the first true one.
    bool isPaused() const { return isAsleep() || displaysAsleep() || isLocked(); }

    // Whether the poll checks the camera and microphone (not observable).
    bool watchCalls() const { return m_watchCalls; }
    void setWatchCalls(bool on) { m_watchCalls = on; }
    bool checkingCall() const { return m_calls.inFlight; }

    void poll();
    void refreshMinuteAndCalls();

    // Process names that mean the screen is being shared.
    static const std::set<std::string>& sharingProcesses();

private:
    // One kind of background read: its queue, and at most one read in flight.
    struct BackgroundRead {
        const char* what;  // for the log: "process table", "call check"
        std::string queueName;
        std::unique_ptr<SerialQueue> queue;
        uint64_t generation = 0;  // answers of an older generation are dropped
        bool inFlight = false;
        TimerHandle timeout;
    };

    PowerManager(std::shared_ptr<PowerNotices> notices, std::shared_ptr<PresenceProbe> probe);
    void handle(PowerNotice notice);
    void applyProcessNames(const std::optional<std::set<std::string>>& names);
    void applyCallCheck(bool inUse);
    template <class R, class Read, class Apply>
    bool startRead(BackgroundRead PowerManager::*which, Read read, Apply apply);
    void readTimedOut(BackgroundRead PowerManager::*which, uint64_t generation);

    Observed<bool> m_isAsleep{false};
    Observed<bool> m_displaysAsleep{false};
    Observed<bool> m_isLocked{false};
    Observed<bool> m_lowPower;
    Observed<bool> m_reduceMotion;
    Observed<bool> m_isScreenSharing{false};
    Observed<bool> m_inCall{false};
    Observed<int> m_minuteOfDay;
    bool m_watchCalls = false;
    bool m_started = false;
    bool m_processTableFailing = false;  // logged once per run of failures
    bool m_loggedStuck = false;

    std::shared_ptr<PowerNotices> m_notices;
    std::shared_ptr<PresenceProbe> m_probe;
    TimerHandle m_sharingTimer;
    BackgroundRead m_scan{"process table", "tevra.power.processes", {}, 0, false, {}};
    BackgroundRead m_calls{"call check", "tevra.power.calls", {}, 0, false, {}};
    // Given-up reads whose workers are still busy (counted by the threads that wait for them).
    std::shared_ptr<std::atomic<int>> m_stuckReads = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tevra
