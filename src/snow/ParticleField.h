#pragma once
// The emitter snowfall: for each layer of the season's style, three line emitters just above the
// top of the screen, tilted by the wind and swaying slowly sideways, with one cell per texture.
// The particle engine animates them by itself; the field touches the layers only when a setting
// changes. Its flakes never land (the piles grow from the settling controller's own drops).
// Used when the style has no fall model, when "debug.emitter" is on, or when the disc renderer
// cannot be made. Main thread only. Overlay-local points, y up; media seconds.

#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/render/EmitterLayer.h"
#include "snow/FallingParticles.h"
#include "state/ParticleStyle.h"

namespace tevra {

class ParticleField final : public FallingParticles {
public:
    // The emitter line reaches this far beyond each side, and lifetimes allow twice it beyond the
    // height.
    static constexpr double margin = 40;
    // The largest tilt the wind gives, and the factor from wind to emission angle (radians).
    static constexpr double maxTilt = 0.6;

    struct Emitter {
        std::shared_ptr<EmitterLayer> emitter;
        ParticleLayer spec;
    };

    // Emitters without cells until the first resize.
    explicit ParticleField(const ParticleStyle& style);

    std::shared_ptr<Layer> layer() const override { return m_layer; }
    // The scale is not used: the engine draws at the panel's.
    void resize(double width, double height, double scale) override;
    void setWind(double wind) override;
    void setIntensity(double intensity, double multiplier) override;
    void setSizeScale(double scale) override;
    // Each emitter begins a full lifetime ago, so the screen is already full of snow.
    void prewarm() override;
    void setActive(bool) override {}

    const std::vector<Emitter>& emitters() const { return m_emitters; }
    Size size() const { return m_size; }
    double wind() const { return m_wind; }
    double intensity() const { return m_intensity; }
    double multiplier() const { return m_multiplier; }
    double sizeScale() const { return m_sizeScale; }

    // The cells of one style layer over a snow area of w × h points (none without textures).
    std::vector<EmitterCell> makeCells(const ParticleLayer& spec, double w, double h) const;

private:
    void startSway(EmitterLayer& emitter, const ParticleLayer& spec, int k);
    void aim(EmitterLayer& emitter, const ParticleLayer& spec);

    std::shared_ptr<Layer> m_layer;
    ParticleStyle m_style;
    std::vector<Emitter> m_emitters;
    Size m_size;
    double m_intensity = 0.35;
    double m_multiplier = 1;
    double m_sizeScale = 1;
    double m_wind = 0;
};

}  // namespace tevra
