/*
 * Draws a path as a fill and an optionally trimmed stroke. Setters store a value and report a
 * content change only when it differs. The path and stroke range sit in the model values, so
 * drawing, bounds and comparison read them from the presented values passed in; colours, widths
 * and joins are read straight from the layer. A partial stroke range is cut out of the flattened
 * path before stroking, and the fill ignores it.
 */
#include "platform/render/ShapeLayer.h"

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {
// The result tells the setter whether to call changed(), so setting an equal value causes no
// redraw.
template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

// m_pathBox must follow each change of the model path, since contentBounds() relies on it while
// nothing animates.
void ShapeLayer::setPath(const Path& path) {
    if (!assign(modelValues().path, path)) return;
    // Worked out once here: every frame asks where the shape lies.
    m_pathBox = path.isEmpty() ? Rect::null() : path.boundingBox();
    changed(Change::Content);
}
void ShapeLayer::setFillColor(Color c) {
    if (assign(m_fillColor, c)) changed(Change::Content);
}
void ShapeLayer::setFillRule(FillRule rule) {
    if (assign(m_fillRule, rule)) changed(Change::Content);
}
void ShapeLayer::setStrokeColor(Color c) {
    if (assign(m_strokeColor, c)) changed(Change::Content);
}
void ShapeLayer::setLineWidth(double w) {
    // A negative width becomes 0, which drawContent() and contentBounds() treat as no stroke.
    if (std::isfinite(w) && assign(m_lineWidth, std::max(0.0, w))) changed(Change::Content);
}
void ShapeLayer::setLineCap(LineCap cap) {
    if (assign(m_lineCap, cap)) changed(Change::Content);
}
void ShapeLayer::setLineJoin(LineJoin join) {
    if (assign(m_lineJoin, join)) changed(Change::Content);
}
void ShapeLayer::setMiterLimit(double limit) {
    if (assign(m_miterLimit, limit)) changed(Change::Content);
}
void ShapeLayer::setStrokeStart(double s) {
    if (assign(modelValues().strokeStart, std::clamp(s, 0.0, 1.0))) changed(Change::Content);
}
void ShapeLayer::setStrokeEnd(double e) {
    if (assign(modelValues().strokeEnd, std::clamp(e, 0.0, 1.0))) changed(Change::Content);
}

Path ShapeLayer::trimmed(const Path& path, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    Path out;
    if (to <= from) return out;
    // Lengths are measured on straight pieces, and the result is built from the same pieces, so a
    // trimmed curve comes back as lines.
    const auto lines = path.flatten(0.1);
    double total = 0;
    for (const auto& pl : lines) {
        const size_t n = pl.points.size();
        for (size_t i = 1; i < n; ++i) total += pl.points[i - 1].distanceTo(pl.points[i]);
        if (pl.closed && n > 1) total += pl.points.back().distanceTo(pl.points.front());
    }
    if (total <= 0) return out;
    // Fractions count along all outlines together. For (0,0), (10,0), (10,10) with 0.25 to 0.75,
    // total is 20, a is 5 and b is 15: the result runs (5,0), (10,0), (10,5).
    const double a = from * total, b = to * total;
    double walked = 0;
    for (const auto& pl : lines) {
        std::vector<Point> pts = pl.points;
        // The closing edge becomes an ordinary segment, matching the length added to total above.
        if (pl.closed && pts.size() > 1) pts.push_back(pts.front());
        // Reset for each outline, so that no line joins one outline to the next.
        bool open = false;
        for (size_t i = 1; i < pts.size(); ++i) {
            const Point p = pts[i - 1], q = pts[i];
            const double len = p.distanceTo(q);
            const double s0 = walked, s1 = walked + len;
            walked = s1;
            // A segment without length would divide by zero in at().
            if (s1 < a || s0 > b || len == 0) continue;
            auto at = [&](double s) { return p + (q - p) * ((s - s0) / len); };
            const Point start = at(std::max(a, s0)), end = at(std::min(b, s1));
            if (!open) {
                out.moveTo(start);
                open = true;
            }
            out.lineTo(end);
        }
        // A whole closed outline stays closed so that its joins meet.
        if (open && pl.closed && from <= 0 && to >= 1) out.close();
    }
    return out;
}

void ShapeLayer::drawContent(BitmapContext& ctx, const LayerValues& v, double) const {
    if (v.path.isEmpty()) return;
    if (m_fillColor.a > 0) {
        ctx.setFillColor(m_fillColor);
        ctx.fillPath(v.path, m_fillRule);
    }
    // A start at or past the end draws no stroke.
    if (m_strokeColor.a > 0 && m_lineWidth > 0 && v.strokeEnd > v.strokeStart) {
        ctx.setStrokeColor(m_strokeColor);
        ctx.setLineWidth(m_lineWidth);
        ctx.setLineCap(m_lineCap);
        ctx.setLineJoin(m_lineJoin);
        ctx.setMiterLimit(m_miterLimit);
        // The full range strokes the original path, keeping its curves.
        if (v.strokeStart <= 0 && v.strokeEnd >= 1) ctx.strokePath(v.path);
        else ctx.strokePath(trimmed(v.path, v.strokeStart, v.strokeEnd));
    }
}

Rect ShapeLayer::contentBounds(const LayerValues& v) const {
    if (v.path.isEmpty()) return Rect::null();
    // Without animations the presented path is the model's.
    Rect box = hasAnimations() ? v.path.boundingBox() : m_pathBox;
    if (m_strokeColor.a > 0 && m_lineWidth > 0) {
        // With width 4 and miter limit 10, a miter join grows the box by 20 on each side, other
        // joins by 3. Trimming is ignored, so the box may be larger than the drawing.
        const double grow = m_lineWidth / 2 * (m_lineJoin == LineJoin::Miter ? std::max(1.0, m_miterLimit) : 1.5);
        box = Rect(box.minX() - grow, box.minY() - grow, box.width() + 2 * grow, box.height() + 2 * grow);
    }
    return Rect(box.minX() - 1, box.minY() - 1, box.width() + 2, box.height() + 2);  // antialiasing
}

// Only presented values are compared; a change of colour or line style is reported by its setter
// through changed().
bool ShapeLayer::sameContent(const LayerValues& a, const LayerValues& b) const {
    return a.strokeStart == b.strokeStart && a.strokeEnd == b.strokeEnd && a.path == b.path;
}

void ShapeLayer::describe(std::string& out) const {
    const Rect box = path().isEmpty() ? Rect::null() : path().boundingBox();
    out += " path=" + std::to_string(path().elements().size()) + "el";
    if (!box.isNull())
        out += "[" + std::to_string(int(std::lround(box.minX()))) + "," + std::to_string(int(std::lround(box.minY()))) +
               " " + std::to_string(int(std::lround(box.width()))) + "x" + std::to_string(int(std::lround(box.height()))) + "]";
    if (m_strokeColor.a > 0) out += " stroke=" + std::to_string(m_lineWidth);
    if (strokeStart() > 0 || strokeEnd() < 1)
        out += " strokeRange=" + std::to_string(strokeStart()) + "..." + std::to_string(strokeEnd());
}

}  // namespace tevra
