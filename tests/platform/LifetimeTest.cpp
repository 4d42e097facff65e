/*
 * Checks that callbacks tied to an owner run while it lives and turn into no-ops, or answer a
 * fallback, once it is gone. Owners are tied in two ways: through a lifetime token they hold,
 * which hands out guards, weak references and watches, or through a shared or weak pointer. Most
 * tests make callbacks, end or replace the owner, call again and compare the owner's own count
 * with one kept outside it. Calls belong to the main thread, while a watch may be read from
 * another.
 */
#include "platform/Lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/ThreadLoop.h"

using namespace tevra;

namespace {

// An owner as the program's controllers hold one: the token is its last member. Every call is also
// counted outside it (`reached`), so that a call reaching a destroyed owner shows without ASan.
struct Counter {
    explicit Counter(int& reached) : reached(&reached) {}
    // Points to a variable of the test, which outlives the owner. Copying or moving a Counter
    // copies the pointer, so all of them add to the same total.
    int* reached;
    int calls = 0;
    std::string heard;
    // Members are destroyed in reverse order, so as the last one this ends the callbacks before
    // the other members go.
    Lifetime lifetime;

    std::function<void()> tick() {
        // The closure has its own copy of the pointer and counts before it touches a member, so a
        // stray call shows up in the total even when the owner is gone.
        return lifetime.guard([this, r = reached] { ++*r, ++calls; });
    }
    std::function<void(const std::string&)> listen() {
        return lifetime.guard([this, r = reached](const std::string& s) { ++*r, heard += s; });
    }
    std::function<int()> answer() {
        return lifetime.guard([this, r = reached] { return ++*r, 40 + ++calls; });
    }
    // The owner arrives as an argument here instead of being captured, which covers the weak
    // reference route beside the token's own guard.
    std::function<void()> tickByRef() {
        return guarded(lifetime.ref(this), [r = reached](Counter& self) { ++*r, ++self.calls; });
    }
};

}  // namespace

TEST(Lifetime, CallbacksRunWhileTheOwnerLivesAndDoNothingAfter) {
    int reached = 0;
    auto owner = std::make_unique<Counter>(reached);
    auto tick = owner->tick();
    auto byRef = owner->tickByRef();
    auto listen = owner->listen();
    auto answer = owner->answer();
    const WeakRef<Counter> ref = owner->lifetime.ref(owner.get());

    tick();
    byRef();
    listen("snow");
    EXPECT_EQ(owner->calls, 2);
    EXPECT_EQ(owner->heard, "snow");
    // tick and byRef have brought calls to 2 and listen leaves it alone, so the answer is 40 + 3 =
    // 43.
    EXPECT_EQ(answer(), 43) << "a guarded callback hands back its value";
    EXPECT_EQ(ref.get(), owner.get());

    owner.reset();
    tick();
    byRef();
    listen("more");
    EXPECT_EQ(answer(), 0) << "a gone owner answers the value type's default";
    EXPECT_EQ(reached, 4) << "no call may reach the destroyed owner";
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_FALSE(ref);
}

TEST(Lifetime, CopiesOfACallbackShareItsOwnerAndMovedOnesKeepIt) {
    int reached = 0;
    auto owner = std::make_unique<Counter>(reached);
    std::function<void()> first = owner->tick();
    std::function<void()> copy = first;
    std::function<void()> moved = std::move(copy);
    auto posted = [job = moved] { job(); };  // as carried to a queue and back
    first();
    moved();
    posted();
    EXPECT_EQ(owner->calls, 3);
    owner.reset();
    first();
    moved();
    posted();
    EXPECT_EQ(reached, 3);
}

TEST(Lifetime, ACopiedOrMovedOwnerIsAnotherObject) {
    // Copying an owner gives the copy its own callbacks; those made before stay with the original.
    int reached = 0;
    auto original = std::make_unique<Counter>(reached);
    auto fromOriginal = original->tick();
    auto copy = std::make_unique<Counter>(*original);
    auto fromCopy = copy->tick();
    // Only the copy's token ends here. fromOriginal must still count, while fromCopy must do
    // nothing.
    copy.reset();
    fromOriginal();
    fromCopy();
    EXPECT_EQ(original->calls, 1) << "the copy's end must not end the original's callbacks";

    // The move carries calls = 1 along but not the callbacks: fromOriginal belongs to the old
    // object and does not follow to the new one. That is why the next tick brings the new owner to
    // 2.
    auto movedTo = std::make_unique<Counter>(std::move(*original));
    original.reset();
    fromOriginal();
    EXPECT_EQ(reached, 1) << "a callback of the moved-from owner must not reach anyone";
    auto fromMovedTo = movedTo->tick();
    fromMovedTo();
    EXPECT_EQ(movedTo->calls, 2);

    Counter assigned(reached);
    auto fromAssigned = assigned.tick();
    // Assignment copies calls = 2 into an owner whose callback already exists, so that callback
    // then makes it 3.
    assigned = *movedTo;  // keeps its own token: its callbacks still reach it
    fromAssigned();
    EXPECT_EQ(assigned.calls, 3);
}

TEST(Lifetime, EndingCallbacksSparesTheOnesMadeLater) {
    int reached = 0;
    Counter owner(reached);
    auto before = owner.tick();
    auto watch = owner.lifetime.watch();
    // Ends the callbacks without destroying the owner. The watch taken earlier reads ended, while
    // a tick or watch made afterwards belongs to a fresh life.
    owner.lifetime.endCallbacks();
    auto after = owner.tick();
    before();
    after();
    EXPECT_EQ(owner.calls, 1);
    EXPECT_TRUE(watch.ended());
    EXPECT_FALSE(owner.lifetime.watch().ended());
}

TEST(Lifetime, ASharedOwnerStaysAliveUntilItsCallReturns) {
    struct Shared {
        std::function<void()> dropLast;
        int calls = 0;
    };
    auto shared = std::make_shared<Shared>();
    std::weak_ptr<Shared> weak = shared;
    // The guard must hold the object only weakly between calls, or it would never expire, and
    // strongly during a call, because the body drops the last outside reference and then still
    // writes to the object.
    auto job = guarded(shared, [&](Shared& self) {
        self.dropLast();
        EXPECT_FALSE(weak.expired()) << "the object must outlive the call that dropped it";
        ++self.calls;
    });
    // Captures the test's pointer by reference, so the reset releases that very pointer and not a
    // copy of it.
    shared->dropLast = [&] { shared.reset(); };
    job();
    EXPECT_TRUE(weak.expired());
    job();  // gone: nothing runs
}

TEST(Lifetime, AGoneOwnersAnswerIsTheFallbackGiven) {
    // As a service that answers by reference (a list it keeps) or by value.
    static const std::string none = "none";
    int reached = 0;
    auto owner = std::make_shared<Counter>(reached);
    owner->heard = "kept";
    // std::cref passes the fallback by reference, so the address compared below is that of the
    // static string, which also outlives the callback.
    auto byRef = guarded(owner->lifetime.ref(owner.get()), std::cref(none),
                         [](Counter& c) -> const std::string& { return c.heard; });
    // The fallback is 7, and the caller's argument follows the owner: with calls at 0, byShared(2)
    // gives 0 + 2.
    auto byShared = guarded(owner, 7, [](Counter& c, int add) { return c.calls + add; });
    auto byWeak = guarded(std::weak_ptr<Counter>(owner), -1, [](Counter& c) { return c.calls; });
    EXPECT_EQ(&byRef(), &owner->heard);
    EXPECT_EQ(byShared(2), 2);
    EXPECT_EQ(byWeak(), 0);
    // byShared was made from the shared pointer, yet it must not keep the owner alive; otherwise
    // it would answer 2 again instead of 7.
    owner.reset();
    EXPECT_EQ(&byRef(), &none) << "a reference answer must be the fallback itself, not a copy";
    EXPECT_EQ(byShared(2), 7);
    EXPECT_EQ(byWeak(), -1);
    EXPECT_EQ(guarded(std::weak_ptr<Counter>(), [](Counter& c) { return c.calls; })(), 0)
        << "a reference to nothing is gone from the start";
}

TEST(Lifetime, AnOwnerEndedInsideItsOwnCallbackIsGoneForTheNextCall) {
    // A notice that destroys its listener, then notifies it again in the same turn.
    int reached = 0;
    auto owner = std::make_unique<Counter>(reached);
    std::function<void()> again = owner->tickByRef();
    // The outer body neither counts nor touches its owner after the reset, so anything in the
    // total could only come from the inner call.
    auto destroyThenCall = guarded(owner->lifetime.ref(owner.get()), [&](Counter&) {
        owner.reset();
        again();
    });
    destroyThenCall();
    EXPECT_EQ(reached, 0) << "the second call reached an owner destroyed by the first";
}

TEST(Lifetime, AWatchReadsTheOwnersEndOnAnyThread) {
    int reached = 0;
    auto owner = std::make_unique<Counter>(reached);
    const Lifetime::Watch watch = owner->lifetime.watch();
    // Starts as true so that reading false proves the thread really wrote its answer. The join
    // comes before each check, so the plain bool is not shared between running threads.
    bool endedThere = true;
    std::thread([&] { endedThere = watch.ended(); }).join();
    EXPECT_FALSE(endedThere);
    owner.reset();
    std::thread([&] { endedThere = watch.ended(); }).join();
    EXPECT_TRUE(endedThere);
    EXPECT_TRUE(Lifetime::Watch().ended()) << "a watch of nothing reads ended";
}

TEST(LifetimeDeathTest, CallingOffTheMainThreadAborts) {
    // This style runs the test binary anew for each death check instead of continuing in a bare
    // fork, which suits statements that involve threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto offMain = test::runOffTheMainThread;
    int reached = 0;
    Counter owner(reached);
    auto tick = owner.tick();
    auto byRef = owner.tickByRef();
    const WeakRef<Counter> ref = owner.lifetime.ref(&owner);
    EXPECT_DEATH(offMain([&] { tick(); }), "a guarded callback used off the main thread");
    EXPECT_DEATH(offMain([&] { byRef(); }), "a weak reference used off the main thread");
    EXPECT_DEATH(offMain([&] { (void)ref.get(); }), "a weak reference used off the main thread");
    // Carrying one through another thread is fine; only calling it there is not.
    std::function<void()> carried;
    offMain([&] { carried = tick; });
    carried();
    // The aborting calls ran in child processes, so only the carried call has counted here.
    EXPECT_EQ(owner.calls, 1);
}
