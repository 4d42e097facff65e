#pragma once
// A debris piece for snow tests: fully opaque, living until it lands or leaves, without drag.

#include "snow/Debris.h"

namespace tevra::test {

inline Debris debris(double x, double y, double vx, double vy, double volume, bool lump = false, double size = 6) {
    Debris d;
    d.x = x;
    d.y = y;
    d.vx = vx;
    d.vy = vy;
    d.volume = volume;
    d.lump = lump;
    d.size = size;
    d.alpha = 1;
    d.softness = 0.2;
    return d;
}

}  // namespace tevra::test
