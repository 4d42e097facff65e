/*
 * Draws piles and puffs from data handed in by the caller. update() matches the kept PileSurface
 * objects to the given set, and resize() passes a new pixel scale on to them. Puffs take two
 * steps: burstPuff and settlingPuff only compute a description, and emitPuff then starts it in the
 * bursts layer.
 */
#include "snow/DriftLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "snow/Puffs.h"

namespace tevra {

DriftLayer::DriftLayer() : m_layer(Layer::make()), m_dockLayer(Layer::make()), m_bursts(Layer::make()) {
    m_layer->setName("drifts");
    m_dockLayer->setName("dock drift");
    m_bursts->setName("snow puffs");
    m_layer->addSublayer(m_bursts);
}

void DriftLayer::resize(double width, double height, double scale) {
    Transaction::Scope transaction;
    m_layer->setFrame({0, 0, width, height});
    m_dockLayer->setFrame({0, 0, width, height});
    m_bursts->setFrame(m_layer->bounds());
    // An unusable scale keeps the last good one. It is stored as well as passed on, because
    // update() gives it to piles made later.
    if (std::isfinite(scale) && scale > 0) m_scale = scale;
    for (auto& [surface, pile] : m_shapes) pile.setScale(m_scale);
}

void DriftLayer::update(const std::unordered_map<SurfaceID, PilePaths>& piles, const SettlingRule& rule) {
    Transaction::Scope transaction;
    for (auto it = m_shapes.begin(); it != m_shapes.end();) {
        if (piles.contains(it->first)) {
            ++it;
            continue;
        }
        // Taken down before the erase, while the entry still exists; erase then returns the next
        // valid iterator.
        it->second.remove();
        it = m_shapes.erase(it);
    }
    for (const auto& [surface, paths] : piles) {
        auto it = m_shapes.find(surface);
        if (it == m_shapes.end()) {
            // The Dock pile is drawn over the Dock, in its panel; every other pile under the puffs.
            it = surface.kind == SurfaceID::Kind::dock
                     ? m_shapes.try_emplace(surface, rule, *m_dockLayer, nullptr, m_scale).first
                     : m_shapes.try_emplace(surface, rule, *m_layer, m_bursts.get(), m_scale).first;
        }
        it->second.setPaths(paths);
    }
}

DriftLayer::Puff DriftLayer::burstPuff(double x, double y, double vx, double vy, double volume) {
    // Not rounded: the birth rate carries the fraction of a clump.
    const double clumps = volume / 1.5 <= 2 ? 2 : std::min(volume / 1.5, 40.0);
    const double speed = std::hypot(vx, vy);
    // At least 40 whatever the kick, so snow struck downward still flies up and atan2 below never
    // gets two zeros. For vx 30 and vy -40 the speed is 50 and up is 57.5.
    const double up = 0.35 * speed + std::max(vy, 0.0) + 40;
    Puff p;
    p.birthRate = clumps / 0.05;
    p.lifetime = 1.1;
    p.lifetimeRange = 0.3;
    // The cell's direction (sin L, −cos L) then points along (vx, up): upward and with the kick.
    p.emissionLongitude = std::atan2(vx, -up);
    p.emissionRange = 0.5;
    p.velocity = std::min(320.0, 0.45 * speed + 60);
    p.velocityRange = p.velocity / 2;
    p.yAcceleration = -700;
    p.scale = 0.28;
    p.scaleRange = 0.14;
    p.alphaSpeed = -0.8;
    p.position = {x, y};
    p.size = {6, 1};
    p.stopAfter = 0.05;
    // Outlasts the longest-lived clump, 1.1 + 0.3 s, so that removing the emitter does not cut any
    // off in flight.
    p.linger = p.lifetime + p.lifetimeRange + 0.1;
    return p;
}

DriftLayer::Puff DriftLayer::settlingPuff(double x, double y, double width, double volume) {
    // Between 4 and 60 particles over the 0.08 s of birth.
    const double m = volume / 25;
    Puff p;
    // The branches meet at m = 4, since 4 / 0.08 is 50. Volume 500 gives m = 20 and 250 particles
    // per second.
    p.birthRate = m <= 4 ? 50 : std::min(m, 60.0) / 0.08;
    p.lifetime = 0.7;
    p.lifetimeRange = 0.25;
    p.emissionLongitude = std::numbers::pi;
    p.emissionRange = 1.1;
    p.velocity = 45;
    p.velocityRange = 30;
    p.yAcceleration = -60;
    p.scale = 0.35;
    p.scaleRange = 0.2;
    p.alpha = 0.5;
    p.alphaSpeed = -0.9;
    p.position = {x + 0.5 * width, y + 2};
    p.size = {width, 1};
    p.stopAfter = 0.08;
    p.linger = p.lifetime + p.lifetimeRange + 0.1;
    return p;
}

void DriftLayer::burst(const SettlingRule& rule, double x, double y, double vx, double vy, double volume) {
    emitPuff(rule, burstPuff(x, y, vx, vy, volume));
}

void DriftLayer::settlePuff(const SettlingRule& rule, double x, double y, double width, double volume) {
    emitPuff(rule, settlingPuff(x, y, width, volume));
}

void DriftLayer::emitPuff(const SettlingRule& rule, const Puff& puff) {
    addPuff(*m_bursts, rule, puff, Transaction::mediaTime());
}

}  // namespace tevra
