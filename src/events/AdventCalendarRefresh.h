#pragma once
// The calendar view's refresh: it keeps the model's `now` current while the calendar is on screen
// and, shortly after it appears, opens the doors the user missed one after another. Started when
// the view is shown and cancelled when it is hidden; the first missed door opens 0.83 s after
// showing, each further one 0.38 s later, and `now` is read again every 60 s. Holds the model
// weakly. Main thread.

#include <memory>

#include "events/Task.h"

namespace tevra {

class AdventCalendarModel;

struct AdventCalendarRefresh {
    static constexpr double firstDelay = 0.45;   // seconds after showing, before the sequence
    static constexpr double doorPause = 0.38;    // before each missed door
    static constexpr double interval = 60;       // between two readings of the clock

    static Task start(const std::shared_ptr<AdventCalendarModel>& model);
};

}  // namespace tevra
