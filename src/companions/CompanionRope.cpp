/*
 * Builds a rope as a container with the line first and the hook second, and later finds the line
 * by that place. The line's path runs from hook to hand, so moving its start throws the rope and
 * moving its end reels it in. One rope is held at a time with its reach area, and both are cleared
 * together. The swing is computed apart from this, as plain samples.
 */
#include "companions/CompanionRope.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {

// ln(0.08): the swing's amplitude decays to 8 % over its whole time.
constexpr double decay = 2.5257286443082556;

// Null for no rope, an empty container or a first child that is not a shape.
ShapeLayer* lineOf(const std::shared_ptr<Layer>& rope) {
    if (!rope || rope->sublayers().empty()) return nullptr;
    return dynamic_cast<ShapeLayer*>(rope->sublayers().front().get());
}

}  // namespace

Path CompanionRope::segment(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

std::shared_ptr<Layer> CompanionRope::makeLayer(const Companion& spec, Point hook, Point hand, double toss) {
    auto container = Layer::make();
    container->setName("companion.rope");
    const Color colour = Color::rgba(spec.ropeColor.r, spec.ropeColor.g, spec.ropeColor.b, spec.ropeColor.a);
    auto rope = ShapeLayer::make();
    rope->setPath(segment(hook, hand));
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
    // The stroke start goes from 1, where nothing shows, to 0, so the line grows from the hand to
    // the hook. Without the backwards fill the whole line would show before the release.
    BasicAnimation fly("strokeStart");
    fly.from = 1.0;
    fly.to = 0.0;
    fly.beginTime = now + release;
    fly.duration = 0.26;
    fly.fillMode = FillMode::Backwards;
    fly.timingFunction = TimingFunction::easeOut();
    rope->addAnimation(fly, "fly");
    BasicAnimation show("opacity");
    // Hides the hook until the line reaches it: a release at 0.2 s keeps it hidden for 0.46 s.
    show.from = 0.0;
    show.to = 0.0;
    show.beginTime = now;
    show.duration = release + 0.26;
    claw->addAnimation(show, "show");
    return container;
}

// Runs one and a half periods, so the cosine ends at -1 and 0.5 rad at the start becomes about
// -0.04 at the end. A length of 120 with g = 1200 gives omega 3.16, 2.98 s and n = 179, so 180
// samples. g must be above zero.
std::vector<CompanionRope::SwingSample> CompanionRope::swingArc(Point hook, Point hand, Point offset, double g) {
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

void CompanionRope::hold(std::shared_ptr<Layer> layer, Rect reach) {
    m_layer = std::move(layer);
    m_reach = reach;
}

ShapeLayer* CompanionRope::line() const { return lineOf(m_layer); }

void CompanionRope::pull() {
    if (!m_layer) return;
    // Emptied first, so a second call does nothing and a new rope can be held while this one
    // shrinks towards its hook.
    auto container = std::exchange(m_layer, nullptr);
    m_reach = Rect::null();
    if (ShapeLayer* rope = lineOf(container)) {
        Transaction::Scope scope;
        BasicAnimation pull("strokeEnd");
        pull.from = 1.0;
        pull.to = 0.0;
        pull.duration = 0.3;
        pull.fillMode = FillMode::Forwards;
        // Without this the full line would show again between 0.3 s and the removal at 0.34 s.
        pull.removedOnCompletion = false;
        rope->addAnimation(pull, "pull");
    }
    // Removed once pulled in, even when the elf is gone by then.
    MainLoop::main().after(0.34, [container] {
        Transaction::Scope scope;
        container->removeFromSuperlayer();
    });
}

void CompanionRope::drop() {
    if (m_layer) {
        Transaction::Scope scope;
        m_layer->removeFromSuperlayer();
    }
    m_layer.reset();
    m_reach = Rect::null();
}

}  // namespace tevra
