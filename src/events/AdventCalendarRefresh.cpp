#include "events/AdventCalendarRefresh.h"

#include "events/AdventCalendarModel.h"
#include "platform/MainLoop.h"

namespace tevra {

namespace {

struct RefreshRun {
    std::weak_ptr<AdventCalendarModel> model;
    TimerHandle timer;
    Task sequence;
    bool ticking = false;  // in the 60 s loop
};

void readClock(const std::weak_ptr<AdventCalendarModel>& weak) {
    if (auto model = weak.lock()) model->setNow(model->clock().now());
}

}  // namespace

Task AdventCalendarRefresh::start(const std::shared_ptr<AdventCalendarModel>& model) {
    auto run = std::make_shared<RefreshRun>();
    run->model = model;
    model->setNow(model->clock().now());
    const std::weak_ptr<RefreshRun> weakRun = run;
    run->timer = MainLoop::main().after(firstDelay, [weakRun] {
        auto r = weakRun.lock();
        auto model = r ? r->model.lock() : nullptr;
        if (!model) return;
        r->sequence = model->autoOpenMissed(doorPause, [weakRun] {
            auto r = weakRun.lock();
            if (!r) return;
            r->ticking = true;
            r->timer = MainLoop::main().every(interval, 0, [weak = r->model] { readClock(weak); });
        });
    });
    // The run lives as long as its task; the jobs above hold it weakly.
    return Task([run] {
        run->timer.cancel();
        run->sequence.cancel();
        // A sleep of the loop cut short still reads the clock once more.
        if (run->ticking) readClock(run->model);
    });
}

}  // namespace tevra
