#pragma once
// What an overlay asks of its snowfall renderer (the disc renderer or the emitter field).
// Main thread only. Lengths in points.

#include <memory>

namespace tevra {

class Layer;

class FallingParticles {
public:
    virtual ~FallingParticles() = default;

    // The layer the snow is drawn in (made with the renderer, never null); the overlay adds it to
    // its tree.
    virtual std::shared_ptr<Layer> layer() const = 0;
    // The snow area is now width × height points at the screen's backing scale.
    virtual void resize(double width, double height, double scale) = 0;
    // Horizontal wind, clamped to -1...1 by the renderer (negative blows left).
    virtual void setWind(double wind) = 0;
    // The user's intensity (0...1) and the overlay manager's density multiplier.
    virtual void setIntensity(double intensity, double multiplier) = 0;
    // Flake size factor, clamped to 0.3...3 by the renderer.
    virtual void setSizeScale(double scale) = 0;
    // Layer opacity, clamped to 0...1, applied without animation; NaN is ignored.
    virtual void setOpacity(double opacity);
    // Fill the screen with snow at once instead of letting it fall in from the top.
    virtual void prewarm() = 0;
    virtual void setActive(bool active) = 0;
};

}  // namespace tevra
