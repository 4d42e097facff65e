/*
 * Checks the virtual main loop and the serial queues. The loop needs no real waiting: posted jobs
 * run on runPending or advance, and its clocks move only as far as the test advances them. The
 * threaded queues run for real, so those tests synchronise through a condition variable, promises
 * and atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/SerialQueue.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::VirtualMainLoop;

TEST(VirtualMainLoop, RunsDueJobsInTimeThenPostingOrder) {
    VirtualMainLoop loop;
    std::string order;
    // Posted first but due last, so the order of posting alone cannot give the expected result.
    loop.after(2, [&] { order += "c"; });
    loop.after(1, [&] { order += "a"; });
    loop.after(1, [&] { order += "b"; });
    loop.post([&] { order += "0"; });
    loop.runPending();
    EXPECT_EQ(order, "0");
    loop.advance(1.5);
    EXPECT_EQ(order, "0ab");
    EXPECT_DOUBLE_EQ(loop.media(), 1.5);
    loop.advance(1);
    EXPECT_EQ(order, "0abc");
}

TEST(VirtualMainLoop, CancelledJobsNeverRun) {
    VirtualMainLoop loop;
    int runs = 0;
    auto h = loop.after(1, [&] { ++runs; });
    EXPECT_TRUE(h.isActive());
    h.cancel();
    EXPECT_FALSE(h.isActive());
    loop.advance(5);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(VirtualMainLoop, RepeatingTimerSeesItsOwnTimeAndCanStopItself) {
    VirtualMainLoop loop;
    std::vector<double> times;
    // Declared before the timer is made so that the job can capture it by reference and cancel
    // itself through it.
    TimerHandle h;
    h = loop.every(0.5, 0.1, [&] {
        times.push_back(loop.media());
        if (times.size() == 3) h.cancel();
    });
    loop.advance(10);
    // One advance of 10 covers all firings, yet each reads its own due time and not the end of the
    // advance. Multiples of 0.5 are exact in binary, so comparing for equality works.
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0, 1.5}));
}

TEST(VirtualMainLoop, JobsPostedByJobsRunAfterThem) {
    VirtualMainLoop loop;
    std::string order;
    loop.post([&] {
        order += "a";
        loop.post([&] { order += "c"; });
        order += "b";
    });
    loop.runPending();
    EXPECT_EQ(order, "abc");
}

TEST(VirtualMainLoop, WallClockFollowsVirtualTime) {
    VirtualMainLoop loop(1000);
    loop.advance(2.5);
    EXPECT_DOUBLE_EQ(loop.now(), 1002.5);
    // Sets a new base for the wall clock: the next second gives 50 + 1, and the 2.5 already passed
    // no longer counts.
    loop.setWallTime(50);
    loop.advance(1);
    EXPECT_DOUBLE_EQ(loop.now(), 51);
}

TEST(SerialQueue, RunsJobsInOrderOffTheCallingThread) {
    auto q = SerialQueue::make("app.tevra.test");
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> seen;
    std::atomic<bool> offThread{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i)
        q->dispatch([&, i] {
            if (std::this_thread::get_id() == caller) offThread = false;
            std::lock_guard lock(m);
            seen.push_back(i);
            cv.notify_all();
        });
    std::unique_lock lock(m);
    // The predicate is checked under the mutex, so jobs that finished before the wait began are
    // not missed. The timeout turns a stuck queue into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(offThread);
}

TEST(SerialQueue, FactoryCanMakeInlineQueues) {
    SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
    auto q = SerialQueue::make("inline");
    int ran = 0;
    q->dispatch([&] { ++ran; });
    // No wait is needed, because the inline queue runs the job within dispatch.
    EXPECT_EQ(ran, 1);
    // The factory is shared by the whole process; clearing it keeps later tests from getting
    // inline queues.
    SerialQueue::setFactory({});
}

TEST(SerialQueue, DestructionFinishesTheRunningJobDropsTheQueuedOnesAndJoins) {
    std::atomic<int> ran{0};
    std::atomic<bool> firstFinished{false};
    std::promise<void> started, release;
    auto queued = std::make_shared<int>(0);  // each queued job holds a copy; dropping them frees it
    auto q = std::make_unique<ThreadSerialQueue>("dropper");
    // A shared future can be copied, which keeps the job itself copyable; a plain future would
    // make it move-only.
    q->dispatch([&, gate = release.get_future().share()] {
        started.set_value();
        gate.wait();
        ++ran;
        firstFinished = true;
    });
    for (int i = 0; i < 100; ++i) q->dispatch([&ran, queued] { ++ran; });
    // Ensures the first job is already running; otherwise destruction could drop it along with the
    // queued ones.
    started.get_future().wait();

    // Destruction blocks until the first job ends, and this thread is the one that releases it, so
    // the reset needs a thread of its own.
    std::thread destroyer([&] { q.reset(); });
    // The destructor has dropped the queued jobs once nothing but this test holds `queued`.
    for (int i = 0; i < 1000 && queued.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(queued.use_count(), 1) << "queued jobs were not dropped while the first one ran";
    EXPECT_FALSE(firstFinished);
    release.set_value();
    destroyer.join();
    EXPECT_TRUE(firstFinished) << "destruction must wait for the running job";
    // Only the first job counted; none of the hundred queued ones ran.
    EXPECT_EQ(ran.load(), 1);
}
