#pragma once
// A vector path in points (y up): subpaths of lines, quadratic and cubic Béziers, arcs and closes.
// Arcs are stored as cubic Béziers, so every consumer handles four kinds of element only.

#include <vector>

#include "platform/AffineTransform.h"
#include "platform/Geometry.h"

namespace tevra {

class Path {
public:
    enum class Kind { Move, Line, Quad, Cubic, Close };
    struct Element {
        Kind kind;
        Point p[3];  // Move/Line: p[0]; Quad: control p[0], end p[1]; Cubic: p[0], p[1], end p[2]
        friend bool operator==(const Element& x, const Element& y) {
            return x.kind == y.kind && x.p[0] == y.p[0] && x.p[1] == y.p[1] && x.p[2] == y.p[2];
        }
    };
    struct Polyline {
        std::vector<Point> points;
        bool closed = false;
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void cubicTo(Point c1, Point c2, Point end);
    // Arc of a circle from startAngle to endAngle (radians, counter-clockwise positive in y-up
    // space). clockwise picks the direction of travel. Joins the current point with a line.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // Arc tangent to the lines (current → p1) and (p1 → p2), as the classic arcTo does.
    void addArcTo(Point p1, Point p2, double radius);
    void close();

    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    void addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight);
    void addLines(const std::vector<Point>& points);
    void addPath(const Path& other, const AffineTransform& t = {});

    static Path rect(const Rect& r) { Path p; p.addRect(r); return p; }
    static Path ellipse(const Rect& r) { Path p; p.addEllipse(r); return p; }
    static Path roundedRect(const Rect& r, double cw, double ch) { Path p; p.addRoundedRect(r, cw, ch); return p; }

    // Room for this many elements in all, for builders that know their size ahead.
    void reserve(size_t elements) { m_elements.reserve(elements); }

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    Point currentPoint() const { return m_current; }

    // Bounding box of the curve (control points excluded where the curve stays inside them).
    Rect boundingBox() const;
    Path transformed(const AffineTransform& t) const;
    // Polylines approximating the path within `tolerance` points.
    std::vector<Polyline> flatten(double tolerance = 0.25) const;
    // Non-zero winding test, on the flattened path.
    bool contains(Point p, double tolerance = 0.25) const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    void ensureStarted();
    std::vector<Element> m_elements;
    Point m_current;
    Point m_subpathStart;
    bool m_open = false;
};

}  // namespace tevra
