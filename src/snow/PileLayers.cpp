#include "snow/PileLayers.h"

#include "platform/render/GradientLayer.h"
#include "platform/render/ShapeLayer.h"

namespace tevra {

PileLayers::PileLayers(const SettlingRule& rule, Layer& parent, const Layer* sibling)
    : m_base(ShapeLayer::make()), m_shade(GradientLayer::make()), m_mask(ShapeLayer::make()),
      m_crest(ShapeLayer::make()) {
    m_base->setName("pile");
    m_base->setFillColor(rule.fill);
    // A faint blue shadow just below the body; its path is set with the outline, so drawing it
    // needs no pass over the body's pixels.
    m_base->setShadowColor(Color::rgba(0.1, 0.15, 0.3, 1));
    m_base->setShadowOpacity(0.25);
    m_base->setShadowRadius(1.5);
    m_base->setShadowOffset({0, -1});
    m_base->setContentsScale(2);

    m_shade->setName("pile shade");
    m_shade->setStartPoint({0.5, 1});
    m_shade->setEndPoint({0.5, 0});
    m_shade->setColors({rule.fill, rule.fill, rule.edge});
    m_shade->setLocations({0, 0.3, 1});
    m_mask->setFillColor(Color::white(1, 1));
    m_mask->setContentsScale(2);
    m_shade->setMask(m_mask);

    m_crest->setName("pile crest");
    m_crest->setFillColor(Color::clear());
    m_crest->setStrokeColor(Color::rgba(1, 1, 1, 0.85));
    m_crest->setLineWidth(0.8);
    m_crest->setLineCap(LineCap::Round);
    m_crest->setLineJoin(LineJoin::Round);
    m_crest->setContentsScale(2);

    for (const std::shared_ptr<Layer>& layer : {std::shared_ptr<Layer>(m_base), std::shared_ptr<Layer>(m_shade),
                                               std::shared_ptr<Layer>(m_crest)}) {
        if (sibling)
            parent.insertSublayerBelow(layer, sibling);
        else
            parent.addSublayer(layer);
    }
}

void PileLayers::setPaths(const std::shared_ptr<const Path>& fill, const std::shared_ptr<const Path>& crest) {
    // The settling controller hands the same objects again while a pile stays put: that costs a
    // pointer comparison, not a comparison of the outlines.
    if (!fill || fill == m_shownFill) return;
    m_shownFill = fill;
    m_base->setPath(*fill);
    m_base->setShadowPath(*fill);
    m_crest->setPath(crest ? *crest : Path());

    // The gradient covers the outline's box; the mask keeps overlay-local points, so its bounds
    // start where the box does.
    const Rect box = fill->boundingBox().insetBy(-1, -1);
    m_shade->setFrame(box);
    m_mask->setBounds(box);
    m_mask->setPosition({box.width() / 2, box.height() / 2});
    m_mask->setPath(*fill);
}

void PileLayers::remove() {
    m_base->removeFromSuperlayer();
    m_shade->removeFromSuperlayer();
    m_crest->removeFromSuperlayer();
}

}  // namespace tevra
