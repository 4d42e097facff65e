/*
 * Builds the emitters once, without cells, then feeds them from stored settings. Setters save the
 * new wind, intensity or size scale and write it to the emitters and to cells that already exist.
 * Resizing builds new cells from the saved wind and size scale, so values set before the first
 * size are not lost. Cells, aim and lifetimes depend on that size, so prewarming has an effect
 * only after it.
 */
#include "snow/ParticleField.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/render/Animation.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {

// This and the cosine below must change together with `maxTilt`, or birth rates and lifetimes no
// longer fit the steepest fall.
constexpr double kTanMaxTilt = 0.6841368083416923;  // tan(0.6)
constexpr double kCosMaxTilt = 0.8253356149096783;  // cos(0.6)
constexpr double kSwayLoop = 120;                   // seconds of one seamless sway loop

double emitterRate(double intensity, double multiplier) {
    const double c = std::clamp(intensity, 0.0, 1.0);
    return multiplier * (3.8 * c * c + 0.2);
}

std::string cellKey(const EmitterCell& cell, const char* property) {
    return "emitterCells." + cell.name + "." + property;
}

}  // namespace

ParticleField::ParticleField(const ParticleStyle& style) : m_layer(Layer::make()), m_style(style) {
    m_layer->setName("snowfall");
    for (size_t l = 0; l < m_style.layers.size(); ++l) {
        const ParticleLayer& spec = m_style.layers[l];
        // The three emitters of a layer are pushed one after another; resize relies on this to
        // recover `k` as `i % 3`.
        for (int k = 0; k < 3; ++k) {
            auto emitter = EmitterLayer::make();
            emitter->setEmitterShape(EmitterShape::Line);
            emitter->setEmitterMode(EmitterMode::Outline);
            emitter->setRenderMode(EmitterRenderMode::Unordered);
            emitter->setZPosition(spec.zPosition);
            // `7 * k` is at most 14, below the step of 31, so seeds differ between emitters: 1, 8,
            // 15, then 32, 39, 46.
            emitter->setSeed(uint32_t(31 * l + 7 * size_t(k) + 1));
            emitter->setBirthRate(emitterRate(m_intensity, m_multiplier));
            m_layer->addSublayer(emitter);
            m_emitters.push_back({std::move(emitter), spec});
        }
    }
}

std::vector<EmitterCell> ParticleField::makeCells(const ParticleLayer& spec, double w, double h) const {
    std::vector<EmitterCell> cells;
    if (spec.textures.empty()) return cells;
    const double n = double(spec.textures.size());
    for (const AssetName& texture : spec.textures) {
        EmitterCell c;
        c.name = texture.rawValue;
        c.contents = AssetName::image(texture);
        c.contentsScale = 2;
        // The density is split over three emitters and n textures. For 1000 × 600 points the width
        // factor is (1080 + 0.684 × 680) / 1000, about 1.55. It assumes the steepest tilt, so a
        // wind change needs no new rate.
        c.birthRate = spec.density / (3 * n) * ((w + 2 * margin) + kTanMaxTilt * (h + 2 * margin)) / 1000;
        c.velocity = spec.speed.midpoint();
        c.velocityRange = spec.speed.halfWidth();
        // Time to cross the height and the margins along the steepest tilt.
        c.lifetime = spec.speed.lower > 0 ? (h + 2 * margin) / spec.speed.lower / kCosMaxTilt : 0;
        // setWind and aim use the same product; all three must agree or the flakes miss the area
        // the line was placed for.
        c.emissionLongitude = m_wind * maxTilt * spec.windResponse;
        c.emissionRange = spec.angleJitter;
        c.scale = m_sizeScale * spec.scale.midpoint();
        c.scaleRange = m_sizeScale * spec.scale.halfWidth();
        c.color = Color::white(1, spec.alpha.midpoint());
        c.alphaRange = spec.alpha.halfWidth();
        c.spinRange = 2 * spec.spin;
        cells.push_back(std::move(c));
    }
    return cells;
}

void ParticleField::aim(EmitterLayer& emitter, const ParticleLayer& spec) {
    const double w = m_size.width, h = m_size.height;
    if (!(w > 0)) return;
    const double a = m_wind * maxTilt * spec.windResponse;
    // The line is lengthened on the upwind side by how far a tilted flake drifts over the height.
    const double t = std::tan(std::abs(a)) * (h + 2 * margin);
    // The downwind end stays `margin` outside the screen and only the upwind end moves: for a
    // positive tilt the line runs from -40 - t to w + 40.
    emitter.setEmitterPosition({a > 0 ? w / 2 - 0.5 * t : w / 2 + 0.5 * t, h + margin / 2});
    emitter.setEmitterSize({w + 2 * margin + t, 1});
}

void ParticleField::resize(double width, double height, double) {
    // The negated tests also reject NaN. An unchanged size returns early, leaving cells and sway
    // untouched.
    if (!(width > 0) || !(height > 0) || Size{width, height} == m_size) return;
    m_size = {width, height};
    Transaction::Scope transaction;
    m_layer->setFrame({0, 0, width, height});
    for (size_t i = 0; i < m_emitters.size(); ++i) {
        Emitter& e = m_emitters[i];
        e.emitter->setFrame(m_layer->bounds());
        e.emitter->setCells(makeCells(e.spec, width, height));
        startSway(*e.emitter, e.spec, int(i % 3));
    }
    // aim reads `m_size`, so it has to follow the assignment above.
    for (Emitter& e : m_emitters) aim(*e.emitter, e.spec);
}

void ParticleField::setWind(double wind) {
    // clamp would let NaN through, and it would then stay in `m_wind`.
    if (std::isnan(wind)) return;
    wind = std::clamp(wind, -1.0, 1.0);
    if (wind == m_wind) return;
    m_wind = wind;
    Transaction::Scope transaction;
    for (Emitter& e : m_emitters) {
        for (const EmitterCell& cell : e.emitter->cells())
            if (!cell.name.empty())
                e.emitter->setValue(cellKey(cell, "emissionLongitude"), wind * maxTilt * e.spec.windResponse);
    }
    for (Emitter& e : m_emitters) aim(*e.emitter, e.spec);
}

void ParticleField::setIntensity(double intensity, double multiplier) {
    if (std::isnan(intensity) || std::isnan(multiplier)) return;
    if (intensity == m_intensity && multiplier == m_multiplier) return;
    // Stored unclamped; emitterRate limits it on use.
    m_intensity = intensity;
    m_multiplier = multiplier;
    // The cells keep their own rates; the emitter's multiplies them.
    Transaction::Scope transaction;
    for (Emitter& e : m_emitters) e.emitter->setBirthRate(emitterRate(intensity, multiplier));
}

void ParticleField::setSizeScale(double scale) {
    if (std::isnan(scale)) return;
    const double s = std::clamp(scale, 0.3, 3.0);
    // Compared after clamping, so going from 4 to 5 changes nothing: both are 3.
    if (s == m_sizeScale) return;
    m_sizeScale = s;
    Transaction::Scope transaction;
    for (Emitter& e : m_emitters) {
        for (const EmitterCell& cell : e.emitter->cells()) {
            if (cell.name.empty()) continue;
            // Computed from the style's own scale, not the cell's current one, so repeated calls
            // don't compound.
            e.emitter->setValue(cellKey(cell, "scale"), s * e.spec.scale.midpoint());
            e.emitter->setValue(cellKey(cell, "scaleRange"), s * e.spec.scale.halfWidth());
        }
    }
}

void ParticleField::prewarm() {
    const double now = Transaction::mediaTime();
    for (Emitter& e : m_emitters) {
        double longest = 0;
        for (const EmitterCell& cell : e.emitter->cells()) longest = std::max(longest, cell.lifetime);
        e.emitter->setBeginTime(now - longest);
    }
}

void ParticleField::startSway(EmitterLayer& emitter, const ParticleLayer& spec, int k) {
    // Resizing calls this again, so the earlier animation goes first, even when the style has no
    // sway.
    emitter.removeAnimation("sway");
    if (!(spec.sway > 0)) return;
    const ClosedRange<double>& range = spec.swayPeriod;
    // k = 0, 1, 2 picks the shortest, middle and longest period, so the three emitters drift
    // apart.
    const double period = range.lower + (range.upper - range.lower) * 0.5 * k;
    // Whole cycles in the loop, so that its first and last values meet.
    const int n = std::max(int(std::round(kSwayLoop / period)), 1);
    // Also whole, so the second wave closes the loop too. A period of 11 s gives n = 11 and m =
    // 25.
    const int m = int(std::round(2.3 * n));
    const double phase = spec.zPosition * 0.7 + k * 2.1;
    KeyframeAnimation sway("transform.translation.x");
    sway.values.reserve(size_t(8 * n + 1));
    // Eight steps per main cycle, with both ends included.
    for (int j = 0; j <= 8 * n; ++j) {
        const double x = double(j) / (8 * n) * 2 * std::numbers::pi;
        // The waves add up to 1.3 at most; dividing by that keeps the shift within `spec.sway`.
        sway.values.emplace_back((std::sin(n * x + phase) + 0.3 * std::sin(m * x + 1.9 * phase)) * spec.sway / 1.3);
    }
    sway.calculationMode = CalculationMode::Cubic;
    sway.duration = kSwayLoop;
    sway.repeatCount = Animation::infinity;
    sway.removedOnCompletion = false;
    emitter.addAnimation(sway, "sway");
}

}  // namespace tevra
