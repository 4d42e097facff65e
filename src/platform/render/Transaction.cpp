#include "platform/render/Transaction.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainLoop.h"

namespace tevra {

namespace {

struct Frame {
    std::function<void()> completion;
    double animationsEnd = -std::numeric_limits<double>::infinity();
    std::optional<double> mediaTime;
};

struct State {
    std::vector<Frame> explicitFrames;
    std::optional<Frame> implicitFrame;
    // Alive while a posted flush waits in the main loop; expires when it ran or was dropped with
    // its loop, so that a new implicit transaction always gets a flush of its own.
    std::weak_ptr<int> pendingFlush;
    bool changed = false;
    uint64_t nextObserver = 1;
    std::map<uint64_t, std::shared_ptr<std::function<void()>>> observers;
    std::vector<uint64_t> notifying;  // reused by every commit, so a frame allocates nothing here
    bool notifyingNow = false;
};

State& state() {
    static State s;
    return s;
}

void runLater(double delay, std::function<void()> job) {
    if (!MainLoop::hasMain()) {
        job();
        return;
    }
    if (delay > 0) MainLoop::main().after(delay, std::move(job));
    else MainLoop::main().post(std::move(job));
}

void scheduleCompletion(Frame& frame) {
    const double end = frame.animationsEnd;
    if (!frame.completion || (std::isinf(end) && end > 0)) return;  // endless: never
    const double delay = std::isinf(end) ? 0 : end - Clock::current().media();
    runLater(delay, std::move(frame.completion));
}

void notifyIfChanged() {
    State& s = state();
    // A commit made by an observer is reported after the current round, never nested in it.
    if (s.notifyingNow) return;
    s.notifyingNow = true;
    while (s.changed) {
        s.changed = false;
        // Observers may add or remove observers: run over the ids registered now, skipping removed ones.
        auto& ids = s.notifying;
        ids.clear();
        for (const auto& entry : s.observers) ids.push_back(entry.first);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = s.observers.find(ids[i]);
            if (it == s.observers.end()) continue;
            const auto fn = it->second;  // alive while it runs, even if it removes itself
            (*fn)();
        }
    }
    s.notifyingNow = false;
}

Frame& openImplicit() {
    State& s = state();
    if (!s.implicitFrame) s.implicitFrame.emplace();
    if (MainLoop::hasMain() && s.pendingFlush.expired()) {
        auto token = std::make_shared<int>(0);
        s.pendingFlush = token;
        MainLoop::main().post([token] { Transaction::flush(); });
    }
    return *s.implicitFrame;
}

}  // namespace

void Transaction::begin() {
    requireMainThread("a transaction");
    state().explicitFrames.emplace_back();
}

void Transaction::commit() {
    requireMainThread("a transaction");
    State& s = state();
    if (s.explicitFrames.empty()) return;
    Frame f = std::move(s.explicitFrames.back());
    s.explicitFrames.pop_back();
    scheduleCompletion(f);
    if (s.explicitFrames.empty()) notifyIfChanged();
}

void Transaction::flush() {
    requireMainThread("a transaction");
    State& s = state();
    if (s.implicitFrame) {
        Frame f = std::move(*s.implicitFrame);
        s.implicitFrame.reset();
        scheduleCompletion(f);
    }
    if (s.explicitFrames.empty()) notifyIfChanged();
}

void Transaction::setCompletion(std::function<void()> completion) {
    requireMainThread("a transaction");
    State& s = state();
    if (!s.explicitFrames.empty()) s.explicitFrames.back().completion = std::move(completion);
    else openImplicit().completion = std::move(completion);
}

double Transaction::mediaTime() {
    State& s = state();
    for (auto it = s.explicitFrames.rbegin(); it != s.explicitFrames.rend(); ++it)
        if (it->mediaTime) return *it->mediaTime;
    if (s.implicitFrame && s.implicitFrame->mediaTime) return *s.implicitFrame->mediaTime;
    return Clock::current().media();
}

void Transaction::setMediaTime(double mediaTime) {
    requireMainThread("a transaction");
    if (!std::isfinite(mediaTime)) return;
    State& s = state();
    if (!s.explicitFrames.empty()) s.explicitFrames.back().mediaTime = mediaTime;
    else openImplicit().mediaTime = mediaTime;
}

uint64_t Transaction::addCommitObserver(std::function<void()> observer) {
    requireMainThread("a transaction");
    State& s = state();
    const uint64_t id = s.nextObserver++;
    s.observers.emplace(id, std::make_shared<std::function<void()>>(std::move(observer)));
    return id;
}

void Transaction::removeCommitObserver(uint64_t id) { state().observers.erase(id); }

void Transaction::noteChange() {
    State& s = state();  // layers checked the thread
    s.changed = true;
    if (!s.explicitFrames.empty()) return;
    openImplicit();
    if (!MainLoop::hasMain()) flush();  // no loop to wait for (tools, some tests)
}

void Transaction::noteAnimation(double end) {
    State& s = state();
    if (s.explicitFrames.empty()) openImplicit();
    for (Frame& f : s.explicitFrames) f.animationsEnd = std::max(f.animationsEnd, end);
    if (s.implicitFrame) s.implicitFrame->animationsEnd = std::max(s.implicitFrame->animationsEnd, end);
    noteChange();
}

}  // namespace tevra
