#pragma once
// The plough that clears the bottom of a screen. Lengths in points, speeds in pt/s, times in s.

#include <optional>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "state/AssetName.h"

namespace tevra {

struct GroundSweeper {
    AssetName image;
    double width = 0;        // drawn width; the height follows the image's aspect
    double speed = 0;
    double push = 0;         // blade position, fraction of the width from the left edge
    double face = 0;         // heap height limit, scaled by the square root of the depth factor
    double heapLength = 0;   // longest flat top of the heap
    std::optional<Point> beacon;  // fractions of the image
    Color beaconColor;
    double beaconRadius = 0;
    double fullness = 0;     // ground fullness (0...1) that starts a run
    double interval = 0;     // least time between two runs on one screen
    double bob = 0;          // bobbing height; 0 for none

    friend bool operator==(const GroundSweeper&, const GroundSweeper&) = default;
};

}  // namespace tevra
