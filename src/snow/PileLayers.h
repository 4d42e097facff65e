#pragma once
// The layers of one drawn snow pile: a soft white body with a faint shadow (`base`), a gradient
// from the body's colour to its foot's (`shade`, clipped to the outline by `mask`) and a bright rim
// along the crest (`crest`). Colours come from the rule the pile was made with; a later rule does
// not repaint it. Also draws the plough's heap. Main thread only.

#include <memory>

#include "platform/Path.h"
#include "state/SettlingRule.h"

namespace tevra {

class Layer;
class ShapeLayer;
class GradientLayer;

class PileLayers {
public:
    // Makes the layers and inserts base, shade and crest into `parent`, in that order bottom to
    // top: each just below `sibling` when one is given, else on top.
    PileLayers(const SettlingRule& rule, Layer& parent, const Layer* sibling = nullptr);

    // Shows a new outline (overlay-local points); nothing when `fill` is the object shown already.
    void setPaths(const std::shared_ptr<const Path>& fill, const std::shared_ptr<const Path>& crest);
    // Takes base, shade and crest out of their parent.
    void remove();

    const std::shared_ptr<ShapeLayer>& base() const { return m_base; }
    const std::shared_ptr<GradientLayer>& shade() const { return m_shade; }
    const std::shared_ptr<ShapeLayer>& mask() const { return m_mask; }
    const std::shared_ptr<ShapeLayer>& crest() const { return m_crest; }
    // The fill path object on show (null before the first outline).
    const std::shared_ptr<const Path>& shownFill() const { return m_shownFill; }

private:
    std::shared_ptr<ShapeLayer> m_base;
    std::shared_ptr<GradientLayer> m_shade;
    std::shared_ptr<ShapeLayer> m_mask;
    std::shared_ptr<ShapeLayer> m_crest;
    std::shared_ptr<const Path> m_shownFill;
};

}  // namespace tevra
