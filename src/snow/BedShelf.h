#pragma once
// A sagging support under a pile: for the dock pile, the garland's tufts the snow rests on.

namespace tevra {

struct BedShelf {
    double start = 0;   // x where the support begins
    double end = 0;     // x where it ends
    double height = 0;  // bed level where the swags hang from, relative to the surface line
    double sag = 0;     // how far each swag hangs below `height` at its middle
    int count = 1;      // equal swags between start and end (less than 1 counts as 1)

    friend bool operator==(const BedShelf&, const BedShelf&) = default;
};

}  // namespace tevra
