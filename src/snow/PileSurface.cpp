#include "snow/PileSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/BitmapContext.h"
#include "platform/render/SurfaceLayer.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {

// Room above the pile's top, so that a growing pile keeps its surface for a while.
constexpr double kHeadroom = 8;

const Color kShadowColor = Color::rgba(0.1, 0.15, 0.3, 0.25);
const Color kCrestColor = Color::rgba(1, 1, 1, 0.85);

// What the pile's picture covers, overlay-local points.
Rect extentOf(const Rect& fillBox, const Path* crest) {
    Rect r = fillBox;
    if (crest && !crest->isEmpty()) r = r.united(crest->boundingBox());
    return r.insetBy(-PileSurface::kReach, -PileSurface::kReach);
}

}  // namespace

PileSurface::PileSurface(const SettlingRule& rule, Layer& parent, const Layer* sibling, double scale)
    : m_bodyColor(rule.fill), m_footColor(rule.edge), m_layer(SurfaceLayer::make()) {
    m_layer->setName("pile");
    m_layer->setAnchorPoint({0, 0});
    m_scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    m_layer->setDrawableScale(m_scale);
    if (sibling)
        parent.insertSublayerBelow(m_layer, sibling);
    else
        parent.addSublayer(m_layer);
}

void PileSurface::setPaths(const PilePaths& paths) {
    // The settling controller hands the same objects again while a pile stays put: that costs a
    // pointer comparison, not a comparison of the outlines.
    const std::shared_ptr<const Path>& shown = m_shown.fill;
    if (!paths.fill || paths.fill == shown) return;
    const Rect fillBox = paths.fill->boundingBox();
    // Only columns may be repainted when the rest of the picture stays as it is: the same outline
    // elsewhere (the one this change was made from), the same foot and top for the shading, and
    // room on the surface.
    const bool partial = shown && paths.changedCount > 0 && !paths.since.owner_before(shown) &&
                         !shown.owner_before(paths.since) && !paths.since.expired() && fillBox == m_fillBox &&
                         m_layer->frame().contains(extentOf(fillBox, paths.crest.get()));
    // An equal outline in new objects (a surface rebuilt to the same shape) shows what is there.
    const bool same = !partial && shown && fillBox == m_fillBox && *paths.fill == *shown &&
                      (paths.crest && m_shown.crest ? *paths.crest == *m_shown.crest : paths.crest == m_shown.crest);
    m_shown = PilePaths{};
    m_shown.fill = paths.fill;
    m_shown.crest = paths.crest;
    m_shown.samples = paths.samples;
    m_fillBox = fillBox;
    if (same) return;
    Transaction::Scope transaction;
    if (!partial) {
        repaintWhole();
        return;
    }
    for (size_t i = 0; i < paths.changedCount; ++i) repaint(paths.changed[i].lower, paths.changed[i].upper, Slice::Yes);
}

void PileSurface::setScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale == m_scale) return;
    m_scale = scale;
    Transaction::Scope transaction;
    m_layer->setDrawableScale(scale);
    if (m_shown.fill) repaintWhole();
}

void PileSurface::remove() { m_layer->removeFromSuperlayer(); }

void PileSurface::repaintWhole() {
    const Rect need = extentOf(m_fillBox, m_shown.crest.get());
    Rect frame = m_layer->frame();
    // A new frame only when the picture no longer fits or the surface grew far too roomy; its
    // corners on whole pixels, so that the compositor copies the pixels 1:1.
    if (!frame.contains(need) || frame.height() > need.height() + 3 * kHeadroom || frame.width() > need.width() + 2) {
        const double s = m_scale;
        const double x0 = std::floor(need.minX() * s) / s, y0 = std::floor(need.minY() * s) / s;
        const double x1 = std::ceil(need.maxX() * s) / s, y1 = std::ceil((need.maxY() + kHeadroom) * s) / s;
        frame = {x0, y0, x1 - x0, y1 - y0};
        m_layer->setFrame(frame);
    }
    repaint(frame.minX() - kReach, frame.maxX() + kReach, Slice::No);
}

void PileSurface::repaint(double x0, double x1, Slice slice) {
    BitmapContext& drawable = m_layer->drawable();
    if (!drawable.isValid() || !m_shown.fill) return;
    const Rect frame = m_layer->frame();
    const double s = drawable.scale();
    const int pw = drawable.pixelWidth(), ph = drawable.pixelHeight();
    const int px0 = int(std::clamp(std::floor((x0 - kReach - frame.minX()) * s), 0.0, double(pw)));
    const int px1 = int(std::clamp(std::ceil((x1 + kReach - frame.minX()) * s), 0.0, double(pw)));
    if (px1 <= px0) return;
    const double left = frame.minX() + px0 / s, right = frame.minX() + px1 / s;
    const Path* fill = m_shown.fill.get();
    const Path* crest = m_shown.crest.get();
    if (slice == Slice::Yes && m_shown.samples) {
        // What these columns show depends on the outline up to a reach beyond them.
        m_shown.slice(left - kReach, right + kReach, m_sliceFill, m_sliceCrest);
        fill = &m_sliceFill;
        crest = &m_sliceCrest;
    }
    uint8_t* bytes = drawable.mutableBytes();
    const int stride = drawable.bytesPerRow();
    for (int y = 0; y < ph; ++y) std::memset(bytes + size_t(y) * stride + size_t(px0) * 4, 0, size_t(px1 - px0) * 4);
    {
        // A context over just these columns: everything drawn, the shadow's blur included, stays
        // inside them and costs only their width.
        BitmapContext ctx(bytes + size_t(px0) * 4, px1 - px0, ph, stride, s);
        ctx.translate(-left, -frame.minY());

        // The shadow alone: the body drawn off to the left of these columns, with an offset that
        // brings its shadow back under it and 1 pt down.
        const double away = std::max(m_fillBox.maxX() - left, 0.0) + 64;
        ctx.save();
        ctx.setShadow({away, -1}, 1.5, kShadowColor);
        ctx.translate(-away, 0);
        ctx.setFillColor(Color::black());
        ctx.fillPath(*fill);
        ctx.restore();

        ctx.setFillColor(m_bodyColor);
        ctx.fillPath(*fill);

        // The shading: the body's colour over the top 30 %, to the foot's colour at the bottom.
        const Rect b = m_fillBox.insetBy(-1, -1);
        ctx.save();
        ctx.clip(*fill);
        ctx.drawLinearGradient({{m_bodyColor, m_bodyColor, m_footColor}, {0, 0.3, 1}}, {b.midX(), b.maxY()},
                               {b.midX(), b.minY()}, GradientExtend::Both);
        ctx.restore();

        if (crest && !crest->isEmpty()) {
            ctx.setStrokeColor(kCrestColor);
            ctx.setLineWidth(0.8);
            ctx.setLineCap(LineCap::Round);
            ctx.setLineJoin(LineJoin::Round);
            ctx.strokePath(*crest);
        }
    }
    m_layer->drawableChanged({px0 / s, 0, (px1 - px0) / s, frame.height()});
    m_paintedColumns += px1 - px0;
}

}  // namespace tevra
