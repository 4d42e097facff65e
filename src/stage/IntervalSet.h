#pragma once
// Sorted, disjoint closed x ranges: the open stretches of a window's top edge, the visible parts of a
// settling surface, the walkable parts of a ledge. Producers build it sorted and disjoint; the
// operations keep the given order and never re-sort or merge.

#include <ostream>
#include <vector>

#include "platform/ClosedRange.h"

namespace tevra {

struct IntervalSet {
    std::vector<ClosedRange<double>> ranges;

    IntervalSet() = default;
    IntervalSet(std::vector<ClosedRange<double>> r) : ranges(std::move(r)) {}

    // Each range intersected with [lo, hi]; ranges wholly outside drop out, ranges touching an end
    // leave a single point. An inverted pair (lo > hi) gives an empty set.
    IntervalSet clamped(double lo, double hi) const;
    // Removes the open interval (lo, hi) from every range; a left or right remainder survives only
    // when it is longer than minPiece. Ranges that do not overlap stay whole, however short.
    void subtract(double lo, double hi, double minPiece);

    bool isEmpty() const { return ranges.empty(); }
    friend bool operator==(const IntervalSet&, const IntervalSet&) = default;
};

std::ostream& operator<<(std::ostream&, const IntervalSet&);

}  // namespace tevra
