#pragma once
// Snowballs rolled from the drifts and stacked into snowmen. Radii in points.

#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "state/AssetName.h"

namespace tevra {

// One piece on one ball of a finished snowman; lengths in multiples of that ball's radius.
struct FigureDressing {
    AssetName image;
    int level = 0;       // ball it sits on, 0 = bottom; not drawn when not below the ball count
    double width = 0;    // the height follows the image's aspect
    Point anchor;        // fractions of the piece placed at `at`
    Point at;            // relative to the ball's centre
    double tilt = 0;     // radians
    bool mirrored = false;
    double delay = 0;    // s after the snowman is finished before the piece pops in

    friend bool operator==(const FigureDressing&, const FigureDressing&) = default;
};

struct PileFigure {
    int levels = 0;             // balls in a finished snowman
    double startRadius = 0;     // a newly rolled ball
    double maxRadius = 0;
    AssetName ball;
    double nest = 0;            // how deep a ball sinks into the one below, share of the smaller radius
    double pack = 0;            // share of the taken snow volume that becomes ball area
    double minStackRadius = 0;  // smallest ball that can be stacked
    double topAtMost = 0;       // largest ratio of a stacked ball's radius to the one below
    std::vector<FigureDressing> dressing;
    std::optional<AssetName> chime;
    int maxPerScreen = 0;

    friend bool operator==(const PileFigure&, const PileFigure&) = default;
};

}  // namespace tevra
