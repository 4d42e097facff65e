#pragma once
// A serial queue that keeps its jobs until the test runs them, for background loads that must
// still be in flight while the test acts.

#include <memory>
#include <string>
#include <vector>

#include "platform/SerialQueue.h"

namespace tevra::test {

class HeldSerialQueue final : public SerialQueue {
public:
    explicit HeldSerialQueue(std::vector<Job>& jobs) : m_jobs(jobs) {}
    void dispatch(Job job) override { m_jobs.push_back(std::move(job)); }
    const std::string& name() const override { return m_name; }

    // Makes every new queue one of these, all keeping their jobs in `jobs`.
    static void install(std::vector<Job>& jobs) {
        SerialQueue::setFactory([&jobs](const std::string&) { return std::make_unique<HeldSerialQueue>(jobs); });
    }

private:
    std::vector<Job>& m_jobs;
    std::string m_name = "held";
};

}  // namespace tevra::test
