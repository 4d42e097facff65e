/*
 * Runs the debris of one overlay from frame to frame. Each display link frame steps the
 * simulation, delivers what landed, draws the remaining pieces and then decides whether the link
 * may rest. m_clear records whether the surface is blank, which both render() and updatePause()
 * depend on. Switching off takes a shorter path: flush() delivers the falling snow at once and a
 * blank frame follows.
 */
#include "snow/DebrisRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"

namespace tevra {

std::unique_ptr<DebrisRenderer> DebrisRenderer::make(double scale) {
    auto painter = DiscPainter::make();
    if (!painter) return nullptr;
    return std::make_unique<DebrisRenderer>(std::move(painter), scale);
}

DebrisRenderer::DebrisRenderer(std::unique_ptr<DiscPainter> painter, double scale)
    : m_layer(Layer::make()), m_painter(std::move(painter)) {
    m_layer->setName("debris");
    m_surface = std::make_unique<OnDemandSurface>(*m_painter, m_layer, std::isfinite(scale) && scale > 0 ? scale : 1);
}

DebrisRenderer::~DebrisRenderer() = default;

void DebrisRenderer::connect(Panel& panel) {
    if (m_link.get()) return;
    m_link.connect(panel, lumpRate, m_lifetime.guard([this](DisplayLink& link) { frame(link); }));
    updatePause();
}

void DebrisRenderer::disconnect() { m_link.disconnect(); }

void DebrisRenderer::resize(double width, double height, double scale) {
    {
        Transaction::Scope scope;
        m_layer->setFrame({0, 0, width, height});
    }
    m_surface->resize(width, height, scale);
    m_simulation.width = width;
    m_simulation.height = height;
}

// NaN needs its own test, since std::clamp would pass it through and it would spread into every
// piece's speed.
void DebrisRenderer::setWind(double wind) { m_wind = std::isnan(wind) ? 0.0 : std::clamp(wind, -1.0, 1.0); }

void DebrisRenderer::updatePause() {
    // An empty list is not enough to rest: the last picture must have been replaced by a blank
    // frame first.
    const bool idle = m_simulation.pieces.empty() && m_clear;
    m_link.updatePause(*m_surface, m_active, idle, m_clear);
}

void DebrisRenderer::setActive(bool active) {
    m_active = active;
    m_lastFrame = 0;
    if (!active && !m_simulation.pieces.empty()) {
        // Delivered before the list is cleared, or the snow these pieces carry would be lost.
        flush(m_simulation.pieces);
        m_simulation.pieces.clear();
        render();
    }
    updatePause();
}

void DebrisRenderer::flush(std::span<const Debris> pieces) {
    if (pieces.empty()) return;
    const LandingField* field = landingField ? landingField() : nullptr;
    if (!field) return;
    // Its own list, not the frame's: the settling controller may flush again from inside deliver.
    std::vector<Landing> landings;
    for (const Debris& p : pieces) {
        if (!(p.volume > 0)) continue;
        // The lower limit is the lowest double, so a surface at any depth below the piece is
        // found.
        if (const auto s = field->surfaceBelow(p.source, p.x, p.y, std::numeric_limits<double>::lowest()))
            landings.push_back({*s, p.x, p.volume, p.size});
    }
    // Runs after the loop has finished with `pieces`, so the receiver may change the list they
    // came from.
    if (!landings.empty() && deliver) deliver(landings);
}

void DebrisRenderer::frame(DisplayLink& link) {
    const double now = link.timestamp();
    // The first frame has no predecessor and counts as 1/60 s. Later ones are capped: after a
    // stall of 0.3 s the pieces move on by 0.05 s instead of leaping.
    const double dt = m_lastFrame == 0 ? 1.0 / 60 : std::min(now - m_lastFrame, 0.05);
    m_lastFrame = now;
    m_landings.clear();
    m_simulation.step(landingField ? landingField() : nullptr, dt, m_wind, m_landings);
    if (!m_landings.empty() && deliver) deliver(m_landings);
    render();
    updatePause();
    const bool lumps = std::ranges::any_of(m_simulation.pieces, &Debris::lump);
    if (lumps != m_atLumpRate && m_link.get()) {
        m_atLumpRate = lumps;
        m_link.get()->setPreferredFrameRateRange(lumps ? lumpRate : calmRate);
    }
}

void DebrisRenderer::render() {
    const std::vector<Debris>& pieces = m_simulation.pieces;
    if (pieces.empty() && m_clear) return;
    // Without pieces, one blank frame over what the surface covers.
    const Rect dirty = pieces.empty() ? m_surface->frame() : DebrisSimulation::bounds(pieces);
    const auto drawable = m_surface->nextDrawable(dirty);
    // m_clear stays as it was, so a blank frame that could not be drawn is still owed.
    if (!drawable) return;
    std::span<DiscInstance> discs = m_painter->instanceBuffer(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Debris& p = pieces[i];
        // A piece with a finite life fades in proportion to what is left: alpha 0.55 with 0.2 of
        // 0.8 s to go draws at about 0.14.
        const double alpha = std::isfinite(p.life) ? p.alpha * std::max(p.life / p.lifetime, 0.0) : p.alpha;
        discs[i] = {float(p.x), float(p.y), float(p.vx), float(p.vy), float(p.size), float(alpha), float(p.softness), 0};
    }
    m_surface->present(m_painter->draw(drawable->pixels, drawable->uniforms, pieces.size()));
    m_clear = pieces.empty();
}

}  // namespace tevra
