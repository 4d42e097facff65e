#pragma once
// Snow arriving on a surface.

#include "snow/SurfaceID.h"

namespace tevra {

struct Landing {
    SurfaceID surface;
    double x = 0;       // overlay-local x of the landing point
    double volume = 0;  // pt²
    double spread = 0;  // pt the volume spreads over; 0 for a point landing, a lump's diameter

    friend constexpr bool operator==(const Landing&, const Landing&) = default;
};

}  // namespace tevra
