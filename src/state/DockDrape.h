#pragma once
// A garland of strand sprites hung in swags, with hangers under the swags, knots at the joins and
// a bow at each end. Lengths in units of the garland's size unit (the Dock's icon size, or the
// unit the menu-bar layout sets).

#include <optional>
#include <vector>

#include "state/AssetName.h"

namespace tevra {

struct DockDrape {
    std::vector<AssetName> strand;  // sprite variants, chosen at random per sprite; none: no garland
    double strandWidth = 0;
    double strandStep = 0;          // spacing along a swag, in strand widths
    double swagSpan = 0;            // target length of one swag
    double sag = 0;                 // depth of a swag's curve
    std::vector<AssetName> hangers; // hung under the swags, used in turn
    double hangerHeight = 0;
    std::vector<AssetName> knots;   // at the joins, used in turn
    double knotWidth = 0;
    std::optional<AssetName> end;   // bow at each end
    double endWidth = 0;

    friend bool operator==(const DockDrape&, const DockDrape&) = default;
};

}  // namespace tevra
