#pragma once
// The choice of an overlay's snowfall renderer, kept in one place: the disc renderer when the
// style has a fall model and "debug.emitter" is off (and the renderer can be made), else the
// emitter field. Main thread only.

#include <memory>

#include "snow/FallingParticles.h"

namespace tevra {

class Defaults;
struct ParticleStyle;

// Never null.
std::unique_ptr<FallingParticles> makeSnowfall(const ParticleStyle& style, const Defaults& defaults);

}  // namespace tevra
