#pragma once
// A season's snowfall: emitter layers, and optionally the physical fall model that the disc
// renderer draws. Without a fall model (or where that renderer cannot be made) the overlay uses
// the emitter layers.

#include <optional>
#include <vector>

#include "platform/ClosedRange.h"
#include "state/FallModel.h"
#include "state/AssetName.h"

namespace tevra {

// One layer of the emitter snowfall. Lengths in points, speeds in pt/s, angles in radians.
struct ParticleLayer {
    std::vector<AssetName> textures;  // one emitter cell per image; none gives no cells
    double density = 0;               // particles/s per 1000 pt of emitter line
    ClosedRange<double> speed;        // midpoint ± half-width; the lower bound sets the lifetime
    ClosedRange<double> scale;        // midpoint ± half-width, times the size factor
    ClosedRange<double> alpha;        // midpoint as colour alpha, half-width as alpha range
    double angleJitter = 0;           // emission range around the fall direction
    double spin = 0;                  // spin range is 2 × spin (rad/s)
    double zPosition = 0;             // also seeds the phase of the emitters' sway
    double windResponse = 0;
    double sway = 0;                  // pt; 0 or less: no sway
    ClosedRange<double> swayPeriod;   // s; the layer's three emitters take lower, mid, upper

    friend bool operator==(const ParticleLayer&, const ParticleLayer&) = default;
};

struct ParticleStyle {
    std::vector<ParticleLayer> layers;  // in drawing order
    std::optional<FallModel> fall;

    friend bool operator==(const ParticleStyle&, const ParticleStyle&) = default;
};

}  // namespace tevra
