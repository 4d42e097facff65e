/*
 * Paints the layer's bounds with an axial or radial gradient. The setters skip equal values and
 * otherwise report a content change through changed(). drawContent() maps the unit-square points
 * into the presented bounds, clips to them and then makes the gradient call for the type, or a
 * plain fill where a radial gradient has no extent.
 */
#include "platform/render/GradientLayer.h"

#include <algorithm>
#include <cmath>

namespace tevra {

void GradientLayer::setType(Type type) {
    if (type == m_type) return;
    m_type = type;
    changed(Change::Content);
}
void GradientLayer::setColors(std::vector<Color> colors) {
    if (colors == m_colors) return;
    m_colors = std::move(colors);
    changed(Change::Content);
}
void GradientLayer::setLocations(std::vector<double> locations) {
    if (locations == m_locations) return;
    m_locations = std::move(locations);
    changed(Change::Content);
}
void GradientLayer::setStartPoint(Point p) {
    if (p == m_startPoint) return;
    m_startPoint = p;
    changed(Change::Content);
}
void GradientLayer::setEndPoint(Point p) {
    if (p == m_endPoint) return;
    m_endPoint = p;
    changed(Change::Content);
}

void GradientLayer::describe(std::string& out) const {
    out += m_type == Type::Axial ? " axial" : " radial";
    out += " colors=" + std::to_string(m_colors.size());
}

void GradientLayer::drawContent(BitmapContext& ctx, const LayerValues& v, double) const {
    const Rect b = v.bounds.standardized();
    if (b.isEmpty() || m_colors.empty()) return;
    // Locations only count when there is one per colour.
    const Gradient g{m_colors, m_locations.size() == m_colors.size() ? m_locations : std::vector<double>{}};
    // In bounds (10, 20, 100, 50) the unit point (0.5, 1) becomes (60, 70).
    auto at = [&](Point u) { return Point{b.minX() + u.x * b.width(), b.minY() + u.y * b.height()}; };
    ctx.save();
    ctx.clipToRect(b);
    if (m_type == Type::Axial) {
        ctx.drawLinearGradient(g, at(m_startPoint), at(m_endPoint), GradientExtend::Both);
    } else {
        const Point c = at(m_startPoint), e = at(m_endPoint);
        const double rx = std::abs(e.x - c.x), ry = std::abs(e.y - c.y);
        if (rx > 0 && ry > 0) {
            // A circle of radius rx, squeezed vertically into the ellipse.
            ctx.translate(c.x, c.y);
            // With the centre at (50, 25) and the end at (100, 50), rx is 50 and ry 25, so y is
            // scaled by 0.5.
            ctx.scaleBy(1, ry / rx);
            ctx.drawRadialGradient(g, {0, 0}, 0, {0, 0}, rx, GradientExtend::AfterEnd);
        } else {
            // A zero radius on either axis leaves no ellipse, and a zero rx could not be divided
            // by; the bounds then count as lying beyond the end.
            ctx.setFillColor(m_colors.back());
            ctx.fillRect(b);
        }
    }
    ctx.restore();
}

}  // namespace tevra
