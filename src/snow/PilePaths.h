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
// that one (`since`, `changed`), so that the drawing is repainted just there, from a slice of the
// outline made from the samples kept with it.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/ClosedRange.h"
#include "platform/Path.h"

namespace tevra {

struct DriftHeightMap;
struct ScreenInfo;
struct SettlingSurface;

struct PilePaths {
    // A point of the outline: the top of the snow and its foot at one x; thick where the crest runs.
    struct Sample {
        Point top;
        Point bottom;
        bool thick = false;
    };
    // One stretch drawn: its overlay-local x and its samples, left to right.
    struct Stretch {
        ClosedRange<double> x;
        size_t first = 0, count = 0;
    };
    struct Samples {
        std::vector<Sample> points;
        std::vector<Stretch> stretches;
    };

    std::shared_ptr<const Path> fill;
    std::shared_ptr<const Path> crest;
    std::shared_ptr<const Samples> samples;  // what fill and crest were made from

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

    // Whether both were drawn over the same stretches of x.
    bool sameStretches(const PilePaths& other) const;
    // Replaces `fill` and `crest` with the outline over overlay x from x0 to x1: the same as the
    // whole one from x0 to x1, cut off by straight sides a little farther out.
    void slice(double x0, double x1, Path& fill, Path& crest) const;

    static void addFill(Path& fill, std::span<const Sample> s);
    static void addCrest(Path& crest, std::span<const Sample> s);
};

}  // namespace tevra
