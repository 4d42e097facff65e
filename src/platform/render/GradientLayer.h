#pragma once
// A layer filled with a gradient over its bounds. Points are in the unit square of the bounds
// ((0, 0) bottom left, (1, 1) top right). Axial: from startPoint to endPoint, extended with the end
// colours beyond them. Radial: an ellipse centred on startPoint reaching endPoint on each axis.

#include <vector>

#include "platform/BitmapContext.h"
#include "platform/render/Layer.h"

namespace tevra {

class GradientLayer : public Layer {
public:
    enum class Type { Axial, Radial };
    static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }

    Type type() const { return m_type; }
    void setType(Type type);
    const std::vector<Color>& colors() const { return m_colors; }
    void setColors(std::vector<Color> colors);
    // Empty: spread evenly.
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations);
    Point startPoint() const { return m_startPoint; }
    void setStartPoint(Point p);
    Point endPoint() const { return m_endPoint; }
    void setEndPoint(Point p);

    std::string_view typeName() const override { return "GradientLayer"; }
    bool drawsContent() const override { return !m_colors.empty(); }
    void drawContent(BitmapContext& ctx, const LayerValues& v, double mediaTime) const override;
    bool sameContent(const LayerValues& a, const LayerValues& b) const override { return a.bounds == b.bounds; }

protected:
    void describe(std::string& out) const override;

private:
    Type m_type = Type::Axial;
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_startPoint{0.5, 0};
    Point m_endPoint{0.5, 1};
};

}  // namespace tevra
