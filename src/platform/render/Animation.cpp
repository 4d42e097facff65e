#include "platform/render/Animation.h"

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {
constexpr double kDefaultDuration = 0.25;

bool fillsForwards(FillMode m) { return m == FillMode::Forwards || m == FillMode::Both; }
bool fillsBackwards(FillMode m) { return m == FillMode::Backwards || m == FillMode::Both; }
}  // namespace

double Animation::effectiveDuration(double inherited) const {
    if (duration > 0) return duration;
    return inherited > 0 ? inherited : kDefaultDuration;
}

double Animation::activeDuration(double inherited) const {
    const double cycle = effectiveDuration(inherited) * (autoreverses ? 2 : 1);
    const double count = repeatCount > 0 ? repeatCount : 1;
    if (std::isinf(count)) return infinity;
    return cycle * count;
}

bool Animation::isFinished(double time) const {
    return removedOnCompletion && time - beginTime >= activeDuration();
}

void Animation::apply(LayerValues& values, double time, double inherited) const {
    const bool inGroup = inherited > 0;
    const double d = effectiveDuration(inherited);
    const double active = activeDuration(inherited);
    const double elapsed = time - beginTime;
    // Inside a group the child's last instant still counts, so a group held at its end shows its
    // children's end values.
    const bool ended = inGroup ? elapsed > active + 1e-12 : elapsed >= active;
    const double cycle = d * (autoreverses ? 2 : 1);
    double inCycle;  // where in its cycle the animation stands
    if (elapsed < 0) {
        if (!fillsBackwards(fillMode)) return;
        inCycle = std::fmod(std::max(0.0, timeOffset), cycle);
    } else if (ended || elapsed >= active) {
        if (ended && (!fillsForwards(fillMode) || (!inGroup && removedOnCompletion))) return;
        // The very end of the last cycle stays at its end (not back at its start).
        inCycle = active - cycle * std::floor(active / cycle - 1e-12);
        if (inCycle <= 0) inCycle = cycle;
    } else {
        inCycle = std::fmod(elapsed + std::max(0.0, timeOffset), cycle);
    }
    double seconds = inCycle;
    if (autoreverses && seconds > d) seconds = cycle - seconds;
    seconds = std::clamp(seconds, 0.0, d);
    const double linear = d > 0 ? seconds / d : 1;
    applyAt(values, timingFunction.evaluate(linear), seconds, d);
}

PropertyAnimation::PropertyAnimation(std::string keyPath)
    : m_keyPathName(std::move(keyPath)), m_key(keyPathFromName(m_keyPathName)) {}

void BasicAnimation::applyAt(LayerValues& values, double progress, double, double) const {
    const AnimationValue a = hasValue(from) ? from : values.get(key());
    const AnimationValue b = hasValue(to) ? to : values.get(key());
    values.set(key(), interpolate(a, b, progress));
}

double SpringAnimation::fraction(double t) const {
    const double m = mass > 0 ? mass : 1, k = stiffness > 0 ? stiffness : 1, c = std::max(0.0, damping);
    const double w0 = std::sqrt(k / m);
    const double zeta = c / (2 * std::sqrt(k * m));
    const double v0 = -initialVelocity;  // displacement x starts at 1 and moves toward 0
    double x;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        x = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + (zeta * w0 + v0) / wd * std::sin(wd * t));
    } else if (zeta == 1) {
        x = (1 + (v0 + w0) * t) * std::exp(-w0 * t);
    } else {
        const double s = std::sqrt(zeta * zeta - 1);
        const double r1 = -w0 * (zeta - s), r2 = -w0 * (zeta + s);
        const double c2 = (v0 - r1) / (r2 - r1), c1 = 1 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - x;
}

double SpringAnimation::settlingDuration() const {
    // The last moment the spring is still farther than the tolerance from rest, on a fine grid.
    const double params[4] = {mass, stiffness, damping, initialVelocity};
    if (std::equal(params, params + 4, m_settledFor)) return m_settling;
    constexpr double step = 1.0 / 600, limit = 60, tolerance = 1e-3;
    double last = 0;
    for (int i = 0; i * step <= limit; ++i)
        if (std::abs(1 - fraction(i * step)) >= tolerance) last = i * step;
    m_settling = std::min(limit, last + step);
    std::copy(params, params + 4, m_settledFor);
    return m_settling;
}

double SpringAnimation::effectiveDuration(double inherited) const {
    if (duration > 0) return duration;
    (void)inherited;
    return settlingDuration();
}

void SpringAnimation::applyAt(LayerValues& values, double, double seconds, double) const {
    const AnimationValue a = hasValue(from) ? from : values.get(key());
    const AnimationValue b = hasValue(to) ? to : values.get(key());
    values.set(key(), interpolate(a, b, fraction(seconds)));
}

AnimationValue KeyframeAnimation::valueAt(double progress) const {
    if (path) return pointOnPath(progress);
    const size_t n = values.size();
    if (n == 0) return {};
    if (n == 1) return values[0];
    const bool discrete = calculationMode == CalculationMode::Discrete;
    // Key times as given, else evenly spread; computed per index so that evaluating a frame
    // allocates nothing.
    const bool given = keyTimes.size() == n || (discrete && keyTimes.size() == n + 1);
    const size_t slots = discrete ? n : n - 1;  // discrete: each value holds an equal share
    auto time = [&](size_t i) { return given ? keyTimes[i] : double(i) / double(slots); };
    if (discrete) {
        size_t i = 0;
        while (i + 1 < n && progress >= time(i + 1)) ++i;
        return values[i];
    }
    if (progress <= time(0)) return values.front();
    if (progress >= time(n - 1)) return values.back();
    size_t i = 0;
    while (i + 2 < n && progress >= time(i + 1)) ++i;
    const double span = time(i + 1) - time(i);
    double u = span > 0 ? (progress - time(i)) / span : 1;
    if (i < timingFunctions.size()) u = timingFunctions[i].evaluate(u);
    if (calculationMode == CalculationMode::Cubic) {
        const AnimationValue& p0 = values[i == 0 ? 0 : i - 1];
        const AnimationValue& p3 = values[std::min(n - 1, i + 2)];
        return interpolateCubic(p0, values[i], values[i + 1], p3, u);
    }
    return interpolate(values[i], values[i + 1], u);
}

namespace {

// One drawn piece of a path: its kind, where it starts and its control and end points.
struct PathSegment {
    Path::Kind kind = Path::Kind::Line;
    Point p0, p[3];
};

// Hands each segment of a path to `visit(index, segment)` in order until it returns true, and
// returns how many it handed over; `last` gets the point the pen ends on. Walking the elements
// anew builds nothing, so a frame along a path allocates nothing.
template <class Visit>
size_t walkSegments(const Path& path, Visit&& visit, Point& last) {
    Point current, start;
    size_t n = 0;
    for (const auto& e : path.elements()) {
        PathSegment s;
        switch (e.kind) {
        case Path::Kind::Move: current = start = e.p[0]; continue;
        case Path::Kind::Line: s = {e.kind, current, {e.p[0]}}; current = e.p[0]; break;
        case Path::Kind::Quad: s = {e.kind, current, {e.p[0], e.p[1]}}; current = e.p[1]; break;
        case Path::Kind::Cubic: s = {e.kind, current, {e.p[0], e.p[1], e.p[2]}}; current = e.p[2]; break;
        case Path::Kind::Close: s = {Path::Kind::Line, current, {start}}; current = start; break;
        }
        if (visit(n++, s)) break;
    }
    last = current;
    return n;
}

}  // namespace

Point KeyframeAnimation::pointOnPath(double progress) const {
    // The segments in order; each segment end is a keyframe.
    PathSegment lastSegment;
    Point current;
    const size_t n = walkSegments(*path, [&](size_t, const PathSegment& s) { lastSegment = s; return false; }, current);
    if (n == 0) return current;
    const bool given = keyTimes.size() == n + 1;
    auto time = [&](size_t i) { return given ? keyTimes[i] : double(i) / double(n); };
    size_t i = 0;
    if (progress <= time(0)) {
        progress = time(0);
    } else {
        while (i + 1 < n && progress >= time(i + 1)) ++i;
    }
    PathSegment s;
    Point ignored;
    walkSegments(*path, [&](size_t k, const PathSegment& seg) { s = seg; return k == i; }, ignored);
    if (calculationMode == CalculationMode::Discrete) {
        return progress >= time(n) ? (lastSegment.kind == Path::Kind::Line ? lastSegment.p[0] : current) : s.p0;
    }
    const double span = time(i + 1) - time(i);
    double u = std::clamp(span > 0 ? (progress - time(i)) / span : 1, 0.0, 1.0);
    if (i < timingFunctions.size()) u = timingFunctions[i].evaluate(u);
    const double v = 1 - u;
    switch (s.kind) {
    case Path::Kind::Quad: return s.p0 * (v * v) + s.p[0] * (2 * v * u) + s.p[1] * (u * u);
    case Path::Kind::Cubic:
        return s.p0 * (v * v * v) + s.p[0] * (3 * v * v * u) + s.p[1] * (3 * v * u * u) + s.p[2] * (u * u * u);
    default: return s.p0 * v + s.p[0] * u;
    }
}

void KeyframeAnimation::applyAt(LayerValues& out, double progress, double, double) const {
    AnimationValue v = valueAt(progress);
    if (hasValue(v) || key() == KeyPath::Contents) out.set(key(), v);
}

AnimationGroup::AnimationGroup(const AnimationGroup& o) : Animation(o) {
    for (const auto& a : o.animations) animations.push_back(a->clone());
}

AnimationGroup& AnimationGroup::operator=(const AnimationGroup& o) {
    if (this != &o) {
        Animation::operator=(o);
        animations.clear();
        for (const auto& a : o.animations) animations.push_back(a->clone());
    }
    return *this;
}

void AnimationGroup::applyAt(LayerValues& values, double progress, double, double cycle) const {
    const double t = progress * cycle;
    for (const auto& a : animations) {
        // A child is cut off at the group's end: it sees at most the group's duration.
        a->apply(values, std::min(t, cycle), cycle);
    }
}

}  // namespace tevra
