/*
 * Draws shapes, gradients, images and sprites into a QImage through a QPainter that stays open
 * between drawings. Setters store values in a graphics state; begin() opens the painter if needed
 * and brings it up to date just before a drawing, with flags and a clip number to skip what is
 * already in place. Shapes, gradients and images then run through draw(), which paints a blurred
 * shadow first when one is set. Callers work in points with y up, while clips are held in device
 * pixels with rows running down. makeImage(), liveImage() and mutableBytes() close the painter,
 * and the next drawing reopens it.
 */
#include "platform/BitmapContext.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace tevra {

namespace {

// Plain RGB colours in Qt span 0...1; clamping keeps a value outside that range from making an
// extended or invalid colour.
QColor qColor(Color c) {
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)), float(std::clamp(c.a, 0.0, 1.0)));
}

// Both sides use row vectors, so the six numbers carry over without transposing. Products of
// QTransform here read left to right: the left factor is applied first.
QTransform qTransform(const AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

QPainterPath qPath(const Path& path, FillRule rule) {
    QPainterPath q;
    q.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::Move: q.moveTo(e.p[0].x, e.p[0].y); break;
        case Path::Kind::Line: q.lineTo(e.p[0].x, e.p[0].y); break;
        case Path::Kind::Quad: q.quadTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y); break;
        case Path::Kind::Cubic:
            q.cubicTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
            break;
        case Path::Kind::Close: q.closeSubpath(); break;
        }
    }
    return q;
}

QPainter::CompositionMode qMode(BlendMode m) {
    switch (m) {
    case BlendMode::Normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::Clear: return QPainter::CompositionMode_Clear;
    case BlendMode::Copy: return QPainter::CompositionMode_Source;
    case BlendMode::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case BlendMode::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case BlendMode::Plus: return QPainter::CompositionMode_Plus;
    }
    return QPainter::CompositionMode_SourceOver;
}

QGradientStops qStops(const Gradient& g) {
    QGradientStops stops;
    const size_t n = g.colors.size();
    for (size_t i = 0; i < n; ++i) {
        // A colour without a location gets its place in an even spread: three colours and no
        // locations land at 0, 0.5 and 1.
        double at = i < g.locations.size() ? g.locations[i] : (n == 1 ? 0.0 : double(i) / double(n - 1));
        at = std::clamp(at, 0.0, 1.0);
        // Qt wants stops in ascending order, so one that falls back is raised to its predecessor:
        // 0.6, 0.4 becomes 0.6, 0.6, a hard edge.
        if (!stops.isEmpty() && at < stops.back().first) at = stops.back().first;
        stops.push_back({at, qColor(g.colors[i])});
    }
    return stops;
}

// Three box blurs approximate a Gaussian of standard deviation sigma (alpha bytes, in place).
void blurAlpha(std::vector<uint8_t>& a, int w, int h, double sigma) {
    if (sigma < 0.3 || w <= 0 || h <= 0) return;
    // A box of width 2r+1 has variance ((2r+1)² − 1) / 12, and three in a row add up to a quarter
    // of (2r+1)² − 1. Setting that equal to sigma² and solving for r gives this formula. Sigma 4
    // gives 3.53, rounded to r = 4, a window of 9.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<uint8_t> tmp(a.size());
    // Blurs `count` lines of `len` samples; `stride` leads from line to line and `step` from
    // sample to sample, so the same code serves rows and columns. A running sum gains the sample
    // entering the window and loses the one leaving it, which keeps the cost independent of the
    // radius. Samples beyond the ends count as 0.
    auto pass = [&](const uint8_t* src, uint8_t* dst, int count, int len, int stride, int step) {
        const int win = 2 * r + 1;
        for (int line = 0; line < count; ++line) {
            const uint8_t* s = src + size_t(line) * stride;
            uint8_t* d = dst + size_t(line) * stride;
            int sum = 0;
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < len) ? s[i * step] : 0;
            for (int i = 0; i < len; ++i) {
                // Half the window is added to round to nearest. The sum is at most 255 times the
                // window, so the result fits a byte.
                d[i * step] = uint8_t((sum + win / 2) / win);
                const int add = i + r + 1, sub = i - r;
                if (add < len) sum += s[add * step];
                if (sub >= 0) sum -= s[sub * step];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        // Rows go into tmp and columns come back, so each round ends in `a`. A pass cannot work in
        // place: the running sum still has to subtract source samples that lie behind the one
        // being written.
        pass(a.data(), tmp.data(), h, w, w, 1);
        pass(tmp.data(), a.data(), w, h, 1, w);
    }
}

}  // namespace

// Holds the bitmap, its painter and the graphics state. save() and restore() copy State alone; the
// pixels, the painter and the flags that tell what the painter already knows stay outside it.
struct BitmapContext::Impl {
    struct State {
        AffineTransform ctm;
        // Held in device pixels so that a later change of the transform does not move a clip
        // already set. When a region is set as well, drawing is limited to where both overlap.
        std::optional<QPainterPath> clip;  // in device pixels
        std::optional<QRegion> region;     // whole device pixels; cheaper than a path of rectangles
        // 0 stands for no clip, as numbering starts at 1. restore() brings the old number back
        // with the old clip, which is how apply() notices that the painter holds a different one.
        uint64_t clipId = 0;                // changes with every new clip
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double miterLimit = 10;
        double alpha = 1;
        BlendMode blend = BlendMode::Normal;
        bool shadow = false;
        Point shadowOffset;
        double shadowBlur = 0;
        Color shadowColor;
        InterpolationQuality interpolation = InterpolationQuality::Default;
        bool antialias = true;
    };

    // Declared before the painter and so destroyed after it: a paint device has to outlive the
    // painter working on it.
    QImage image;
    double scale = 1;
    State st;
    std::vector<State> stack;
    // Scratch of clipToPixelRects, kept so that a frame's clip allocates nothing of ours.
    BitmapContext::Banding banding;
    std::vector<BitmapContext::PixelBox> banded;
    std::vector<QRect> regionRects;
    // What liveImage() hands out: a view of `image`'s pixels, made again when they move or change
    // shape (a resized bitmap may get its new pixels at the old address).
    Image live;
    const uchar* liveBits = nullptr;
    QSize liveSize;
    qsizetype liveStride = 0;
    QPainter painter;
    bool applied = false;           // everything applied to the painter
    bool transformApplied = false;  // only the transform needs setting
    // No state carries this number, so the first apply() after it is set puts the clip in place,
    // even when that means no clip.
    uint64_t appliedClipId = ~uint64_t(0);
    uint64_t nextClipId = 1;

    // Takes points with y up to device pixels with y down. In a bitmap 100 pixels high at scale 2,
    // the point (10, 10) lands on pixel position (20, 80).
    QTransform base() const { return QTransform(scale, 0, 0, -scale, 0, image.height()); }
    QTransform full() const { return qTransform(st.ctm) * base(); }

    // Each drawing on the bitmap gets its painter here. A newly opened painter knows nothing of
    // the state, so everything is applied; on an open one a stale state is applied in full, while
    // a change of the transform alone costs just setTransform().
    QPainter& begin() {
        if (!painter.isActive()) {
            painter.begin(&image);  // detaches from any image made earlier
            applied = false;
            appliedClipId = ~uint64_t(0);
        }
        if (!applied) apply(painter, true);
        else if (!transformApplied) {
            painter.setTransform(full());
            transformApplied = true;
        }
        return painter;
    }
    // Closes the painter if it is open. The stored state is untouched, and the next begin()
    // applies it again in full.
    void end() {
        if (painter.isActive()) painter.end();
    }
    void changed() { applied = false; }
    void transformChanged() { transformApplied = false; }

    // Serves both the bitmap's own painter and the temporary one of a shadow. The flags and the
    // clip number describe the own painter, so they are updated for that one alone.
    void apply(QPainter& p, bool withClip) {
        p.setRenderHint(QPainter::Antialiasing, st.antialias);
        p.setRenderHint(QPainter::SmoothPixmapTransform, st.interpolation != InterpolationQuality::None);
        p.setOpacity(std::clamp(st.alpha, 0.0, 1.0));
        p.setCompositionMode(qMode(st.blend));
        const bool mine = &p == &painter;
        // Setting a clip path is costly: only when it is another clip than the one in place.
        if (!mine || appliedClipId != st.clipId) {
            // The clips are in device pixels, so they are set under an identity transform. The
            // real transform therefore has to follow further down.
            p.setTransform(QTransform());
            if (withClip && st.region) p.setClipRegion(*st.region);
            // The region above has replaced the previous clip, so the path narrows it; without a
            // region the path itself must do the replacing, or the old clip would remain in force.
            if (withClip && st.clip) p.setClipPath(*st.clip, st.region ? Qt::IntersectClip : Qt::ReplaceClip);
            if (!withClip || (!st.clip && !st.region)) p.setClipping(false);
            if (mine) appliedClipId = st.clipId;
        }
        p.setTransform(full());
        if (mine) applied = transformApplied = true;
    }

    QPen pen() const {
        QPen pen(qColor(st.stroke));
        // A negative width becomes 0, which Qt draws as a line one pixel wide whatever the
        // transform.
        pen.setWidthF(std::max(0.0, st.lineWidth));
        pen.setCapStyle(st.cap == LineCap::Round    ? Qt::RoundCap
                        : st.cap == LineCap::Square ? Qt::SquareCap
                                                    : Qt::FlatCap);
        pen.setJoinStyle(st.join == LineJoin::Round   ? Qt::RoundJoin
                         : st.join == LineJoin::Bevel ? Qt::BevelJoin
                                                      : Qt::SvgMiterJoin);
        pen.setMiterLimit(std::max(1.0, st.miterLimit) / 2);  // measured from the joint here
        return pen;
    }

    // Runs a drawing, first as a shadow when one is set. `deviceBounds` covers what it paints
    // (empty: the whole bitmap).
    template <class F>
    void draw(QRectF deviceBounds, F&& paint) {
        // begin() comes first because drawShadow() uses the open painter directly. With a shadow,
        // `paint` runs twice on different painters, so it must draw on the painter it receives and
        // build on that painter's transform instead of setting one of its own from scratch.
        QPainter& p = begin();
        if (st.shadow && st.shadowColor.a > 0 && st.blend == BlendMode::Normal) drawShadow(deviceBounds, paint);
        paint(p);
    }

    template <class F>
    void drawShadow(QRectF bounds, F& paint) {
        const QRectF all(0, 0, image.width(), image.height());
        // The offset is in points and is not turned or scaled by the current transform. y changes
        // sign because device rows run down: at scale 2 an offset of (0, −3) moves the shadow 6
        // pixels down.
        const QPointF offset(st.shadowOffset.x * scale, -st.shadowOffset.y * scale);
        // The blur counts as two standard deviations: blur 8 at scale 2 gives sigma 8 pixels and a
        // margin of 3 · 8 + 1 = 25.
        const double sigma = std::max(0.0, st.shadowBlur) * scale / 2;
        const double pad = std::ceil(3 * sigma) + 1;
        QRectF area = bounds.isEmpty() ? all : bounds.adjusted(-pad, -pad, pad, pad);
        // Leaves out what could not reach the bitmap once shifted: the bitmap is moved back by the
        // offset and widened by the blur margin. This also bounds the scratch image when the shape
        // is huge.
        area = area.intersected(all.translated(-offset).adjusted(-pad, -pad, pad, pad));
        const QRect box = area.toAlignedRect();
        if (box.isEmpty()) return;
        QImage shape(box.size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(0);
        {
            QPainter sp(&shape);
            const State saved = st;
            // The shape is drawn at full strength because the own painter applies the opacity when
            // it places the finished shadow; using it here too would count it twice. The clip is
            // left off for a similar reason: it limits where the shadow falls, not the shape that
            // casts it.
            st.alpha = 1;
            apply(sp, false);
            // Has to follow apply(), which sets the plain transform. The extra shift brings the
            // box's corner to pixel (0, 0) of the scratch image.
            sp.setTransform(full() * QTransform::fromTranslate(-box.x(), -box.y()));
            paint(sp);
            st = saved;
        }
        const int w = shape.width(), h = shape.height();
        std::vector<uint8_t> alpha(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(shape.constScanLine(y));
            for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uint8_t(row[x] >> 24);
        }
        blurAlpha(alpha, w, h, sigma);
        // One colour per alpha value, worked out once instead of per pixel.
        const Color c = st.shadowColor;
        std::array<uint32_t, 256> tint;
        for (int a = 0; a < 256; ++a) tint[size_t(a)] = c.withAlpha(c.a * a / 255.0).toPremultipliedARGB32();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(shape.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] = tint[alpha[size_t(y) * w + x]];
        }
        // Already opened and set up by draw(), so clip and opacity are in place. The tinted shape
        // is placed in device pixels, after which the transform goes back to what the real drawing
        // expects.
        QPainter& p = painter;
        p.setTransform(QTransform());
        p.drawImage(QPointF(box.x() + offset.x(), box.y() + offset.y()), shape);
        p.setTransform(full());
    }

    QRectF deviceBoundsOf(const QPainterPath& path, double strokeWidth) const {
        QRectF r = full().map(path).boundingRect();
        if (strokeWidth > 0) {
            // A generous margin for the stroke: half the width, enlarged by the transform and by
            // the longest miter allowed, plus 2 pixels. Width 2 with an identity transform, scale
            // 1 and miter limit 10 gives 2 · 10 / 2 + 2 = 12.
            const double grow = strokeWidth * scale * std::max(std::abs(st.ctm.a) + std::abs(st.ctm.c),
                                                               std::abs(st.ctm.b) + std::abs(st.ctm.d)) *
                                    std::max(1.0, st.miterLimit) / 2 + 2;
            r.adjust(-grow, -grow, grow, grow);
        }
        return r;
    }

    void fill(const QPainterPath& path) {
        draw(deviceBoundsOf(path, 0), [&](QPainter& p) { p.fillPath(path, qColor(st.fill)); });
    }
    void stroke(const QPainterPath& path) {
        const QPen pn = pen();
        draw(deviceBoundsOf(path, st.lineWidth), [&](QPainter& p) { p.strokePath(path, pn); });
    }
};

BitmapContext::BitmapContext(int w, int h, double scale, Image::Format format)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    // Multiplied in 64 bits so that large sides cannot overflow. 16384 × 16384 is exactly the
    // limit and still passes; beyond it the image stays null and isValid() is false.
    if (w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 28)) {
        m_impl->image = QImage(w, h, format == Image::Format::Alpha8 ? QImage::Format_Alpha8
                                                                     : QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; zero makes it fully transparent in either
        // format.
        if (!m_impl->image.isNull()) m_impl->image.fill(0);
    }
}

BitmapContext BitmapContext::withSize(Size points, double scale, Image::Format format) {
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
    // Rounds up so that a partly covered pixel is kept: 100.25 points at scale 2 need 201 pixels.
    // The small subtraction stops rounding noise just above a whole number from adding a row or
    // column. A size that is not finite becomes 0 and so an invalid context.
    auto px = [&](double v) { return std::isfinite(v) ? int(std::ceil(v * s - 1e-9)) : 0; };
    return BitmapContext(px(points.width), px(points.height), s, format);
}

// Wraps the caller's memory without copying or clearing it, so what is there shows through and the
// buffer must stay alive while the context uses it. A null pointer or rows too short for four
// bytes per pixel leave the context invalid.
BitmapContext::BitmapContext(uint8_t* pixels, int w, int h, int bytesPerRow, double scale)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    if (pixels && w > 0 && h > 0 && bytesPerRow >= w * 4)
        m_impl->image = QImage(pixels, w, h, bytesPerRow, QImage::Format_ARGB32_Premultiplied);
}

BitmapContext::BitmapContext(const Image& start) : m_impl(std::make_unique<Impl>()) {
    m_impl->scale = start.isNull() ? 1 : start.scale();
    // QImage shares its pixels on assignment; opening a painter on the copy detaches it, so
    // drawing here leaves the starting picture unchanged.
    if (const auto* q = static_cast<const QImage*>(start.qImage())) m_impl->image = *q;
}

BitmapContext::~BitmapContext() {
    if (m_impl) m_impl->end();
}
// The source is left without an Impl: it then reports itself invalid with size 0, and its setters
// must not be called.
BitmapContext::BitmapContext(BitmapContext&& o) noexcept {
    if (o.m_impl) o.m_impl->end();
    m_impl = std::move(o.m_impl);
}
BitmapContext& BitmapContext::operator=(BitmapContext&& o) noexcept {
    if (this != &o) {
        if (m_impl) m_impl->end();
        if (o.m_impl) o.m_impl->end();
        m_impl = std::move(o.m_impl);
    }
    return *this;
}

bool BitmapContext::isValid() const { return m_impl && !m_impl->image.isNull(); }
int BitmapContext::pixelWidth() const { return isValid() ? m_impl->image.width() : 0; }
int BitmapContext::pixelHeight() const { return isValid() ? m_impl->image.height() : 0; }
double BitmapContext::scale() const { return m_impl ? m_impl->scale : 1; }
Size BitmapContext::size() const { return {pixelWidth() / scale(), pixelHeight() / scale()}; }
Image::Format BitmapContext::format() const {
    return isValid() && m_impl->image.format() == QImage::Format_Alpha8 ? Image::Format::Alpha8
                                                                        : Image::Format::ARGB32Premultiplied;
}

void BitmapContext::save() {
    if (m_impl) m_impl->stack.push_back(m_impl->st);
}
void BitmapContext::restore() {
    // A restore() without a matching save() does nothing.
    if (!m_impl || m_impl->stack.empty()) return;
    m_impl->st = std::move(m_impl->stack.back());
    m_impl->stack.pop_back();
    // The whole state is marked stale, but apply() still skips the clip when its number is the one
    // in place, so a save and restore around a change of colour does not set the clip again.
    m_impl->changed();
}

AffineTransform BitmapContext::transform() const { return m_impl ? m_impl->st.ctm : AffineTransform{}; }
void BitmapContext::setTransform(const AffineTransform& t) {
    if (t == m_impl->st.ctm) return;
    m_impl->st.ctm = t;
    m_impl->transformChanged();
}
// The new transform acts before the current one, so later calls work inside the coordinates set up
// earlier: after translate(10, 0) and scaleBy(2, 2), x = 1 is first doubled and then moved, to 12.
void BitmapContext::concat(const AffineTransform& t) { setTransform(t.concat(m_impl->st.ctm)); }
void BitmapContext::translate(double x, double y) { concat(AffineTransform::translation(x, y)); }
void BitmapContext::scaleBy(double sx, double sy) { concat(AffineTransform::scale(sx, sy)); }
void BitmapContext::rotate(double radians) { concat(AffineTransform::rotation(radians)); }

// Colours and line settings are read at the moment a shape is drawn, so unlike alpha or blend mode
// they do not mark the painter's state as stale. The shadow setters work the same way.
void BitmapContext::setFillColor(Color c) { m_impl->st.fill = c; }
void BitmapContext::setStrokeColor(Color c) { m_impl->st.stroke = c; }
void BitmapContext::setLineWidth(double w) { m_impl->st.lineWidth = std::isfinite(w) ? w : 1; }
void BitmapContext::setLineCap(LineCap cap) { m_impl->st.cap = cap; }
void BitmapContext::setLineJoin(LineJoin join) { m_impl->st.join = join; }
void BitmapContext::setMiterLimit(double limit) { m_impl->st.miterLimit = limit; }
void BitmapContext::setAlpha(double alpha) {
    m_impl->st.alpha = std::isfinite(alpha) ? alpha : 1;
    m_impl->changed();
}
double BitmapContext::alpha() const { return m_impl ? m_impl->st.alpha : 1; }
void BitmapContext::setBlendMode(BlendMode mode) {
    m_impl->st.blend = mode;
    m_impl->changed();
}
void BitmapContext::setShadow(Point offset, double blur, Color color) {
    m_impl->st.shadow = true;
    m_impl->st.shadowOffset = offset;
    m_impl->st.shadowBlur = std::isfinite(blur) ? std::clamp(blur, 0.0, 256.0) : 0;  // bounds the scratch bitmap
    m_impl->st.shadowColor = color;
}
void BitmapContext::clearShadow() { m_impl->st.shadow = false; }
void BitmapContext::setInterpolationQuality(InterpolationQuality q) {
    m_impl->st.interpolation = q;
    m_impl->changed();
}
void BitmapContext::setShouldAntialias(bool on) {
    m_impl->st.antialias = on;
    m_impl->changed();
}

void BitmapContext::clip(const Path& path, FillRule rule) {
    if (!isValid()) return;
    QPainterPath device = m_impl->full().map(qPath(path, rule));
    device.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    auto& c = m_impl->st.clip;
    // A clip can only get narrower; the way back to a wider one is a restore() to a state saved
    // before it.
    c = c ? c->intersected(device) : device;
    m_impl->st.clipId = m_impl->nextClipId++;
    m_impl->changed();
}
void BitmapContext::clipToRect(const Rect& r) { clip(Path::rect(r)); }

// Turns boxes that may overlap into separate rectangles in the order QRegion::setRects() demands:
// bands from top to bottom, left to right inside each, with no two overlapping or touching side by
// side. Bands are cut at each top and bottom edge. The 4 × 4 boxes at (0, 0) and (2, 2) have edges
// 0, 2, 4, 6 and give 4 × 2 at (0, 0), 6 × 2 at (0, 2) and 4 × 2 at (2, 4).
void BitmapContext::band(std::span<const PixelBox> boxes, Banding& b, std::vector<PixelBox>& out) {
    b.edges.clear();
    b.order.clear();
    out.clear();
    for (const PixelBox& box : boxes) {
        if (box.width <= 0 || box.height <= 0) continue;
        b.edges.push_back(box.y);
        b.edges.push_back(box.y + box.height);
        b.order.push_back(box);
    }
    std::sort(b.edges.begin(), b.edges.end());
    // Edges shared by several boxes are kept once, or bands of height 0 would appear.
    b.edges.erase(std::unique(b.edges.begin(), b.edges.end()), b.edges.end());
    std::sort(b.order.begin(), b.order.end(), [](const PixelBox& l, const PixelBox& r) { return l.y < r.y; });
    b.active.clear();
    size_t next = 0;
    for (size_t k = 0; k + 1 < b.edges.size(); ++k) {
        const int top = b.edges[k], bottom = b.edges[k + 1];
        // Drops the boxes that ended at or above this band. As no box edge lies inside a band, the
        // boxes that remain active cover its full height.
        std::erase_if(b.active, [top](const PixelBox& box) { return box.y + box.height <= top; });
        while (next < b.order.size() && b.order[next].y <= top) b.active.push_back(b.order[next++]);
        if (b.active.empty()) continue;
        std::sort(b.active.begin(), b.active.end(), [](const PixelBox& l, const PixelBox& r) { return l.x < r.x; });
        const size_t bandStart = out.size();
        for (const PixelBox& box : b.active) {
            // Boxes that merely touch are joined too, because a region may not hold neighbours
            // that abut in one band. The size check keeps the first box of a band from being
            // merged into the band above.
            if (out.size() > bandStart && box.x <= out.back().x + out.back().width) {
                PixelBox& last = out.back();
                // The larger right edge wins, so a box lying inside the previous one does not
                // shrink it.
                last.width = std::max(last.x + last.width, box.x + box.width) - last.x;
            } else {
                out.push_back({box.x, top, box.width, bottom - top});
            }
        }
    }
}

void BitmapContext::clipToPixelRects(std::span<const PixelBox> boxes) {
    if (!isValid()) return;
    // The union laid out as a region holds it, built in buffers kept from frame to frame and
    // handed over at once: joining hundreds of regions (the snow's changed tiles) costs an
    // allocation each.
    band(boxes, m_impl->banding, m_impl->banded);
    clipToBandedPixelRects(m_impl->banded);
}

void BitmapContext::clipToBandedPixelRects(std::span<const PixelBox> banded) {
    if (!isValid()) return;
    std::vector<QRect>& rects = m_impl->regionRects;
    rects.clear();
    for (const PixelBox& box : banded) rects.emplace_back(box.x, box.y, box.width, box.height);
    QRegion region;
    // setRects() takes the list as it is, so the caller must pass rectangles laid out as band()
    // leaves them. An empty list gives an empty region, which is not the same as having no region.
    region.setRects(rects.data(), int(rects.size()));
    auto& r = m_impl->st.region;
    r = r ? r->intersected(region) : region;
    m_impl->st.clipId = m_impl->nextClipId++;
    m_impl->changed();
}

void BitmapContext::fillPath(const Path& path, FillRule rule) {
    if (isValid() && !path.isEmpty()) m_impl->fill(qPath(path, rule));
}
void BitmapContext::strokePath(const Path& path) {
    if (isValid() && !path.isEmpty()) m_impl->stroke(qPath(path, FillRule::NonZero));
}
void BitmapContext::fillRect(const Rect& r) { fillPath(Path::rect(r)); }
void BitmapContext::strokeRect(const Rect& r) { strokePath(Path::rect(r)); }
void BitmapContext::clearRect(const Rect& r) {
    if (!isValid()) return;
    QPainter& p = m_impl->begin();
    // Works on the painter directly, so no shadow is cast, though clip and transform still hold.
    // The stored blend mode is put back afterwards because the painter still counts as up to date.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(qPath(Path::rect(r), FillRule::NonZero), Qt::black);
    p.setCompositionMode(qMode(m_impl->st.blend));
}
void BitmapContext::fillEllipse(const Rect& in) { fillPath(Path::ellipse(in)); }
void BitmapContext::strokeEllipse(const Rect& in) { strokePath(Path::ellipse(in)); }
void BitmapContext::fillRoundedRect(const Rect& r, double radius) {
    fillPath(Path::roundedRect(r, radius, radius));
}
void BitmapContext::strokeRoundedRect(const Rect& r, double radius) {
    strokePath(Path::roundedRect(r, radius, radius));
}

void BitmapContext::drawLinearGradient(const Gradient& g, Point start, Point end, GradientExtend extend) {
    if (!isValid() || g.colors.empty()) return;
    QLinearGradient lg(start.x, start.y, end.x, end.y);
    lg.setStops(qStops(g));
    lg.setSpread(QGradient::PadSpread);
    // The painted band: between the perpendiculars through start and end, open on extended sides.
    const Point d = end - start;
    const double len = d.length();
    // Far enough to pass every corner of the bitmap and no further: the rasteriser's cost grows
    // with the polygon (a million points out took a second for a card of 344 x 164). The margin
    // covers a shadow pass, whose offset and blur stay under 512 points.
    const AffineTransform toUser = transform().inverted();
    const Size bitmap = size();
    double far = 1;
    for (Point corner : {Point{0, 0}, Point{bitmap.width, 0}, Point{0, bitmap.height}, Point{bitmap.width, bitmap.height}})
        far = std::max(far, (toUser.apply(corner) - start).length() + len + 512);
    QPainterPath area;
    if (len < 1e-12) {
        // Start and end coincide, so there is no direction to build a band from; without an
        // extension nothing is painted.
        if (unsigned(extend) == 0) return;
        area.addRect(QRectF(-far, -far, 2 * far, 2 * far));
    } else {
        // u points from start to end with length 1 and n is perpendicular to it; the band is a
        // rectangle along u, reaching `far` to both sides along n.
        const Point u = d * (1 / len), n{-u.y, u.x};
        // Bit 1 of `extend` opens the band before the start and bit 2 beyond the end. With length
        // 100 and bit 2 alone it runs from 0 to 100 + far.
        const double from = (unsigned(extend) & 1) ? -far : 0;
        const double to = (unsigned(extend) & 2) ? len + far : len;
        const Point a = start + u * from, b = start + u * to;
        area.moveTo(a.x + n.x * far, a.y + n.y * far);
        area.lineTo(b.x + n.x * far, b.y + n.y * far);
        area.lineTo(b.x - n.x * far, b.y - n.y * far);
        area.lineTo(a.x - n.x * far, a.y - n.y * far);
        area.closeSubpath();
    }
    // Empty bounds tell drawShadow() to consider the whole bitmap.
    m_impl->draw(QRectF(), [&](QPainter& p) { p.fillPath(area, lg); });
}

void BitmapContext::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1,
                                       GradientExtend extend) {
    if (!isValid() || g.colors.empty()) return;
    r0 = std::max(0.0, r0);
    r1 = std::max(0.0, r1);
    // Qt names the outer circle first and the focal one second, so the end circle goes before the
    // start circle.
    QRadialGradient rg(QPointF(c1.x, c1.y), r1, QPointF(c0.x, c0.y), r0);
    rg.setStops(qStops(g));
    rg.setSpread(QGradient::PadSpread);
    QPainterPath area;
    const double far = 1e6;
    // Bit 2 continues the last colour past the end circle; otherwise the disc of that circle is
    // the limit. Without bit 1 the start circle is cut out below, leaving a ring.
    if (unsigned(extend) & 2) area.addRect(QRectF(-far, -far, 2 * far, 2 * far));
    else area.addEllipse(QPointF(c1.x, c1.y), r1, r1);
    if (!(unsigned(extend) & 1) && r0 > 0) {
        QPainterPath inner;
        inner.addEllipse(QPointF(c0.x, c0.y), r0, r0);
        area = area.subtracted(inner);
    }
    m_impl->draw(QRectF(), [&](QPainter& p) { p.fillPath(area, rg); });
}

void BitmapContext::drawImage(const Image& image, const Rect& rect) {
    if (!isValid() || image.isNull() || rect.isEmpty()) return;
    const QImage* src = static_cast<const QImage*>(image.qImage());
    QImage tinted;
    if (src->format() == QImage::Format_Alpha8) {
        tinted = src->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tp(&tinted);
        // An alpha-only picture acts as a stencil: SourceIn lays the current fill colour over it
        // and keeps the picture's own coverage.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), qColor(m_impl->st.fill));
        tp.end();
        src = &tinted;
    }
    const Rect r = rect.standardized();
    // Image rows run top down: flip so the picture stands upright in the y-up rectangle.
    const QTransform place = QTransform::fromScale(1, -1) * QTransform::fromTranslate(r.minX(), r.maxY());
    const QTransform toDevice = place * m_impl->full();
    const QRectF target(0, 0, r.width(), r.height());
    // Strong minification with a good quality: resample first, bilinear alone would alias.
    QImage resampled;
    const auto q = m_impl->st.interpolation;
    // The two diagonal entries give the size in device pixels only when nothing is rotated or
    // sheared, so other transforms skip this step.
    if ((q == InterpolationQuality::Medium || q == InterpolationQuality::High) && toDevice.type() <= QTransform::TxScale) {
        const int w = std::max(1, int(std::lround(std::abs(toDevice.m11()) * r.width())));
        const int h = std::max(1, int(std::lround(std::abs(toDevice.m22()) * r.height())));
        // Applies from half size down in either direction: 400 source pixels shown on 150 are
        // resampled, as 300 ≤ 400. The result has the size of the target, so it may then qualify
        // for the direct copy below.
        if (w * 2 <= src->width() || h * 2 <= src->height()) {
            resampled = src->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            src = &resampled;
        }
    }
    const QImage& pic = *src;
    // Pixels that land 1:1 on whole device pixels are copied, not resampled (the common case for
    // cached rasters and surfaces): much faster, and exact.
    const QTransform pixelToDevice =
        QTransform::fromScale(r.width() / pic.width(), r.height() / pic.height()) * toDevice;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (pixelToDevice.type() <= QTransform::TxScale && std::abs(pixelToDevice.m11() - 1) < 1e-9 &&
        std::abs(pixelToDevice.m22() - 1) < 1e-9 && whole(pixelToDevice.dx()) && whole(pixelToDevice.dy())) {
        const QPointF topLeft(std::round(pixelToDevice.dx()), std::round(pixelToDevice.dy()));
        m_impl->draw(QRectF(topLeft, QSizeF(pic.width(), pic.height())), [&](QPainter& p) {
            const QTransform old = p.transform();
            // In the normal pass the two transforms cancel out to identity; in a shadow pass what
            // remains is the shift into the scratch image.
            p.setTransform(m_impl->full().inverted() * old);  // device pixels (shifted in a shadow pass)
            p.drawImage(topLeft, pic);
            p.setTransform(old);
        });
        return;
    }
    // A transformed picture (a mirrored or tilted figure) is filled through Qt's spans of the clip,
    // made over every row the clip region covers: under the snow's hundreds of changed boxes that
    // was 11 MB each frame. The clip is cut to the picture's own box for it.
    Impl& d = *m_impl;
    const QRectF device = toDevice.mapRect(target);
    // Left alone when a clip path is set, since the region by itself would then not be the whole
    // clip, and when a shadow is set, since that may fall outside the picture's box.
    const bool narrowed = d.st.region && !d.st.clip && !d.st.shadow;
    if (narrowed) {
        // begin() has to run before the clip is narrowed: it marks the state as applied, so the
        // second begin() inside draw() leaves the smaller clip alone.
        QPainter& p = d.begin();
        const QTransform old = p.transform();
        p.setTransform(QTransform());
        // The 2 extra pixels keep softened edges from being cut off.
        p.setClipRegion(d.st.region->intersected(device.toAlignedRect().adjusted(-2, -2, 2, 2)));
        p.setTransform(old);
    }
    d.draw(device, [&](QPainter& p) {
        const QTransform old = p.transform();
        p.setTransform(place * old);
        p.drawImage(target, pic);
        p.setTransform(old);
    });
    if (narrowed) {
        d.appliedClipId = ~uint64_t(0);  // the whole clip again for the next drawing
        // Needed besides the reset number, since begin() compares clip numbers only when it
        // applies the state.
        d.changed();
    }
}

// Places pictures at whole device pixels counted from the top left, ignoring the transform and any
// shadow; clip, blend mode and alpha still count. One painter setup serves the entire list.
void BitmapContext::drawPixelSprites(std::span<const PixelSprite> sprites) {
    if (!isValid() || sprites.empty()) return;
    QPainter& p = m_impl->begin();
    const QTransform old = p.transform();
    const double base = std::clamp(m_impl->st.alpha, 0.0, 1.0);
    p.setTransform(QTransform());
    for (const PixelSprite& s : sprites) {
        // Written as a negation so that an alpha of NaN is skipped along with zero and negative
        // values.
        if (!s.image || s.image->isNull() || !(s.alpha > 0)) continue;
        // The sprite's alpha, capped at 1, multiplies the context's: 0.5 and 0.5 give 0.25. The
        // context's own opacity and transform return after the loop, so the painter still matches
        // its flags.
        p.setOpacity(base * std::min(1.0, double(s.alpha)));
        p.drawImage(QPoint(s.x, s.y), *static_cast<const QImage*>(s.image->qImage()));
    }
    p.setOpacity(base);
    p.setTransform(old);
}

void BitmapContext::clearAll() {
    if (!isValid()) return;
    // Closed first so that no open painter works on the pixels while they are filled. Clip and
    // transform play no part here, and the graphics state survives.
    m_impl->end();
    m_impl->image.fill(0);
}

Image BitmapContext::makeImage() const {
    if (!isValid()) return {};
    // Ends the drawing so that the picture holds everything painted so far; the next begin() then
    // detaches from it.
    m_impl->end();
    return Image::fromQImage(&m_impl->image, m_impl->scale);
}

// Unlike makeImage(), the result is a window on the context's own pixels: later drawing shows in
// it, and it is valid only as long as those pixels are. Address, size and row length are compared
// to decide whether the last view can be handed out again.
Image BitmapContext::liveImage() const {
    if (!isValid()) return {};
    m_impl->end();
    const QImage& img = m_impl->image;
    if (m_impl->live.isNull() || m_impl->liveBits != img.constBits() || m_impl->liveSize != img.size() ||
        m_impl->liveStride != img.bytesPerLine()) {
        // Wraps the pixels without sharing `image`: drawing on copies nothing.
        const QImage view(img.constBits(), img.width(), img.height(), img.bytesPerLine(), img.format());
        m_impl->live = Image::fromQImage(&view, m_impl->scale);
        m_impl->liveBits = img.constBits();
        m_impl->liveSize = img.size();
        m_impl->liveStride = img.bytesPerLine();
    }
    return m_impl->live;
}

uint32_t BitmapContext::pixelYUp(int x, int y) const {
    if (!isValid()) return 0;
    const QImage& img = m_impl->image;
    // Row 0 is the bottom one: in a bitmap 10 pixels high, y = 0 reads image row 9. Positions
    // outside give 0.
    y = img.height() - 1 - y;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
    // Alpha goes into the top byte, where a 32-bit pixel has it, so callers can read it the same
    // way for both formats.
    if (img.format() == QImage::Format_Alpha8) return uint32_t(img.constScanLine(y)[x]) << 24;
    return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
}

uint8_t* BitmapContext::mutableBytes() {
    if (!isValid()) return nullptr;
    m_impl->end();
    // bits() detaches if the pixels are shared with another picture. Fetch the pointer again after
    // makeImage() and further drawing, as the pixels may have moved.
    return m_impl->image.bits();
}
uint8_t* BitmapContext::bytesBetweenDrawings() {
    if (!isValid()) return nullptr;
    // Opening the drawing detaches the pixels from any picture made earlier; with them our own,
    // bits() neither copies nor disturbs the open painter.
    m_impl->begin();
    return m_impl->image.bits();
}
int BitmapContext::bytesPerRow() const { return isValid() ? int(m_impl->image.bytesPerLine()) : 0; }

}  // namespace tevra
