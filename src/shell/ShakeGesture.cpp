/*
 * Recognises a shake from successive pointer positions: track() records the time of each wide
 * enough turn, forgets old ones and reports once enough remain.
 */
#include "shell/ShakeGesture.h"

#include <algorithm>
#include <cmath>

namespace tevra {

bool ShakeGesture::track(double x, double now, bool altHeld) {
    if (!altHeld) {
        m_turns.clear();
        return false;
    }
    const double dx = x - m_x;
    m_x = x;
    if (std::abs(dx) <= 1) return false;  // jitter is no direction
    const double d = dx > 0 ? 1 : -1;
    if (d != m_direction) {
        // A shorter swing is not counted, yet it still moves m_extreme, so the next swing is
        // measured from there.
        if (std::abs(x - m_extreme) > minTurnDistance) m_turns.push_back(now);
        m_direction = d;
        m_extreme = x;
    }
    std::erase_if(m_turns, [&](double t) { return now - t > window; });
    if (m_turns.size() > 3 && now - m_lastShake > pause) {
        m_turns.clear();
        m_lastShake = now;
        return true;
    }
    return false;
}

}  // namespace tevra
