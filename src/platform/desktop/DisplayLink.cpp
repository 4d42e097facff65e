/*
 * Resolves a range of frame rates to a single rate.
 */
#include "platform/desktop/DisplayLink.h"

#include <algorithm>

namespace tevra {

double FrameRateRange::effectiveRate(double fallback) const {
    double rate = preferred > 0 ? preferred : (maximum > 0 ? maximum : fallback);
    if (maximum > 0) rate = std::min(rate, maximum);
    // Applied last, so minimum wins over a lower maximum; without one, the floor is 1.
    return std::max(rate, minimum > 0 ? minimum : 1.0);
}

}  // namespace tevra
