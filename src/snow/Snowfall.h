#pragma once
// The choice of an overlay's snowfall renderer, kept in one place: the disc renderer when the
// style has a fall model and "debug.emitter" is off (and the renderer can be made), else the
// emitter field. Main thread only.

#include <memory>

#include "snow/FallingParticles.h"

namespace tevra {

class Defaults;
class Panel;
struct ParticleStyle;

// Never null. The disc renderer runs on a display link of `panel`, the overlay it draws in.
std::unique_ptr<FallingParticles> makeSnowfall(const ParticleStyle& style, const Defaults& defaults, Panel& panel);

}  // namespace tevra
