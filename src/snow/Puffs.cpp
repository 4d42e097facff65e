/*
 * Builds a one-cell emitter from a puff's numbers, adds it to a container and books its end on the
 * main loop. The burst and settle variants have DriftLayer work out the numbers and pass them to
 * addPuff, which finishes through endEmitter. The jobs booked there hold the emitter weakly, so
 * they do not keep it alive, and a caller may drop the returned pointer.
 */
#include "snow/Puffs.h"

#include "platform/MainLoop.h"
#include "platform/render/EmitterLayer.h"
#include "snow/DriftLayer.h"
#include "state/SettlingRule.h"

namespace tevra {

namespace {

constexpr double kPuffLinger = 2.4;

}  // namespace

std::shared_ptr<EmitterLayer> addPuff(Layer& container, const SettlingRule& rule, const DriftLayer::Puff& puff,
                                      double now) {
    EmitterCell cell;
    cell.name = "clump";
    cell.contents = AssetName::image(rule.clumpTexture);
    cell.contentsScale = 2;
    cell.birthRate = puff.birthRate;
    cell.lifetime = puff.lifetime;
    cell.lifetimeRange = puff.lifetimeRange;
    cell.emissionLongitude = puff.emissionLongitude;
    cell.emissionRange = puff.emissionRange;
    cell.velocity = puff.velocity;
    cell.velocityRange = puff.velocityRange;
    cell.yAcceleration = puff.yAcceleration;
    cell.scale = puff.scale;
    cell.scaleRange = puff.scaleRange;
    cell.spinRange = puff.spinRange;
    cell.color = Color::white(1, puff.alpha);
    cell.alphaSpeed = puff.alphaSpeed;

    auto emitter = EmitterLayer::make();
    emitter->setFrame(container.bounds());
    emitter->setEmitterShape(EmitterShape::Line);
    emitter->setEmitterMode(EmitterMode::Outline);
    emitter->setRenderMode(EmitterRenderMode::Unordered);
    emitter->setEmitterPosition(puff.position);
    emitter->setEmitterSize(puff.size);
    emitter->setCells({std::move(cell)});
    emitter->setBeginTime(now);
    container.addSublayer(emitter);
    endEmitter(emitter, puff.stopAfter, puff.linger);
    return emitter;
}

std::shared_ptr<EmitterLayer> addBurstPuff(Layer& container, const SettlingRule& rule, Point at, Point velocity,
                                           double volume, double now) {
    return addPuff(container, rule, DriftLayer::burstPuff(at.x, at.y, velocity.x, velocity.y, volume), now);
}

std::shared_ptr<EmitterLayer> addSettlePuff(Layer& container, const SettlingRule& rule, Point at, double width,
                                            double volume, double now) {
    return addPuff(container, rule, DriftLayer::settlingPuff(at.x, at.y, width, volume), now);
}

void endEmitter(const std::shared_ptr<EmitterLayer>& emitter, double delay, double linger) {
    // The second job is booked from inside the first, so the linger counts from the moment the
    // emission stops: with a delay of 0.05 s and a linger of 1.5 s the layer leaves about 1.55 s
    // after this call. Particles already out get that time to die. The second job is booked even
    // if the emitter has gone by then, and does nothing.
    MainLoop::main().after(delay, [weak = std::weak_ptr<EmitterLayer>(emitter), linger] {
        if (auto e = weak.lock()) e->setBirthRate(0);
        MainLoop::main().after(linger, [weak] {
            if (auto e = weak.lock()) e->removeFromSuperlayer();
        });
    });
}

void endPuff(const std::shared_ptr<EmitterLayer>& emitter, double delay) { endEmitter(emitter, delay, kPuffLinger); }

}  // namespace tevra
