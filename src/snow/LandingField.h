#pragma once
// The landing targets of one screen, rebuilt by the settling controller and tested against by
// falling snow and debris. All values are overlay-local (origin bottom left of the overlay, y up).

#include <optional>
#include <vector>

#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "snow/SurfaceID.h"

namespace tevra {

struct LandingField {
    struct Surface {
        SurfaceID id;
        double originX = 0;   // x of the left edge of column 0
        double binWidth = 2;  // column width (pt)
        std::vector<double> tops;                   // per column: surface line + bed + pile
        std::optional<std::vector<double>> floors;  // per column: surface line + bed; none: = top
        std::vector<ClosedRange<double>> visible;   // x ranges not covered by windows in front
        double lowest = 0;   // lowest floor
        double highest = 0;  // highest top

        friend bool operator==(const Surface&, const Surface&) = default;
    };

    std::vector<Surface> surfaces;
    // A bar showing its own content (a panel's labels and tray): falling snow ends at its top edge
    // and is never drawn over it. Overlay-local; none when the screen has no such bar.
    std::optional<Rect> cover;

    // Whether a piece at x that has come down to y has reached the cover's top edge (with its own
    // `radius` below its centre). Allocates nothing.
    bool stopsAt(double x, double y, double radius) const {
        return cover && x >= cover->minX() && x <= cover->maxX() && y - radius < cover->maxY() &&
               y + radius > cover->minY();
    }

    // The highest surface whose snow top at x is crossed by a path from upper down to lower (or
    // that the path starts inside of, above its floor), skipping `excluded`. Ties keep the earlier
    // surface. Allocates nothing: it runs for every falling piece on every frame.
    std::optional<SurfaceID> surfaceBelow(std::optional<SurfaceID> excluded, double x, double upper,
                                          double lower) const;

    friend bool operator==(const LandingField&, const LandingField&) = default;
};

}  // namespace tevra
