#include "snow/Snowfall.h"

#include "platform/Defaults.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "snow/FlakeRenderer.h"
#include "snow/ParticleStyle.h"

namespace tevra {

namespace {

// The emitter field is not built yet: an empty snow layer that follows the overlay's size, so that
// the overlay's layer tree and its moves between the panels already hold.
class NoSnowfall final : public FallingParticles {
public:
    NoSnowfall() : m_layer(Layer::make()) { m_layer->setName("snowfall"); }
    std::shared_ptr<Layer> layer() const override { return m_layer; }
    void resize(double width, double height, double) override {
        Transaction::Scope transaction;
        m_layer->setFrame({0, 0, width, height});
    }
    void setWind(double) override {}
    void setIntensity(double, double) override {}
    void setSizeScale(double) override {}
    void setOpacity(double) override {}
    void prewarm() override {}
    void setActive(bool) override {}

private:
    std::shared_ptr<Layer> m_layer;
};

}  // namespace

std::unique_ptr<FallingParticles> makeSnowfall(const ParticleStyle& style, const Defaults& defaults, Panel& panel) {
    const bool emitterWanted = defaults.boolValue("debug.emitter");
    if (style.fall && !emitterWanted) {
        if (auto flakes = FlakeRenderer::make(*style.fall)) {
            flakes->connect(panel);
            return flakes;
        }
        // Without a disc painter the emitter field below is used.
    }
    return std::make_unique<NoSnowfall>();
}

}  // namespace tevra
