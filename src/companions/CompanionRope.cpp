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

// ln(0.08): the swing's amplitude decays to 8 % over its whole time.
constexpr double decay = 2.5257286443082556;

Path line(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

double ropeOffset(const Companion& spec, double facing) { return (spec.ropeX - spec.foot.x) * spec.size.width * facing; }
double hangY(const Companion& spec) { return -(spec.body.height * spec.ropeHang); }

ShapeLayer* ropeLine(const std::shared_ptr<Layer>& rope) {
    if (!rope || rope->sublayers().empty()) return nullptr;
    return dynamic_cast<ShapeLayer*>(rope->sublayers().front().get());
}

}  // namespace

std::shared_ptr<Layer> CompanionController::ropeLayer(const Companion& spec, Point hook, Point hand, double toss) {
    auto container = Layer::make();
    container->setName("companion.rope");
    const Color colour = Color::rgba(spec.ropeColor.r, spec.ropeColor.g, spec.ropeColor.b, spec.ropeColor.a);
    auto rope = ShapeLayer::make();
    rope->setPath(line(hook, hand));
    rope->setStrokeColor(colour);
    rope->setLineWidth(spec.ropeWidth);
    rope->setLineCap(LineCap::Round);
    rope->setFillColor(Color::clear());
    auto claw = ShapeLayer::make();
    Path p;
    p.moveTo(hook);
    p.cubicTo({hook.x, hook.y + 7}, {hook.x + 7, hook.y + 7}, {hook.x + 7, hook.y + 1});
    p.moveTo(hook);
    p.cubicTo({hook.x, hook.y + 7}, {hook.x - 7, hook.y + 7}, {hook.x - 7, hook.y + 1});
    claw->setPath(p);
    claw->setStrokeColor(Color::rgba(0.32, 0.33, 0.36, 1));
    claw->setLineWidth(0.9 * spec.ropeWidth);
    claw->setLineCap(LineCap::Round);
    claw->setFillColor(Color::clear());
    container->addSublayer(rope);
    container->addSublayer(claw);

    const double release = toss * spec.ropeRelease;
    const double now = Clock::current().media();
    BasicAnimation fly("strokeStart");
    fly.from = 1.0;
    fly.to = 0.0;
    fly.beginTime = now + release;
    fly.duration = 0.26;
    fly.fillMode = FillMode::Backwards;
    fly.timingFunction = TimingFunction::easeOut();
    rope->addAnimation(fly, "fly");
    BasicAnimation show("opacity");
    show.from = 0.0;
    show.to = 0.0;
    show.beginTime = now;
    show.duration = release + 0.26;
    claw->addAnimation(show, "show");
    return container;
}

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
    const Point b = m_body->position();
    const double toss = clipLength(CompanionAction::toss, 0);
    {
        Transaction::Scope scope;
        m_rope = ropeLayer(spec, {ropeX - origin->first, 1}, {ropeX - origin->first, b.y}, toss);
        m_carrier->insertSublayer(m_rope, 0);
    }
    m_reachArea = Rect{ropeX - 30, pos->y, 60, origin->second - pos->y + 12};
    reattach();
    const double originX = origin->first;
    schedule(toss, [ropeX, originX](CompanionController& self) {
        if (self.companion) self.climbRope(*self.companion, ropeX, originX);
    });
}

void CompanionController::climbRope(const Companion& spec, double ropeX, double originX) {
    if (!m_body) return;
    const Point b = m_body->position();
    const double hang = hangY(spec);
    const double d = std::max(0.0, hang - b.y) / spec.ropeSpeed;
    playLoop(CompanionAction::rope);
    move(b, {b.x, hang}, d);
    const double toX = ropeX - originX + ropeOffset(spec, m_facing);
    schedule(d, [bx = b.x, hang, toX](CompanionController& self) {
        self.hopUp(bx, hang, toX);
        self.pullRope();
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
    {
        Transaction::Scope scope;
        m_rope = ropeLayer(spec, hook, hand, toss);
        m_carrier->addSublayer(m_rope);
    }
    const double length = std::hypot(hand.x - hook.x, hand.y - 1);
    const Size size = spec.size;
    m_reachArea = Rect{hookX - length - size.width, top - length - size.height, 2 * (size.width + length),
                       size.height + length + 12};
    reattach();
    schedule(toss, [hook, hand, offset](CompanionController& self) {
        if (self.companion) self.swingFlight(hook, hand, offset);
    });
}

void CompanionController::swingFlight(Point hook, Point hand, Point handOffset) {
    if (!m_body) return;
    const auto samples = swingArc(hook, hand, handOffset, 1500);
    const double duration = double(samples.size() - 1) / 60;
    KeyframeAnimation position("position"), tilt("transform"), follow("path");
    position.duration = tilt.duration = follow.duration = duration;
    for (const SwingSample& s : samples) {
        position.values.emplace_back(s.body);
        tilt.values.emplace_back(AffineTransform::scale(m_facing, 1).concat(AffineTransform::rotation(s.angle)));
        follow.values.emplace_back(line(hook, s.hand));
    }
    {
        Transaction::Scope scope;
        m_body->setPosition(samples.back().body);
        m_body->setTransform(AffineTransform::scale(m_facing, 1));
        m_body->addAnimation(position, "move");
        m_body->addAnimation(tilt, "tilt");
        if (ShapeLayer* rope = ropeLine(m_rope)) {
            rope->setPath(line(hook, samples.back().hand));
            rope->addAnimation(follow, "follow");
        }
    }
    playLoop(CompanionAction::swing);
    schedule(duration, [hook, end = samples.back().body](CompanionController& self) {
        if (self.companion) self.swingClimb(*self.companion, hook, end);
    });
}

std::vector<CompanionController::SwingSample> CompanionController::swingArc(Point hook, Point hand, Point offset,
                                                                           double g) {
    const double length = std::max(20.0, std::hypot(hand.x - hook.x, hand.y - hook.y));
    const double theta0 = std::atan2(hand.x - hook.x, hook.y - hand.y);
    const double omega = std::sqrt(g / length);
    const double total = 1.5 * 2 * M_PI / omega;
    long n = std::lround(60 * total);
    if (n < 3) n = 2;
    std::vector<SwingSample> out;
    out.reserve(size_t(n) + 1);
    for (long j = 0; j <= n; ++j) {
        const double t = total * double(j) / double(n);
        const double theta = theta0 * std::exp(-decay * t / total) * std::cos(omega * t);
        const Point h{hook.x + length * std::sin(theta), hook.y - length * std::cos(theta)};
        const Point turned{offset.x * std::cos(theta) - offset.y * std::sin(theta),
                           offset.x * std::sin(theta) + offset.y * std::cos(theta)};
        out.push_back({h - turned, h, theta});
    }
    return out;
}

void CompanionController::swingClimb(const Companion& spec, Point hook, Point end) {
    ShapeLayer* rope = ropeLine(m_rope);
    if (!m_body || !rope) return;
    const double climbX = hook.x - ropeOffset(spec, m_facing);
    const double handHeight = (spec.swingHand.y - spec.foot.y) * spec.size.height;
    const double hang = hangY(spec);
    const double d = std::max(0.0, hang - end.y) / spec.ropeSpeed;
    {
        Transaction::Scope scope;
        m_body->removeAnimation("tilt");
        m_body->setTransform(AffineTransform::scale(m_facing, 1));
        BasicAnimation follow("path");
        follow.from = line(hook, {hook.x, end.y + handHeight});
        follow.to = line(hook, {hook.x, hang + handHeight});
        follow.duration = std::max(0.01, d);
        rope->setPath(line(hook, {hook.x, hang + handHeight}));
        rope->addAnimation(follow, "follow");
    }
    playLoop(CompanionAction::rope);
    move({climbX, end.y}, {climbX, hang}, d);
    const double toX = hook.x + (spec.body.width / 2 + 10) * m_facing;
    schedule(d, [climbX, hang, toX](CompanionController& self) {
        self.hopUp(climbX, hang, toX);
        self.pullRope();
    });
}

void CompanionController::pullRope() {
    if (!m_rope) return;
    auto container = std::exchange(m_rope, nullptr);
    m_reachArea = Rect::null();
    if (ShapeLayer* rope = ropeLine(container)) {
        Transaction::Scope scope;
        BasicAnimation pull("strokeEnd");
        pull.from = 1.0;
        pull.to = 0.0;
        pull.duration = 0.3;
        pull.fillMode = FillMode::Forwards;
        pull.removedOnCompletion = false;
        rope->addAnimation(pull, "pull");
    }
    // Removed once pulled in, even when the elf is gone by then.
    MainLoop::main().after(0.34, [container] {
        Transaction::Scope scope;
        container->removeFromSuperlayer();
    });
}

void CompanionController::dropRope() {
    if (m_rope) {
        Transaction::Scope scope;
        m_rope->removeFromSuperlayer();
    }
    m_rope.reset();
    m_reachArea = Rect::null();
}

}  // namespace tevra
