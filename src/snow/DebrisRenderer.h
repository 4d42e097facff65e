#pragma once
// The falling debris of one overlay: steps its DebrisSimulation on the panel's display link, at
// 30-60 fps while a lump falls and 20-30 otherwise, hands what lands to the settling controller,
// and draws every piece as a soft disc into an on-demand surface that covers only the grid cells
// around the pieces' next 0.4 s. It pauses when inactive or idle; the surface goes at once when
// inactive and 2 s after the last piece otherwise. Main thread only. Overlay-local points, y up;
// media seconds.

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/desktop/DisplayLink.h"
#include "snow/DebrisSimulation.h"
#include "snow/DiscPainter.h"
#include "snow/OnDemandSurface.h"
#include "snow/RendererLink.h"

namespace tevra {

class Layer;
class Panel;

class DebrisRenderer {
public:
    // The landing targets of this overlay's screen; null for none. The field belongs to whoever
    // answers and must stay valid until the frame's step returns.
    using LandingFieldSource = std::function<const LandingField*()>;
    using Deliver = std::function<void(std::span<const Landing>)>;

    static constexpr FrameRateRange lumpRate{30, 60, 60};
    static constexpr FrameRateRange calmRate{20, 30, 30};

    // Null when the disc painter cannot be made. `scale`: the screen's backing scale.
    static std::unique_ptr<DebrisRenderer> make(double scale);

    // Makes the panel's display link once. The renderer owns it; its frames check that the renderer
    // still lives.
    void connect(Panel& panel);
    // Forgets the link (overlay teardown).
    void disconnect();
    // The display link's frame.
    void frame(DisplayLink& link);

    // The overlay's layout: the layer, the surface and the simulation take the overlay's size.
    void resize(double width, double height, double scale);
    // Off flushes what still falls onto the surfaces below it and clears the picture.
    void setActive(bool active);
    // Delivers the volume of `pieces` at once, each on the highest surface under it; dropped when
    // there is no landing field.
    void flush(std::span<const Debris> pieces);
    // For the settling controller after it changed the pieces directly: draws them (a blank frame
    // when none remain) and pauses or wakes the link.
    void render();
    void updatePause();
    // Clamped to -1...1; NaN counts as calm.
    void setWind(double wind);

    // Neutral until the overlay manager installs them.
    LandingFieldSource landingField = [] { return static_cast<const LandingField*>(nullptr); };
    Deliver deliver = [](std::span<const Landing>) {};

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const DebrisSimulation& simulation() const { return m_simulation; }
    DebrisSimulation& simulation() { return m_simulation; }
    const OnDemandSurface& surface() const { return *m_surface; }
    DisplayLink* link() const { return m_link.get(); }
    bool isActive() const { return m_active; }
    double wind() const { return m_wind; }
    bool isClear() const { return m_clear; }
    bool isAtLumpRate() const { return m_atLumpRate; }

    DebrisRenderer(std::unique_ptr<DiscPainter> painter, double scale);  // use make()
    ~DebrisRenderer();
    DebrisRenderer(const DebrisRenderer&) = delete;
    DebrisRenderer& operator=(const DebrisRenderer&) = delete;

private:
    std::shared_ptr<Layer> m_layer;
    std::unique_ptr<DiscPainter> m_painter;
    std::unique_ptr<OnDemandSurface> m_surface;  // draws with *m_painter
    DebrisSimulation m_simulation;
    RendererLink m_link;
    bool m_active = false;
    double m_wind = 0;
    double m_lastFrame = 0;  // 0: none yet
    bool m_clear = true;     // the surface shows nothing
    bool m_atLumpRate = true;
    std::vector<Landing> m_landings;  // reused from frame to frame
    Lifetime m_lifetime;  // ends the link's frames with this
};

}  // namespace tevra
