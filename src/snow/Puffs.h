#pragma once
// Short-lived emitter puffs of the piles: a burst of clumps where snow is kicked or falls off and
// no falling debris can be shown, and a gentle upward puff where snow settles. Each stops emitting
// after a fraction of a second and leaves its container once its particles have died; nobody keeps
// a list of them. Main thread only. Container-local points, y up; media seconds; volumes in pt².

#include <memory>

#include "platform/Geometry.h"
#include "snow/DriftLayer.h"

namespace tevra {

class EmitterLayer;
class Layer;
struct SettlingRule;

// An emitter of clumps with the numbers of `puff`, begun at `now`, added to `container` (framed to
// its bounds) and ended after the puff's birth time and linger.
std::shared_ptr<EmitterLayer> addPuff(Layer& container, const SettlingRule& rule, const DriftLayer::Puff& puff,
                                      double now);
// A puff of clumps thrown up and along the velocity, at `at`, begun at `now`; added to
// `container` (framed to its bounds) and ended after 0.05 s and 1.5 s more.
std::shared_ptr<EmitterLayer> addBurstPuff(Layer& container, const SettlingRule& rule, Point at, Point velocity,
                                           double volume, double now);
// A gentle upward puff along the span x ... x + width at height y, begun at `now`; ended after
// 0.08 s and 1.05 s more.
std::shared_ptr<EmitterLayer> addSettlePuff(Layer& container, const SettlingRule& rule, Point at, double width,
                                            double volume, double now);

// Main-loop jobs that hold the emitter weakly: its birth rate drops to 0 after `delay` seconds and
// it leaves its container `linger` seconds later; an emitter already gone is left alone.
void endEmitter(const std::shared_ptr<EmitterLayer>& emitter, double delay, double linger);
// endEmitter with the 2.4 s linger of the settling controller's own puffs.
void endPuff(const std::shared_ptr<EmitterLayer>& emitter, double delay);

}  // namespace tevra
