#include "platform/render/SurfaceLayer.h"

#include <cmath>

namespace tevra {

void SurfaceLayer::setDrawableScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale == m_drawableScale) return;
    m_drawableScale = scale;
    changed(Change::Content);
}

BitmapContext& SurfaceLayer::drawable() {
    const Size size = bounds().standardized().size;
    const int w = int(std::ceil(size.width * m_drawableScale - 1e-9));
    const int h = int(std::ceil(size.height * m_drawableScale - 1e-9));
    if (!m_drawable || m_drawable->pixelWidth() != w || m_drawable->pixelHeight() != h ||
        m_drawable->scale() != m_drawableScale)
        m_drawable.emplace(w, h, m_drawableScale);
    return *m_drawable;
}

void SurfaceLayer::drawableChanged() { changed(Change::Content); }

Image SurfaceLayer::liveImage() const {
    return m_drawable && m_drawable->isValid() ? m_drawable->makeImage() : Image();
}

}  // namespace tevra
