#include "platform/render/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace tevra {

double TimingFunction::evaluate(double x) const {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    if (isLinear()) return x;
    // Bézier with P0 = (0,0), P3 = (1,1): solve x(t) = x for t, then return y(t).
    const double cx = 3 * m_x1, bx = 3 * (m_x2 - m_x1) - cx, ax = 1 - cx - bx;
    const double cy = 3 * m_y1, by = 3 * (m_y2 - m_y1) - cy, ay = 1 - cy - by;
    auto sampleX = [&](double t) { return ((ax * t + bx) * t + cx) * t; };
    auto slopeX = [&](double t) { return (3 * ax * t + 2 * bx) * t + cx; };
    double t = x;
    for (int i = 0; i < 8; ++i) {  // Newton first: fast where the slope is healthy
        const double err = sampleX(t) - x;
        if (std::abs(err) < 1e-9) return ((ay * t + by) * t + cy) * t;
        const double d = slopeX(t);
        if (std::abs(d) < 1e-7) break;
        t = std::clamp(t - err / d, 0.0, 1.0);
    }
    double lo = 0, hi = 1;  // bisection where Newton gave up
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = sampleX(t);
        if (std::abs(v - x) < 1e-10) break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return ((ay * t + by) * t + cy) * t;
}

}  // namespace tevra
