#pragma once
// Queues made while one of these lives run their jobs at once on the caller's thread, so that
// background work happens deterministically; declare it before the objects whose queues it serves.

#include <memory>
#include <string>

#include "platform/SerialQueue.h"

namespace tevra::test {

// How deep the caller is inside queue jobs: fakes check it to tell work done on a queue from work
// done on the main thread.
inline thread_local int queueDepth = 0;

class MarkedInlineQueue final : public SerialQueue {
public:
    explicit MarkedInlineQueue(std::string name) : m_name(std::move(name)) {}
    void dispatch(Job job) override {
        ++queueDepth;
        job();
        --queueDepth;
    }
    const std::string& name() const override { return m_name; }

private:
    std::string m_name;
};

struct InlineQueues {
    InlineQueues() {
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<MarkedInlineQueue>(n); });
    }
    ~InlineQueues() { SerialQueue::setFactory({}); }
    InlineQueues(const InlineQueues&) = delete;
    InlineQueues& operator=(const InlineQueues&) = delete;
};

}  // namespace tevra::test
