#pragma once
// One falling piece of snow that left a pile: a lump that splashes where it lands, or powder that
// drifts down or fades. Overlay-local points (y up), pt/s, seconds.

#include <cstdint>
#include <limits>
#include <optional>

#include "snow/SurfaceID.h"

namespace tevra {

struct Debris {
    double x = 0, y = 0;    // centre
    double vx = 0, vy = 0;  // positive vy rises
    double size = 0;        // diameter
    double volume = 0;      // snow carried (pt²); 0 for pieces that only decorate
    double alpha = 0;       // opacity at full life
    double softness = 0;
    double life = std::numeric_limits<double>::infinity();  // seconds left; ∞ lives until it lands or leaves
    double lifetime = std::numeric_limits<double>::infinity();  // initial life: a finite one fades it
    bool lump = false;      // raises the frame rate, splashes, lands spread over its size
    double drag = 0;        // air drag rate (1/s)
    std::optional<SurfaceID> source{};  // it never lands there again
    uint32_t tag = 0;       // the release it belongs to; 0 for spray and splash fragments

    friend bool operator==(const Debris&, const Debris&) = default;
};

}  // namespace tevra
