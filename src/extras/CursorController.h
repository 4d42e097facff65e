#pragma once
// The seasonal pointers. For now only what start-up and termination call: start() begins
// following the settings, restore() puts the system pointers back from the backup (nothing to do
// while no seasonal pointer was ever applied). Main thread only.

namespace tevra {

class AppState;
class SeasonEngine;

class CursorController {
public:
    static CursorController& shared();

    void start(AppState& state, SeasonEngine& seasons);
    void restore();

    bool isStarted() const { return m_started; }

private:
    bool m_started = false;
};

}  // namespace tevra
