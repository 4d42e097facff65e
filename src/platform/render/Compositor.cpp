#include "platform/render/Compositor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/BitmapContext.h"
#include "platform/render/PixelRows.h"

namespace tevra {

namespace {

constexpr double kMinAlpha = 0.5 / 255;

// Raster scales come in powers of two so that a scale animation re-rasterises only a few times.
double rasterScaleFor(double scale, const AffineTransform& m) {
    const double s = std::sqrt(std::abs(m.determinant()));
    if (!(s > 0) || !std::isfinite(s)) return scale;
    const double q = std::exp2(std::ceil(std::log2(s) - 0.02));
    return scale * std::clamp(q, 1.0 / 8, 8.0);
}

Rect contentsRect(ContentsGravity g, const Rect& b, Size image) {
    const double w = image.width, h = image.height;
    if (w <= 0 || h <= 0) return b;
    switch (g) {
    case ContentsGravity::Resize: return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        const double sx = b.width() / w, sy = b.height() / h;
        const double s = g == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        return {b.midX() - w * s / 2, b.midY() - h * s / 2, w * s, h * s};
    }
    default: break;
    }
    double x = b.midX() - w / 2, y = b.midY() - h / 2;
    switch (g) {
    case ContentsGravity::Left: case ContentsGravity::TopLeft: case ContentsGravity::BottomLeft: x = b.minX(); break;
    case ContentsGravity::Right: case ContentsGravity::TopRight: case ContentsGravity::BottomRight: x = b.maxX() - w; break;
    default: break;
    }
    switch (g) {
    case ContentsGravity::Top: case ContentsGravity::TopLeft: case ContentsGravity::TopRight: y = b.maxY() - h; break;
    case ContentsGravity::Bottom: case ContentsGravity::BottomLeft: case ContentsGravity::BottomRight: y = b.minY(); break;
    default: break;
    }
    return {x, y, w, h};
}

// x * a / 255 on each byte of a premultiplied pixel, rounded exactly (two channels a multiply).
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t rb = (x & 0xff00ffu) * a + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    uint32_t ag = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
    ag = (ag + ((ag >> 8) & 0xff00ffu)) & 0xff00ff00u;
    return ag | rb;
}

// Four pixels at once, and the same 16 bytes as eight 16-bit lanes.
using Pixels4 = uint32_t __attribute__((vector_size(16)));
using Lanes8 = uint16_t __attribute__((vector_size(16)));

// byteMul of four pixels by four factors (each 0–255, in both halves of its pixel's word).
inline Pixels4 byteMul4(Pixels4 x, Pixels4 a) {
    Lanes8 rb = Lanes8(x & 0x00ff00ffu) * Lanes8(a) + 128;
    rb = (rb + (rb >> 8)) >> 8;
    Lanes8 ag = Lanes8((x >> 8) & 0x00ff00ffu) * Lanes8(a) + 128;
    ag = (ag + (ag >> 8)) >> 8;
    return Pixels4(rb) | (Pixels4(ag) << 8);
}

// Source over for premultiplied pixels, the whole picture times `a` (0–255). Snow is mostly
// clear or opaque: four such pixels cost a test, the others are blended four at a time.
void blendRow(uint32_t* d, const uint32_t* s, int n, uint32_t a) {
    const Pixels4 strength = Pixels4{} + (a | (a << 16));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Pixels4 top;
        std::memcpy(&top, s + i, 16);
        const uint32_t any = top[0] | top[1] | top[2] | top[3];
        if (!any) continue;
        if (a == 255 && (top[0] & top[1] & top[2] & top[3]) >> 24 == 255) {
            std::memcpy(d + i, &top, 16);
            continue;
        }
        if (a != 255) top = byteMul4(top, strength);
        Pixels4 under;
        std::memcpy(&under, d + i, 16);
        Pixels4 rest = 255 - (top >> 24);
        rest |= rest << 16;
        const Pixels4 out = top + byteMul4(under, rest);
        std::memcpy(d + i, &out, 16);
    }
    for (; i < n; ++i) {
        if (!s[i]) continue;
        const uint32_t p = a == 255 ? s[i] : byteMul(s[i], a);
        d[i] = p + byteMul(d[i], 255 - (p >> 24));
    }
}

Path boundsPath(const Rect& b, double radius) {
    if (radius <= 0) return Path::rect(b);
    const double r = std::min(radius, std::min(b.width(), b.height()) / 2);
    return Path::roundedRect(b, r, r);
}

}  // namespace

struct Compositor::Impl {
    struct CacheEntry {
        uint64_t version = 0;
        double rasterScale = 0;
        Rect rect;  // layer points covered by the raster
        LayerValues values;
        Image raster;
        uint64_t shadowKey = 0;
        Image shadow;
        Rect shadowRect;
        // Masked leaves: the mask's tree version rasterised; 0 for a raster of the layer alone, so
        // that the masked and the plain picture of one layer never pass for each other.
        uint64_t maskVersion = 0;
        uint64_t maskId = 0;  // versions count per layer: another mask may show the same one
        uint64_t lastFrame = 0;
        // Contents drawn at another size than their pixels: resampled onto the target's grid.
        Image resampled, resampledFrom, placedFrom;
        Rect resampledPlace, placedAt;  // target points
    };

    std::optional<BitmapContext> target;  // the compositor's own, for render()
    BitmapContext* drawing = nullptr;      // the target of the frame being drawn
    std::unordered_map<uint64_t, CacheEntry> cache;
    std::deque<LayerValues> scratch;  // one per depth, reused between frames; grows without moving
    std::deque<std::vector<Layer*>> sortScratch;  // z order of sublayers, one per depth
    uint64_t frame = 0;
    double time = 0;
    double scale = 1;
    double until = -std::numeric_limits<double>::infinity();
    CompositorStats* stats = nullptr;
    // The target is cleared lazily, so that a bottom surface covering it can be copied in place
    // of clearing and blending over.
    bool needsClear = false;
    int clipDepth = 0;

    // Where each layer was drawn in the last frame, to redraw there when it changes or goes.
    struct Placed {
        uint64_t version = 0;  // own version; a masked subtree's tree version
        AffineTransform m;
        double alpha = 1;
        Rect clip;  // target points
        Rect rect;  // what it covered, target points (null: nothing)
        std::optional<LayerValues> values;  // presented values while animations are on it
        bool masked = false;
        uint64_t seen = 0;
    };
    std::unordered_map<uint64_t, Placed> placed;
    Damage damage;
    std::array<BitmapContext::PixelBox, Damage::capacity> clipBoxes;
    // This frame's damage with each pixel once (the damage's rectangles may overlap), for the
    // clip and for what the frame blends and clears itself.
    BitmapContext::Banding banding;
    std::vector<BitmapContext::PixelBox> banded;
    // Offscreen pairs for masked subtrees, with the frame each was last used in.
    std::vector<std::pair<std::unique_ptr<BitmapContext>, uint64_t>> maskScratch;
    size_t maskNesting = 0;
    // Where a picture on the move is drawn before it is blended under the frame's boxes.
    std::unique_ptr<BitmapContext> movingScratch;
    uint64_t movingScratchUsed = 0;
    int pw = 0, ph = 0;
    bool fullFrame = false;
    Rect all;  // the target in points

    void touch(BitmapContext& ctx) {
        if (!needsClear || &ctx != drawing) return;
        needsClear = false;
        if (fullFrame) {
            ctx.clearAll();
            return;
        }
        // Row by row: the painter would spread a fill under a clip of many boxes over threads.
        uint8_t* px = ctx.bytesBetweenDrawings();
        const size_t row = size_t(ctx.bytesPerRow());
        for (const auto& box : banded)
            for (int y = box.y; y < box.y + box.height; ++y)
                clearPixelRow(reinterpret_cast<uint32_t*>(px + size_t(y) * row) + box.x, size_t(box.width));
    }

    // Target points, y up -> target pixels, rows from the top. An edge within a pixel takes one
    // pixel more, for antialiased edges; an edge between pixels stays put, so that content on
    // whole pixels (the snow's rows of tiles) keeps its rows: boxes whose edges miss each other
    // by a pixel cut the X server's damage regions into several times as many bands.
    DamageRect toPixels(const Rect& r) const {
        if (r.isNull() || r.isEmpty()) return {};
        auto px = [this](double v) { return std::clamp(v * scale, -1.0, double(std::max(pw, ph)) + 1); };
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        auto below = [&](double v) { return whole(v) ? int(std::round(v)) : int(std::floor(v)) - 1; };
        auto above = [&](double v) { return whole(v) ? int(std::round(v)) : int(std::ceil(v)) + 1; };
        const int x0 = std::max(0, below(px(r.minX())));
        const int x1 = std::min(pw, above(px(r.maxX())));
        const int top = std::max(0, ph - above(px(r.maxY())));
        const int bottom = std::min(ph, ph - below(px(r.minY())));
        if (x1 <= x0 || bottom <= top) return {};
        return {x0, top, x1 - x0, bottom - top};
    }
    Rect toPoints(const DamageRect& r) const {
        return {r.x / scale, (ph - r.maxY()) / scale, r.width / scale, r.height / scale};
    }
    void damageRect(const Rect& r) { damage.add(toPixels(r)); }

    // --- tick: animations advance before anything is drawn ---

    void tickLayer(Layer& layer, double parentAlpha, size_t depth) {
        layer.removeFinishedAnimations(time);
        const double layerUntil = layer.animatingUntil(time);
        until = std::max(until, layerUntil);
        const LayerValues& v = layer.presentation(time, scratchAt(depth));
        if (v.hidden) return;
        const double alpha = parentAlpha * std::clamp(v.opacity, 0.0, 1.0);
        if (alpha < kMinAlpha) return;
        if (layer.isLive()) layer.prepareFrame(time);
        if (auto mask = layer.mask()) tickLayer(*mask, 1, depth + 1);
        // Held while ticked: taking an animation off commits, and an observer may change the tree.
        for (size_t i = 0; i < layer.sublayers().size(); ++i) {
            std::shared_ptr<Layer> child = layer.sublayers()[i];
            tickLayer(*child, alpha, depth + 1);
        }
    }

    // --- damage: where this frame differs from the last ---

    // What a layer draws itself (not its sublayers), in target points, shadow included.
    Rect ownExtent(const Layer& layer, const LayerValues& v, const AffineTransform& m) const {
        Rect e = Rect::null();
        const Rect b = v.bounds.standardized();
        if (!b.isEmpty() && (v.backgroundColor.a > 0 || layer.hasLiveImage())) e = e.united(b);
        if (!v.contents.isNull() && !b.isEmpty()) {
            e = e.united(b);
            if (layer.contentsGravity() != ContentsGravity::ResizeAspectFill)
                e = e.united(contentsRect(layer.contentsGravity(), b, v.contents.withScale(layer.contentsScale()).size()));
        }
        if (layer.drawsContent()) e = e.united(layer.contentBounds(v));
        Rect r = e.isNull() ? e : m.applyToRect(e);
        if (layer.shadowOpacity() > 0 && layer.shadowColor().a > 0) {
            const double pad = std::ceil(1.5 * layer.shadowRadius()) + 2;
            const Point o = layer.shadowOffset();
            if (layer.shadowPath()) {
                const Rect box = layer.shadowPathBounds();
                if (!box.isNull()) r = r.united(m.applyToRect(box.insetBy(-pad, -pad).offsetBy(o.x, o.y)));
            } else if (!r.isNull()) {
                r = r.united(r.offsetBy(o.x, o.y).insetBy(-pad, -pad));
            }
        }
        return r;
    }

    // A masked layer with its sublayers, drawn as one picture: where the mask lets it show and the
    // subtree draws. The elf's mask spans its whole ledge; the elf is a small part of it.
    Rect maskedExtent(const Layer& layer, const LayerValues& v, const AffineTransform& m, size_t depth) {
        const Layer& mask = *layer.mask();
        const LayerValues& mv = mask.presentation(time, scratchAt(depth + 1));
        if (mv.hidden || mv.opacity <= 0) return Rect::null();
        const AffineTransform mm = mask.transformToSuperlayer(mv).concat(m);
        Rect area = mm.applyToRect(mv.bounds);
        if (mask.drawsContent()) area = area.united(mm.applyToRect(mask.contentBounds(mv)));
        for (const auto& sub : mask.sublayers()) area = area.united(mm.applyToRect(sub->frame()));
        if (layer.masksToBounds()) area = area.intersection(m.applyToRect(v.bounds));
        if (area.isNull() || area.isEmpty()) return Rect::null();
        return area.intersection(subtreeExtent(layer, v, m, depth));
    }

    // Where a layer and its sublayers draw (target points), masks and clips to bounds included.
    Rect subtreeExtent(const Layer& layer, const LayerValues& v, const AffineTransform& m, size_t depth) {
        Rect r = ownExtent(layer, v, m);
        const Rect bounds = m.applyToRect(v.bounds);
        for (const auto& child : layer.sublayers()) {
            const LayerValues& cv = child->presentation(time, scratchAt(depth + 1));
            if (cv.hidden) continue;
            const AffineTransform cm = child->transformToSuperlayer(cv).concat(m);
            Rect c = child->mask() ? maskedExtent(*child, cv, cm, depth + 1) : subtreeExtent(*child, cv, cm, depth + 1);
            if (layer.masksToBounds()) c = c.intersection(bounds);
            if (!c.isNull() && !c.isEmpty()) r = r.isNull() ? c : r.united(c);
        }
        return r;
    }

    static bool changesByItself(const Layer& layer) {
        if (layer.hasAnimations() || layer.isLive()) return true;
        if (layer.mask() && changesByItself(*layer.mask())) return true;
        return std::any_of(layer.sublayers().begin(), layer.sublayers().end(),
                           [](const auto& l) { return changesByItself(*l); });
    }

    void noteLayer(Layer& layer, const AffineTransform& parent, double parentAlpha, const Rect& clip, size_t depth) {
        const LayerValues& v = layer.presentation(time, scratchAt(depth));
        if (v.hidden) return;
        const double alpha = parentAlpha * std::clamp(v.opacity, 0.0, 1.0);
        if (alpha < kMinAlpha) return;  // not seen: where it was is redrawn
        const AffineTransform m = layer.transformToSuperlayer(v).concat(parent);
        const bool unit = layer.mask() != nullptr;
        const Rect rect = (unit ? maskedExtent(layer, v, m, depth) : ownExtent(layer, v, m)).intersection(clip);
        const uint64_t version = unit ? layer.treeVersion() : layer.ownVersion();
        const bool animated = unit ? changesByItself(layer) : layer.hasAnimations();
        auto [it, fresh] = placed.try_emplace(layer.identifier());
        Placed& p = it->second;
        bool changed = fresh || p.masked != unit || p.version != version || p.m != m || p.alpha != alpha ||
                       p.clip != clip || layer.isLive() || (unit && animated);
        if (!changed && animated) changed = !p.values || !sameValues(*p.values, v);
        if (changed) {
            damageRect(p.rect);
            damageRect(rect);
        } else if (!fullFrame) {
            for (const Rect& r : layer.repaintedRects()) damageRect(m.applyToRect(r).intersection(clip));
        }
        layer.clearRepaintedRects();
        p.version = version;
        p.m = m;
        p.alpha = alpha;
        p.clip = clip;
        p.rect = rect;
        p.masked = unit;
        if (animated && !unit) p.values = v;
        else p.values.reset();
        p.seen = frame;
        if (unit) return;  // the masked subtree is one picture
        const Rect inner = layer.masksToBounds() ? clip.intersection(m.applyToRect(v.bounds)) : clip;
        for (const auto& child : layer.sublayers()) noteLayer(*child, m, alpha, inner, depth + 1);
    }

    static bool sameValues(const LayerValues& a, const LayerValues& b) {
        return a.position == b.position && a.bounds == b.bounds && a.opacity == b.opacity && a.hidden == b.hidden &&
               a.backgroundColor == b.backgroundColor && a.transform == b.transform && a.contents == b.contents &&
               a.strokeStart == b.strokeStart && a.strokeEnd == b.strokeEnd &&
               a.emitterPosition == b.emitterPosition && a.path == b.path;
    }

    // Fills `damage` for a frame of `root`; layers gone since the last frame leave their place.
    void findDamage(Layer& root) {
        damage.clear();
        if (fullFrame) damage.add({0, 0, pw, ph});
        noteLayer(root, AffineTransform{}, 1, all, 0);
        for (auto it = placed.begin(); it != placed.end();) {
            if (it->second.seen == frame) {
                ++it;
                continue;
            }
            damageRect(it->second.rect);
            it = placed.erase(it);
        }
    }

    uint64_t lastRoot = 0, lastVersion = 0;
    Size lastSize;
    double lastScale = 0, lastTime = 0;
    Image lastImage;  // shares the target's pixels; dropped before drawing the next frame

    LayerValues& scratchAt(size_t depth) {
        if (scratch.size() <= depth) scratch.resize(depth + 1);
        return scratch[depth];
    }

    void drawLayer(Layer& layer, const AffineTransform& parent, double parentAlpha, BitmapContext& ctx,
                   const Rect& visible, size_t depth, bool withMask = true) {
        const LayerValues& v = layer.presentation(time, scratchAt(depth));
        if (v.hidden) return;
        const double alpha = parentAlpha * std::clamp(v.opacity, 0.0, 1.0);
        if (alpha < kMinAlpha) return;
        const AffineTransform m = layer.transformToSuperlayer(v).concat(parent);
        if (withMask && layer.mask()) {
            drawMasked(layer, v, parent, m, alpha, ctx, visible, depth);
            return;
        }
        const bool clips = layer.masksToBounds();
        if (clips) {
            if (!m.applyToRect(v.bounds).intersects(visible)) {
                ++stats->layersCulled;
                return;
            }
            ctx.save();
            ctx.setTransform(m);
            ctx.clip(boundsPath(v.bounds, layer.cornerRadius()));
            ++clipDepth;
        }
        drawOwn(layer, v, m, alpha, ctx, visible);
        drawSublayers(layer, m, alpha, ctx, visible, depth);
        if (clips) {
            ctx.restore();
            --clipDepth;
        }
    }

    void drawSublayers(Layer& layer, const AffineTransform& m, double alpha, BitmapContext& ctx, const Rect& visible,
                       size_t depth) {
        const auto& subs = layer.sublayers();
        if (subs.empty()) return;
        const bool ordered = std::all_of(subs.begin(), subs.end(), [](const auto& l) { return l->zPosition() == 0; });
        if (ordered) {
            for (const auto& child : subs) drawLayer(*child, m, alpha, ctx, visible, depth + 1);
            return;
        }
        // Reused per depth, so that layers in z order (the snowfall's) cost no allocation a frame.
        if (sortScratch.size() <= depth) sortScratch.resize(depth + 1);
        std::vector<Layer*>& sorted = sortScratch[depth];
        sorted.clear();
        // Insertion: stable, and unlike std::stable_sort it needs no buffer.
        for (const auto& child : subs) {
            sorted.push_back(child.get());
            for (size_t j = sorted.size() - 1; j > 0 && sorted[j - 1]->zPosition() > sorted[j]->zPosition(); --j)
                std::swap(sorted[j - 1], sorted[j]);
        }
        for (size_t i = 0; i < sorted.size(); ++i) drawLayer(*sortScratch[depth][i], m, alpha, ctx, visible, depth + 1);
    }

    void drawOwn(Layer& layer, const LayerValues& v, const AffineTransform& m, double alpha, BitmapContext& ctx,
                 const Rect& visible) {
        const bool bg = v.backgroundColor.a > 0 && !v.bounds.isEmpty();
        const Image live = layer.hasLiveImage() ? layer.liveImage() : Image();
        const bool content = layer.drawsContent();
        const bool image = !v.contents.isNull() && !v.bounds.isEmpty();
        const bool shadowPath = layer.shadowOpacity() > 0 && layer.shadowPath();
        if (!bg && live.isNull() && !content && !image && !shadowPath) return;
        Rect extent = v.bounds;
        if (content) extent = extent.united(layer.contentBounds(v));
        if (extent.isNull() || !m.applyToRect(extent).intersects(visible)) {
            if (!(layer.shadowOpacity() > 0)) {
                ++stats->layersCulled;
                return;
            }
        }
        ++stats->layersDrawn;
        CacheEntry* entry = nullptr;
        if (content && !layer.isLive()) {
            entry = &cache[layer.identifier()];
            entry->lastFrame = frame;
        }

        const bool shadow = layer.shadowOpacity() > 0 && layer.shadowColor().a > 0;
        const Color shadowColor =
            layer.shadowColor().withAlpha(layer.shadowColor().a * layer.shadowOpacity() * alpha);
        if (shadow && layer.shadowPath()) drawShadowPath(layer, m, alpha, ctx, entry);
        const bool coversTarget = needsClear && &ctx == drawing && clipDepth == 0 && !live.isNull() && !bg &&
                                  !image && !shadow && alpha >= 1 && m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0 &&
                                  m.applyToRect(v.bounds).contains(visible);
        if (coversTarget) {
            if (!copyPixelAligned(live, m.applyToRect(v.bounds.standardized()), ctx)) {
                ctx.save();
                ctx.setTransform(m);
                ctx.setBlendMode(BlendMode::Copy);
                ctx.drawImage(live, v.bounds.standardized());
                ctx.restore();
            }
            needsClear = false;
        }
        touch(ctx);
        // Pictures landing 1:1 on the frame's own pixels, with no clip but the damage and no
        // shadow, are blended here (see blendPixelAligned).
        const bool unclipped = &ctx == drawing && clipDepth == 0 && !(shadow && !layer.shadowPath());
        const bool plain = unclipped && m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;

        ctx.save();
        ctx.setTransform(m);
        ctx.setAlpha(alpha);
        ctx.setInterpolationQuality(InterpolationQuality::Default);
        if (shadow && !layer.shadowPath()) ctx.setShadow(layer.shadowOffset(), layer.shadowRadius(), shadowColor);
        if (bg) {
            ctx.setFillColor(v.backgroundColor);
            ctx.fillPath(boundsPath(v.bounds, layer.cornerRadius()));
        }
        if (image) {
            const Rect r = contentsRect(layer.contentsGravity(), v.bounds.standardized(),
                                        v.contents.withScale(layer.contentsScale()).size());
            const bool fill = layer.contentsGravity() == ContentsGravity::ResizeAspectFill;
            if (fill) {
                ctx.save();
                ctx.clipToRect(v.bounds);
            }
            if (fill || (!blendPixelAligned(v.contents, m.applyToRect(r), alpha, plain, ctx) &&
                         !blendResampled(layer, v.contents, m.applyToRect(r), alpha, plain, ctx) &&
                         !blendMoving(v.contents, m, r, alpha, unclipped, ctx)))
                drawImageHere(v.contents, m.applyToRect(r), r, ctx);
            if (fill) ctx.restore();
        }
        if (!live.isNull() && !coversTarget &&
            !blendPixelAligned(live, m.applyToRect(v.bounds.standardized()), alpha, plain, ctx))
            ctx.drawImage(live, v.bounds.standardized());
        if (content) {
            if (layer.isLive()) {
                layer.drawContent(ctx, v, time);
            } else {
                drawCached(layer, v, m, *entry, ctx, alpha, plain);
            }
        }
        ctx.restore();
    }

    // Where a picture placed at `placed` (target points) lies in target pixels, when it lies there
    // 1:1 at whole pixels.
    std::optional<DamageRect> pixelPlacement(const Image& image, const Rect& placed) const {
        if (image.format() != Image::Format::ARGB32Premultiplied) return std::nullopt;
        return pixelPlacement(image.pixelWidth(), image.pixelHeight(), image.scale(), placed);
    }
    std::optional<DamageRect> pixelPlacement(int width, int height, double pictureScale, const Rect& placed) const {
        if (pictureScale != scale) return std::nullopt;
        const double fx = placed.minX() * scale, fy = ph - placed.maxY() * scale;
        const DamageRect r{int(std::lround(fx)), int(std::lround(fy)), width, height};
        if (std::abs(fx - r.x) > 1e-6 || std::abs(fy - r.y) > 1e-6 || std::abs(placed.width() * scale - r.width) > 1e-6 ||
            std::abs(placed.height() * scale - r.height) > 1e-6)
            return std::nullopt;
        return r;
    }

    // A live picture lying 1:1 on the target's pixels and covering the damage (the snowfall's
    // surface) is copied row by row under each damage rectangle: the painter would copy the
    // same pixels with a large overhead for each of the snow's many small rectangles.
    bool copyPixelAligned(const Image& live, const Rect& placed, BitmapContext& ctx) {
        const auto image = pixelPlacement(live, placed);
        if (!image) return false;
        for (const auto& b : banded)
            if (!image->contains({b.x, b.y, b.width, b.height})) return false;
        uint8_t* dst = ctx.mutableBytes();
        const uint8_t* src = live.bytes();
        const size_t dstRow = size_t(ctx.bytesPerRow()), srcRow = size_t(live.bytesPerRow());
        // Band by band, top to bottom: the snow's boxes lie all over two large pictures, and taken
        // in order of rows their pages and lines are still at hand for the next box.
        for (const auto& r : banded)
            for (int y = r.y; y < r.y + r.height; ++y)
                copyPixelRow(reinterpret_cast<uint32_t*>(dst + size_t(y) * dstRow) + r.x,
                             reinterpret_cast<const uint32_t*>(src + size_t(y - image->y) * srcRow) + (r.x - image->x),
                             size_t(r.width));
        return true;
    }

    // The same for a picture over part of the target (a pile, a toy's raster): blended under
    // each of the frame's banded boxes, each pixel once. Drawn by the painter, a picture under a
    // clip of more than a few dozen rows of boxes is split over threads whose waking up costs more
    // than the blending. `plain`: no clip but the frame's, no shadow, an upright placement.
    bool blendPixelAligned(const Image& picture, const Rect& placed, double alpha, bool plain, BitmapContext& ctx) {
        if (!plain || picture.isNull()) return false;
        const auto image = pixelPlacement(picture, placed);
        if (!image || !spreadByPainter(*image)) return false;
        blendPixels(picture.bytes(), size_t(picture.bytesPerRow()), *image, alpha, ctx);
        return true;
    }

    // Whether the painter would split drawing a picture at `image` under this frame's boxes over
    // its threads: it does from 96 pieces of rows on. Below that its own blend is quicker than ours.
    bool spreadByPainter(const DamageRect& image) const {
        int pieces = 0;
        for (const auto& box : bandsAcross(image.y, image.maxY())) {
            const DamageRect r = image.intersected({box.x, box.y, box.width, box.height});
            if (!r.isEmpty() && (pieces += r.height) >= 96) return true;
        }
        return false;
    }

    // A picture drawn at another size than its pixels (the tree's lights, its art at half size) is
    // resampled once onto the target's pixel grid and blended from there while picture and place
    // stay: resampled every frame under the snow's many boxes, the tree cost a quarter of a frame.
    // A picture on the move is left to blendMoving until it rests for a frame.
    bool blendResampled(Layer& layer, const Image& picture, const Rect& placed, double alpha, bool plain,
                        BitmapContext& ctx) {
        if (!plain || picture.isNull() || placed.isEmpty()) return false;
        const int x0 = int(std::floor(placed.minX() * scale)), y0 = int(std::floor(ph - placed.maxY() * scale));
        const int w = int(std::ceil(placed.maxX() * scale)) - x0, h = int(std::ceil(ph - placed.minY() * scale)) - y0;
        if (w <= 0 || h <= 0 || int64_t(w) * h > int64_t(pw) * ph) return false;
        CacheEntry& e = cache[layer.identifier()];
        e.lastFrame = frame;
        if (e.resampled.isNull() || !(e.resampledFrom == picture) || e.resampledPlace != placed) {
            const bool resting = e.placedFrom == picture && e.placedAt == placed;
            e.placedFrom = picture;
            e.placedAt = placed;
            if (!resting) return false;
            BitmapContext rc(w, h, scale);
            if (!rc.isValid()) return false;
            // Whole pixels away from the target's origin, so that the samples fall as they would there.
            rc.translate(-x0 / scale, -(ph - y0 - h) / scale);
            rc.setInterpolationQuality(InterpolationQuality::Default);
            rc.drawImage(picture, placed);
            e.resampled = rc.makeImage();
            e.resampledFrom = picture;
            e.resampledPlace = placed;
            ++stats->rasterised;
        }
        // Blended here even when small: the tree's sixty twinkling lights would each cost the
        // painter a change of state and a walk of the frame's clip.
        blendPixels(e.resampled.bytes(), size_t(e.resampled.bytesPerRow()), {x0, y0, w, h}, alpha, ctx);
        return true;
    }

    // A picture on the move (the walking elf, a swaying ornament) under many of the frame's boxes:
    // drawn alone into a scratch bitmap, in strips the painter keeps on this thread, and blended
    // from there. Under the boxes' clip the painter would wake its threads for every such picture.
    bool blendMoving(const Image& picture, const AffineTransform& m, const Rect& r, double alpha, bool unclipped,
                     BitmapContext& ctx) {
        // A strip's rows make at most three of the painter's pieces each (edges between pixels).
        constexpr int kLargest = 1024, kStrip = 24;
        if (!unclipped || picture.isNull() || r.isEmpty()) return false;
        const Rect placed = m.applyToRect(r);
        const int x0 = int(std::floor(placed.minX() * scale)), y0 = int(std::floor(ph - placed.maxY() * scale));
        const int w = int(std::ceil(placed.maxX() * scale)) - x0, h = int(std::ceil(ph - placed.minY() * scale)) - y0;
        if (w <= 0 || h <= 0 || w > kLargest || h > kLargest) return false;
        const DamageRect at{x0, y0, w, h};
        if (!spreadByPainter(at)) return false;
        auto& s = movingScratch;
        if (!s || s->pixelWidth() < w || s->pixelHeight() < h || s->scale() != scale) {
            const int sw = int(std::bit_ceil(unsigned(std::max({w, 64, s ? s->pixelWidth() : 0}))));
            const int sh = int(std::bit_ceil(unsigned(std::max({h, 64, s ? s->pixelHeight() : 0}))));
            s = std::make_unique<BitmapContext>(sw, sh, scale);
            if (!s->isValid()) {
                s.reset();
                return false;
            }
        }
        movingScratchUsed = frame;
        uint8_t* bytes = s->bytesBetweenDrawings();
        const size_t row = size_t(s->bytesPerRow());
        for (int y = 0; y < h; ++y) std::memset(bytes + size_t(y) * row, 0, size_t(w) * 4);
        // The picture's pixel box lands at the scratch's top left.
        const AffineTransform shift = AffineTransform::translation(-x0 / scale, (s->pixelHeight() - ph + y0) / scale);
        for (int top = 0; top < h; top += kStrip) {
            s->save();
            const BitmapContext::PixelBox strip{0, top, w, std::min(kStrip, h - top)};
            s->clipToPixelRects({&strip, 1});
            s->setTransform(m.concat(shift));
            s->setInterpolationQuality(InterpolationQuality::Default);
            s->drawImage(picture, r);
            s->restore();
        }
        blendPixels(s->bytesBetweenDrawings(), row, at, alpha, ctx);
        return true;
    }

    // A picture drawn offscreen (the elf into its masked picture): the painter spreads a drawing of
    // 96 rows or more over its threads, whose waking costs more than the elf, so a tall one is drawn
    // in strips of rows. `placed`: where it lands, in the context's points.
    void drawImageHere(const Image& picture, const Rect& placed, const Rect& r, BitmapContext& ctx) {
        constexpr int kStrip = 24;
        const double s = ctx.scale();
        const int rows = ctx.pixelHeight();
        const int top = std::max(0, int(std::floor(rows - placed.maxY() * s)));
        const int bottom = std::min(rows, int(std::ceil(rows - placed.minY() * s)));
        if (&ctx == drawing || bottom - top < 96) {
            ctx.drawImage(picture, r);
            return;
        }
        for (int y = top; y < bottom; y += kStrip) {
            ctx.save();
            const BitmapContext::PixelBox strip{0, y, ctx.pixelWidth(), std::min(kStrip, bottom - y)};
            ctx.clipToPixelRects({&strip, 1});
            ctx.drawImage(picture, r);
            ctx.restore();
        }
    }

    // Pixels (`src`, rows `srcRow` bytes apart) lying at `image` in the target, blended under the
    // frame's banded boxes.
    void blendPixels(const uint8_t* src, size_t srcRow, const DamageRect& image, double alpha, BitmapContext& ctx) {
        const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
        if (a == 0) return;
        uint8_t* dst = ctx.bytesBetweenDrawings();
        const size_t dstRow = size_t(ctx.bytesPerRow());
        for (const auto& box : bandsAcross(image.y, image.maxY())) {
            const DamageRect r = image.intersected({box.x, box.y, box.width, box.height});
            if (r.isEmpty()) continue;
            for (int y = r.y; y < r.maxY(); ++y)
                blendRow(reinterpret_cast<uint32_t*>(dst + size_t(y) * dstRow + size_t(r.x) * 4),
                         reinterpret_cast<const uint32_t*>(src + size_t(y - image.y) * srcRow + size_t(r.x - image.x) * 4),
                         r.width, a);
        }
    }

    void drawCached(Layer& layer, const LayerValues& v, const AffineTransform& m, CacheEntry& e, BitmapContext& ctx,
                    double alpha, bool plain) {
        Rect cb = layer.contentBounds(v);
        if (cb.isEmpty()) return;
        const double rs = rasterScaleFor(scale, m);
        // Content far larger than the target is rasterised only where it can show (the whole
        // target, not this frame's damage, so that the raster stays valid while damage moves).
        const Rect shown = m.inverted().applyToRect(all.insetBy(-2, -2));
        if (cb.width() * cb.height() * rs * rs > 4 * double(all.width() * all.height() * scale * scale))
            cb = cb.intersection(shown);
        if (cb.isNull() || cb.isEmpty()) return;
        // Snap to the raster's pixel grid so that an unscaled layer at whole pixels is copied 1:1.
        const double x0 = std::floor(cb.minX() * rs) / rs, y0 = std::floor(cb.minY() * rs) / rs;
        const int pw = int(std::ceil((cb.maxX() - x0) * rs - 1e-9)), ph = int(std::ceil((cb.maxY() - y0) * rs - 1e-9));
        const Rect rect(x0, y0, pw / rs, ph / rs);
        const bool valid = !e.raster.isNull() && e.maskVersion == 0 && e.version == layer.contentVersion() &&
                           e.rasterScale == rs && e.rect == rect && layer.sameContent(e.values, v);
        if (!valid) {
            BitmapContext rc(pw, ph, rs);
            if (!rc.isValid()) return;
            rc.translate(-x0, -y0);
            layer.drawContent(rc, v, time);
            e.raster = rc.makeImage();
            e.maskVersion = 0;
            e.version = layer.contentVersion();
            e.rasterScale = rs;
            e.rect = rect;
            e.values.path = v.path;
            e.values.strokeStart = v.strokeStart;
            e.values.strokeEnd = v.strokeEnd;
            e.values.bounds = v.bounds;
            e.values.emitterPosition = v.emitterPosition;
            ++stats->rasterised;
        } else {
            ++stats->cacheHits;
        }
        if (!blendPixelAligned(e.raster, m.applyToRect(e.rect), alpha, plain, ctx))
            drawImageHere(e.raster, m.applyToRect(e.rect), e.rect, ctx);
    }

    // A shadow in the shape of the shadow path, rasterised once while path and style stay.
    void drawShadowPath(Layer& layer, const AffineTransform& m, double alpha, BitmapContext& ctx, CacheEntry* entry) {
        CacheEntry& e = entry ? *entry : cache[layer.identifier()];
        e.lastFrame = frame;
        const Path& path = *layer.shadowPath();
        if (path.isEmpty()) return;
        const double rs = rasterScaleFor(scale, m);
        const uint64_t key = layer.contentVersion() * 1000003u + uint64_t(rs * 64);
        if (e.shadow.isNull() || e.shadowKey != key) {
            const double pad = std::ceil(1.5 * layer.shadowRadius()) + 2;
            const Rect box = layer.shadowPathBounds().insetBy(-pad, -pad);
            BitmapContext sc = BitmapContext::withSize(box.size, rs);
            if (!sc.isValid()) return;
            // Drawn off to the side with a shadow offset that brings the shadow back into view.
            const double away = box.width() + 4 * pad;
            const Color c = layer.shadowColor();
            sc.setShadow({away, 0}, layer.shadowRadius(), c.withAlpha(c.a * layer.shadowOpacity()));
            sc.translate(-box.minX() - away, -box.minY());
            sc.setFillColor(Color::black());
            sc.fillPath(path);
            e.shadow = sc.makeImage();
            e.shadowRect = Rect(box.origin, e.shadow.size());
            e.shadowKey = key;
            ++stats->rasterised;
        }
        touch(ctx);
        ctx.save();
        ctx.setTransform(m);
        ctx.setAlpha(alpha);
        ctx.drawImage(e.shadow, e.shadowRect.offsetBy(layer.shadowOffset().x, layer.shadowOffset().y));
        ctx.restore();
    }

    // The layer and its sublayers drawn apart, then kept only where the mask is opaque.
    void drawMasked(Layer& layer, const LayerValues& v, const AffineTransform& parent, const AffineTransform& m, double alpha, BitmapContext& ctx,
                    const Rect& visible, size_t depth) {
        Layer& mask = *layer.mask();
        const LayerValues& mv = mask.presentation(time, scratchAt(depth + 1));
        if (mv.hidden || mv.opacity <= 0) return;  // a transparent mask shows nothing
        if (isStillMaskedLeaf(layer, mask)) {
            drawMaskedLeaf(layer, v, mask, mv, m, alpha, ctx, visible);
            return;
        }
        Rect area = maskedExtent(layer, v, m, depth).intersection(visible);
        // The damage's bounding box spans the screen while snow falls: a subtree that meets none
        // of its boxes would be drawn offscreen for nothing.
        if (area.isNull() || area.isEmpty() || (&ctx == drawing && !meetsDamage(area))) {
            ++stats->layersCulled;
            return;
        }
        // Whole target pixels, so that the offscreen picture lands without resampling.
        const double x0 = std::floor(area.minX() * scale) / scale, y0 = std::floor(area.minY() * scale) / scale;
        const int pw = int(std::ceil((area.maxX() - x0) * scale - 1e-9));
        const int ph = int(std::ceil((area.maxY() - y0) * scale - 1e-9));
        const Rect box(x0, y0, pw / scale, ph / scale);
        const AffineTransform shift = AffineTransform::translation(-x0, -y0);
        const Rect local(0, 0, box.width(), box.height());
        // Kept from frame to frame (an animated elf behind windows is masked every frame), one
        // pair for each masked subtree drawn inside another.
        const size_t slot = 2 * maskNesting;
        BitmapContext* body = maskContext(slot, pw, ph);
        BitmapContext* cover = maskContext(slot + 1, pw, ph);
        if (!body || !cover) return;
        ++maskNesting;
        body->save();
        cover->save();
        // The layer itself at full strength (the opacity applies once, below).
        drawLayerValues(layer, v, parent.concat(shift), *body, local, depth);
        drawLayer(mask, m.concat(shift), 1, *cover, local, depth + 1);
        body->restore();
        cover->restore();
        --maskNesting;
        // Kept where the mask covers: each body pixel times the cover's alpha.
        uint8_t* kept = body->mutableBytes();
        const uint8_t* by = cover->mutableBytes();
        const size_t keptRow = size_t(body->bytesPerRow()), coverRow = size_t(cover->bytesPerRow());
        for (int y = 0; y < ph; ++y) {
            auto* b = reinterpret_cast<uint32_t*>(kept + size_t(y) * keptRow);
            const auto* c = reinterpret_cast<const uint32_t*>(by + size_t(y) * coverRow);
            for (int x = 0; x < pw; ++x)
                if (b[x]) b[x] = byteMul(b[x], c[x] >> 24);
        }
        touch(ctx);
        // Blended here even when small: through the painter, the elf behind windows cost a copy of
        // its picture and a walk of the frame's clip every frame.
        const bool plain = &ctx == drawing && clipDepth == 0;
        if (const auto placed = pixelPlacement(pw, ph, scale, box); plain && placed) {
            blendPixels(kept, keptRow, *placed, alpha, ctx);
            return;
        }
        ctx.save();
        ctx.setTransform({});
        ctx.setAlpha(alpha);
        ctx.setInterpolationQuality(InterpolationQuality::None);
        ctx.drawImage(body->makeImage(), box);
        ctx.restore();
    }

    // Whether a rectangle (target points) meets one of this frame's boxes.
    bool meetsDamage(const Rect& r) const {
        const DamageRect p = toPixels(r);
        const auto rows = bandsAcross(p.y, p.maxY());
        return std::any_of(rows.begin(), rows.end(), [&](const auto& b) {
            return !p.intersected({b.x, b.y, b.width, b.height}).isEmpty();
        });
    }

    // The banded boxes in the bands that meet rows top...bottom: bands lie in order of rows, so a
    // small picture looks at its own few rows of boxes, not at the whole frame's hundreds.
    std::span<const BitmapContext::PixelBox> bandsAcross(int top, int bottom) const {
        const auto first = std::partition_point(banded.begin(), banded.end(),
                                                [top](const auto& b) { return b.y + b.height <= top; });
        const auto last = std::partition_point(first, banded.end(), [bottom](const auto& b) { return b.y < bottom; });
        return {first, last};
    }

    // A cleared offscreen context of the frame's scale, reused while its size stays.
    BitmapContext* maskContext(size_t slot, int width, int height) {
        if (maskScratch.size() <= slot) maskScratch.resize(slot + 1);
        auto& [context, used] = maskScratch[slot];
        used = frame;
        if (context && context->pixelWidth() == width && context->pixelHeight() == height && context->scale() == scale) {
            context->clearAll();
        } else {
            context = std::make_unique<BitmapContext>(width, height, scale);
            if (!context->isValid()) context.reset();
        }
        return context.get();
    }

    // A layer without sublayers whose mask is a plain still leaf too (the pile shade): the masked
    // picture is rasterised once and reused while neither changes.
    static bool isStillMaskedLeaf(const Layer& layer, const Layer& mask) {
        return layer.sublayers().empty() && mask.sublayers().empty() && !layer.hasAnimations() &&
               !mask.hasAnimations() && !layer.isLive() && !mask.isLive() && !mask.mask() &&
               !(layer.shadowOpacity() > 0) && !layer.hasLiveImage() && !mask.hasLiveImage();
    }

    // The layer's own drawing, uncached, in its own coordinates: background, contents, content.
    void paintSelf(const Layer& layer, const LayerValues& v, BitmapContext& ctx) {
        if (v.backgroundColor.a > 0 && !v.bounds.isEmpty()) {
            ctx.setFillColor(v.backgroundColor);
            ctx.fillPath(boundsPath(v.bounds, layer.cornerRadius()));
        }
        if (!v.contents.isNull() && !v.bounds.isEmpty()) {
            ctx.save();
            if (layer.contentsGravity() == ContentsGravity::ResizeAspectFill) ctx.clipToRect(v.bounds);
            ctx.drawImage(v.contents, contentsRect(layer.contentsGravity(), v.bounds.standardized(),
                                                   v.contents.withScale(layer.contentsScale()).size()));
            ctx.restore();
        }
        if (layer.drawsContent()) layer.drawContent(ctx, v, time);
    }

    void drawMaskedLeaf(Layer& layer, const LayerValues& v, Layer& mask, const LayerValues& mv,
                        const AffineTransform& m, double alpha, BitmapContext& ctx, const Rect& visible) {
        const AffineTransform maskToLayer = mask.transformToSuperlayer(mv);
        Rect area = maskToLayer.applyToRect(mv.bounds);
        if (mask.drawsContent()) area = area.united(maskToLayer.applyToRect(mask.contentBounds(mv)));
        Rect own = v.bounds;
        if (layer.drawsContent()) own = own.united(layer.contentBounds(v));
        area = area.intersection(own);
        if (layer.masksToBounds()) area = area.intersection(v.bounds);
        if (area.isNull() || area.isEmpty() || !m.applyToRect(area).intersects(visible)) {
            ++stats->layersCulled;
            return;
        }
        const double rs = rasterScaleFor(scale, m);
        const double x0 = std::floor(area.minX() * rs) / rs, y0 = std::floor(area.minY() * rs) / rs;
        const int pw = int(std::ceil((area.maxX() - x0) * rs - 1e-9)), ph = int(std::ceil((area.maxY() - y0) * rs - 1e-9));
        const Rect rect(x0, y0, pw / rs, ph / rs);
        CacheEntry& e = cache[layer.identifier()];
        e.lastFrame = frame;
        ++stats->layersDrawn;
        const bool valid = !e.raster.isNull() && e.version == layer.contentVersion() &&
                           e.maskId == mask.identifier() && e.maskVersion == mask.treeVersion() &&
                           e.rasterScale == rs && e.rect == rect;
        if (!valid) {
            BitmapContext body(pw, ph, rs), cover(pw, ph, rs);
            if (!body.isValid() || !cover.isValid()) return;
            body.translate(-x0, -y0);
            if (layer.masksToBounds()) body.clip(boundsPath(v.bounds, layer.cornerRadius()));
            paintSelf(layer, v, body);
            cover.translate(-x0, -y0);
            cover.concat(maskToLayer);
            cover.setAlpha(mv.opacity);
            paintSelf(mask, mv, cover);
            BitmapContext keep(pw, ph, rs);
            keep.drawImage(body.makeImage(), Rect(0, 0, rect.width(), rect.height()));
            keep.setBlendMode(BlendMode::DestinationIn);
            keep.drawImage(cover.makeImage(), Rect(0, 0, rect.width(), rect.height()));
            e.raster = keep.makeImage();
            e.version = layer.contentVersion();
            e.maskVersion = mask.treeVersion();
            e.maskId = mask.identifier();
            e.rasterScale = rs;
            e.rect = rect;
            ++stats->rasterised;
        } else {
            ++stats->cacheHits;
        }
        touch(ctx);
        const bool plain = &ctx == drawing && clipDepth == 0 && m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;
        if (blendPixelAligned(e.raster, m.applyToRect(e.rect), alpha, plain, ctx)) return;
        ctx.save();
        ctx.setTransform(m);
        ctx.setAlpha(alpha);
        ctx.drawImage(e.raster, e.rect);
        ctx.restore();
    }

    // drawLayer without presentation, opacity and mask: for the masked body.
    void drawLayerValues(Layer& layer, const LayerValues& v, const AffineTransform& parent, BitmapContext& ctx,
                         const Rect& visible, size_t depth) {
        const AffineTransform m = layer.transformToSuperlayer(v).concat(parent);
        const bool clips = layer.masksToBounds();
        if (clips) {
            ctx.save();
            ctx.setTransform(m);
            ctx.clip(boundsPath(v.bounds, layer.cornerRadius()));
        }
        drawOwn(layer, v, m, 1, ctx, visible);
        drawSublayers(layer, m, 1, ctx, visible, depth);
        if (clips) ctx.restore();
    }
};

Compositor::Compositor() : m_impl(std::make_unique<Impl>()) {}
Compositor::~Compositor() = default;

void Compositor::tick(Layer& root, double mediaTime) {
    Impl& d = *m_impl;
    d.time = mediaTime;
    d.until = -std::numeric_limits<double>::infinity();
    d.tickLayer(root, 1, 0);
    m_animatingUntil = d.until;
}

void Compositor::invalidate() { m_impl->lastRoot = 0; }

const Damage& Compositor::lastDamage() const { return m_impl->damage; }

bool Compositor::draw(Layer& root, double mediaTime, BitmapContext& target, Image* release) {
    Impl& d = *m_impl;
    m_stats = {};
    tick(root, mediaTime);
    const double scale = target.scale();
    d.fullFrame = d.lastRoot != root.identifier() || d.drawing != &target || d.pw != target.pixelWidth() ||
                  d.ph != target.pixelHeight() || d.scale != scale;
    d.drawing = &target;
    d.pw = target.pixelWidth();
    d.ph = target.pixelHeight();
    d.scale = scale;
    d.time = mediaTime;
    d.frame++;
    d.all = Rect(0, 0, d.pw / scale, d.ph / scale);
    if (d.fullFrame) d.placed.clear();
    d.findDamage(root);
    d.lastRoot = root.identifier();
    d.lastVersion = root.treeVersion();
    d.lastTime = mediaTime;
    if (d.damage.isEmpty()) return false;
    if (release) *release = {};  // drawing while a picture shares the pixels would copy them first

    d.needsClear = true;
    d.clipDepth = 0;
    d.stats = &m_stats;
    Rect visible = Rect::null();
    target.save();
    if (!d.fullFrame) {
        size_t n = 0;
        for (const DamageRect& r : d.damage.rects()) {
            d.clipBoxes[n++] = {r.x, r.y, r.width, r.height};
            visible = visible.united(d.toPoints(r));
        }
        BitmapContext::band({d.clipBoxes.data(), n}, d.banding, d.banded);
        target.clipToBandedPixelRects(d.banded);
    } else {
        d.banded.assign(1, {0, 0, d.pw, d.ph});
        visible = d.all;
    }
    // The root's own placement maps it into the target, as any layer into its superlayer.
    d.drawLayer(root, AffineTransform{}, 1, target, visible, 0);
    d.touch(target);  // nothing was drawn there: cleared
    target.restore();
    // Forget content of layers that were not drawn for a while (removed or long culled).
    std::erase_if(d.cache, [&](const auto& kv) { return kv.second.lastFrame + 120 < d.frame; });
    for (auto& [context, used] : d.maskScratch)
        if (used + 120 < d.frame) context.reset();
    if (d.movingScratchUsed + 120 < d.frame) d.movingScratch.reset();
    d.lastVersion = root.treeVersion();
    return true;
}

Image Compositor::render(Layer& root, double mediaTime, Size size, double scale) {
    Impl& d = *m_impl;
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // Nothing changed and nothing runs: the last picture is still right.
    if (!d.lastImage.isNull() && size == d.lastSize && scale == d.lastScale && !needsRender(root, mediaTime)) {
        m_stats = {};
        d.damage.clear();
        return d.lastImage;
    }
    const int pw = int(std::ceil(size.width * scale - 1e-9)), ph = int(std::ceil(size.height * scale - 1e-9));
    if (!d.target || d.target->pixelWidth() != pw || d.target->pixelHeight() != ph || d.target->scale() != scale) {
        d.lastImage = {};
        d.target.emplace(pw, ph, scale);
        d.drawing = nullptr;  // a new bitmap: drawn whole
    }
    d.lastSize = size;
    d.lastScale = scale;
    if (!d.target->isValid()) {
        // Nothing to draw into (an empty panel): this tree needs no other frame until it changes.
        m_stats = {};
        d.damage.clear();
        m_animatingUntil = -std::numeric_limits<double>::infinity();
        d.lastRoot = root.identifier();
        d.lastVersion = root.treeVersion();
        d.lastTime = mediaTime;
        return {};
    }
    if (!draw(root, mediaTime, *d.target, &d.lastImage) && !d.lastImage.isNull()) return d.lastImage;
    d.lastImage = d.target->makeImage();
    return d.lastImage;
}

const Damage& Compositor::renderInto(Layer& root, double mediaTime, BitmapContext& target) {
    Impl& d = *m_impl;
    if (!target.isValid()) {
        m_stats = {};
        d.damage.clear();
        d.drawing = nullptr;
        return d.damage;
    }
    draw(root, mediaTime, target, nullptr);
    return d.damage;
}

bool Compositor::needsRender(const Layer& root, double mediaTime) const {
    const Impl& d = *m_impl;
    if (d.lastRoot != root.identifier() || d.lastVersion != root.treeVersion()) return true;
    (void)mediaTime;
    return d.lastTime < m_animatingUntil;
}

void Compositor::clearCache() { m_impl->cache.clear(); }

}  // namespace tevra
