#include "state/PowerManager.h"

#include <atomic>
#include <cassert>
#include <thread>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "state/Calendar.h"

namespace tevra {

namespace {

// A date the calendar cannot place counts as minute 0.
int currentMinuteOfDay() {
    const auto parts = Calendar::current().components(Clock::current().now());
    return parts ? parts->hour * 60 + parts->minute : 0;
}

const char* bit(bool on) { return on ? "1" : "0"; }

// A queue's destructor waits for the job it is running; a stuck job would block the main thread,
// so a spare thread does the waiting. `stuck` counts the queues still waiting.
void retire(std::unique_ptr<SerialQueue> queue, std::shared_ptr<std::atomic<int>> stuck) {
    if (!queue) return;
    ++*stuck;
    std::thread([queue = std::move(queue), stuck = std::move(stuck)]() mutable {
        queue.reset();
        --*stuck;
    }).detach();
}

}  // namespace

const std::set<std::string>& PowerManager::sharingProcesses() {
    // Linux processes that serve the live X desktop to a remote viewer while they run: x11vnc and
    // TigerVNC's x0vncserver, KDE's krfb, GNOME's vino-server and gnome-remote-desktop (process
    // names are cut to 15 bytes, hence "gnome-remote-de").
    static const std::set<std::string> names{"x11vnc", "x0vncserver", "krfb", "vino-server", "gnome-remote-de"};
    return names;
}

std::shared_ptr<PowerManager> PowerManager::make(std::shared_ptr<PowerNotices> notices,
                                                 std::shared_ptr<PresenceProbe> probe) {
    return std::shared_ptr<PowerManager>(new PowerManager(std::move(notices), std::move(probe)));
}

PowerManager::PowerManager(std::shared_ptr<PowerNotices> notices, std::shared_ptr<PresenceProbe> probe)
    : m_lowPower(notices->lowPowerEnabled()),
      m_reduceMotion(notices->reduceMotionEnabled()),
      m_minuteOfDay(currentMinuteOfDay()),
      m_notices(std::move(notices)),
      m_probe(std::move(probe)) {}

PowerManager::~PowerManager() {
    m_sharingTimer.cancel();
    m_scan.timeout.cancel();
    m_calls.timeout.cancel();
    // The queues finish a read in progress (a stuck one was handed off when it timed out); its
    // answer then finds the watcher gone.
}

void PowerManager::start() {
    assert(MainLoop::main().isMainThread());
    if (m_started) return;
    m_started = true;
    std::weak_ptr<PowerManager> weak = weak_from_this();
    m_notices->startNotices([weak](PowerNotice notice) {
        if (auto self = weak.lock()) self->handle(notice);
    });
    m_sharingTimer = MainLoop::main().every(pollInterval, pollTolerance, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
    poll();
}

void PowerManager::handle(PowerNotice notice) {
    assert(MainLoop::main().isMainThread());
    switch (notice) {
    case PowerNotice::WillSleep: m_isAsleep.set(true); break;
    case PowerNotice::DidWake: m_isAsleep.set(false); break;
    case PowerNotice::ScreensDidSleep: m_displaysAsleep.set(true); break;
    case PowerNotice::ScreensDidWake: m_displaysAsleep.set(false); break;
    case PowerNotice::ScreenLocked: m_isLocked.set(true); break;
    case PowerNotice::ScreenUnlocked: m_isLocked.set(false); break;
    case PowerNotice::PowerStateChanged: m_lowPower.set(m_notices->lowPowerEnabled()); break;
    case PowerNotice::DisplayOptionsChanged: m_reduceMotion.set(m_notices->reduceMotionEnabled()); break;
    }
    Log::info(std::string("Tevra power: asleep=") + bit(m_isAsleep.peek()) +
              " displaysAsleep=" + bit(m_displaysAsleep.peek()) + " locked=" + bit(m_isLocked.peek()) +
              " lowPower=" + bit(m_lowPower.peek()) + " reduceMotion=" + bit(m_reduceMotion.peek()));
}

void PowerManager::poll() {
    assert(MainLoop::main().isMainThread());
    refreshMinuteAndCalls();
    // One scan at a time: a poll that finds the last one still reading leaves it to answer.
    if (m_scan.inFlight) return;
    startRead<std::optional<std::set<std::string>>>(
        &PowerManager::m_scan, [probe = m_probe] { return probe->processNames(); },
        [](PowerManager& self, const std::optional<std::set<std::string>>& names) {
            self.applyProcessNames(names);
        });
}

void PowerManager::refreshMinuteAndCalls() {
    m_minuteOfDay.set(currentMinuteOfDay());
    if (m_watchCalls) {
        if (m_calls.inFlight) return;
        // While asleep or locked inCall keeps its value.
        if (isPaused()) return;
        startRead<bool>(
            &PowerManager::m_calls,
            [probe = m_probe] { return probe->cameraInUse() || probe->microphoneInUse(); },
            [](PowerManager& self, bool inUse) { self.applyCallCheck(inUse); });
        return;
    }
    if (m_inCall.peek()) m_inCall.set(false);
}

void PowerManager::applyProcessNames(const std::optional<std::set<std::string>>& names) {
    // An unreadable table says nothing about sharing: keep the last state rather than show the
    // weather in the middle of a screen share.
    if (!names) {
        if (!m_processTableFailing)
            Log::error("Tevra power: cannot read the process table; keeping the last screen-sharing state");
        m_processTableFailing = true;
        return;
    }
    m_processTableFailing = false;
    bool sharing = false;
    for (const auto& name : sharingProcesses()) {
        if (names->count(name)) {
            sharing = true;
            break;
        }
    }
    if (m_isScreenSharing.set(sharing))
        Log::info(std::string("Tevra power: screen sharing=") + bit(sharing));
}

void PowerManager::applyCallCheck(bool inUse) {
    if (m_inCall.set(inUse))
        Log::info(std::string("Tevra power: camera or microphone in use=") + bit(inUse));
}

template <class R, class Read, class Apply>
bool PowerManager::startRead(BackgroundRead PowerManager::*which, Read read, Apply apply) {
    BackgroundRead& r = this->*which;
    if (m_stuckReads->load() >= maxStuckReads) {
        if (!m_loggedStuck)
            Log::error("Tevra power: background reads do not answer; waiting for them before reading again");
        m_loggedStuck = true;
        return false;
    }
    if (!r.queue) r.queue = SerialQueue::make(r.queueName);
    r.inFlight = true;
    const uint64_t generation = ++r.generation;
    std::weak_ptr<PowerManager> weak = weak_from_this();
    r.timeout = MainLoop::main().after(readTimeout, [weak, which, generation] {
        if (auto self = weak.lock()) self->readTimedOut(which, generation);
    });
    r.queue->dispatch([weak, which, generation, read = std::move(read), apply = std::move(apply)] {
        R result = read();
        // A late answer may come after the program removed its loop at quit: it is then dropped.
        MainLoop::postToMain([weak, which, generation, apply, result = std::move(result)] {
            auto self = weak.lock();
            if (!self) return;  // the watcher is gone: drop the answer
            BackgroundRead& r = (*self).*which;
            if (!r.inFlight || r.generation != generation) return;  // a late answer: dropped
            r.inFlight = false;
            r.timeout.cancel();
            apply(*self, result);
        });
    });
    return true;
}

void PowerManager::readTimedOut(BackgroundRead PowerManager::*which, uint64_t generation) {
    BackgroundRead& r = this->*which;
    if (!r.inFlight || r.generation != generation) return;
    r.inFlight = false;
    ++r.generation;
    retire(std::move(r.queue), m_stuckReads);
    Log::error(std::string("Tevra power: the ") + r.what + " did not answer in " +
               std::to_string(int(readTimeout)) + " s; the next one starts on a fresh worker");
}

}  // namespace tevra
