#pragma once
// A layer whose pixels its owner paints directly (the disc painter of the snowfall). The drawable
// covers the bounds at `drawableScale` pixels per point; it is made anew (transparent) when that
// size changes. After painting, the owner tells which parts it repainted (drawableChanged(rect),
// in layer points, as often as it likes) or that it repainted everything (drawableChanged()), so
// that the next frame redraws just there.

#include <array>
#include <optional>

#include "platform/BitmapContext.h"
#include "platform/render/Damage.h"
#include "platform/render/Layer.h"

namespace tevra {

class SurfaceLayer : public Layer {
public:
    static std::shared_ptr<SurfaceLayer> make() { return std::make_shared<SurfaceLayer>(); }

    double drawableScale() const { return m_drawableScale; }
    void setDrawableScale(double scale);
    // The pixels to paint, sized to the current bounds; invalid (drawing does nothing, no bytes)
    // while the bounds are empty or too large to allocate.
    BitmapContext& drawable();
    void drawableChanged();
    void drawableChanged(const Rect& repainted);

    std::string_view typeName() const override { return "SurfaceLayer"; }
    bool hasLiveImage() const override { return true; }
    Image liveImage() const override;
    std::span<const Rect> repaintedRects() const override { return {m_repainted.data(), m_repaintedCount}; }
    void clearRepaintedRects() override { m_repaintedCount = 0; }

private:
    double m_drawableScale = 1;
    std::optional<BitmapContext> m_drawable;
    // Layer points; a new one joins the nearest when full. As many as a frame's damage keeps, so
    // that the snow's scattered flakes stay apart on their way to the screen.
    std::array<Rect, Damage::capacity> m_repainted;
    size_t m_repaintedCount = 0;
};

}  // namespace tevra
