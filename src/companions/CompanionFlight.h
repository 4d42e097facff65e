#pragma once
// The elf's flights, planned ahead at 60 samples a second: the arc of a leap or a hop, the fall
// after a knock or a throw onto the highest ledge it comes down through, and the frames it shows
// on the way. Global points, y up.

#include <optional>
#include <utility>
#include <vector>

#include "companions/CompanionPlace.h"
#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "stage/ScreenInfo.h"

namespace tevra {

class CompanionFlight {
public:
    // A ballistic arc from `from` to `to` rising `lift` above the higher end.
    static std::vector<Point> jumpArc(Point from, Point to, double lift);
    // `hidden`: the stretch of the screen's bottom the Dock's bar hides (widened by half the body).
    // A fall over it lands on the Dock's ledge where there is one, else beside the bar.
    static std::pair<std::vector<Point>, std::optional<CompanionPlace>> fallPath(
        const std::vector<CompanionLedge>& ledges, const ScreenInfo& screen, Point from, double vx, double vy,
        std::optional<ClosedRange<double>> hidden = std::nullopt);
    // The frames shown along a path of `duration` s at `fps`: the rise clip until the highest point
    // (at `apexTime`), the fall clip after it and all the way without a rise clip.
    static std::vector<Image> frames(const std::vector<Image>& rise, const std::vector<Image>& fall, double duration,
                                     double apexTime, double fps);
};

}  // namespace tevra
