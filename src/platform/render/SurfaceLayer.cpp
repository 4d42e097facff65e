/*
 * Keeps a bitmap made on demand and a bounded list of repainted rectangles. The painter asks
 * drawable() for the bitmap, paints, then reports: a full report empties the list and raises
 * Change::Content, while a partial one adds to the list and raises Change::Pixels.
 */
#include "platform/render/SurfaceLayer.h"

#include <algorithm>
#include <cmath>

namespace tevra {

void SurfaceLayer::setDrawableScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale == m_drawableScale) return;
    m_drawableScale = scale;
    changed(Change::Content);
}

BitmapContext& SurfaceLayer::drawable() {
    const Size size = bounds().standardized().size;
    // The 1e-9 absorbs rounding noise before the ceiling: 100 points at scale 1.1 multiply to
    // 110.00000000000001, which would otherwise give 111 pixels instead of 110.
    const int w = int(std::ceil(size.width * m_drawableScale - 1e-9));
    const int h = int(std::ceil(size.height * m_drawableScale - 1e-9));
    // The scale is compared too, since 10 points make 10 pixels at both 1 and 0.95.
    if (!m_drawable || m_drawable->pixelWidth() != w || m_drawable->pixelHeight() != h ||
        m_drawable->scale() != m_drawableScale)
        m_drawable.emplace(w, h, m_drawableScale);
    return *m_drawable;
}

void SurfaceLayer::drawableChanged() {
    m_repaintedCount = 0;
    changed(Change::Content);
}

void SurfaceLayer::drawableChanged(const Rect& repainted) {
    const Rect r = repainted.standardized().intersection(bounds().standardized());
    if (r.isNull() || r.isEmpty() || !std::isfinite(r.width()) || !std::isfinite(r.height())) return;
    if (m_repaintedCount < m_repainted.size()) {
        m_repainted[m_repaintedCount++] = r;
    } else {
        // Full: join the one it grows least, so the list stays bounded.
        auto growth = [&r](const Rect& e) {
            // Area of the union minus the entry's own: a 10x10 entry and an equal one 10 points to
            // its right span 30x10, so the growth is 200.
            const double w = std::max(e.maxX(), r.maxX()) - std::min(e.minX(), r.minX());
            const double h = std::max(e.maxY(), r.maxY()) - std::min(e.minY(), r.minY());
            return w * h - e.width() * e.height();
        };
        Rect* best = &m_repainted[0];
        double least = growth(*best);
        for (size_t i = 1; i < m_repaintedCount; ++i)
            if (const double g = growth(m_repainted[i]); g < least) {
                least = g;
                best = &m_repainted[i];
            }
        *best = best->united(r);
    }
    changed(Change::Pixels);
}

Image SurfaceLayer::liveImage() const {
    return m_drawable && m_drawable->isValid() ? m_drawable->liveImage() : Image();
}

}  // namespace tevra
