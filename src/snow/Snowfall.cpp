/*
 * Picks and builds one falling-snow renderer per call; a style without a fall model, the debug
 * switch and a failed make all end in the same particle field.
 */
#include "snow/Snowfall.h"

#include "platform/Defaults.h"
#include "snow/FlakeRenderer.h"
#include "snow/ParticleField.h"
#include "state/ParticleStyle.h"

namespace tevra {

std::unique_ptr<FallingParticles> makeSnowfall(const ParticleStyle& style, const Defaults& defaults, Panel& panel) {
    const bool emitterWanted = defaults.boolValue("debug.emitter");
    if (style.fall && !emitterWanted) {
        if (auto flakes = FlakeRenderer::make(*style.fall)) {
            // Only this branch touches the panel; the field is returned unconnected.
            flakes->connect(panel);
            return flakes;
        }
        // Without a disc painter the emitter field below is used.
    }
    return std::make_unique<ParticleField>(style);
}

}  // namespace tevra
