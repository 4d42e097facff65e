#pragma once
// Scripted power and presence sources for tests, and serial queues whose jobs wait until the test
// runs them (to hold a background read in flight, or let it answer late).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/SerialQueue.h"
#include "platform/desktop/PowerNotices.h"
#include "platform/desktop/PresenceProbe.h"

namespace tevra::test {

class FakePowerNotices final : public PowerNotices {
public:
    bool lowPowerEnabled() const override { return m_lowPower; }
    bool reduceMotionEnabled() const override { return m_reduceMotion; }
    void startNotices(Handler handler) override {
        ++m_starts;
        m_handler = std::move(handler);
    }

    // Changes the answer without a notice (a system flag read before start).
    void setLowPower(bool on) { m_lowPower = on; }
    void setReduceMotion(bool on) { m_reduceMotion = on; }
    // Delivers a notice now, as the main loop would.
    void send(PowerNotice notice) {
        if (m_handler) m_handler(notice);
    }
    int startCount() const { return m_starts; }

private:
    bool m_lowPower = false;
    bool m_reduceMotion = false;
    int m_starts = 0;
    Handler m_handler;
};

// Thread-safe, as the real probe must be.
class FakePresenceProbe final : public PresenceProbe {
public:
    std::optional<std::set<std::string>> processNames() override;
    bool cameraInUse() override;
    bool microphoneInUse() override;

    void setProcesses(std::set<std::string> names);
    void failProcessTable();  // until the next setProcesses
    void setCamera(bool on);
    void setMicrophone(bool on);
    int processReads() const;
    int deviceReads() const;  // camera and microphone reads together

private:
    mutable std::mutex m_mutex;
    std::optional<std::set<std::string>> m_processes{std::set<std::string>{}};
    bool m_camera = false;
    bool m_microphone = false;
    int m_processReads = 0;
    int m_deviceReads = 0;
};

// While alive, SerialQueue::make returns queues that keep their jobs until runNext(). Jobs outlive
// their queue, so a test can let a given-up read answer late.
class HeldQueues {
public:
    HeldQueues();
    ~HeldQueues();
    HeldQueues(const HeldQueues&) = delete;
    HeldQueues& operator=(const HeldQueues&) = delete;

    size_t pending(const std::string& queueName) const;
    // Runs the oldest waiting job of queues with that name; false when none waits.
    bool runNext(const std::string& queueName);
    // Runs every waiting job, also those that jobs add.
    void runAll();
    int queuesMade(const std::string& queueName) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace tevra::test
