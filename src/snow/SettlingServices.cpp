// What the toys and the pointer may read and change of the piles.
#include "snow/SettlingController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Clock.h"
#include "platform/MainLoop.h"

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
namespace {

constexpr double kColumn = DriftHeightMap::kColumnWidth;
constexpr double kVisibleSnow = 0.05;    // a column under this shows no snow
constexpr double kRedrawInterval = 1.0 / 30;
constexpr double kStrokePause = 0.25;    // s between pointer samples that starts a new stroke
constexpr double kSweepRadius = 9;       // pt, the disc the pointer cuts
constexpr double kSweepStep = 4.5;       // pt between interpolated scoops
constexpr double kJump = 400;            // pt: a longer move only sweeps where it ends
constexpr Point kSweepOffset = {3, -7};  // the sweep acts right of and below the hot spot

double highest(const DriftHeightMap& map) {
    return map.heights.empty() ? 0 : *std::max_element(map.heights.begin(), map.heights.end());
}

}  // namespace

// One step of the plough blade: the ground from `from` to `to` is cleared, and the last three
// cleared columns stay put while the heap in front of the blade is pushed.
double SettlingController::scrapeGround(uint32_t display, double from, double to) {
    const SurfaceID id = SurfaceID::ground(display);
    auto s = m_surfaces.find(id);
    auto m = m_maps.find(id);
    if (s == m_surfaces.end() || m == m_maps.end()) return 0;
    DriftHeightMap& map = m->second;
    const int count = map.columnCount();
    const double lt = to - s->second.originX, lf = from - s->second.originX;
    if (lt <= 0 || lf >= kColumn * count) return 0;
    // Clearing only zeroes columns, so a clear that removed nothing left the map as it was.
    const double removed = map.clear(lf, lt);
    const int c = int(std::ceil(lt / kColumn - 0.5));  // the first column not cleared
    if (c - 1 >= 0 && c - 3 < count)
        m_sweeperHold.insert_or_assign(id, ClosedRange<int>{std::max(c - 3, 0), std::min(c - 1, count - 1)});
    else
        m_sweeperHold.erase(id);
    if (removed <= 0) return 0;
    dirty = true;
    render();
    return removed;
}

void SettlingController::releaseScrape(uint32_t display) { m_sweeperHold.erase(SurfaceID::ground(display)); }

// What a rolling snowball picks up.
double SettlingController::take(SurfaceID surface, double from, double to) {
    auto s = m_surfaces.find(surface);
    auto m = m_maps.find(surface);
    if (s == m_surfaces.end() || m == m_maps.end()) return 0;
    const double removed = m->second.clear(from - s->second.originX, to - s->second.originX);
    if (removed <= 0) return 0;
    dirty = true;
    render();
    return removed;
}

// The disc's lower edge carrying 0.6 × its chord of snow, a column every 2 pt.
std::vector<PileColumn> SettlingController::burstColumns(Point centre, double radius) {
    std::vector<PileColumn> columns;
    for (double c = centre.x - radius + 1; c < centre.x + radius; c += kColumn) {
        const double l = std::sqrt(std::max(0.0, radius * radius - (c - centre.x) * (c - centre.x)));
        columns.push_back({c, centre.y - l, 1.2 * l});
    }
    return columns;
}

// A broken snowman's snow falls; where nothing can show it falling, 40 % of the disc settles below.
void SettlingController::burst(Point centre, double radius, Point velocity) {
    if (!(radius > 0)) return;
    const std::vector<PileColumn> columns = burstColumns(centre, radius);
    if (releaseAsDebris(columns, std::nullopt, 0, velocity.x, velocity.y, 3.2)) {
        render();
        return;
    }
    settle(true, std::numbers::pi * radius * radius * 0.4, centre.x - radius, centre.x + radius, centre.y);
}

// One step of the companion (direction +1 walking right, -1 left): the foot cuts into snow deeper
// than 1.5 pt, presses 40 % of it into the pile behind and kicks the rest backwards and up.
void SettlingController::trample(SurfaceID id, double x, double direction, double width) {
    auto s = m_surfaces.find(id);
    auto m = m_maps.find(id);
    if (s == m_surfaces.end() || m == m_maps.end()) return;
    const SettlingSurface& surface = s->second;
    DriftHeightMap& map = m->second;
    if (highest(map) < kVisibleSnow) return;
    if (std::none_of(surface.visible.begin(), surface.visible.end(),
                     [x](const ClosedRange<double>& r) { return r.contains(x); }))
        return;
    const double lx = x - surface.originX;
    if (!(lx > 0 && lx < kColumn * map.columnCount())) return;
    const double h = map.height(lx);
    if (!(h > 1.5)) return;
    const double bed = map.bedHeight(lx);
    m_before = map.heights;  // to put back when the foot moves too little
    map.scoop(lx, 0.35 * h + bed + width / 2, width / 2, width, m_scoopPieces);
    double t = 0;
    for (const DriftHeightMap::Piece& piece : m_scoopPieces) t += piece.volume;
    if (t <= 0.2) {
        map.heights = m_before;
        return;
    }
    const double over = map.pack(0.4 * t, lx - (4 + width / 2) * direction);
    dirty = true;
    render();
    SprayKick& kick = m_spray[id];
    kick.point = {x - width / 2 * direction, surface.baseline + bed + h};
    kick.velocity = {-150 * direction, 170};
    kick.volume += 0.6 * t + over;
    showSpray(Clock::current().media());
}

// Every pointer move while sweeping is on: the path since the last sample is scooped out of the
// piles it crosses, in steps of at most 4.5 pt, the faster the deeper.
void SettlingController::sweepCursor(Point point, double now) {
    const Point p = point + kSweepOffset;
    if (!m_lastCursor) {
        m_lastCursor = CursorSample{p, now};
        return;
    }
    const Point q = m_lastCursor->point;
    double dt = now - m_lastCursor->time;
    if (dt >= kStrokePause) {
        m_cursorVelocity = {};
        m_lastCursor = CursorSample{p, now};
        return;
    }
    dt = std::max(dt, 1.0 / 240);
    const Point d = p - q;
    const double distance = d.length();
    if (distance <= 0.1) {
        m_lastCursor = CursorSample{p, now};
        return;
    }
    const Point v = d * (1 / dt);
    const double speed = v.length();
    const Point capped = speed > 3000 ? v * (3000 / speed) : v;
    m_cursorVelocity = m_cursorVelocity + (capped - m_cursorVelocity) * 0.5;

    const double minX = std::min(q.x, p.x) - kSweepRadius, maxX = std::max(q.x, p.x) + kSweepRadius;
    const double minY = std::min(q.y, p.y) - kSweepRadius, maxY = std::max(q.y, p.y) + kSweepRadius;
    const bool jump = distance > kJump;
    const int steps = jump ? 1 : int(distance / kSweepStep) + 1;
    const double strength = distance / steps;
    bool moved = false;
    for (const auto& [id, surface] : m_surfaces) {
        if (surface.originX > maxX || minX > surface.originX + surface.width ||
            maxY < surface.baseline - surface.corner.extent - 1)
            continue;
        auto m = m_maps.find(id);
        if (m == m_maps.end()) continue;
        DriftHeightMap& map = m->second;
        const double top = highest(map);
        if (top < kVisibleSnow || minY > surface.baseline + top + 1) continue;
        std::optional<ClosedRange<int>> hold;
        for (int j = 1; j <= steps; ++j) {
            const Point sample = jump ? p : q + d * (double(j) / steps);
            hold.reset();
            if (std::none_of(surface.visible.begin(), surface.visible.end(), [&](const ClosedRange<double>& r) {
                    return r.lower <= sample.x + kSweepRadius && r.upper >= sample.x - kSweepRadius;
                }))
                continue;
            const double sx = sample.x - surface.originX;
            hold = map.scoop(sx, sample.y - surface.baseline, kSweepRadius, strength, m_scoopPieces);
            if (m_scoopPieces.empty()) continue;
            sprayFromScoop(m_scoopPieces, surface, map, sx, speed);
            moved = true;
        }
        if (hold) holdColumns(id, *hold, now);
        else m_held.erase(id);
        const DriftHeightMap::Spill off = map.relax(8, hold, 0);
        if (off.left > 0 || off.right > 0) {
            addSpill(id, off);
            releaseSpill(surface, 6);
        }
    }
    if (moved) {
        dirty = true;
        redrawForCursor(now);
        showSpray(now);
    }
    m_lastCursor = CursorSample{p, now};
}

void SettlingController::redrawForCursor(double now) {
    const double wait = m_lastCursorRedraw + kRedrawInterval - now;
    if (wait <= 0 || !MainLoop::hasMain()) {
        m_lastCursorRedraw = now;
        render();
        return;
    }
    if (m_cursorRedrawPending) return;
    m_cursorRedrawPending = true;
    MainLoop::main().after(wait, m_lifetime.guard([this, due = now + wait] {
        m_cursorRedrawPending = false;
        m_lastCursorRedraw = due;
        render();
    }));
}

}  // namespace tevra
