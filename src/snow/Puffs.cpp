#include "snow/Puffs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/MainLoop.h"
#include "platform/render/EmitterLayer.h"
#include "snow/SettlingRule.h"

namespace tevra {

namespace {

constexpr double kBurstEmits = 0.05;   // s of births of a burst
constexpr double kSettleEmits = 0.08;  // s of births of a settle puff
constexpr double kPuffLinger = 2.4;

EmitterCell clumpCell(const SettlingRule& rule) {
    EmitterCell cell;
    cell.name = "clump";
    cell.contents = AssetName::image(rule.clumpTexture);
    cell.contentsScale = 2;
    return cell;
}

std::shared_ptr<EmitterLayer> addPuff(Layer& container, EmitterCell cell, Point position, Size size, double now) {
    auto emitter = EmitterLayer::make();
    emitter->setFrame(container.bounds());
    emitter->setEmitterShape(EmitterShape::Line);
    emitter->setEmitterMode(EmitterMode::Outline);
    emitter->setRenderMode(EmitterRenderMode::Unordered);
    emitter->setEmitterPosition(position);
    emitter->setEmitterSize(size);
    emitter->setCells({std::move(cell)});
    emitter->setBeginTime(now);
    container.addSublayer(emitter);
    return emitter;
}

// What lingers after the births stop: the longest lifetime and a frame's slack.
double linger(const EmitterCell& cell) { return cell.lifetime + cell.lifetimeRange + 0.1; }

}  // namespace

std::shared_ptr<EmitterLayer> addBurstPuff(Layer& container, const SettlingRule& rule, Point at, Point velocity,
                                           double volume, double now) {
    const double clumps = volume / 1.5 <= 2 ? 2 : std::min(volume / 1.5, 40.0);
    const double speed = std::hypot(velocity.x, velocity.y);
    const double up = 0.35 * speed + std::max(velocity.y, 0.0) + 40;
    EmitterCell cell = clumpCell(rule);
    cell.birthRate = clumps / kBurstEmits;
    cell.lifetime = 1.1;
    cell.lifetimeRange = 0.3;
    // Along (vx, up): upward and with the kick.
    cell.emissionLongitude = std::atan2(velocity.x, -up);
    cell.emissionRange = 0.5;
    cell.velocity = std::min(320.0, 0.45 * speed + 60);
    cell.velocityRange = cell.velocity / 2;
    cell.yAcceleration = -700;
    cell.scale = 0.28;
    cell.scaleRange = 0.14;
    cell.alphaSpeed = -0.8;
    const double lingers = linger(cell);
    auto emitter = addPuff(container, std::move(cell), at, {6, 1}, now);
    endEmitter(emitter, kBurstEmits, lingers);
    return emitter;
}

std::shared_ptr<EmitterLayer> addSettlePuff(Layer& container, const SettlingRule& rule, Point at, double width,
                                            double volume, double now) {
    const double m = volume / 25;
    EmitterCell cell = clumpCell(rule);
    cell.birthRate = m <= 4 ? 50 : std::min(m, 60.0) / kSettleEmits;
    cell.lifetime = 0.7;
    cell.lifetimeRange = 0.25;
    cell.emissionLongitude = std::numbers::pi;  // straight up
    cell.emissionRange = 1.1;
    cell.velocity = 45;
    cell.velocityRange = 30;
    cell.yAcceleration = -60;
    cell.scale = 0.35;
    cell.scaleRange = 0.2;
    cell.color = Color::white(1, 0.5);
    cell.alphaSpeed = -0.9;
    const double lingers = linger(cell);
    auto emitter = addPuff(container, std::move(cell), {at.x + 0.5 * width, at.y + 2}, {width, 1}, now);
    endEmitter(emitter, kSettleEmits, lingers);
    return emitter;
}

void endEmitter(const std::shared_ptr<EmitterLayer>& emitter, double delay, double linger) {
    MainLoop::main().after(delay, [weak = std::weak_ptr<EmitterLayer>(emitter), linger] {
        if (auto e = weak.lock()) e->setBirthRate(0);
        MainLoop::main().after(linger, [weak] {
            if (auto e = weak.lock()) e->removeFromSuperlayer();
        });
    });
}

void endPuff(const std::shared_ptr<EmitterLayer>& emitter, double delay) { endEmitter(emitter, delay, kPuffLinger); }

}  // namespace tevra
