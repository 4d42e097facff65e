/*
 * Clips and cuts lists of closed ranges in one front-to-back pass each, so sorted, disjoint input
 * gives sorted output; clamped returns a new set, while subtract replaces its own ranges.
 */
#include "stage/IntervalSet.h"

#include <algorithm>

namespace tevra {

IntervalSet IntervalSet::clamped(double lo, double hi) const {
    IntervalSet out;
    if (lo > hi) return out;
    for (const auto& r : ranges) {
        if (r.upper < lo || r.lower > hi) continue;
        out.ranges.push_back({std::max(r.lower, lo), std::min(r.upper, hi)});
    }
    return out;
}

void IntervalSet::subtract(double lo, double hi, double minPiece) {
    std::vector<ClosedRange<double>> out;
    out.reserve(ranges.size() + 1);
    for (const auto& r : ranges) {
        if (lo >= r.upper || hi <= r.lower) {
            out.push_back(r);
            continue;
        }
        // One cut can leave two pieces: [0, 100] less (40, 95) with minPiece 10 keeps [0, 40] and
        // drops the 5 left over.
        if (lo > r.lower && lo - r.lower > minPiece) out.push_back({r.lower, lo});
        if (hi < r.upper && r.upper - hi > minPiece) out.push_back({hi, r.upper});
    }
    ranges = std::move(out);
}

std::ostream& operator<<(std::ostream& os, const IntervalSet& s) {
    os << "[";
    for (size_t i = 0; i < s.ranges.size(); ++i)
        os << (i ? ", " : "") << "[" << s.ranges[i].lower << ", " << s.ranges[i].upper << "]";
    return os << "]";
}

}  // namespace tevra
