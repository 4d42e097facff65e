/*
 * Runs the snowfall from a display link. Each frame samples the pointer, steps the simulation,
 * hands landed flakes to the owner, draws the rest as discs and then decides whether the link may
 * rest. The flag m_clear records whether the last presented picture was empty; render() sets it
 * and updatePause() reads it, so their order matters. Setters change the simulation or stored
 * values, and the next frame shows the result.
 */
#include "snow/FlakeRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"

namespace tevra {

// Returns null when no painter can be made, so the caller must be ready to do without this
// renderer.
std::unique_ptr<FlakeRenderer> FlakeRenderer::make(const FallModel& model) {
    auto painter = DiscPainter::make();
    if (!painter) return nullptr;
    return std::make_unique<FlakeRenderer>(model, std::move(painter));
}

FlakeRenderer::FlakeRenderer(const FallModel& model, std::unique_ptr<DiscPainter> painter)
    : m_layer(Layer::make()), m_painter(std::move(painter)), m_simulation(model) {
    m_layer->setName("snowfall");
    // Distant flakes fall less than a pixel a frame: drawn every frame, each would cost a repaint
    // of its box on the X server and in the compositing manager for a change hardly seen.
    m_painter->setHoldWithin(1);
    // The screen's backing scale arrives with the first resize.
    m_surface = std::make_unique<OnDemandSurface>(*m_painter, m_layer, 1);
}

FlakeRenderer::~FlakeRenderer() = default;

void FlakeRenderer::connect(Panel& panel) {
    // A second connect is ignored while a link exists; moving to another panel takes a disconnect
    // first.
    if (m_link.get()) return;
    m_link.connect(panel, {20, 30, 30}, m_lifetime.guard([this](DisplayLink& link) { frame(link); }));
    updatePause();
}

void FlakeRenderer::disconnect() { m_link.disconnect(); }

void FlakeRenderer::resize(double width, double height, double scale) {
    {
        Transaction::Scope scope;
        m_layer->setFrame({0, 0, width, height});
    }
    m_surface->resize(width, height, scale);
    FlakeSimulation& sim = m_simulation;
    // A change of scale alone ends here, with the flakes untouched.
    if (width == sim.width && height == sim.height) return;
    const double oldWidth = sim.width;
    sim.width = width;
    sim.height = height;
    sim.updateTarget();
    // At the first sizing there is no old area to trim. Later, shrinking to width 1280 drops the
    // flakes beyond x = 1310.
    if (oldWidth != 0)
        std::erase_if(sim.flakes, [&](const Flake& f) { return f.x > width + 30 || f.y > 2 * height; });
}

void FlakeRenderer::setWind(double wind) { m_wind = std::isnan(wind) ? 0.0 : std::clamp(wind, -1.0, 1.0); }

void FlakeRenderer::setIntensity(double intensity, double multiplier) {
    m_simulation.setIntensity(intensity, multiplier);
    updatePause();
}

void FlakeRenderer::setSizeScale(double scale) {
    if (std::isnan(scale)) return;
    const double s = std::clamp(scale, 0.3, 3.0);
    const double old = m_simulation.sizeScale;
    if (s == old) return;
    // Flakes already falling are rescaled by the ratio, so their relative sizes stay: going from 1
    // to 2 turns a size of 3 into 6.
    for (Flake& f : m_simulation.flakes) f.size *= s / old;
    m_simulation.sizeScale = s;
}

void FlakeRenderer::prewarm() { m_simulation.reset(); }

void FlakeRenderer::setActive(bool active) {
    m_active = active;
    // Zero marks that there is no previous frame, so the first step after a pause does not count
    // the time spent paused.
    m_lastFrame = 0;
    updatePause();
}

void FlakeRenderer::updatePause() {
    // Having no flakes is not enough: until an empty picture has been presented, the last flakes
    // would stay on screen.
    const bool idle = m_simulation.target == 0 && m_simulation.flakes.empty() && m_clear;
    m_link.updatePause(*m_surface, m_active, idle, m_clear);
}

void FlakeRenderer::frame(DisplayLink& link) {
    const double now = link.timestamp();
    // The cap keeps flakes from leaping after a stall: a gap of 2 s advances the snow by 0.1 s.
    const double dt = m_lastFrame == 0 ? 1.0 / 30 : std::min(now - m_lastFrame, 0.1);
    m_lastFrame = now;
    const std::optional<PointerInput> pointer = sampleCursor(now);
    const LandingField* field = landingField ? landingField() : nullptr;
    // Emptied each frame, or the same landings would be delivered again.
    m_landings.clear();
    if (field && !field->surfaces.empty())
        m_simulation.stepLanding(pointer, dt, m_wind, *field, m_landings);
    else
        m_simulation.step(pointer, dt, m_wind);
    if (!m_landings.empty() && deliver) deliver(m_landings);
    render();
    updatePause();
}

std::optional<PointerInput> FlakeRenderer::sampleCursor(double now) {
    const std::optional<Point> p = cursor ? cursor() : std::nullopt;
    if (!p) {
        m_lastCursor.reset();  // the smoothed velocity keeps its value
        return std::nullopt;
    }
    // Only a later timestamp counts, which rules out dividing by zero. Each sample closes half the
    // gap to the raw velocity: from 0 towards a steady 100 it goes 50, 75, 87.5.
    if (m_lastCursor && now > m_lastCursor->second) {
        const double dt = now - m_lastCursor->second;
        const Point raw{(p->x - m_lastCursor->first.x) / dt, (p->y - m_lastCursor->first.y) / dt};
        m_cursorVelocity.x += 0.5 * (raw.x - m_cursorVelocity.x);
        m_cursorVelocity.y += 0.5 * (raw.y - m_cursorVelocity.y);
    }
    m_lastCursor = {{*p, now}};
    return PointerInput{*p, m_cursorVelocity};
}

void FlakeRenderer::render() {
    const std::vector<Flake>& flakes = m_simulation.flakes;
    // With no flakes but a picture still showing, drawing goes on once more to wipe it.
    if (flakes.empty() && m_clear) return;
    const auto drawable = m_surface->nextDrawable();
    // Leaves m_clear as it was, so a wipe that is still due is tried again on the next frame.
    if (!drawable) return;
    std::span<DiscInstance> discs = m_painter->instanceBuffer(flakes.size());
    for (size_t i = 0; i < flakes.size(); ++i) {
        const Flake& f = flakes[i];
        const Point v = f.shownVelocity();
        DiscInstance& d = discs[i];
        d.x = float(f.x);
        d.y = float(f.y);
        d.vx = float(v.x);
        d.vy = float(v.y);
        d.size = float(f.size);
        d.alpha = float(f.alpha);
        d.softness = float(f.softness);
    }
    const PixelBox changed = m_painter->draw(drawable->pixels, drawable->uniforms, flakes.size());
    m_surface->present(changed, m_painter->changedRects().rects());
    m_clear = flakes.empty();
}

}  // namespace tevra
