#pragma once
// The outline of one snow pile as one overlay draws it: a closed fill (one subpath per visible
// stretch) and an open crest along its top where the snow is thicker than 0.6 pt, in that overlay's
// local points (y up).
//
// The paths are shared and never changed once made: while a pile moves by less than the redraw
// tolerance its owner hands the very same objects to the pile layers again, and the layers skip a
// fill they already show by identity, so an unchanged pile costs nothing to draw.

#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Path.h"
#include "snow/ClosedRange.h"

namespace tevra {

struct DriftHeightMap;
struct ScreenInfo;

struct PilePaths {
    std::shared_ptr<const Path> fill;
    std::shared_ptr<const Path> crest;

    // What the outline needs of the surface a pile lies on, in global points.
    struct Ground {
        double originX = 0;                        // the surface's left end (map x 0)
        double width = 0;
        double baseline = 0;                       // y of the surface line
        std::vector<ClosedRange<double>> visible;  // stretches not hidden by windows in front
        std::vector<Rect> ceilings;                // windows just above in front: they cap the pile
    };

    // The outline of `map` lying on `ground`, clipped to the screen and placed in its overlay; none
    // when no stretch is worth drawing there (narrower than 2 pt, or peaking at 0.4 pt or less). The
    // corner and shelf come from the map, which carries the surface's.
    static std::optional<PilePaths> make(const Ground& ground, const DriftHeightMap& map, const ScreenInfo& screen);
};

}  // namespace tevra
