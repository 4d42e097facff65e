/*
 * Recomputes one flag from the season's program, the store and the live clock. start() wires
 * check() to tracked changes and to a repeating timer, whose activity marks the watch as started.
 */
#include "shell/DoorWatch.h"

#include "platform/Observation.h"
#include "state/AppState.h"
#include "state/EventClock.h"
#include "state/EventProgram.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"

namespace tevra {

DoorWatch::~DoorWatch() { m_timer.cancel(); }

void DoorWatch::start(AppState& state, SeasonEngine& seasons, Store& store) {
    if (m_timer.isActive()) return;
    // The store's state is read up front, so its changes are tracked even when check() finds no
    // program and never asks the store.
    trackChanges(m_lifetime.guard([&state, &seasons, &store] {
        (void)store.state();
        check(state, seasons, store);
    }));
    m_timer = MainLoop::main().every(interval, tolerance,
                                     m_lifetime.guard([&state, &seasons, &store] { check(state, seasons, store); }));
}

void DoorWatch::check(AppState& state, SeasonEngine& seasons, Store& store) {
    const EventProgram* program = seasons.currentSeason().advent();
    const Date now = EventClock::live(state.defaults()).now();
    const bool waiting = doorWaiting(program, store, now);
    // The tracked body reads this flag itself, so writing an unchanged value could set it off
    // again.
    if (waiting != state.doorWaiting()) state.setDoorWaiting(waiting);
}

bool DoorWatch::doorWaiting(const EventProgram* program, const Store& store, Date now, const Calendar& calendar) {
    if (!program) return false;
    // Opened doors are looked up by season year, so one opened last season counts as unopened now.
    const int64_t seasonYear = program->seasonYear(now, calendar);
    for (const CalendarEvent& event : program->unlockedEvents(now, calendar))
        if (!store.isOpened(event.id, seasonYear)) return true;
    return false;
}

}  // namespace tevra
