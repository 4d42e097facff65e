#pragma once
// The physical snowfall of one overlay: steps its FlakeSimulation on the panel's display link
// (20-30 fps), samples the pointer for the push and gust effects, hands landings to the settling
// controller, and draws every flake as a soft disc into an on-demand surface inside its layer.
// It pauses the link and gives up the surface when inactive (at once) or idle (2 s later).
// Main thread only. Overlay-local points, y up; media seconds.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/desktop/DisplayLink.h"
#include "snow/DiscPainter.h"
#include "snow/FallingParticles.h"
#include "snow/FlakeSimulation.h"
#include "snow/OnDemandSurface.h"
#include "snow/RendererLink.h"

namespace tevra {

class Panel;

class FlakeRenderer final : public FallingParticles {
public:
    // The landing targets of this overlay's screen; null for none. The field belongs to whoever
    // answers and must stay valid until the frame's step returns.
    using LandingFieldSource = std::function<const LandingField*()>;
    using Deliver = std::function<void(std::span<const Landing>)>;
    using CursorSource = std::function<std::optional<Point>()>;  // overlay-local

    // Null when the disc painter cannot be made (the overlay then uses the emitter snowfall).
    static std::unique_ptr<FlakeRenderer> make(const FallModel& model);

    // Makes the panel's display link once. The renderer owns it; its frames check that the renderer
    // still lives.
    void connect(Panel& panel);
    // The display link's frame.
    void frame(DisplayLink& link);
    // Forgets the link (overlay teardown).
    void disconnect();

    // Neutral until the overlay manager installs them and sets isConnected.
    LandingFieldSource landingField = [] { return static_cast<const LandingField*>(nullptr); };
    Deliver deliver = [](std::span<const Landing>) {};
    CursorSource cursor = [] { return std::optional<Point>(); };
    bool isConnected = false;

    // FallingParticles
    std::shared_ptr<Layer> layer() const override { return m_layer; }
    void resize(double width, double height, double scale) override;
    void setWind(double wind) override;
    void setIntensity(double intensity, double multiplier) override;
    void setSizeScale(double scale) override;
    void prewarm() override;
    void setActive(bool active) override;

    const FlakeSimulation& simulation() const { return m_simulation; }
    FlakeSimulation& simulation() { return m_simulation; }
    const OnDemandSurface& surface() const { return *m_surface; }
    DisplayLink* link() const { return m_link.get(); }
    bool isActive() const { return m_active; }
    double wind() const { return m_wind; }
    bool isClear() const { return m_clear; }

    FlakeRenderer(const FallModel& model, std::unique_ptr<DiscPainter> painter);  // use make()
    ~FlakeRenderer() override;

private:
    void updatePause();
    std::optional<PointerInput> sampleCursor(double now);
    void render();

    std::shared_ptr<Layer> m_layer;
    std::unique_ptr<DiscPainter> m_painter;
    std::unique_ptr<OnDemandSurface> m_surface;  // draws with *m_painter
    FlakeSimulation m_simulation;
    RendererLink m_link;
    bool m_active = false;
    double m_wind = 0;
    double m_lastFrame = 0;  // 0: none yet
    std::optional<std::pair<Point, double>> m_lastCursor;
    Point m_cursorVelocity;
    bool m_clear = true;  // the surface shows nothing
    std::vector<Landing> m_landings;  // reused from frame to frame
    Lifetime m_lifetime;  // ends the link's frames with this
};

}  // namespace tevra
