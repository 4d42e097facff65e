#pragma once
// The pointer shake that knocks the snow off everything: with Alt held, at least four direction
// changes, each more than 60 pt from the previous change, within one second; at most once every
// 3 s. Fed with every global pointer move while the shake route is on. Main thread.

#include <vector>

namespace tevra {

class ShakeGesture {
public:
    ShakeGesture() { m_turns.reserve(8); }

    // x: the pointer's global x; now: media seconds. True when this move completes a shake (the
    // caller then shakes the piles and knocks the icicles down).
    bool track(double x, double now, bool altHeld);

    double lastShake() const { return m_lastShake; }
    // A shake request from elsewhere counts as a shake for the 3 s pause.
    void setLastShake(double now) { m_lastShake = now; }
    const std::vector<double>& turns() const { return m_turns; }

    static constexpr double minTurnDistance = 60;  // pt between counted direction changes
    static constexpr double window = 1;            // s the turns must fall within
    static constexpr double pause = 3;             // s between shakes

private:
    double m_x = 0;
    double m_direction = 0;  // -1 or +1; 0 before the first move
    double m_extreme = 0;    // x where the direction last changed
    std::vector<double> m_turns;  // media times of counted turns, oldest first
    double m_lastShake = 0;
};

}  // namespace tevra
