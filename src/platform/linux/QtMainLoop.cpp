#include "platform/linux/QtMainLoop.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tevra {

QtMainLoop::QtMainLoop() = default;
QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::post(Job job) {
    QMetaObject::invokeMethod(&m_context, std::move(job), Qt::QueuedConnection);
}

TimerHandle QtMainLoop::after(double seconds, Job job) {
    auto cancelled = std::make_shared<bool>(false);
    const int ms = int(std::ceil(std::max(0.0, seconds) * 1000));
    // Sub-20 ms waits need a precise timer; longer ones may be coalesced a little.
    const auto type = ms < 20 ? Qt::PreciseTimer : Qt::CoarseTimer;
    QTimer::singleShot(ms, type, &m_context, [cancelled, job = std::move(job)] {
        if (!*cancelled) job();
    });
    return TimerHandle(cancelled);
}

TimerHandle QtMainLoop::every(double interval, double tolerance, Job job) {
    auto cancelled = std::make_shared<bool>(false);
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
