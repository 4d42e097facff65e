#pragma once
// A cancellable run of main-loop jobs: the calendar's refresh and its auto-open sequence sleep
// with MainLoop::after between their steps. cancel() stops the run before its next step; copies
// share the run. Main thread.

#include <functional>
#include <memory>

namespace tevra {

class Task {
public:
    Task() = default;
    // `cancel` runs once, on the first cancel() of a run that has not finished.
    explicit Task(std::function<void()> cancel) : m_state(std::make_shared<State>(State{std::move(cancel)})) {}

    void cancel() const {
        if (!m_state || !m_state->cancel) return;
        auto cancel = std::move(m_state->cancel);
        m_state->cancel = nullptr;
        cancel();
    }
    // The run ended by itself: a later cancel() does nothing.
    void finish() const {
        if (m_state) m_state->cancel = nullptr;
    }
    bool isRunning() const { return m_state && m_state->cancel; }

private:
    struct State {
        std::function<void()> cancel;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace tevra
