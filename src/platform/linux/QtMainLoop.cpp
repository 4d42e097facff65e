#include "platform/linux/QtMainLoop.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace tevra {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sub-20 ms waits need a precise timer; longer ones may be coalesced a little.
Qt::TimerType timerTypeFor(int ms) { return ms < 20 ? Qt::PreciseTimer : Qt::CoarseTimer; }

}  // namespace

// A timer too long for one QTimer: re-armed in steps until its deadline passes.
struct QtMainLoop::LongTimer {
    double deadline;  // m_uptime() seconds
    double interval;  // > 0: repeating
    std::shared_ptr<bool> cancelled;
    Job job;
};

QtMainLoop::QtMainLoop(Uptime uptime, double maxStep)
    : m_uptime(uptime ? std::move(uptime) : Uptime(monotonicSeconds)), m_maxStep(maxStep) {}
QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::post(Job job) {
    QMetaObject::invokeMethod(&m_context, std::move(job), Qt::QueuedConnection);
}

void QtMainLoop::arm(std::shared_ptr<LongTimer> timer) {
    const double remaining = timer->deadline - m_uptime();
    const int ms = int(std::ceil(std::clamp(remaining, 0.0, m_maxStep) * 1000));
    QTimer::singleShot(ms, timerTypeFor(ms), &m_context, [this, timer = std::move(timer)]() mutable {
        if (*timer->cancelled) return;
        const double now = m_uptime();
        // A long wait wakes once per step, and a coarse wake-up may come a little early.
        if (timer->deadline - now > 0.001) {
            arm(std::move(timer));
            return;
        }
        if (timer->interval > 0) {
            // Counted from the last deadline, so that the period does not drift; from now when a
            // whole period was missed.
            timer->deadline += timer->interval;
            if (timer->deadline <= now) timer->deadline = now + timer->interval;
            arm(timer);
        } else {
            *timer->cancelled = true;  // fired: the handle reads inactive from here on
        }
        timer->job();
    });
}

TimerHandle QtMainLoop::after(double seconds, Job job) {
    if (!acceptsDelay(seconds, "a timer")) return {};
    auto cancelled = std::make_shared<bool>(false);
    if (std::isinf(seconds)) return TimerHandle(cancelled);  // never fires; cancel still works
    if (seconds > m_maxStep) {
        arm(std::make_shared<LongTimer>(LongTimer{m_uptime() + seconds, 0, cancelled, std::move(job)}));
        return TimerHandle(cancelled);
    }
    const int ms = int(std::ceil(seconds * 1000));
    QTimer::singleShot(ms, timerTypeFor(ms), &m_context, [cancelled, job = std::move(job)] {
        if (*cancelled) return;
        *cancelled = true;  // fired: the handle reads inactive from here on
        job();
    });
    return TimerHandle(cancelled);
}

TimerHandle QtMainLoop::every(double interval, double tolerance, Job job) {
    if (!acceptsDelay(interval, "a repeating timer")) return {};
    auto cancelled = std::make_shared<bool>(false);
    if (std::isinf(interval)) return TimerHandle(cancelled);
    if (interval > m_maxStep) {
        arm(std::make_shared<LongTimer>(LongTimer{m_uptime() + interval, interval, cancelled, std::move(job)}));
        return TimerHandle(cancelled);
    }
    auto* timer = new QTimer(&m_context);
    timer->setInterval(std::max(1, int(std::lround(interval * 1000))));
    timer->setTimerType(tolerance > 0 && tolerance >= interval * 0.05 ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, job = std::move(job)] {
        if (*cancelled) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        job();
    });
    timer->start();
    return TimerHandle(cancelled);
}

bool QtMainLoop::isMainThread() const { return QThread::currentThread() == m_context.thread(); }

}  // namespace tevra
