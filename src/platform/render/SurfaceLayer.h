#pragma once
// A layer whose pixels its owner paints directly (the disc painter of the snowfall). The drawable
// covers the bounds at `drawableScale` pixels per point; it is made anew (transparent) when that
// size changes. After painting, the owner calls drawableChanged() so that the next frame shows it.

#include <optional>

#include "platform/BitmapContext.h"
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

    std::string_view typeName() const override { return "SurfaceLayer"; }
    bool hasLiveImage() const override { return true; }
    Image liveImage() const override;

private:
    double m_drawableScale = 1;
    std::optional<BitmapContext> m_drawable;
};

}  // namespace tevra
