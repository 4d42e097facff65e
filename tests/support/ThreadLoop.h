#pragma once
// A main loop whose main thread is the one that made it, for tests of what must abort off the main
// thread (the virtual loop answers yes on every thread). It runs nothing.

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

}  // namespace tevra::test
