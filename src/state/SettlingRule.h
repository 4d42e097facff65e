#pragma once
// A season's pile rule: how high snow piles, how fast it fills without real landings, and how the
// piles are coloured. A default-made rule is the neutral one that controllers hold before the
// season's rule arrives.

#include "platform/Color.h"
#include "state/AssetName.h"

namespace tevra {

struct SettlingRule {
    double windowMaxHeight = 0;  // pt on window tops, times the depth factor
    double groundMaxHeight = 0;  // pt on the Dock bar and screen bottoms, times the depth factor
    double fillTime = 1;         // s to fill at snow density 1 without real landings
    Color fill = Color::rgba(1, 1, 1, 1);  // pile body
    Color edge = Color::rgba(1, 1, 1, 1);  // pile foot, where the body's gradient ends
    AssetName clumpTexture{"none"};        // clumps in snow puffs

    static SettlingRule neutral() { return {}; }

    friend bool operator==(const SettlingRule&, const SettlingRule&) = default;
};

}  // namespace tevra
