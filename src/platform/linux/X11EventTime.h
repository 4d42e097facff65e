#pragma once
// Puts the X server's event times on the media clock (Clock::media()). The server stamps each
// event with its own clock, in milliseconds, 32 bits that wrap every 49 days, and that clock need
// not be ours. A press learns where the two clocks stand; its drags and release then keep the gaps
// the server saw between them, so that events handled late in one burst still tell how fast the
// pointer went. Pure, so tests run it on plain numbers.

#include <cstdint>

namespace tevra {

class X11EventTime {
public:
    // A press stamped `stamp` (0: the event has no time) and handled at `now`: when it happened.
    double press(uint32_t stamp, double now);
    // A drag or release after that press, likewise: never later than `now`, never before the
    // previous event of the press.
    double later(uint32_t stamp, double now);

private:
    uint32_t m_pressStamp = 0;  // 0: no stamp to measure from
    double m_pressTime = 0;     // the press's stamp on the media clock
    double m_last = 0;          // the previous event's time
};

}  // namespace tevra
