#pragma once
// Renders a layer tree at a media time into an Image (premultiplied ARGB) on the calling thread,
// with QPainter underneath and no GPU. The root layer lies in the target's space: target points,
// y up, origin at the bottom left.
//
// What it honours: anchor, position, transform, opacity (multiplied down the tree, not as a
// group), hidden, background colour, corner radius and masksToBounds, contents with gravity,
// masks, shadows, zPosition order, shape, gradient and surface layers. Hidden and transparent
// subtrees are skipped and what lies outside the target is culled. The rasterised drawing of
// shape and gradient layers is cached while it stays the same, so that moving, fading or
// repainting a surface costs compositing only.
//
// One compositor per panel; it keeps the target bitmap between frames. Releasing the returned
// image before the next frame lets that frame reuse the pixels without a copy.

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/render/Layer.h"

namespace tevra {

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

    // Draws the tree into a transparent image of `size` points at `scale` pixels per point.
    // Ended animations that are removed on completion are taken off their layers.
    Image render(Layer& root, double mediaTime, Size size, double scale);

    // Whether a frame at `mediaTime` may differ from the last one rendered: the tree changed since,
    // another root or size, or animations were still running.
    bool needsRender(const Layer& root, double mediaTime) const;
    // Media time until which the last rendered tree keeps changing by itself (-infinity: static,
    // +infinity: endless animation or live content).
    double animatingUntil() const { return m_animatingUntil; }

    const CompositorStats& lastStats() const { return m_stats; }
    void clearCache();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    CompositorStats m_stats;
    double m_animatingUntil = -std::numeric_limits<double>::infinity();
};

}  // namespace tevra
