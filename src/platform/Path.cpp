/*
 * Builds paths as a flat list of elements and answers geometric questions about them. The shape
 * builders all go through moveTo, lineTo, quadTo, cubicTo and close, which keep the current point,
 * the subpath start and the open flag in step with the list. Drawing without an open subpath first
 * inserts a Move, so a list that is not empty starts with one. contains() works on the polylines
 * from flatten(), while boundingBox() solves the curves directly.
 */
#include "platform/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tevra {

namespace {
constexpr double kKappa = 0.5522847498307936;  // 4/3 (sqrt 2 - 1): quarter-circle control length


Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}
Point quadAt(Point p0, Point p1, Point p2, double t) {
    const double u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}
// Picks the number of straight pieces for a curve from the length of its control polygon, growing
// with the square root. flatten() passes eight times its own tolerance: at 0.25 a span of 100
// gives sqrt(100 / 2) = 7.07, so 8 pieces. The floor of 1e-3 keeps a zero tolerance from dividing
// by zero, and the clamp bounds the work for one curve.
int segmentsFor(double controlSpan, double tolerance) {
    const double tol = std::max(tolerance, 1e-3);
    const int n = int(std::ceil(std::sqrt(controlSpan / tol)));
    return std::clamp(n, 1, 256);
}
}  // namespace

void Path::moveTo(Point p) {
    m_elements.push_back({Kind::Move, {p, {}, {}}});
    m_current = m_subpathStart = p;
    m_open = true;
}

// After close() the current point is the start of the closed subpath, so drawing on without a
// moveTo() begins a new subpath there.
void Path::ensureStarted() {
    if (!m_open) moveTo(m_current);
}

void Path::lineTo(Point p) {
    ensureStarted();
    m_elements.push_back({Kind::Line, {p, {}, {}}});
    m_current = p;
}

void Path::quadTo(Point c, Point e) {
    ensureStarted();
    m_elements.push_back({Kind::Quad, {c, e, {}}});
    m_current = e;
}

void Path::cubicTo(Point c1, Point c2, Point e) {
    ensureStarted();
    m_elements.push_back({Kind::Cubic, {c1, c2, e}});
    m_current = e;
}

void Path::close() {
    if (!m_open) return;
    m_elements.push_back({Kind::Close, {}});
    m_current = m_subpathStart;
    m_open = false;
}

// Brings the sweep to the sign of the travel direction and at most one turn, then adds one cubic
// for each quarter turn or part of one.
void Path::addArc(Point center, double r, double start, double end, bool clockwise) {
    const double twoPi = 2 * std::numbers::pi;
    double sweep = end - start;
    if (clockwise) {
        // A sweep of the wrong sign goes the other way round: clockwise from 0 to pi/2 turns pi/2
        // into pi/2 - 2 pi = -3 pi/2, the long way.
        if (sweep > 0) sweep = std::fmod(sweep, twoPi) - (std::fmod(sweep, twoPi) == 0 ? 0 : twoPi);
        if (sweep < -twoPi) sweep = -twoPi;
    } else {
        if (sweep < 0) sweep = std::fmod(sweep, twoPi) + (std::fmod(sweep, twoPi) == 0 ? 0 : twoPi);
        if (sweep > twoPi) sweep = twoPi;
    }
    const Point first{center.x + r * std::cos(start), center.y + r * std::sin(start)};
    if (m_open) lineTo(first); else moveTo(first);
    // The small subtraction keeps rounding from adding a piece: a sweep of 3 pi/2 must give 3,
    // even if the division lands just above it. A zero sweep still gives one piece.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    double a = start;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        // Control length for a unit circle; a quarter turn gives 4/3 tan(pi/8) = 0.5523, the same
        // as kKappa. It takes the sign of the step, so the control points below also fit clockwise
        // arcs.
        const double k = 4.0 / 3.0 * std::tan((b - a) / 4);
        const Point p0{center.x + r * std::cos(a), center.y + r * std::sin(a)};
        const Point p3{center.x + r * std::cos(b), center.y + r * std::sin(b)};
        const Point c1{p0.x - k * r * std::sin(a), p0.y + k * r * std::cos(a)};
        const Point c2{p3.x + k * r * std::sin(b), p3.y - k * r * std::cos(b)};
        cubicTo(c1, c2, p3);
        a = b;
    }
}

// Rounds the corner at p1 with a circle touching both lines; theta is the angle between them at
// p1. For a right angle and radius 10, the tangent points lie 10 / tan(45°) = 10 from p1 and the
// center 10 / sin(45°) = 14.14 along the bisector. The path ends at the second tangent point, not
// at p2.
void Path::addArcTo(Point p1, Point p2, double radius) {
    ensureStarted();
    const Point p0 = m_current;
    const Point v1 = p0 - p1, v2 = p2 - p1;
    const double l1 = v1.length(), l2 = v2.length();
    if (radius <= 0 || l1 == 0 || l2 == 0) { lineTo(p1); return; }
    const double cross = v1.x * v2.y - v1.y * v2.x;
    // With the three points on one line there is no corner to fit a circle into: the tangent
    // distance or the bisector would degenerate. The path just runs to p1.
    if (std::abs(cross) < 1e-12) { lineTo(p1); return; }
    const double cosTheta = std::clamp((v1.x * v2.x + v1.y * v2.y) / (l1 * l2), -1.0, 1.0);
    const double theta = std::acos(cosTheta);
    const double dist = radius / std::tan(theta / 2);
    const Point t1 = p1 + v1 * (dist / l1), t2 = p1 + v2 * (dist / l2);
    const Point bis = (v1 * (1 / l1)) + (v2 * (1 / l2));
    const Point center = p1 + bis * (radius / std::sin(theta / 2) / bis.length());
    const double a0 = std::atan2(t1.y - center.y, t1.x - center.x);
    const double a1 = std::atan2(t2.y - center.y, t2.x - center.x);
    // A positive cross product means a right turn in y-up space, hence a clockwise arc. From (0,0)
    // by (10,0) to (10,10) it is -100, a left turn. addArc() also draws the line to the first
    // tangent point, as the subpath is open.
    addArc(center, radius, a0, a1, cross > 0);
}

// Runs counter-clockwise in y-up space for a positive size, as the ellipse and the rounded
// rectangle do. Under the non-zero rule, overlapping shapes therefore add up instead of cutting
// holes in each other.
void Path::addRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addEllipse(const Rect& r) {
    const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::addRoundedRect(const Rect& r, double cw, double ch) {
    // Each radius stops at half its side so that opposite corners cannot overlap: 30 by 30 corners
    // on a 100 by 20 rectangle become 30 by 10.
    cw = std::clamp(cw, 0.0, r.width() / 2);
    ch = std::clamp(ch, 0.0, r.height() / 2);
    if (cw == 0 || ch == 0) { addRect(r); return; }
    const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    const double kx = cw * kKappa, ky = ch * kKappa;
    moveTo({x0 + cw, y0});
    lineTo({x1 - cw, y0});
    cubicTo({x1 - cw + kx, y0}, {x1, y0 + ch - ky}, {x1, y0 + ch});
    lineTo({x1, y1 - ch});
    cubicTo({x1, y1 - ch + ky}, {x1 - cw + kx, y1}, {x1 - cw, y1});
    lineTo({x0 + cw, y1});
    cubicTo({x0 + cw - kx, y1}, {x0, y1 - ch + ky}, {x0, y1 - ch});
    lineTo({x0, y0 + ch});
    cubicTo({x0, y0 + ch - ky}, {x0 + cw - kx, y0}, {x0 + cw, y0});
    close();
}

void Path::addLines(const std::vector<Point>& pts) {
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) moveTo(pts[i]); else lineTo(pts[i]);
    }
}

void Path::addPath(const Path& other, const AffineTransform& t) {
    // Walks a transformed copy, so a path can be added to itself. Replaying through the builders
    // keeps the current point and the open flag right for later drawing.
    for (const auto& e : other.transformed(t).m_elements) {
        switch (e.kind) {
        case Kind::Move: moveTo(e.p[0]); break;
        case Kind::Line: lineTo(e.p[0]); break;
        case Kind::Quad: quadTo(e.p[0], e.p[1]); break;
        case Kind::Cubic: cubicTo(e.p[0], e.p[1], e.p[2]); break;
        case Kind::Close: close(); break;
        }
    }
}

Path Path::transformed(const AffineTransform& t) const {
    Path out = *this;
    if (t.isIdentity()) return out;
    // Mapping the control points maps the whole curve, because Bézier curves are affine invariant.
    for (auto& e : out.m_elements)
        for (auto& p : e.p) p = t.apply(p);
    out.m_current = t.apply(m_current);
    out.m_subpathStart = t.apply(m_subpathStart);
    return out;
}

std::vector<Path::Polyline> Path::flatten(double tolerance) const {
    std::vector<Polyline> out;
    Point cur{}, start{};
    // Returns the polyline to extend. After a Close it starts a new one at the current point, so
    // later segments do not join the closed outline.
    auto open = [&]() -> Polyline& {
        if (out.empty() || out.back().closed || out.back().points.empty()) {
            if (out.empty() || !out.back().points.empty()) out.push_back({});
            out.back().points.push_back(cur);
        }
        return out.back();
    };
    for (const auto& e : m_elements) {
        switch (e.kind) {
        case Kind::Move:
            cur = start = e.p[0];
            // A Move directly after another Move replaces the lone point instead of leaving a
            // one-point polyline behind.
            if (out.empty() || out.back().points.size() > 1 || out.back().closed) out.push_back({});
            else out.back().points.clear();
            out.back().points.push_back(cur);
            break;
        case Kind::Line:
            open().points.push_back(e.p[0]);
            cur = e.p[0];
            break;
        case Kind::Quad: {
            auto& pl = open();
            const double span = (cur - e.p[0]).length() + (e.p[0] - e.p[1]).length();
            const int n = segmentsFor(span, tolerance * 8);
            // Starts at 1 because the curve's first point is already in the polyline; the last
            // step has t = 1 and lands on the end point.
            for (int i = 1; i <= n; ++i) pl.points.push_back(quadAt(cur, e.p[0], e.p[1], double(i) / n));
            cur = e.p[1];
            break;
        }
        case Kind::Cubic: {
            auto& pl = open();
            const double span = (cur - e.p[0]).length() + (e.p[0] - e.p[1]).length() + (e.p[1] - e.p[2]).length();
            const int n = segmentsFor(span, tolerance * 8);
            for (int i = 1; i <= n; ++i) pl.points.push_back(cubicAt(cur, e.p[0], e.p[1], e.p[2], double(i) / n));
            cur = e.p[2];
            break;
        }
        case Kind::Close:
            // The first point is not repeated at the end; the flag alone stands for the closing
            // edge.
            if (!out.empty() && !out.back().closed) out.back().closed = true;
            cur = start;
            break;
        }
    }
    std::erase_if(out, [](const Polyline& p) { return p.points.empty(); });
    return out;
}

Rect Path::boundingBox() const {
    // Exact, from the curves' extrema: the compositor asks for it for every changed layer on every
    // frame, where flattening long outlines cost more than drawing them.
    if (m_elements.empty()) return Rect::null();
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    auto add = [&](Point p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    // Adds the curve's points where the derivative a t² + b t + c of one axis is zero inside (0, 1).
    auto addRoots = [&](double a, double b, double c, auto at) {
        auto inside = [&](double t) {
            // Only inner roots matter, since the end points are added separately. The root of one
            // axis adds a whole point of the curve, which cannot make the box too large.
            if (t > 0 && t < 1) add(at(t));
        };
        // Without a quadratic term the derivative is linear and has one root; dividing by 2a would
        // fail. Quads always take this branch.
        if (std::abs(a) < 1e-12) {
            if (std::abs(b) > 1e-12) inside(-c / b);
            return;
        }
        const double d = b * b - 4 * a * c;
        if (d < 0) return;
        const double r = std::sqrt(d);
        inside((-b + r) / (2 * a));
        inside((-b - r) / (2 * a));
    };
    Point cur{}, start{};
    for (const auto& e : m_elements) {
        switch (e.kind) {
        case Kind::Move:
            cur = start = e.p[0];
            add(cur);
            break;
        case Kind::Line:
            add(cur = e.p[0]);
            break;
        case Kind::Quad: {
            const Point p0 = cur, c = e.p[0], p1 = e.p[1];
            const auto at = [&](double t) { return quadAt(p0, c, p1, t); };
            addRoots(0, 2 * (p0.x - 2 * c.x + p1.x), 2 * (c.x - p0.x), at);
            // With y values 0, 10, 0 this is -40 t + 20, zero at t = 0.5 where y is 5, so the box
            // ends at 5 and not at the control point's 10.
            addRoots(0, 2 * (p0.y - 2 * c.y + p1.y), 2 * (c.y - p0.y), at);
            add(cur = p1);
            break;
        }
        case Kind::Cubic: {
            const Point p0 = cur, c1 = e.p[0], c2 = e.p[1], p3 = e.p[2];
            const auto at = [&](double t) { return cubicAt(p0, c1, c2, p3, t); };
            // The derivative over 3: (p3 − 3c2 + 3c1 − p0) t² + 2 (p0 − 2c1 + c2) t + (c1 − p0).
            addRoots(p3.x - 3 * c2.x + 3 * c1.x - p0.x, 2 * (p0.x - 2 * c1.x + c2.x), c1.x - p0.x, at);
            addRoots(p3.y - 3 * c2.y + 3 * c1.y - p0.y, 2 * (p0.y - 2 * c1.y + c2.y), c1.y - p0.y, at);
            add(cur = p3);
            break;
        }
        case Kind::Close:
            // The closing line joins two points already inside the box, so it adds nothing.
            cur = start;
            break;
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Counts the edges crossed by a ray going right from p: upward edges add one, downward edges
// subtract one. The index wraps round, so open polylines count as closed too.
bool Path::contains(Point p, double tolerance) const {
    int winding = 0;
    for (const auto& pl : flatten(tolerance)) {
        const auto& v = pl.points;
        for (size_t i = 0; i < v.size(); ++i) {
            const Point a = v[i], b = v[(i + 1) % v.size()];
            // One end of the edge's y range is included and the other is not, so a ray through a
            // shared vertex counts it once where the outline passes through, and horizontal edges
            // never count.
            if (a.y <= p.y) {
                if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
            } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

}  // namespace tevra
