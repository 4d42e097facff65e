#pragma once
// Plain geometry in points. The program works in global points: origin at the bottom left of the
// primary screen, y up. Only the X11 backend converts from top-left coordinates.

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace tevra {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(double s) const { return {x * s, y * s}; }
    double length() const { return std::hypot(x, y); }
    double distanceTo(Point o) const { return (*this - o).length(); }
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// An axis-aligned rectangle. A negative size is allowed on construction; every accessor works on
// the standardized rectangle (as the drawing code of the other platform did). The null rectangle
// (infinite origin) is what an empty intersection returns.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    static Rect null() {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    static Rect fromEdges(double minX, double minY, double maxX, double maxY) {
        return {minX, minY, maxX - minX, maxY - minY};
    }

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return (minX() + maxX()) / 2; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    Point center() const { return {midX(), midY()}; }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }
    Rect standardized() const { return fromEdges(minX(), minY(), maxX(), maxY()); }

    // Inclusive on every edge: a point on the border is inside.
    bool contains(Point p) const {
        return !isNull() && p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    // Left and bottom edges in, right and top out: of two monitors side by side, a point on the
    // seam is on the right one, as its pixel is.
    bool containsHalfOpen(Point p) const {
        return !isNull() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // The other rectangle lies wholly inside this one (edges may touch).
    bool contains(const Rect& r) const {
        return !isNull() && !r.isNull() && r.minX() >= minX() && r.maxX() <= maxX() &&
               r.minY() >= minY() && r.maxY() <= maxY();
    }
    // Overlap of positive area; touching edges do not intersect.
    bool intersects(const Rect& r) const {
        if (isEmpty() || r.isEmpty()) return false;
        return minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
    }
    Rect intersection(const Rect& r) const {
        if (isNull() || r.isNull()) return null();
        const double x0 = std::max(minX(), r.minX()), x1 = std::min(maxX(), r.maxX());
        const double y0 = std::max(minY(), r.minY()), y1 = std::min(maxY(), r.maxY());
        if (x0 > x1 || y0 > y1) return null();
        return fromEdges(x0, y0, x1, y1);
    }
    Rect united(const Rect& r) const {
        if (isNull()) return r.standardized();
        if (r.isNull()) return standardized();
        return fromEdges(std::min(minX(), r.minX()), std::min(minY(), r.minY()),
                         std::max(maxX(), r.maxX()), std::max(maxY(), r.maxY()));
    }
    // Positive dx/dy shrink; a rectangle inset past its size becomes null.
    Rect insetBy(double dx, double dy) const {
        if (isNull()) return *this;
        Rect s = standardized();
        s.origin.x += dx;
        s.origin.y += dy;
        s.size.width -= 2 * dx;
        s.size.height -= 2 * dy;
        if (s.size.width < 0 || s.size.height < 0) return null();
        return s;
    }
    Rect offsetBy(double dx, double dy) const {
        if (isNull()) return *this;
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }

    friend bool operator==(const Rect& a, const Rect& b) {
        if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
        return a.origin == b.origin && a.size == b.size;
    }
};

std::ostream& operator<<(std::ostream&, const Point&);
std::ostream& operator<<(std::ostream&, const Size&);
std::ostream& operator<<(std::ostream&, const Rect&);

}  // namespace tevra
