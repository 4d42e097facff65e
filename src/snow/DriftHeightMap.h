#pragma once
// The snow of one pile (a window top, the Dock bar, the bottom of a screen): heights in columns 2 pt
// wide along the surface, resting on a bed that follows the surface's shape (rounded corners drop
// away, the Dock pile sags over its shelf), with a capacity that waves slowly along the surface so a
// full pile is not flat.
//
// A plain value: every field is public so the settling controller (and tests) can build any map and
// read every column. The operations keep the snow they move; it leaves only where one says so (spill
// off open ends, deposit rejects, pack overflow, scoop pieces, clear, shed). Main thread only.
//
// Map x is measured from the surface's left end in points; column i covers [2i, 2i + 2). Heights are
// points above the bed; the bed is points relative to the surface line (negative below it). Volumes
// are areas: a column of height h holds 2h pt².

#include <optional>
#include <span>
#include <vector>

#include "platform/ClosedRange.h"
#include "stage/CornerShape.h"
#include "stage/BedShelf.h"

namespace tevra {

struct DriftHeightMap {
    static constexpr double kColumnWidth = 2;

    std::vector<double> heights;   // snow height per column
    double maxHeight = 0;          // scales the capacity and the packing ceiling
    double maxStep = 1.6;          // largest step between neighbouring tops that stays put
    double clingSlope = 1.4;       // extra step allowed where the bed falls away (twice this at most)
    bool opensAtEnds = false;      // snow spills off both end columns (window tops, the Dock)
    std::vector<double> bed;       // bed level per column
    std::vector<double> capacity;  // target height per column for filling
    CornerShape corner{0, 2};      // bed drop at both ends; extent 0 = none
    std::optional<BedShelf> shelf; // sagging support, in map x
    double span = 0;               // surface length
    double seed = 0;               // phase of the capacity waves, per surface

    // Snow that left a scoop: the column centre (map x) and its volume (pt²).
    struct Piece {
        double x = 0;
        double volume = 0;
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    struct Spill {
        double left = 0;
        double right = 0;
    };
    struct Scooped {
        std::vector<Piece> pieces;
        std::optional<ClosedRange<int>> touched;
    };

    // An empty map of max(1, ⌈max(width, 0) / 2⌉) columns on a flat bed.
    explicit DriftHeightMap(double width = 0, double maxHeight = 0, double seed = 0);

    int columnCount() const { return int(heights.size()); }

    std::vector<double> makeCapacity(int columns) const;  // 0.6 … 1.0 × maxHeight
    std::vector<double> makeBed(int columns) const;       // from corner, shelf and span

    // The column under x (truncated toward zero, clamped to the map); 0 for a map without columns.
    double height(double x) const;
    double bedHeight(double x) const;

    // Layout (columns, span, corner, shelf, bed) differs, or some column moved by tolerance or more.
    bool differs(const DriftHeightMap& other, double tolerance) const;
    bool layoutDiffers(const DriftHeightMap& other) const;
    // The runs of columns that moved by tolerance or more from `other` (of the same layout), left
    // to right: runs fewer than `join` columns apart are one, and once `runs` is full the rest
    // joins the last. Returns how many it wrote.
    size_t movedRuns(const DriftHeightMap& other, double tolerance, int join, std::span<ClosedRange<int>> runs) const;

    // Adds volume spread over five columns around x; a column fills more slowly near its capacity and
    // never passes it. Returns what did not fit.
    double deposit(double volume, double x);
    // Presses volume in with the same spread up to 1.25 × maxHeight, past the capacity. Returns the
    // overflow.
    double pack(double volume, double x);
    // Lets steep steps slide (and spill off open ends), then smooths by factor `smoothing`. Columns in
    // `held` neither give nor take snow.
    Spill relax(int passes, std::optional<ClosedRange<int>> held, double smoothing);
    // Removes what a disc (centre cx, cy relative to the surface line, radius r) cuts out; strength
    // sets how much of a buried disc's chord goes per call. `pieces` is cleared and refilled, so a
    // caller can reuse it; returns the columns the disc rests on.
    std::optional<ClosedRange<int>> scoop(double cx, double cy, double radius, double strength,
                                          std::vector<Piece>& pieces);
    Scooped scoop(double cx, double cy, double radius, double strength);
    // Empties the columns whose centres lie in [a, b). Returns the removed volume.
    double clear(double a, double b);
    // Thins every column by the fraction (0 or less: nothing, 1 or more: all). Returns the removed volume.
    double shed(double fraction);
    // Mean fill (height over capacity, at most 1) of columns [lower, upper), none when that is empty.
    std::optional<double> fillRatio(int lower, int upper) const;
    // Raises the columns over [a, b) to a ramp between the fill of sampleWidth pt on either side.
    void refill(double a, double b, double sampleWidth);
    // Follows a new surface width; the surface's left end moved right by shift pt.
    void resize(double width, double shift);

    friend bool operator==(const DriftHeightMap&, const DriftHeightMap&) = default;

private:
    // Hands each column of the five-column kernel around ⌊x / 2⌋ its share of volume; `take` adds it
    // and returns what it refused. Shares of columns off the map are refused whole.
    template <typename Take>
    double spread(double volume, double x, Take take);
};

}  // namespace tevra
