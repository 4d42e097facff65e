/*
 * Turns pointer events into a gesture: a press stores the start and the grip, drags feed a trail
 * trimmed by age, and the speed between the trail's ends gives both the tilt and the throw.
 * `press` must come before `drag`, which reads the stored press and keeps answering pickUp beyond
 * the distance until `lift` marks the carry.
 */
#include "companions/CompanionCarry.h"

#include <algorithm>

namespace tevra {

namespace {

// Points per second from the first to the last entry; zero over less than a millisecond.
Point trailSpeed(const std::vector<CompanionCarry::TrailPoint>& trail) {
    if (trail.size() < 2) return {0, 0};
    const auto& first = trail.front();
    const auto& last = trail.back();
    const double dt = last.time - first.time;
    if (dt <= 0.001) return {0, 0};
    return {(last.point.x - first.point.x) / dt, (last.point.y - first.point.y) / dt};
}

}  // namespace

void CompanionCarry::press(Point p, double time, Point feet) {
    m_press = Press{p, time, p - feet};
    m_carried = false;
    m_trail.clear();
    if (m_trail.capacity() < 64) m_trail.reserve(64);
    m_trail.push_back({p, time});
}

CompanionCarry::Drag CompanionCarry::drag(Point p, double time) {
    m_trail.push_back({p, time});
    std::erase_if(m_trail, [time](const TrailPoint& t) { return time - t.time > trailAge; });
    if (m_carried) return Drag::follow;
    return m_press->start.distanceTo(p) <= pickUpDistance ? Drag::waiting : Drag::pickUp;
}

// Leans against the motion: 500 points a second to the right give -0.2, and the limit is reached
// at 1000.
double CompanionCarry::tilt() const { return std::clamp(-0.0004 * trailSpeed(m_trail).x, -0.4, 0.4); }

std::optional<double> CompanionCarry::settle(double now) {
    if (!m_carried || m_trail.empty()) return std::nullopt;
    const TrailPoint last = m_trail.back();
    const double rested = now - last.time;
    // The small slack keeps rounding from asking for one more, vanishingly short wait.
    if (rested < trailAge - 1e-6) return trailAge - rested;
    m_trail.assign(1, last);
    return 0.0;
}

std::optional<Point> CompanionCarry::release() {
    std::optional<Point> speed;
    if (m_carried) speed = trailSpeed(m_trail);
    m_carried = false;
    m_press.reset();
    return speed;
}

void CompanionCarry::reset() {
    m_press.reset();
    m_carried = false;
}

}  // namespace tevra
