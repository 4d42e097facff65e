// What the toys and the pointer may read and change of the piles.
#include "snow/SettlingController.h"

#include <algorithm>

namespace tevra {

// The readers copy nothing and change nothing: toys call them many times a frame. Windows come and
// go between a toy's decision and its call, so a missing surface or pile answers 0 or none.

// x is not compared with the surface: left of it the first column is read, right of it the last.
double SettlingController::pileHeight(SurfaceID surface, double x) const {
    auto s = m_surfaces.find(surface);
    auto m = m_maps.find(surface);
    if (s == m_surfaces.end() || m == m_maps.end()) return 0;
    return m->second.height(x - s->second.originX);
}

// The plough's trigger: the mean height over samples every 2 pt of the visible ground, over the
// ground's maximum height (not clamped).
std::optional<double> SettlingController::groundFullness(uint32_t display) const {
    const SurfaceID id = SurfaceID::ground(display);
    auto s = m_surfaces.find(id);
    auto m = m_maps.find(id);
    if (s == m_surfaces.end() || m == m_maps.end()) return std::nullopt;
    const SettlingSurface& surface = s->second;
    const DriftHeightMap& map = m->second;
    if (!(surface.maxHeight > 0)) return std::nullopt;
    const int count = map.columnCount();
    double sum = 0;
    int samples = 0;
    for (const ClosedRange<double>& range : surface.visible) {
        const double hi = range.upper - surface.originX;
        double f = range.lower - surface.originX + 1;
        if (hi <= f) continue;
        do {
            const int column = std::min(count - 1, std::max(0, int(f / 2)));
            sum += count > 0 ? map.heights[size_t(column)] : 0;
            ++samples;
            f += 2;
        } while (f < hi);
    }
    return samples > 0 ? sum / samples / surface.maxHeight : 0;
}

// Without the Dock's stretch and the low windows that stand on the ground.
std::optional<std::vector<ClosedRange<double>>> SettlingController::groundVisible(uint32_t display) const {
    auto s = m_surfaces.find(SurfaceID::ground(display));
    if (s == m_surfaces.end()) return std::nullopt;
    return s->second.visible;
}
double SettlingController::scrapeGround(uint32_t, double, double) { return 0; }
void SettlingController::releaseScrape(uint32_t) {}
double SettlingController::take(SurfaceID, double, double) { return 0; }
void SettlingController::burst(Point, double, Point) {}
void SettlingController::trample(SurfaceID, double, double, double) {}
void SettlingController::sweepCursor(Point, double) {}

}  // namespace tevra
