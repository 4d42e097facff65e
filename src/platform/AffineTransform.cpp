/*
 * Points are treated as row vectors multiplied from the left, so rotating by 90 degrees takes (1,
 * 0) to (0, 1).
 */
#include "platform/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace tevra {

AffineTransform AffineTransform::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

// This transform acts first, then t: moving by 1 in x and then scaling by 2 gives tx = 2.
AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c,
            a * t.b + b * t.d,
            c * t.a + d * t.c,
            c * t.b + d * t.d,
            tx * t.a + ty * t.c + t.tx,
            tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
    const double det = determinant();
    // A matrix without a usable inverse comes back unchanged.
    if (det == 0 || !std::isfinite(det)) return *this;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

// Gives the upright box around the four moved corners, so a unit square turned by 45 degrees grows
// to about 1.41 on each side.
Rect AffineTransform::applyToRect(const Rect& r) const {
    if (r.isNull()) return r;
    const Point p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}),
                        apply({r.minX(), r.maxY()}), apply({r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return Rect::fromEdges(x0, y0, x1, y1);
}

}  // namespace tevra
