#pragma once
// The layers of one snowball or snowman: a root standing at the figure's bottom centre, one shaded,
// textured ball per radius stacked with a slight overlap, and the dressing (face, buttons, arms,
// scarf, hat) that a finished snowman gets. Coordinates are the overlay's local points, y up.
// Main thread.

#include <memory>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

namespace tevra {

class Layer;
struct PileFigure;
struct SettlingRule;

class FigureNode {
public:
    struct Ball {
        std::shared_ptr<Layer> body;    // container, anchored at its centre
        std::shared_ptr<Layer> sprite;  // the texture, under the "shade" disc
        double spin = 0;                // rolling angle, radians
    };

    FigureNode(const PileFigure& spec, const SettlingRule& rule, double scale);

    // Anchored at (0, 0) with empty bounds; its position is the figure's bottom centre.
    std::shared_ptr<Layer> root;
    std::vector<Ball> balls;  // bottom first
    std::vector<std::shared_ptr<Layer>> dressing;  // holders, in the dressing's order
    Image image;       // the ball texture
    Color shadeColor;  // the pile's foot colour, shading the ball's lower side
    double scale = 1;  // pixels per point of the display

    // Used by layout only: a new ball on top of the root's sublayers.
    Ball makeBall();
    // Places the root at (x, y) and the balls by `radii`; adds balls that are missing, never removes
    // any, and turns each sprite by its spin.
    void layout(const std::vector<double>& radii, double x, double y, double nest);
    // Heights of the ball centres above the figure's y: each ball sinks into the one below by
    // `nest` times the smaller radius.
    static std::vector<double> ballOffsets(const std::vector<double>& radii, double nest);
};

}  // namespace tevra
