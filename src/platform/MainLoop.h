#pragma once
// The main thread's job loop: post a job, run one later, run one repeatedly.
// The real loop is Qt's event loop (linux/QtMainLoop); tests use a virtual-time loop that they
// advance by hand (tests/support/VirtualMainLoop). post() may be called from any thread; everything
// else belongs to the main thread.

#include <functional>
#include <memory>

namespace tevra {

// Cancels a scheduled job. Copies share the job; a default handle cancels nothing. Active means
// "will still fire": a one-shot timer that has run reads inactive, inside its own job too.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() const {
        if (m_cancelled) *m_cancelled = true;
    }
    bool isActive() const { return m_cancelled && !*m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};

class MainLoop {
public:
    using Job = std::function<void()>;
    virtual ~MainLoop() = default;

    // Runs job as a new job of the main loop, after the jobs already posted. Thread-safe.
    virtual void post(Job job) = 0;
    // Runs job once after `seconds` (0: at the next turn of the loop). Any finite length works, months
    // included. Infinity never runs the job: the handle stays active until cancelled, like any timer
    // that has not fired. A negative or NaN delay is a caller's fault: logged, the job dropped, and
    // the handle returned inactive.
    virtual TimerHandle after(double seconds, Job job) = 0;
    // Runs job every `interval` seconds until cancelled; `tolerance` lets the loop coalesce wake-ups.
    // Lengths follow the rules of after().
    virtual TimerHandle every(double interval, double tolerance, Job job) = 0;
    // True on the thread that runs this loop's jobs.
    virtual bool isMainThread() const = 0;

    // The program's loop; set once at start (or by a test fixture).
    static MainLoop& main();
    static bool hasMain();
    // Installing or removing waits for a postToMain in progress, so a loop that was removed
    // receives nothing more and may be destroyed.
    static void setMain(MainLoop* loop);
    // Posts job to the installed loop from any thread; with none installed (the program is quitting)
    // the job is dropped and false returned. Background threads hand their answers back with it.
    static bool postToMain(Job job);

protected:
    // The length rules of after() and every(): false (with a log line) for a negative or NaN length.
    static bool acceptsDelay(double seconds, const char* what);
};

// Aborts with a message naming `what` when called off the main loop's thread (with a loop
// installed): main-thread objects used from a worker would race silently otherwise.
void requireMainThread(const char* what);

// Wraps a job so that it runs only while `owner` is alive.
template <class T, class F>
auto weakly(const std::shared_ptr<T>& owner, F&& f) {
    return [w = std::weak_ptr<T>(owner), f = std::forward<F>(f)]() mutable {
        if (auto self = w.lock()) f(*self);
    };
}

}  // namespace tevra
