#pragma once
// Renders a layer tree at a media time into a bitmap (premultiplied ARGB) on the calling thread,
// with QPainter underneath and no GPU. The root layer lies in the target's space: target points,
// y up, origin at the bottom left.
//
// What it honours: anchor, position, transform, opacity (multiplied down the tree, not as a
// group), hidden, background colour, corner radius and masksToBounds, contents with gravity,
// masks, shadows, zPosition order, shape, gradient and surface layers. Hidden and transparent
// subtrees are skipped and what lies outside the target is culled. The rasterised drawing of
// shape and gradient layers is cached while it stays the same.
//
// A frame costs what changed: the target keeps the last frame, and each frame redraws only its
// damage, where changed layers were and are now (shadow and mask included), plus the parts of
// surfaces their owners repainted. A frame with nothing changed draws nothing. Each frame first
// ticks the tree (ended animations are taken off) and only then draws, so drawing never commits.
//
// One compositor per panel; it keeps the target bitmap between frames. Releasing the returned
// image before the next frame lets that frame reuse the pixels without a copy.

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/render/Damage.h"
#include "platform/render/Layer.h"

namespace tevra {

class BitmapContext;

struct CompositorStats {
    int layersDrawn = 0;
    int layersCulled = 0;
    int rasterised = 0;  // content drawn anew this frame
    int cacheHits = 0;   // content taken from the cache
};

class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Draws the tree into the compositor's own image of `size` points at `scale` pixels per point.
    Image render(Layer& root, double mediaTime, Size size, double scale);
    // Draws into a target of the caller's (a shared-memory image), which must still hold what this
    // compositor drew into it last; another target, another size or invalidate() draws it whole.
    // Returns what it drew over (empty: nothing changed).
    const Damage& renderInto(Layer& root, double mediaTime, BitmapContext& target);
    // The next frame draws everything (the target's pixels were lost).
    void invalidate();

    // Advances the tree to `mediaTime` without drawing: ended animations that are removed on
    // completion are taken off their layers, and animatingUntil() is worked out. Every render
    // begins with it.
    void tick(Layer& root, double mediaTime);

    // Whether a frame at `mediaTime` may differ from the last one rendered: the tree changed since,
    // another root or size, or animations were still running.
    bool needsRender(const Layer& root, double mediaTime) const;
    // Media time until which the last rendered tree keeps changing by itself (-infinity: static,
    // +infinity: endless animation or live content).
    double animatingUntil() const { return m_animatingUntil; }
    // What the last render drew over, in target pixels with rows from the top.
    const Damage& lastDamage() const;
    const CompositorStats& lastStats() const { return m_stats; }
    void clearCache();

private:
    struct Impl;
    // Ticks, finds the damage and draws it; false when there was none. `release` is dropped first.
    bool draw(Layer& root, double mediaTime, BitmapContext& target, Image* release);
    std::unique_ptr<Impl> m_impl;
    CompositorStats m_stats;
    double m_animatingUntil = -std::numeric_limits<double>::infinity();
};

}  // namespace tevra
