#pragma once
// The pixel surface a disc renderer draws into: a SurfaceLayer inside the renderer's layer that
// exists only while there is something to draw. It covers only the part of the overlay that needs
// it (snapped to a 128-pt grid), grows at once, shrinks only after 90 frames in a row at more than
// twice the needed area, hands over to a new surface without a blank frame (the old one goes in
// the commit that shows the new one's first frame), and is released 2 s after drawing stops.
// Main thread only. Overlay-local points, y up.

#include <memory>
#include <optional>
#include <span>

#include "platform/Geometry.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "snow/DiscPainter.h"

namespace tevra {

class Layer;
class SurfaceLayer;

class OnDemandSurface {
public:
    static constexpr double grid = 128;
    static constexpr int roomyFramesToShrink = 90;
    static constexpr double releaseDelay = 2;

    // What a frame draws into: the pixels of the current surface and the uniforms that place them.
    struct Drawable {
        PixelSurface pixels;
        DiscUniforms uniforms;
    };

    // `painter` is told whenever the pixels it drew last are gone; it is kept alive by the same
    // renderer that owns this surface. The container is held weakly: it belongs to the renderer.
    OnDemandSurface(DiscPainter& painter, const std::shared_ptr<Layer>& container, double scale);
    ~OnDemandSurface();
    OnDemandSurface(const OnDemandSurface&) = delete;
    OnDemandSurface& operator=(const OnDemandSurface&) = delete;

    void resize(double width, double height, double scale);
    // The surface to draw this frame, covering at least `dirty` (the whole area without one);
    // none when the area is empty or the container is gone. Cancels a pending release.
    std::optional<Drawable> nextDrawable(std::optional<Rect> dirty = std::nullopt);
    // Shows what was drawn since nextDrawable (`changed`: the pixels that changed, or an empty box;
    // `parts`, when given, the rectangles within it that did); a retiring surface leaves in the
    // same commit. Only the changed pixels are composited again.
    void present(const PixelBox& changed, std::span<const DamageRect> parts = {});
    void release();
    void scheduleRelease();

    const std::shared_ptr<SurfaceLayer>& surface() const { return m_surface; }
    const std::shared_ptr<SurfaceLayer>& retiring() const { return m_retiring; }
    const Rect& frame() const { return m_frame; }
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    int roomyFrames() const { return m_roomyFrames; }
    bool releasePending() const { return m_pendingRelease.isActive(); }

private:
    void build(const Rect& rect);
    void markChanged(const DamageRect& pixels);
    void applyGeometry();

    DiscPainter& m_painter;
    std::weak_ptr<Layer> m_container;
    std::shared_ptr<SurfaceLayer> m_surface;
    std::shared_ptr<SurfaceLayer> m_retiring;  // kept until the new surface shows its first frame
    Size m_size;
    double m_scale;
    Rect m_frame;
    int m_roomyFrames = 0;
    TimerHandle m_pendingRelease;
    Lifetime m_lifetime;  // ends the delayed release with this
};

}  // namespace tevra
