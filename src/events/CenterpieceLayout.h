#pragma once
// The "Random" arrangement of the decorating window: pieces in tree-height units (lengths in
// multiples of the tree picture's height, so that across and up compare), hooks in tree fractions,
// and the choice of the best of several random arrangements. Main thread.

#include <functional>
#include <vector>

#include "platform/Geometry.h"
#include "state/Identifiers.h"

namespace tevra {

struct CenterpieceLayout {
    struct Piece {
        CollectibleID id;
        Size size;  // tree-height units
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    struct Placed {
        CollectibleID id;
        Point hook;  // tree fractions: the picture's top centre
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    // Calls `generate` max(attempts, 1) times; keeps the list with the most distinct ids, then the
    // most entries; the earlier one on a tie.
    static std::vector<Placed> best(int attempts, const std::function<std::vector<Placed>()>& generate);
};

}  // namespace tevra
