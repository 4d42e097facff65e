#pragma once
// A sagging support under a pile: for the dock pile, the garland's tufts the snow rests on.

#include <algorithm>
#include <cmath>

namespace tevra {

struct BedShelf {
    double start = 0;   // x where the support begins
    double end = 0;     // x where it ends
    double height = 0;  // bed level where the swags hang from, relative to the surface line
    double sag = 0;     // how far each swag hangs below `height` at its middle
    int count = 1;      // equal swags between start and end (less than 1 counts as 1)

    // Whether the support lies under x (an inverted or empty shelf lies under nothing).
    bool covers(double x) const { return start < end && x >= start && x <= end; }
    // The level of the support at an x it covers: `count` parabolic swags hanging `sag` below `height`.
    double levelAt(double x) const {
        const double swag = (end - start) / std::max(count, 1);
        const double u = (x - start) / swag;
        const double t = u - std::floor(u);
        return height - 4 * sag * t * (1 - t);
    }

    friend bool operator==(const BedShelf&, const BedShelf&) = default;
};

}  // namespace tevra
