#pragma once
// Queues made while one of these lives run their jobs at once on the caller's thread, so that
// background work happens deterministically; declare it before the objects whose queues it serves.

#include <memory>
#include <string>

#include "platform/SerialQueue.h"

namespace tevra::test {

struct InlineQueues {
    InlineQueues() {
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
    }
    ~InlineQueues() { SerialQueue::setFactory({}); }
    InlineQueues(const InlineQueues&) = delete;
    InlineQueues& operator=(const InlineQueues&) = delete;
};

}  // namespace tevra::test
