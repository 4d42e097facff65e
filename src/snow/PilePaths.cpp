#include "snow/PilePaths.h"

#include <algorithm>
#include <cmath>

#include "stage/ScreenInfo.h"
#include "snow/DriftHeightMap.h"
#include "snow/SettlingSurface.h"

namespace tevra {

namespace {

// Eases thin or cut-off snow to nothing: h × s²(3 − 2s).
double smoothstepScaled(double h, double s) { return h * s * s * (3 - 2 * s); }

Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

void PilePaths::addFill(Path& fill, std::span<const Sample> s) {
    const size_t n = s.size();
    if (n < 2) return;
    fill.moveTo(s[0].bottom);
    fill.lineTo(s[0].top);
    for (size_t i = 0; i + 1 < n; ++i) fill.quadTo(s[i].top, mid(s[i].top, s[i + 1].top));
    fill.lineTo(s[n - 1].top);
    // Back along the bottom, leaving out the inner points of flat runs to keep the path small.
    for (size_t k = n; k-- > 0;) {
        const bool inner = k > 0 && k + 1 < n;
        if (inner && s[k - 1].bottom.y == s[k].bottom.y && s[k + 1].bottom.y == s[k].bottom.y) continue;
        fill.lineTo(s[k].bottom);
    }
    fill.close();
}

void PilePaths::addCrest(Path& crest, std::span<const Sample> s) {
    const size_t n = s.size();
    if (n < 2) return;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!s[i].thick) continue;
        if (i == 0 || !s[i - 1].thick) crest.moveTo(s[i].top);
        crest.quadTo(s[i].top, mid(s[i].top, s[i + 1].top));
    }
    if (s[n - 2].thick) crest.lineTo(s[n - 1].top);
}

bool PilePaths::sameStretches(const PilePaths& other) const {
    if (!samples || !other.samples) return false;
    const auto& a = samples->stretches;
    const auto& b = other.samples->stretches;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Stretch& p, const Stretch& q) { return p.x == q.x; });
}

void PilePaths::slice(double x0, double x1, Path& fill, Path& crest) const {
    fill = Path();
    crest = Path();
    if (!samples) return;
    for (const Stretch& stretch : samples->stretches) {
        if (stretch.x.upper < x0 || stretch.x.lower > x1) continue;
        const auto all = std::span(samples->points).subspan(stretch.first, stretch.count);
        // Two samples more on either side: a curve there runs through its neighbours, and the
        // first and last of a slice are drawn as straight lines.
        auto lo = std::lower_bound(all.begin(), all.end(), x0, [](const Sample& p, double x) { return p.top.x < x; });
        auto hi = std::upper_bound(lo, all.end(), x1, [](double x, const Sample& p) { return x < p.top.x; });
        lo -= std::min<ptrdiff_t>(lo - all.begin(), 2);
        hi += std::min<ptrdiff_t>(all.end() - hi, 2);
        const auto part = all.subspan(size_t(lo - all.begin()), size_t(hi - lo));
        addFill(fill, part);
        addCrest(crest, part);
    }
}

std::optional<PilePaths> PilePaths::make(const SettlingSurface& surface, const DriftHeightMap& map,
                                         const ScreenInfo& screen) {
    if (surface.visible.empty()) return std::nullopt;
    const double originX = surface.originX;
    const double endX = originX + surface.width;
    const double ox = screen.overlayFrame.minX(), oy = screen.overlayFrame.minY();
    const double extent = map.corner.extent;
    const double sampleEnds = surface.corner.extent;  // finer samples along the rounded ends
    const double span = map.span;

    auto fill = std::make_shared<Path>();
    auto crest = std::make_shared<Path>();
    auto kept = std::make_shared<Samples>();
    std::vector<Sample>& samples = kept->points;
    for (const ClosedRange<double>& range : surface.visible) {
        const double lo = std::max(range.lower, screen.frame.minX());
        const double hi = std::min(range.upper, screen.frame.maxX());
        if (hi - lo < 2) continue;
        // Ends of the stretch that are cut by a window or the screen edge, not the surface's own.
        const bool cutLeft = lo > originX + 1, cutRight = hi < endX - 1;
        double peak = 0;
        const size_t first = samples.size();
        samples.reserve(first + size_t((hi - lo) / 2 + 3 * std::max(sampleEnds, 0.0) + 2));  // 2-pt steps, 0.5 at the ends
        for (double x = lo;;) {
            const double local = x - originX;
            double base = surface.baseline;
            if (map.shelf && map.shelf->covers(local))
                base += map.shelf->levelAt(local);
            else if (map.shelf || local < extent || local > std::max(extent, span - extent))
                base -= map.corner.depthAt(std::min(local, span - local));

            double h = map.height(local);
            for (const Rect& c : surface.ceilings) {
                if (x < c.minX() || x > c.maxX()) continue;
                const double room = c.minY() - base - 1;
                if (room >= 0) h = std::min(h, room);
                else if (h > 0) h = 0;
            }
            if (cutLeft || cutRight) {
                const double d = cutLeft && cutRight ? std::min(x - lo, hi - x) : cutLeft ? x - lo : hi - x;
                if (d < 6) h = smoothstepScaled(h, std::max(d, 0.0) / 6);
            }
            if (h < 1.5) h = smoothstepScaled(h, h / 1.5);
            peak = std::max(peak, h);
            // The bottom reaches up to 1 pt under the surface line so no gap shows at the window edge.
            samples.push_back({{x - ox, base + h - oy}, {x - ox, base - std::min(h, 1.0) - oy}, h > 0.6});

            if (x >= hi) break;
            const bool nearCorner = x < originX + sampleEnds || x >= endX - sampleEnds;
            x = std::min(x + (nearCorner ? 0.5 : 2.0), hi);
        }
        const size_t count = samples.size() - first;
        if (peak <= 0.4 || count < 2) {
            samples.resize(first);
            continue;
        }
        // A long pile has thousands of samples: one allocation per stretch, not a doubling series.
        fill->reserve(fill->elements().size() + 2 * count + 3);
        crest->reserve(crest->elements().size() + count + 1);
        const auto stretch = std::span(samples).subspan(first, count);
        addFill(*fill, stretch);
        addCrest(*crest, stretch);
        kept->stretches.push_back({{lo - ox, hi - ox}, first, count});
    }
    if (fill->isEmpty()) return std::nullopt;
    PilePaths paths;
    paths.fill = std::move(fill);
    paths.crest = std::move(crest);
    paths.samples = std::move(kept);
    return paths;
}

}  // namespace tevra
