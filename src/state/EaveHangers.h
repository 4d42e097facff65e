#pragma once
// Icicles that grow under the front edge of snow piles on window tops. Lengths in points, times
// in seconds.

#include "platform/Color.h"
#include "platform/ClosedRange.h"

namespace tevra {

struct EaveHangers {
    ClosedRange<double> spacing;  // gap between neighbouring icicles
    ClosedRange<double> length;   // full-grown length
    ClosedRange<double> width;    // width at the root
    double keepClear = 0;         // kept free at each end of a window top
    double minPile = 0;           // pile height above a spot needed for growth there
    double growTime = 0;          // nothing to full length
    double meltTime = 0;          // full length to nothing
    double joinGap = 0;           // largest gap bridged by a web of ice
    Color fill;
    Color outline;
    Color highlight;
    Color shade;

    friend bool operator==(const EaveHangers&, const EaveHangers&) = default;
};

}  // namespace tevra
