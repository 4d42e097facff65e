/*
 * Gives a disc painter a pixel surface that covers only the needed part of the overlay. Each frame
 * calls nextDrawable, which keeps, grows or shrinks the surface, then draws and calls present,
 * which marks the changed pixels and removes a replaced surface. A null frame means there is no
 * surface. Whenever a surface is replaced or released the painter must forget what it drew, as its
 * record would describe pixels that are gone.
 */
#include "snow/OnDemandSurface.h"

#include <cmath>

#include "platform/render/Layer.h"
#include "platform/render/SurfaceLayer.h"
#include "platform/render/Transaction.h"

namespace tevra {

OnDemandSurface::OnDemandSurface(DiscPainter& painter, const std::shared_ptr<Layer>& container, double scale)
    : m_painter(painter), m_container(container), m_scale(scale), m_frame(Rect::null()) {}

OnDemandSurface::~OnDemandSurface() {
    m_pendingRelease.cancel();
    Transaction::Scope scope;
    if (m_surface) m_surface->removeFromSuperlayer();
    if (m_retiring) m_retiring->removeFromSuperlayer();
}

void OnDemandSurface::resize(double width, double height, double scale) {
    // Must be read before m_size changes, as it compares the frame with the old size.
    const bool wasFull = m_frame == Rect{0, 0, m_size.width, m_size.height};
    const bool sameSize = width == m_size.width && height == m_size.height;
    m_size = {width, height};
    if (std::isfinite(scale) && scale > 0) m_scale = scale;
    if (!m_surface) return;
    // A surface that covered the whole area follows the new size. A partial one was placed for the
    // old area, so a size change releases it and the next frame builds another.
    if (wasFull && !m_retiring) {
        m_frame = {0, 0, width, height};
        applyGeometry();
    } else if (sameSize) {
        applyGeometry();  // the scale may have changed
    } else {
        release();
    }
}

std::optional<OnDemandSurface::Drawable> OnDemandSurface::nextDrawable(std::optional<Rect> dirty) {
    m_pendingRelease.cancel();
    m_pendingRelease = {};
    auto container = m_container.lock();
    if (!(m_size.width > 0) || !(m_size.height > 0) || !container) return std::nullopt;

    const Rect whole{0, 0, m_size.width, m_size.height};
    Rect needed = whole;
    if (dirty && !dirty->isNull()) {
        const Rect d = dirty->standardized();
        // Rounds outward to whole grid cells, so small movements keep the same surface: edges at
        // 100 and 300 become 0 and 384. The cut to the whole area may leave a partial cell at the
        // far sides.
        const Rect snapped = Rect::fromEdges(std::floor(d.minX() / grid) * grid, std::floor(d.minY() / grid) * grid,
                                             std::ceil(d.maxX() / grid) * grid, std::ceil(d.maxY() / grid) * grid);
        needed = snapped.intersection(whole);
        // Nothing to draw lies inside the area, so the present surface will do; without one, a
        // single grid cell is enough.
        if (needed.isEmpty()) needed = m_surface ? m_frame : Rect{0, 0, grid, grid}.intersection(whole);
    } else if (dirty) {
        needed = m_surface ? m_frame : Rect{0, 0, grid, grid}.intersection(whole);
    }

    if (m_surface && m_frame.contains(needed)) {
        // Only an unbroken run of roomy frames shrinks the surface. One frame that needs half the
        // area or more starts the count again, which avoids rebuilding back and forth.
        if (needed.width() * needed.height() * 2 < m_frame.width() * m_frame.height()) {
            if (++m_roomyFrames >= roomyFramesToShrink) build(needed);
        } else {
            m_roomyFrames = 0;
        }
    } else if (m_surface) {
        build(m_frame.united(needed));  // grows at once
    } else {
        build(needed);
    }
    if (!m_surface) return std::nullopt;

    BitmapContext& ctx = m_surface->drawable();
    if (!ctx.isValid()) return std::nullopt;
    Drawable d;
    // The stride is counted in pixels, not bytes: a row of 4096 bytes is 1024 pixels.
    d.pixels = {reinterpret_cast<uint32_t*>(ctx.mutableBytes()), ctx.pixelWidth(), ctx.pixelHeight(),
                ctx.bytesPerRow() / int(sizeof(uint32_t))};
    d.uniforms.scale = float(m_scale);
    // Taken from the bitmap's real pixel count, so the view matches the pixels: 256 pixels at
    // scale 2 are 128 pt.
    d.uniforms.viewWidth = float(ctx.pixelWidth() / m_scale);
    d.uniforms.viewHeight = float(ctx.pixelHeight() / m_scale);
    d.uniforms.originX = float(m_frame.minX());
    d.uniforms.originY = float(m_frame.minY());
    return d;
}

void OnDemandSurface::present(const PixelBox& changed, std::span<const DamageRect> parts) {
    if (!m_surface) return;
    // Nothing drawn or cleared: the picture on screen is still right.
    if (changed.isEmpty() && !m_retiring) return;
    Transaction::Scope scope;
    // An old surface leaves even when nothing changed, because the new one is now ready to show.
    if (m_retiring) {
        m_retiring->removeFromSuperlayer();
        m_retiring.reset();
    }
    const DamageRect whole{changed.minX, changed.minY, changed.maxX - changed.minX, changed.maxY - changed.minY};
    int64_t partsArea = 0;
    for (const DamageRect& r : parts) partsArea += r.area();
    // Parts that cover most of the box cost more to take one by one than the box at once.
    if (parts.empty() || partsArea * 2 > whole.area()) {
        markChanged(whole);
    } else {
        for (const DamageRect& r : parts) markChanged(r);
    }
}

void OnDemandSurface::markChanged(const DamageRect& pixels) {
    if (pixels.isEmpty()) return;
    // Pixel rows run from the top; the layer's points from its bottom edge.
    const int rows = m_surface->drawable().pixelHeight();
    // With 256 rows at scale 2, a change in rows 10 to 30 has its lower edge at (256 - 30) / 2 =
    // 113 pt and is 10 pt high.
    m_surface->drawableChanged(Rect{pixels.x / m_scale, (rows - pixels.maxY()) / m_scale, pixels.width / m_scale,
                                    pixels.height / m_scale});
}

void OnDemandSurface::build(const Rect& rect) {
    auto container = m_container.lock();
    if (!container) return;
    Transaction::Scope scope;
    // A retiring surface still here means the current one was never presented. The current one is
    // dropped and the older one, whose picture is on screen, stays.
    if (m_surface && m_retiring) {
        // Only one surface retires at a time.
        m_surface->removeFromSuperlayer();
    } else if (m_surface) {
        m_retiring = std::move(m_surface);
    }
    m_surface = SurfaceLayer::make();
    m_frame = rect;
    m_roomyFrames = 0;
    applyGeometry();
    container->addSublayer(m_surface);
    m_painter.forgetDrawn();  // the new surface starts transparent
}

void OnDemandSurface::applyGeometry() {
    Transaction::Scope scope;
    m_surface->setFrame(m_frame);
    m_surface->setContentsScale(m_scale);
    m_surface->setDrawableScale(m_scale);
}

// Can be called at any time; without a surface it only cancels the timer.
void OnDemandSurface::release() {
    m_pendingRelease.cancel();
    m_pendingRelease = {};
    if (!m_surface) return;
    {
        Transaction::Scope scope;
        m_surface->removeFromSuperlayer();
        if (m_retiring) m_retiring->removeFromSuperlayer();
    }
    m_surface.reset();
    m_retiring.reset();
    m_roomyFrames = 0;
    m_frame = Rect::null();
    m_painter.forgetDrawn();
}

void OnDemandSurface::scheduleRelease() {
    // A release already pending keeps its time, so calling this on every idle frame does not put
    // it off. Only nextDrawable or release cancels it before the destructor does.
    if (!m_surface || m_pendingRelease.isActive()) return;
    m_pendingRelease = MainLoop::main().after(releaseDelay, m_lifetime.guard([this] { release(); }));
}

}  // namespace tevra
