/*
 * Implements a probe that gives scripted answers under a mutex, and a queue factory that parks
 * every dispatched job in one shared list. Each queue it makes adds its jobs there under its own
 * name; runNext and runAll take them off and call them on the caller's thread. The lock covers
 * only the list handling, not the job itself, so a running job may dispatch more work.
 */
#include "support/FakePowerSources.h"

#include <map>
#include <utility>

namespace tevra::test {

std::optional<std::set<std::string>> FakePresenceProbe::processNames() {
    std::lock_guard lock(m_mutex);
    ++m_processReads;
    return m_processes;
}

bool FakePresenceProbe::cameraInUse() {
    std::lock_guard lock(m_mutex);
    ++m_deviceReads;
    return m_camera;
}

bool FakePresenceProbe::microphoneInUse() {
    std::lock_guard lock(m_mutex);
    ++m_deviceReads;
    return m_microphone;
}

void FakePresenceProbe::setProcesses(std::set<std::string> names) {
    std::lock_guard lock(m_mutex);
    m_processes = std::move(names);
}

void FakePresenceProbe::failProcessTable() {
    // An absent set means the table could not be read, which callers can tell from an empty set, a
    // table with no names in it.
    std::lock_guard lock(m_mutex);
    m_processes.reset();
}

void FakePresenceProbe::setCamera(bool on) {
    std::lock_guard lock(m_mutex);
    m_camera = on;
}

void FakePresenceProbe::setMicrophone(bool on) {
    std::lock_guard lock(m_mutex);
    m_microphone = on;
}

int FakePresenceProbe::processReads() const {
    std::lock_guard lock(m_mutex);
    return m_processReads;
}

int FakePresenceProbe::deviceReads() const {
    std::lock_guard lock(m_mutex);
    return m_deviceReads;
}

// One deque serves all queues, so runAll follows the dispatch order across names, while runNext
// picks within it by name.
struct HeldQueues::State {
    mutable std::mutex mutex;
    std::deque<std::pair<std::string, SerialQueue::Job>> jobs;
    std::map<std::string, int> made;
};

namespace {
class HeldQueue final : public SerialQueue {
public:
    HeldQueue(std::string name, std::shared_ptr<HeldQueues::State> state)
        : m_name(std::move(name)), m_state(std::move(state)) {}
    void dispatch(Job job) override {
        std::lock_guard lock(m_state->mutex);
        m_state->jobs.emplace_back(m_name, std::move(job));
    }
    const std::string& name() const override { return m_name; }

private:
    std::string m_name;
    std::shared_ptr<HeldQueues::State> m_state;
};
}  // namespace

HeldQueues::HeldQueues() : m_state(std::make_shared<State>()) {
    // The factory captures the shared state and not `this`, so a queue that outlives the
    // HeldQueues object can still dispatch.
    SerialQueue::setFactory([state = m_state](const std::string& name) -> std::unique_ptr<SerialQueue> {
        {
            std::lock_guard lock(state->mutex);
            ++state->made[name];
        }
        return std::make_unique<HeldQueue>(name, state);
    });
}

HeldQueues::~HeldQueues() { SerialQueue::setFactory({}); }

size_t HeldQueues::pending(const std::string& queueName) const {
    std::lock_guard lock(m_state->mutex);
    size_t n = 0;
    for (const auto& [name, job] : m_state->jobs) n += name == queueName;
    return n;
}

bool HeldQueues::runNext(const std::string& queueName) {
    // Stays empty when no entry matches, which is how the check after the lock knows that nothing
    // was waiting.
    SerialQueue::Job job;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto it = m_state->jobs.begin(); it != m_state->jobs.end(); ++it) {
            if (it->first != queueName) continue;
            job = std::move(it->second);
            m_state->jobs.erase(it);
            break;
        }
    }
    if (!job) return false;
    // The mutex is already released: a job that dispatches to a held queue locks it again, and
    // std::mutex is not recursive.
    job();
    return true;
}

void HeldQueues::runAll() {
    for (;;) {
        SerialQueue::Job job;
        {
            // Locked anew for each job, so work added by the previous one is seen; a job that
            // keeps dispatching itself would keep this loop going.
            std::lock_guard lock(m_state->mutex);
            if (m_state->jobs.empty()) return;
            job = std::move(m_state->jobs.front().second);
            m_state->jobs.pop_front();
        }
        job();
    }
}

int HeldQueues::queuesMade(const std::string& queueName) const {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->made.find(queueName);
    return it == m_state->made.end() ? 0 : it->second;
}

}  // namespace tevra::test
