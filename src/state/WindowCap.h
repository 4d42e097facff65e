#pragma once
// A hat worn at the top right of window tops; knocked off by shaking, back after a delay.

#include "platform/Geometry.h"
#include "state/AssetName.h"

namespace tevra {

struct WindowCap {
    AssetName image;
    double width = 0;   // pt; the height follows the image's aspect
    Point anchor;       // fractions of the image placed at the window's top-right corner + offset
    Point offset;       // displacement (pt) from the window's top-right corner
    double tilt = 0;    // radians
    Size minWindow;     // smallest window that wears a hat
    double returnDelay = 0;  // s until a knocked-off hat comes back

    friend bool operator==(const WindowCap&, const WindowCap&) = default;
};

}  // namespace tevra
