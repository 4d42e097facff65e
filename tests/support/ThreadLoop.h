#pragma once
// A main loop whose main thread is the one that made it, for tests of what must abort off the main
// thread (the virtual loop answers yes on every thread). It runs nothing.

#include <functional>
#include <thread>

#include "platform/MainLoop.h"

namespace tevra::test {

class ThreadLoop final : public MainLoop {
public:
    void post(Job) override {}
    TimerHandle after(double, Job) override { return {}; }
    TimerHandle every(double, double, Job) override { return {}; }
    bool isMainThread() const override { return std::this_thread::get_id() == m_thread; }

private:
    std::thread::id m_thread = std::this_thread::get_id();
};

// Runs `job` on a thread of its own while the calling thread is the main one.
inline void runOffTheMainThread(const std::function<void()>& job) {
    ThreadLoop loop;
    MainLoop::setMain(&loop);
    std::thread(job).join();
    MainLoop::setMain(nullptr);
}

}  // namespace tevra::test
