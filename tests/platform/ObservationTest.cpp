/*
 * Checks that a tracked body runs again after a value it read has changed. Reading through get
 * inside trackChanges records the value; a set that changes it queues a single re-run on the main
 * loop, and that run records its reads afresh. The tests therefore set values, let the loop run
 * and count the runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Observation.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::VirtualMainLoop;

namespace {
struct Model {
    Observed<int> a{0};
    Observed<int> b{0};
    Observed<double> d{0.0};
};
}  // namespace

class Tracking : public testing::Test {
protected:
    VirtualMainLoop loop;
    Model model;
    int runs = 0;
};

TEST_F(Tracking, RunsOnceAtOnceThenOncePerBurst) {
    trackChanges([&] {
        ++runs;
        (void)model.a.get();
        (void)model.b.get();
    });
    EXPECT_EQ(runs, 1);
    model.a.set(1);
    model.b.set(2);
    // All three sets fall before the loop runs, so they share one re-run.
    model.a.set(3);
    EXPECT_EQ(runs, 1);  // never inside the setter
    loop.runPending();
    EXPECT_EQ(runs, 2);
    loop.runPending();
    EXPECT_EQ(runs, 2);
    model.b.set(5);
    loop.runPending();
    EXPECT_EQ(runs, 3);
}

TEST_F(Tracking, EqualValuesDoNotNotifyButNaNAlwaysDoes) {
    trackChanges([&] {
        ++runs;
        (void)model.a.get();
        (void)model.d.get();
    });
    model.a.set(0);
    model.d.set(0.0);
    loop.runPending();
    EXPECT_EQ(runs, 1);
    // NaN compares unequal even to itself, so storing it over another NaN still counts as a
    // change.
    model.d.set(NAN);
    loop.runPending();
    EXPECT_EQ(runs, 2);
    model.d.set(NAN);
    loop.runPending();
    EXPECT_EQ(runs, 3);
}

TEST_F(Tracking, BodyThatReadNothingIsNeverRunAgain) {
    trackChanges([&] { ++runs; });
    model.a.set(1);
    loop.runPending();
    EXPECT_EQ(runs, 1);
}

TEST_F(Tracking, ReRunRecordsAFreshScope) {
    bool readB = false;
    trackChanges([&] {
        ++runs;
        if (readB) (void)model.b.get();
        else (void)model.a.get();
    });
    // A plain bool notifies nobody. The set of a below causes the re-run, which then takes the
    // other branch and swaps a for b in the recorded reads.
    readB = true;
    model.a.set(1);
    loop.runPending();
    EXPECT_EQ(runs, 2);
    model.a.set(2);  // no longer read
    loop.runPending();
    EXPECT_EQ(runs, 2);
    model.b.set(1);
    loop.runPending();
    EXPECT_EQ(runs, 3);
}

TEST_F(Tracking, WeakOwnerStopsTheLoop) {
    auto owner = std::make_shared<int>(0);
    // Capturing the owner strongly would keep it alive for as long as the body stays registered.
    // Returning before the read records nothing, so the second set below queues no job.
    trackChanges([&, w = std::weak_ptr<int>(owner)] {
        auto o = w.lock();
        if (!o) return;
        ++*o;
        (void)model.a.get();
    });
    EXPECT_EQ(*owner, 1);
    std::weak_ptr<int> watch = owner;
    owner.reset();
    model.a.set(1);
    loop.runPending();
    model.a.set(2);
    loop.runPending();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(Tracking, UntrackedReadsAreNotRecorded) {
    trackChanges([&] {
        ++runs;
        // Neither an untracked get nor a peek leaves a record, so the body depends on nothing.
        untracked([&] { (void)model.a.get(); });
        (void)model.b.peek();
    });
    model.a.set(1);
    model.b.set(1);
    loop.runPending();
    EXPECT_EQ(runs, 1);
}

TEST_F(Tracking, ObservedPropertyDestroyedBeforeTheScope) {
    auto temp = std::make_unique<Observed<int>>(0);
    trackChanges([&] {
        ++runs;
        if (temp) (void)temp->get();
        (void)model.a.get();
    });
    // The scope has recorded this value and outlives it. The later change to a must still re-run
    // the body, which checks the pointer before reading.
    temp.reset();
    model.a.set(1);
    loop.runPending();
    EXPECT_EQ(runs, 2);
}
