#pragma once
// A landing surface for snow tests: one top height over x from...to in 2-pt columns, all visible.

#include "snow/LandingField.h"

namespace tevra::test {

inline LandingField::Surface flatSurface(SurfaceID id, double top, double from, double to) {
    LandingField::Surface s;
    s.id = id;
    s.originX = from;
    s.binWidth = 2;
    s.tops.assign(size_t((to - from) / 2), top);
    s.visible = {{from, to}};
    s.lowest = top;
    s.highest = top;
    return s;
}

}  // namespace tevra::test
