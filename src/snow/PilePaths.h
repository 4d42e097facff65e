#pragma once
// The outline of one snow pile as one overlay draws it: a closed fill (one subpath per visible
// stretch) and an open crest along its top where the snow is thicker than 0.6 pt, in that overlay's
// local points (y up).
//
// The paths are shared and never changed once made: while a pile moves by less than the redraw
// tolerance its owner hands the very same objects to the pile layers again, and the layers skip a
// fill they already show by identity, so an unchanged pile costs nothing to draw.
//
// An outline rebuilt from an earlier one where only some columns moved says where it differs from
// that one (`since`, `changed`), so that the drawing is repainted just there.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ClosedRange.h"
#include "platform/Path.h"

namespace tevra {

struct DriftHeightMap;
struct ScreenInfo;
struct SettlingSurface;

struct PilePaths {
    std::shared_ptr<const Path> fill;
    std::shared_ptr<const Path> crest;
    // Overlay-local x of each stretch drawn, left to right.
    std::vector<ClosedRange<double>> stretches;

    // The fill this outline was rebuilt from, and the overlay-local x spans outside which both
    // are the same (none: they may differ anywhere).
    static constexpr size_t kMaxChanged = 4;
    std::weak_ptr<const Path> since;
    std::array<ClosedRange<double>, kMaxChanged> changed{};
    size_t changedCount = 0;

    // The outline of `map` lying on `surface`, clipped to the screen and placed in its overlay; none
    // when no stretch is worth drawing there (narrower than 2 pt, or peaking at 0.4 pt or less). The
    // bed's corner and shelf come from the map (in map x), the sampling near the ends from the surface.
    static std::optional<PilePaths> make(const SettlingSurface& surface, const DriftHeightMap& map,
                                         const ScreenInfo& screen);
};

}  // namespace tevra
