/*
 * Keeps a pile's snow as column heights and moves it as volumes. Snow enters through deposit and
 * pack, which share the kernel walk in spread, slides between neighbours in relax, and leaves
 * through scoop, clear and shed. The vectors heights, bed and capacity run in parallel and are
 * indexed by the same column, so the constructor and resize give all three one length. A column is
 * 2 pt wide, hence the factors 0.5 and 2 wherever a volume becomes a height or the reverse.
 */
#include "snow/DriftHeightMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tevra {

namespace {

constexpr double kW = DriftHeightMap::kColumnWidth;

// A part column counts as a whole one: width 5 gives 3 columns. Zero and negative widths still
// give one, so a constructed map has a column to read.
int columnsFor(double width) { return int(std::max(std::ceil(std::max(width, 0.0) / kW), 1.0)); }

double centre(int i) { return (i + 0.5) * kW; }

// The spreading kernel of deposits and packing: offset from the landing column, share of the volume.
struct KernelEntry {
    int offset;
    double weight;
};
// The weights add up to 1, so what the columns take and what they refuse together make up the
// volume given.
constexpr KernelEntry kKernel[] = {{-2, 1.0 / 16}, {-1, 4.0 / 16}, {0, 6.0 / 16}, {1, 4.0 / 16}, {2, 1.0 / 16}};

// ⌊x / 2⌋ kept as a double so that far-off x cannot overflow an int; callers compare it with the
// column count before indexing.
double floorColumn(double x) { return std::floor(x / kW); }

}  // namespace

template <typename Take>
double DriftHeightMap::spread(double volume, double x, Take take) {
    if (volume <= 0 || heights.empty()) return 0;
    const double c = floorColumn(x);
    const double n = double(heights.size());
    double refused = 0;
    for (const KernelEntry& k : kKernel) {
        const double share = k.weight * volume;
        const double j = c + k.offset;
        // The bounds are tested on the double before it becomes an index. A landing in column 0
        // has offsets -2 and -1 off the map, so 5/16 of the volume is refused whatever the snow
        // there.
        refused += j < 0 || j >= n ? share : take(heights[size_t(j)], size_t(j), share);
    }
    return refused;
}

DriftHeightMap::DriftHeightMap(double width, double maxHeight_, double seed_)
    : maxHeight(maxHeight_), span(std::max(width, 0.0)), seed(seed_) {
    const int n = columnsFor(width);
    heights.assign(size_t(n), 0.0);
    bed.assign(size_t(n), 0.0);
    // Must follow the initialisers: makeCapacity reads maxHeight and seed.
    capacity = makeCapacity(n);
}

std::vector<double> DriftHeightMap::makeCapacity(int columns) const {
    std::vector<double> out(size_t(std::max(columns, 0)));
    for (int i = 0; i < columns; ++i) {
        const double x = centre(i);
        // The amplitudes 0.5, 0.3 and 0.2 add up to 1, so wave stays within -1…1 and the factor
        // below within 0.6…1. With maxHeight 20 the capacities lie between 12 and 20.
        const double wave = 0.5 * std::sin(0.011 * x + seed) + 0.3 * std::sin(0.029 * x + 1.7 * seed) +
                            0.2 * std::sin(0.071 * x + 2.9 * seed);
        out[size_t(i)] = maxHeight * (0.8 + 0.2 * wave);
    }
    return out;
}

std::vector<double> DriftHeightMap::makeBed(int columns) const {
    std::vector<double> out(size_t(std::max(columns, 0)), 0.0);
    for (int i = 0; i < columns; ++i) {
        const double x = centre(i);
        // The shelf wins over the corner where it covers a column. Elsewhere the corner drop
        // depends on the distance to the nearer end, and with neither the bed stays at 0.
        if (shelf && shelf->covers(x))
            out[size_t(i)] = shelf->levelAt(x);
        else if (corner.extent > 0)
            out[size_t(i)] = -corner.depthAt(std::min(span - x, x));
    }
    return out;
}

double DriftHeightMap::height(double x) const {
    if (heights.empty()) return 0;
    // Clamped as a double before the cast, so a position far off the map reads an end column: x =
    // -3 reads column 0.
    return heights[size_t(std::clamp(std::trunc(x / kW), 0.0, double(heights.size() - 1)))];
}

double DriftHeightMap::bedHeight(double x) const {
    if (bed.empty()) return 0;
    return bed[size_t(std::clamp(std::trunc(x / kW), 0.0, double(bed.size() - 1)))];
}

// Also the guard for the loops in differs and movedRuns: equal layouts mean equal column counts,
// so one index fits both maps. The bed is compared exactly, and capacity, maxHeight and seed are
// not looked at.
bool DriftHeightMap::layoutDiffers(const DriftHeightMap& other) const {
    return heights.size() != other.heights.size() || span != other.span || corner != other.corner ||
           shelf != other.shelf || bed != other.bed;
}

// The comparison includes equality, so a tolerance of 0 reports even identical maps as different
// once they have a column.
bool DriftHeightMap::differs(const DriftHeightMap& other, double tolerance) const {
    if (layoutDiffers(other)) return true;
    for (size_t i = 0; i < heights.size(); ++i)
        if (std::abs(heights[i] - other.heights[i]) >= tolerance) return true;
    return false;
}

size_t DriftHeightMap::movedRuns(const DriftHeightMap& other, double tolerance, int join,
                                 std::span<ClosedRange<int>> runs) const {
    // A result of 0 can also mean that the layouts differ, so a caller that needs to know must ask
    // layoutDiffers as well.
    if (runs.empty() || layoutDiffers(other)) return 0;
    size_t count = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        if (!(std::abs(heights[i] - other.heights[i]) >= tolerance)) continue;
        const int c = int(i);
        // With join 3, moved columns 4, 6 and 12 give the runs 4…6 and 12…12, since 6 - 4 is
        // within 3 and 12 - 6 is not. With room for a single run they give 4…12.
        if (count > 0 && (c - runs[count - 1].upper <= join || count == runs.size()))
            runs[count - 1].upper = c;
        else
            runs[count++] = {c, c};
    }
    return count;
}

double DriftHeightMap::deposit(double volume, double x) {
    return spread(volume, x, [&](double& h, size_t j, double share) {
        // The room left, as a share: a column fills more slowly near its capacity and never passes it.
        const double room = std::max(0.0, 1 - h / std::max(capacity[j], 0.01));
        // Half the share is its height. With capacity 10, height 5 and a share of 4 pt², room is
        // 0.5: the column rises by 1 pt, which is 2 pt², and the other 2 pt² are refused.
        h += 0.5 * share * room;
        return share * (1 - room);
    });
}

double DriftHeightMap::pack(double volume, double x) {
    const double ceiling = 1.25 * maxHeight;
    return spread(volume, x, [&](double& h, size_t, double share) {
        const double e = 0.5 * share;  // as height
        const double room = ceiling - h;
        // A column already above the ceiling takes nothing and is not trimmed. With maxHeight 20
        // the ceiling is 25: at height 24 a share of 6 pt² offers 3 pt, 1 pt fits and 4 pt² come
        // back.
        const double added = room >= 0 ? std::min(room, e) : 0;
        h += added;
        return (e - added) * 2;
    });
}

DriftHeightMap::Spill DriftHeightMap::relax(int passes, std::optional<ClosedRange<int>> held, double smoothing) {
    Spill spill;
    const int n = columnCount();
    // The count is tested first, so max_element is never dereferenced on an empty range.
    if (n < 2 || *std::max_element(heights.begin(), heights.end()) <= 0) return spill;
    // Local copies: the columns are written through plain pointers, and the compiler could not
    // otherwise keep the member settings in registers across those writes.
    double* h = heights.data();
    const double* b = bed.data();
    const double step = maxStep, cling = 2 * clingSlope;
    // The hold as bounds; without one (or with an inverted one) they admit no column.
    const bool holds = held && held->lower <= held->upper;
    const int heldLo = holds ? held->lower : std::numeric_limits<int>::max();
    const int heldHi = holds ? held->upper : std::numeric_limits<int>::min();
    const auto isHeld = [&](int i) { return i >= heldLo && i <= heldHi; };

    for (int p = 0; p < passes; ++p) {
        bool changed = false;
        // Directions alternate because a slide carries on only along the sweep: going forward,
        // snow moved into i + 1 can move on to i + 2 in the same pass, while leftward slides get
        // this on the backward pass.
        const bool forward = p % 2 == 0;
        for (int k = 0; k < n - 1; ++k) {
            const int i = forward ? k : n - 2 - k;
            if (i + 1 >= heldLo && i <= heldHi) continue;  // i or i + 1 held
            // Steps are measured between tops, bed included; positive means the left top is
            // higher.
            const double drop = (b[i] + h[i]) - (b[i + 1] + h[i + 1]);
            const double bedDrop = b[i] - b[i + 1];
            // Snow clings to a bed that falls away (a rounded corner) up to an extra 2 × clingSlope.
            const double allowedRight = step + std::min(cling, bedDrop > 0 ? bedDrop : 0.0);
            if (drop > allowedRight + 0.01) {
                // Moving half the excess leaves exactly the allowed step: a drop of 5.6 with 1.6
                // allowed moves 2 and leaves 1.6. The cap at h[i] keeps heights from going
                // negative where the bed itself makes the step. The 0.01 slack above lets the
                // passes settle instead of trading ever smaller amounts.
                const double move = std::min(h[i], 0.5 * (drop - allowedRight));
                if (move > 0) {
                    h[i] -= move;
                    h[i + 1] += move;
                    changed = true;
                }
            } else if (-drop > step + 0.01) {  // no left allowance is below maxStep
                const double allowedLeft = bedDrop < 0 ? step + std::min(cling, -bedDrop) : step;
                if (-drop > allowedLeft + 0.01) {
                    const double move = std::min(h[i + 1], 0.5 * (-drop - allowedLeft));
                    if (move > 0) {
                        h[i + 1] -= move;
                        h[i] += move;
                        changed = true;
                    }
                }
            }
        }
        if (opensAtEnds) {
            const auto spillEnd = [&](int i, double& into) {
                if (isHeld(i) || h[i] <= step + 0.01) return;
                // Half the excess over one step leaves per pass, measured from the bed: height 5.6
                // with step 1.6 loses 2 pt, which is 4 pt² of spill.
                const double s = 0.5 * (h[i] - step);
                h[i] -= s;
                into += 2 * s;
                changed = true;
            };
            spillEnd(0, spill.left);
            spillEnd(n - 1, spill.right);
        }
        // A pass that moved nothing left the columns as they were, so a sweep the other way would
        // find nothing either.
        if (!changed) break;
    }

    if (smoothing > 0 && n >= 4) {
        // Every flux comes from the tops as they were before smoothing. Flux j reads tops j-1 … j+2 and
        // moving snow at j changes only columns j and j+1, so a window of four untouched tops, refilled
        // from column j+2 (not yet reached), gives those values without a scratch array.
        double t0 = b[0] + h[0], t1 = b[1] + h[1], t2 = b[2] + h[2];
        for (int j = 1; j <= n - 3; ++j) {
            const double t3 = b[j + 2] + h[j + 2];
            // The flux is the middle step less the mean of its two neighbours, so an even slope
            // such as 6, 4, 2, 0 gives 0 and stays. With j running from 1 to n - 3, the two end
            // columns are read but not changed.
            const double f = smoothing * ((t1 - t2) - 0.5 * ((t0 - t1) + (t2 - t3)));
            // The window moves on before the skips below; otherwise the quad after a skipped one
            // would be computed from stale tops.
            t0 = t1;
            t1 = t2;
            t2 = t3;
            if (j + 2 >= heldLo && j - 1 <= heldHi) continue;  // the quad j-1 … j+2 touches the hold
            if (f == 0) continue;
            // Limited to what the giving column holds: j for a positive flux, j + 1 for a negative
            // one.
            const double amount = f > 0 ? std::min(h[j], f) : std::max(f, -h[j + 1]);
            h[j] -= amount;
            h[j + 1] += amount;
        }
    }
    return spill;
}

std::optional<ClosedRange<int>> DriftHeightMap::scoop(double cx, double cy, double r, double strength,
                                                      std::vector<Piece>& pieces) {
    // Cleared before the early returns, so a reused buffer cannot hand back the pieces of an
    // earlier call.
    pieces.clear();
    if (heights.empty() || r <= 0) return std::nullopt;
    const double first = std::max(floorColumn(cx - r), 0.0);
    const double last = std::min(floorColumn(cx + r), double(heights.size() - 1));
    if (last < first) return std::nullopt;
    const double k = std::min(strength / (2 * r), 1.0);
    std::optional<ClosedRange<int>> touched;
    for (int i = int(first); i <= int(last); ++i) {
        const double x = centre(i);
        const double w = r * r - (x - cx) * (x - cx);
        if (w <= 0) continue;
        const double half = std::sqrt(w);
        // Subtracting the bed puts the disc's edges on the same scale as the heights. With r 5 and
        // a centre 3 pt away, half the chord is 4; for cy 6 on a flat bed the disc spans 2 to 10.
        const double discTop = cy + half - bed[size_t(i)];
        if (discTop <= 0) continue;
        const double discBottom = std::max(cy - half - bed[size_t(i)], 0.0);
        const double h = heights[size_t(i)];
        // Deeper than this the disc is buried: it takes a share of its chord, not all above it.
        const double limit = discTop + 0.8 * r;
        // Judged on the height before removal. Snow up to 1 pt below the disc still counts as
        // support, and the range runs from the first such column to the last, bridging gaps.
        if (h <= limit && h >= discBottom - 1) {
            if (touched) touched->upper = i;
            else touched = ClosedRange<int>{i, i};
        }
        if (h > discBottom + 0.01) {
            // For the disc spanning 2 to 10 with r 5, limit is 14. Height 12 is cut down to 2,
            // including the snow lying on the disc. Height 20 is buried: with strength 3, k is 0.3
            // and 2.4 pt of the 8 pt chord go.
            const double removal = h > limit ? (discTop - discBottom) * k : h - discBottom;
            if (removal > 0.001) {
                heights[size_t(i)] = h - removal;
                pieces.push_back({x, 2 * removal});
            }
        }
    }
    return touched;
}

DriftHeightMap::Scooped DriftHeightMap::scoop(double cx, double cy, double radius, double strength) {
    Scooped out;
    out.touched = scoop(cx, cy, radius, strength, out.pieces);
    return out;
}

double DriftHeightMap::clear(double a, double b) {
    if (a >= b || heights.empty()) return 0;
    // The columns whose centres (2i + 1) lie in [a, b).
    const double from = std::max(std::ceil(a / kW - 0.5), 0.0);
    const double to = std::min(std::ceil(b / kW - 0.5), double(heights.size()));
    double removed = 0;
    for (int i = int(from); i < int(to); ++i) {
        removed += heights[size_t(i)];
        heights[size_t(i)] = 0;
    }
    return 2 * removed;
}

double DriftHeightMap::shed(double fraction) {
    const double factor = fraction <= 0 ? 1 : 1 - std::min(fraction, 1.0);
    double before = 0, after = 0;
    for (double& h : heights) {
        before += h;
        h *= factor;
        after += h;
    }
    return 2 * (before - after);
}

std::optional<double> DriftHeightMap::fillRatio(int lower, int upper) const {
    const int from = std::max(lower, 0);
    const int to = std::min(upper, columnCount());
    if (to <= from) return std::nullopt;
    double sum = 0;
    for (int j = from; j < to; ++j) {
        const double c = capacity[size_t(j)] > 0.01 ? capacity[size_t(j)] : 0.01;
        // Capped per column before averaging, so an overpacked column cannot make up for an empty
        // one.
        sum += std::min(heights[size_t(j)] / c, 1.0);
    }
    return sum / (to - from);
}

void DriftHeightMap::refill(double a, double b, double sampleWidth) {
    const int n = columnCount();
    const int i0 = int(std::clamp(std::trunc(a / kW), 0.0, double(n)));
    // The last column that starts before b: the range 3 to 8 covers columns 1 to 3. The lower
    // clamp of -1 lets a range left of the map end at the test below.
    const int i1 = int(std::clamp(std::ceil(b / kW) - 1, -1.0, double(n - 1)));
    if (i1 < i0) return;
    const int m = int(std::clamp(std::trunc(sampleWidth / kW), 1.0, double(n)));
    std::optional<double> left = fillRatio(i0 - m, i0);
    std::optional<double> right = fillRatio(i1 + 1, i1 + 1 + m);
    // A side without columns, at the map's end, borrows the other side's fill. When the range
    // covers the whole map there is nothing to sample and the snow stays as it is.
    if (!left && !right) return;
    if (!left) left = right;
    if (!right) right = left;
    for (int i = i0; i <= i1; ++i) {
        const double t = i1 > i0 ? double(i - i0) / (i1 - i0) : 0.5;
        // The ramp runs in fill, not height, so the capacity waves survive. Fills of 0.2 and 0.8
        // over three columns give 0.2, 0.5 and 0.8 of each one's capacity.
        const double target = (*left + t * (*right - *left)) * capacity[size_t(i)];
        heights[size_t(i)] = std::max(heights[size_t(i)], target);
    }
}

// Snow moves by whole columns: shift 5 rounds to 3, so new column 0 takes old column 3. Columns
// without a source start empty, and snow shifted off the map is dropped unreported. The shelf is
// not shifted, so it must already be in the new map's x.
void DriftHeightMap::resize(double width, double shift) {
    const int n = columnsFor(width);
    const int old = columnCount();
    // A positive shift moves the content left: the surface's left end moved right.
    const double q = std::round(shift / kW);
    std::vector<double> moved(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double from = i + q;
        if (from >= 0 && from < old) moved[size_t(i)] = heights[size_t(from)];
    }
    heights = std::move(moved);
    // Set before makeBed, which measures the right corner from span.
    span = std::max(width, 0.0);
    bed = makeBed(n);
    capacity = makeCapacity(n);
}

}  // namespace tevra
