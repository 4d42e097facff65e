#pragma once
// One pile column handed to shedding. Overlay-local points, y up.

namespace tevra {

struct PileColumn {
    double x = 0;       // centre of the column
    double bed = 0;     // y of the column's foot: surface line plus bed
    double height = 0;  // snow above the bed

    friend constexpr bool operator==(const PileColumn&, const PileColumn&) = default;
};

}  // namespace tevra
