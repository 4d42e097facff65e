#pragma once
// The real main loop: jobs and timers on Qt's event loop of the thread that created it.

#include <QObject>

#include "platform/MainLoop.h"

namespace tevra {

class QtMainLoop final : public MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;
    void post(Job job) override;
    TimerHandle after(double seconds, Job job) override;
    TimerHandle every(double interval, double tolerance, Job job) override;
    bool isMainThread() const override;

private:
    QObject m_context;  // lives on the main thread; queued jobs die with it
};

}  // namespace tevra
