#pragma once
// A serial background queue: jobs run one at a time, in order, off the main thread. Results go back
// to the main thread with MainLoop::postToMain(...), which drops them once the loop is gone. Tests
// swap the factory for inline queues so that background reads happen deterministically on the
// virtual clock.

#include <functional>
#include <memory>
#include <string>

namespace tevra {

class SerialQueue {
public:
    using Job = std::function<void()>;
    virtual ~SerialQueue() = default;
    virtual void dispatch(Job job) = 0;
    virtual const std::string& name() const = 0;

    // Makes a queue with the current factory (a worker thread unless a test replaced it).
    static std::unique_ptr<SerialQueue> make(const std::string& name);
    using Factory = std::function<std::unique_ptr<SerialQueue>(const std::string&)>;
    static void setFactory(Factory factory);  // empty restores worker threads
};

// One worker thread. The destructor finishes the job in progress, drops the rest, and joins.
class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string name);
    ~ThreadSerialQueue() override;
    void dispatch(Job job) override;
    const std::string& name() const override { return m_name; }

private:
    struct Impl;
    std::string m_name;
    std::unique_ptr<Impl> m_impl;
};

// Runs each job at once on the caller's thread.
class InlineSerialQueue final : public SerialQueue {
public:
    explicit InlineSerialQueue(std::string name) : m_name(std::move(name)) {}
    void dispatch(Job job) override { job(); }
    const std::string& name() const override { return m_name; }

private:
    std::string m_name;
};

}  // namespace tevra
