// The rope climb and the swing: the elf throws a rope onto a window top above it, climbs it (after a
// damped pendulum swing, for the swing) and hops over the edge. Carrier coordinates: x from the
// target window's left edge, y from its top.

#include <algorithm>
#include <cmath>
#include <utility>

#include "companions/CompanionController.h"
#include "platform/Clock.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {

Path line(Point a, Point b) { return CompanionRope::segment(a, b); }

// Distance from the feet to the rope in the climbing picture, signed by facing: with ropeX 0.6,
// foot.x 0.5 and a width of 60 it is 6 for facing 1 and -6 for facing -1.
double ropeOffset(const Companion& spec, double facing) { return (spec.ropeX - spec.foot.x) * spec.size.width * facing; }
// Where the feet are when the climb ends, below the window top at 0: a body height of 40 and a
// ropeHang of 0.8 give -32.
double hangY(const Companion& spec) { return -(spec.body.height * spec.ropeHang); }

}  // namespace

// Runs as timed steps: the toss, then `climbRope`, then `hopUp`. Without a body, a toss clip or a
// position the elf goes on with its plan; when it cannot attach to the window, the rest of the
// plan is dropped first.
void CompanionController::ropeClimb(const Companion& spec, uint32_t window) {
    const auto pos = currentPosition();
    if (!m_body || !spec.clips.contains(CompanionAction::toss) || !pos) return advance();
    const double ropeX = pos->x + ropeOffset(spec, m_facing);
    const auto origin = attach(CompanionPlace::window(window), ropeX);
    if (!origin) {
        m_plan.clear();
        return advance();
    }
    playOnce(CompanionAction::toss);
    // Read after `attach`, as the rope's lower end has to be in carrier coordinates, not in the
    // global ones of `pos`.
    const Point b = m_body->position();
    const double toss = clipLength(CompanionAction::toss, 0);
    {
        Transaction::Scope scope;
        auto rope = CompanionRope::makeLayer(spec, {ropeX - origin->first, 1}, {ropeX - origin->first, b.y}, toss);
        m_carrier->insertSublayer(rope, 0);
        // The rectangle is global and reaches from the feet to 12 points above the window top:
        // feet at 100 and a top at 400 make it 312 high.
        m_rope.hold(std::move(rope), Rect{ropeX - 30, pos->y, 60, origin->second - pos->y + 12});
    }
    reattach();
    const double originX = origin->first;
    // The record is looked up again when the toss ends, because `spec` is only a reference and the
    // companion may be gone by then.
    schedule(toss, [ropeX, originX](CompanionController& self) {
        if (self.companion) self.climbRope(*self.companion, ropeX, originX);
    });
}

void CompanionController::climbRope(const Companion& spec, double ropeX, double originX) {
    if (!m_body) return;
    const Point b = m_body->position();
    const double hang = hangY(spec);
    // From -200 to -32 at 84 points a second takes 2 seconds. Feet already above the hanging
    // height give 0 instead of a negative time.
    const double d = std::max(0.0, hang - b.y) / spec.ropeSpeed;
    playLoop(CompanionAction::rope);
    move(b, {b.x, hang}, d);
    // The feet climb one offset before the rope and land one offset past it: with the rope at 120
    // and an offset of 6, from 114 to 126.
    const double toX = ropeX - originX + ropeOffset(spec, m_facing);
    schedule(d, [bx = b.x, hang, toX](CompanionController& self) {
        self.hopUp(bx, hang, toX);
        self.m_rope.pull();
    });
}

void CompanionController::swing(const Companion& spec, uint32_t window, double hookX, double top) {
    if (!m_body || !spec.clips.contains(CompanionAction::toss)) {
        m_plan.clear();
        return advance();
    }
    const auto origin = attach(CompanionPlace::window(window), hookX);
    if (!origin) {
        m_plan.clear();
        return advance();
    }
    const double f = m_facing;
    const Point hook{hookX - origin->first, 1};
    const Point b = m_body->position();
    const Point offset{(spec.swingHand.x - spec.foot.x) * spec.size.width * f,
                       (spec.swingHand.y - spec.foot.y) * spec.size.height};
    const Point hand = b + offset;
    playOnce(CompanionAction::toss);
    const double toss = clipLength(CompanionAction::toss, 0);
    const double length = std::hypot(hand.x - hook.x, hand.y - 1);
    const Size size = spec.size;
    {
        Transaction::Scope scope;
        auto rope = CompanionRope::makeLayer(spec, hook, hand, toss);
        m_carrier->addSublayer(rope);
        // Leaves room for a swing to either side: a rope of 100 and a picture of 60 by 60 give 320
        // by 172, ending 12 points above the window top.
        m_rope.hold(std::move(rope), Rect{hookX - length - size.width, top - length - size.height,
                                          2 * (size.width + length), size.height + length + 12});
    }
    reattach();
    schedule(toss, [hook, hand, offset](CompanionController& self) {
        if (self.companion) self.swingFlight(hook, hand, offset);
    });
}

// Plays a precomputed arc as three animations with one value per sample and a common duration,
// which keeps body, tilt and rope end in step. It needs at least one sample.
void CompanionController::swingFlight(Point hook, Point hand, Point handOffset) {
    if (!m_body) return;
    const auto samples = CompanionRope::swingArc(hook, hand, handOffset, 1500);
    // Samples are 1/60 s apart, so 91 of them span 90 steps, or 1.5 s.
    const double duration = double(samples.size() - 1) / 60;
    KeyframeAnimation position("position"), tilt("transform"), follow("path");
    position.duration = tilt.duration = follow.duration = duration;
    for (const CompanionRope::SwingSample& s : samples) {
        position.values.emplace_back(s.body);
        tilt.values.emplace_back(AffineTransform::scale(m_facing, 1).concat(AffineTransform::rotation(s.angle)));
        follow.values.emplace_back(line(hook, s.hand));
    }
    {
        Transaction::Scope scope;
        // The layers take their final values now, so that the elf stays at the arc's end when the
        // animations run out instead of jumping back.
        m_body->setPosition(samples.back().body);
        m_body->setTransform(AffineTransform::scale(m_facing, 1));
        m_body->addAnimation(position, "move");
        m_body->addAnimation(tilt, "tilt");
        if (ShapeLayer* rope = m_rope.line()) {
            rope->setPath(line(hook, samples.back().hand));
            rope->addAnimation(follow, "follow");
        }
    }
    playLoop(CompanionAction::swing);
    schedule(duration, [hook, end = samples.back().body](CompanionController& self) {
        if (self.companion) self.swingClimb(*self.companion, hook, end);
    });
}

void CompanionController::swingClimb(const Companion& spec, Point hook, Point end) {
    ShapeLayer* rope = m_rope.line();
    if (!m_body || !rope) return;
    // Brings the climbing picture's rope under the hook: a hook at 120 and an offset of 6 put the
    // feet at 114.
    const double climbX = hook.x - ropeOffset(spec, m_facing);
    const double handHeight = (spec.swingHand.y - spec.foot.y) * spec.size.height;
    const double hang = hangY(spec);
    const double d = std::max(0.0, hang - end.y) / spec.ropeSpeed;
    {
        Transaction::Scope scope;
        m_body->removeAnimation("tilt");
        m_body->setTransform(AffineTransform::scale(m_facing, 1));
        BasicAnimation follow("path");
        // The rope's lower end rises with the hand over the same time as the `move` below, so the
        // two stay together.
        follow.from = line(hook, {hook.x, end.y + handHeight});
        follow.to = line(hook, {hook.x, hang + handHeight});
        follow.duration = std::max(0.01, d);
        rope->setPath(line(hook, {hook.x, hang + handHeight}));
        rope->addAnimation(follow, "follow");
    }
    playLoop(CompanionAction::rope);
    move({climbX, end.y}, {climbX, hang}, d);
    // Lands half a body and 10 points past the hook, 25 points for a body 30 wide.
    const double toX = hook.x + (spec.body.width / 2 + 10) * m_facing;
    schedule(d, [climbX, hang, toX](CompanionController& self) {
        self.hopUp(climbX, hang, toX);
        self.m_rope.pull();
    });
}

}  // namespace tevra
