/*
 * Blends two animation values at a fraction t, picking the method by the type held in the variant.
 * Plain numeric types go through componentwise, which hands matching numbers to a blending
 * function; transforms are split into TransformParts, blended part by part and composed again;
 * paths are rebuilt element by element. Whatever can't be blended switches from the first value to
 * the second at t = 0.5. Nothing here keeps state or clamps t, so a caller that overshoots gets
 * values beyond the end points.
 */
#include "platform/render/AnimationValue.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace tevra {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }
Point lerp(Point a, Point b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

// At t = 0 the terms reduce to p1 and at t = 1 to p2, so neighbouring segments join. In between
// the curve may leave their range: 0, 1, 1, 0 at t = 0.5 gives 1.125.
double catmull(double p0, double p1, double p2, double p3, double t) {
    const double t2 = t * t, t3 = t2 * t;
    return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
}

// Compares the number and kinds of elements, not their coordinates; interpolate relies on it to
// index both paths together.
bool sameShape(const Path& a, const Path& b) {
    const auto& ea = a.elements();
    const auto& eb = b.elements();
    if (ea.size() != eb.size()) return false;
    for (size_t i = 0; i < ea.size(); ++i)
        if (ea[i].kind != eb[i].kind) return false;
    return true;
}

// Applies f to each number of the value (same alternative in all four).
template <class F>
std::optional<AnimationValue> componentwise(const AnimationValue& a, const AnimationValue& b,
                                            const AnimationValue& c, const AnimationValue& d, F f) {
    // The unchecked-looking std::get calls below depend on this test: they would throw on a
    // differing type.
    if (a.index() != b.index() || b.index() != c.index() || c.index() != d.index()) return std::nullopt;
    if (auto* x = std::get_if<double>(&a))
        return AnimationValue(f(*x, std::get<double>(b), std::get<double>(c), std::get<double>(d)));
    if (auto* x = std::get_if<Point>(&a)) {
        const auto &y = std::get<Point>(b), &z = std::get<Point>(c), &w = std::get<Point>(d);
        return AnimationValue(Point{f(x->x, y.x, z.x, w.x), f(x->y, y.y, z.y, w.y)});
    }
    if (auto* x = std::get_if<Size>(&a)) {
        const auto &y = std::get<Size>(b), &z = std::get<Size>(c), &w = std::get<Size>(d);
        return AnimationValue(Size{f(x->width, y.width, z.width, w.width), f(x->height, y.height, z.height, w.height)});
    }
    // Origin and size blend independently, so extrapolation can make a size negative: width 10 to
    // 0 at t = 1.2 gives -2.
    if (auto* x = std::get_if<Rect>(&a)) {
        const auto &y = std::get<Rect>(b), &z = std::get<Rect>(c), &w = std::get<Rect>(d);
        return AnimationValue(Rect(f(x->origin.x, y.origin.x, z.origin.x, w.origin.x),
                                   f(x->origin.y, y.origin.y, z.origin.y, w.origin.y),
                                   f(x->size.width, y.size.width, z.size.width, w.size.width),
                                   f(x->size.height, y.size.height, z.size.height, w.size.height)));
    }
    if (auto* x = std::get_if<Color>(&a)) {
        const auto &y = std::get<Color>(b), &z = std::get<Color>(c), &w = std::get<Color>(d);
        return AnimationValue(Color{f(x->r, y.r, z.r, w.r), f(x->g, y.g, z.g, w.g), f(x->b, y.b, z.b, w.b),
                                    f(x->a, y.a, z.a, w.a)});
    }
    // Reached by empty values, transforms, images and paths; the caller chooses the fallback.
    return std::nullopt;
}

}  // namespace

TransformParts TransformParts::of(const AffineTransform& m) {
    TransformParts p;
    p.tx = m.tx;
    p.ty = m.ty;
    // A mirror always goes into a negative x scale, so that a mirrored layer decomposes the same
    // way at every rotation (keyframes of a turned figure interpolate smoothly).
    const double det = m.determinant();
    const double len = std::hypot(m.a, m.b);
    // With the x axis collapsed, the angle can only come from the y axis, and the division by p.sx
    // below would be by zero.
    if (len == 0) {
        p.sx = 0;
        p.sy = std::hypot(m.c, m.d);
        p.rotation = std::atan2(-m.c, m.d);
        return p;
    }
    // For a = -2, d = 3 and b = c = 0, det is -6, giving sx = -2, no rotation and sy = 3.
    p.sx = det < 0 ? -len : len;
    p.rotation = det < 0 ? std::atan2(-m.b, -m.a) : std::atan2(m.b, m.a);
    // The determinant is the product of both scales, so sy comes out positive for a mirror too.
    p.sy = det / p.sx;
    return p;
}

AffineTransform TransformParts::compose() const {
    return AffineTransform::scale(sx, sy).concat(AffineTransform::rotation(rotation)).concat(
        AffineTransform::translation(tx, ty));
}

// An empty start yields b at every t, while an empty end still shows a until the midpoint.
AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t) {
    if (!hasValue(a)) return b;
    if (!hasValue(b) || a.index() != b.index()) return t < 0.5 ? a : b;
    if (auto* x = std::get_if<AffineTransform>(&a)) {
        const auto pa = TransformParts::of(*x), pb = TransformParts::of(std::get<AffineTransform>(b));
        double dr = pb.rotation - pa.rotation;  // the short way round
        // Both angles come from atan2, so one correction suffices: 170° to -170° differs by -340°,
        // which becomes +20°.
        if (dr > std::numbers::pi) dr -= 2 * std::numbers::pi;
        if (dr < -std::numbers::pi) dr += 2 * std::numbers::pi;
        TransformParts p{lerp(pa.tx, pb.tx, t), lerp(pa.ty, pb.ty, t), pa.rotation + dr * t,
                         lerp(pa.sx, pb.sx, t), lerp(pa.sy, pb.sy, t)};
        return p.compose();
    }
    if (auto* x = std::get_if<Path>(&a)) {
        const Path& y = std::get<Path>(b);
        if (!sameShape(*x, y)) return t < 0.5 ? a : b;
        Path out;
        const auto& ea = x->elements();
        const auto& eb = y.elements();
        for (size_t i = 0; i < ea.size(); ++i) {
            // All three points are blended whatever the kind; the switch uses those the kind
            // needs.
            const Point p0 = lerp(ea[i].p[0], eb[i].p[0], t), p1 = lerp(ea[i].p[1], eb[i].p[1], t),
                        p2 = lerp(ea[i].p[2], eb[i].p[2], t);
            switch (ea[i].kind) {
            case Path::Kind::Move: out.moveTo(p0); break;
            case Path::Kind::Line: out.lineTo(p0); break;
            case Path::Kind::Quad: out.quadTo(p0, p1); break;
            case Path::Kind::Cubic: out.cubicTo(p0, p1, p2); break;
            case Path::Kind::Close: out.close(); break;
            }
        }
        return out;
    }
    if (std::holds_alternative<Image>(a)) return t < 0.5 ? a : b;
    // The second a and the third merely fill the unused slots with a matching type.
    if (auto r = componentwise(a, b, a, a, [t](double p, double q, double, double) { return lerp(p, q, t); }))
        return *r;
    return t < 0.5 ? a : b;
}

AnimationValue interpolateCubic(const AnimationValue& p0, const AnimationValue& p1, const AnimationValue& p2,
                                const AnimationValue& p3, double t) {
    // A neighbour of another type also makes this fail, so even two numbers then blend linearly.
    if (auto r = componentwise(p0, p1, p2, p3,
                               [t](double a, double b, double c, double d) { return catmull(a, b, c, d, t); }))
        return *r;
    return interpolate(p1, p2, t);
}

}  // namespace tevra
