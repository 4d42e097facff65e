#pragma once
// A layer that draws a path in its own coordinate space: filled (non-zero rule unless set
// otherwise) and stroked. strokeStart and strokeEnd (fractions of the path's length) trim the stroke
// only. The drawing may lie outside the bounds; it is clipped only by masksToBounds.

#include "platform/BitmapContext.h"
#include "platform/render/Layer.h"

namespace tevra {

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make() { return std::make_shared<ShapeLayer>(); }

    const Path& path() const { return model().path; }
    void setPath(const Path& path);
    Color fillColor() const { return m_fillColor; }  // opaque black by default; clear for none
    void setFillColor(Color c);
    FillRule fillRule() const { return m_fillRule; }
    void setFillRule(FillRule rule);
    Color strokeColor() const { return m_strokeColor; }  // none (clear) by default
    void setStrokeColor(Color c);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w);
    LineCap lineCap() const { return m_lineCap; }
    void setLineCap(LineCap cap);
    LineJoin lineJoin() const { return m_lineJoin; }
    void setLineJoin(LineJoin join);
    double miterLimit() const { return m_miterLimit; }
    void setMiterLimit(double limit);
    double strokeStart() const { return model().strokeStart; }
    void setStrokeStart(double s);
    double strokeEnd() const { return model().strokeEnd; }
    void setStrokeEnd(double e);

    // The part of `path` between fractions `from` and `to` of its length, as lines.
    static Path trimmed(const Path& path, double from, double to);

    std::string_view typeName() const override { return "ShapeLayer"; }
    bool drawsContent() const override { return true; }
    void drawContent(BitmapContext& ctx, const LayerValues& v, double mediaTime) const override;
    Rect contentBounds(const LayerValues& v) const override;
    bool sameContent(const LayerValues& a, const LayerValues& b) const override;

protected:
    void describe(std::string& out) const override;

private:
    Rect m_pathBox = Rect::null();  // the model path's bounding box
    Color m_fillColor = Color::black();
    FillRule m_fillRule = FillRule::NonZero;
    Color m_strokeColor = Color::clear();
    double m_lineWidth = 1;
    LineCap m_lineCap = LineCap::Butt;
    LineJoin m_lineJoin = LineJoin::Miter;
    double m_miterLimit = 10;
};

}  // namespace tevra
