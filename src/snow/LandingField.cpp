#include "snow/LandingField.h"

#include <cmath>
#include <limits>

namespace tevra {

std::optional<SurfaceID> LandingField::surfaceBelow(std::optional<SurfaceID> excluded, double x,
                                                    double upper, double lower) const {
    std::optional<SurfaceID> result;
    double best = -std::numeric_limits<double>::infinity();
    for (const Surface& s : surfaces) {
        if (excluded && s.id == *excluded) continue;
        if (!(lower <= s.highest && upper >= s.lowest)) continue;
        // Truncation toward zero: a point less than one column left of originX is column 0.
        // Written so that NaN or an infinite quotient is skipped rather than converted.
        const double q = (x - s.originX) / s.binWidth;
        if (!(q > -1.0 && q < double(s.tops.size()))) continue;
        const size_t c = size_t(q < 0 ? 0.0 : q);
        bool inView = false;
        for (const ClosedRange<double>& r : s.visible) {
            if (r.contains(x)) {
                inView = true;
                break;
            }
        }
        if (!inView) continue;
        const double top = s.tops[c];
        // A floor list shorter than the tops is treated like a missing one for that column.
        const double floor = (s.floors && c < s.floors->size()) ? (*s.floors)[c] : top;
        const bool hit = lower <= top && (upper >= top || upper > floor);
        if (hit && top > best) {
            result = s.id;
            best = top;
        }
    }
    return result;
}

}  // namespace tevra
