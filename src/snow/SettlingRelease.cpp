// How snow leaves the piles: as falling debris, as a puff that settles below, as spill off open
// ends and as sprays the pointer and the toys kick up.
#include "snow/SettlingController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/MainLoop.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "snow/DebrisRenderer.h"
#include "snow/DriftLayer.h"
#include "snow/Puffs.h"

namespace tevra {

namespace {

constexpr double kFallAcceleration = 900;  // pt/s², the puffs' and the settle delay's gravity
constexpr double kSettledShare = 0.6;      // of snow that falls, what stays on the pile below
constexpr double kSprayInterval = 0.04;    // s between two showings of the pending sprays

// A light puff is drag debt or spill; a heavy one a whole pile or a shake.
struct PuffStyle {
    double emissionRange, velocity, velocityRange, settleDelay;
};
constexpr PuffStyle kLightPuff{0.5, 40, 30, 0.12};
constexpr PuffStyle kHeavyPuff{0.9, 120, 80, 0.3};

}  // namespace

void SettlingController::later(double seconds, std::function<void()> job) {
    if (!MainLoop::hasMain()) return;
    MainLoop::main().after(seconds, m_lifetime.guard(std::move(job)));
}

void SettlingController::handOver(DebrisRenderer& renderer, std::span<const Debris> pieces) {
    if (!renderer.isActive()) {
        renderer.flush(pieces);
        return;
    }
    std::vector<Debris>& falling = renderer.simulation().pieces;
    const size_t cap = DebrisSimulation::maxPieces;
    const size_t room = falling.size() >= cap ? 0 : cap - falling.size();
    const size_t taken = std::min(room, pieces.size());
    falling.insert(falling.end(), pieces.begin(), pieces.begin() + ptrdiff_t(taken));
    if (taken < pieces.size()) renderer.flush(pieces.subspan(taken));
    renderer.updatePause();
}

// Each column counts once, on the overlay whose screen holds its x.
bool SettlingController::releaseAsDebris(std::span<const PileColumn> columns, std::optional<SurfaceID> source,
                                         uint32_t tag, double vx, double vy, double kick) {
    if (!debrisReady()) return false;
    if (columns.empty()) return true;
    dirty = true;
    for (const auto& [display, overlay] : overlays()) {
        const Rect& frame = overlay->screenInfo().frame;
        const Rect& local = overlay->screenInfo().overlayFrame;
        m_columnScratch.clear();
        for (const PileColumn& c : columns)
            if (c.x >= frame.minX() && c.x < frame.maxX())
                m_columnScratch.push_back({c.x - local.minX(), c.bed - local.minY(), c.height});
        if (m_columnScratch.empty()) continue;
        if (m_debrisLog)
            debrisLog("releasing " + std::to_string(m_columnScratch.size()) + " columns on screen " +
                      std::to_string(overlay->screenInfo().id));
        DebrisRenderer& debris = *overlay->debris();
        const std::vector<Debris> pieces =
            debris.simulation().shed(m_columnScratch, source, tag, DriftHeightMap::kColumnWidth, vx, vy, kick);
        if (!pieces.empty()) handOver(debris, pieces);
    }
    return true;
}

// The snow vanishes in a puff and reappears on the piles below once it would have fallen there, also
// while nothing is shown.
void SettlingController::puff(std::span<const ClosedRange<double>> visible, bool heavy, double volume, Rect rect) {
    if (volume <= 1) return;
    dirty = true;
    const std::vector<ClosedRange<double>> whole{{rect.minX(), rect.maxX()}};
    if (visible.empty()) visible = whole;
    double total = 0;
    for (const ClosedRange<double>& r : visible) total += r.upper - r.lower;
    if (total <= 0) return;
    const PuffStyle& style = heavy ? kHeavyPuff : kLightPuff;
    const double top = rect.maxY();
    const double now = Transaction::mediaTime();
    for (const ClosedRange<double>& r : visible) {
        const double lo = r.lower, hi = r.upper;
        if (!(hi > lo)) continue;  // no width, no snow
        const double share = volume * (hi - lo) / total;
        if (m_config.showBursts) {
            for (const auto& [display, overlay] : overlays()) {
                const Rect& frame = overlay->screenInfo().frame;
                const Rect& local = overlay->screenInfo().overlayFrame;
                const double x0 = std::max(frame.minX(), lo), x1 = std::min(frame.maxX(), hi);
                if (!(local.minY() <= top && top <= local.maxY() + 2 && x0 < x1)) continue;
                // About b clumps, 3 to 180, over the 0.12 s of birth.
                const double b = share * (x1 - x0) / (hi - lo) / 30;
                DriftLayer::Puff p;
                p.birthRate = std::clamp(b, 3.0, 180.0) / 0.12;
                p.lifetime = 2.2;
                p.emissionLongitude = std::numbers::pi;
                p.emissionRange = style.emissionRange;
                p.velocity = style.velocity;
                p.velocityRange = style.velocityRange;
                p.yAcceleration = -kFallAcceleration;
                p.scale = 0.75;
                p.scaleRange = 0.35;
                p.spinRange = 4;
                p.alphaSpeed = -0.35;
                p.position = {x0 - local.minX() + (x1 - x0) / 2, top - local.minY() + 4};
                p.size = {x1 - x0, 1};
                p.stopAfter = 0.12;
                p.linger = 2.4;
                addPuff(*overlay->drifts().bursts(), m_rule, p, now);
            }
        }
        // The fall time from the top to where the snow rests, at least that of 20 pt.
        const double rest = restingY(lo, hi, top);
        const double delay = std::sqrt(std::max(top - rest, 20.0) * 2 / kFallAcceleration) + style.settleDelay;
        later(delay, [this, share, lo, hi, top] { settle(true, share, lo, hi, top); });
    }
}

double SettlingController::restingY(double x0, double x1, double y) const {
    if (dock && dock->holdsPile && m_config.dockPile) {
        const Rect& bar = dock->bar;
        if (y > bar.maxY() && x0 <= bar.maxX() && x1 >= bar.minX()) return bar.maxY();
    }
    const double middle = (x0 + x1) / 2;
    for (const ScreenInfo& screen : screens)
        if (middle >= screen.frame.minX() && middle <= screen.frame.maxX()) return screen.overlayFrame.minY();
    return 0;
}

void SettlingController::raise(DriftHeightMap& map, double originX, double a, double b, double volume) {
    const double per = volume / std::max(2.0, b - a);
    const double lo = a - originX, hi = b - originX;
    for (size_t i = 0; i < map.heights.size(); ++i) {
        const double centre = (double(i) + 0.5) * DriftHeightMap::kColumnWidth;
        if (centre >= lo && centre <= hi) map.heights[i] = std::min(map.heights[i] + per, map.maxHeight);
    }
    map.relax(60, std::nullopt, 0);
}

// 60 % of the volume reaches the Dock where the span lies over its bar and, computed from the whole
// volume again, the ground beside it. Window piles never get settled snow: it falls past them.
void SettlingController::settle(bool withPuff, double volume, double x0, double x1, double y) {
    if (withPuff && m_config.showBursts && volume > 4) {
        const double r = restingY(x0, x1, y);
        for (const auto& [display, overlay] : overlays()) {
            const Rect& frame = overlay->screenInfo().frame;
            const Rect& local = overlay->screenInfo().overlayFrame;
            const double a = std::max(frame.minX(), x0), b = std::min(frame.maxX(), x1);
            if (a < b && r >= local.minY() - 1 && local.maxY() > r)
                overlay->drifts().settlePuff(m_rule, a - local.minX(), r - local.minY(), b - a, volume);
        }
    }
    if (!m_config.groundDrift && !m_config.dockPile) return;
    double from = x0, to = x1;
    if (dock) {
        const Rect& bar = dock->bar;
        auto surface = m_surfaces.find(SurfaceID::dock(dock->screenID));
        if (surface != m_surfaces.end() && y > surface->second.baseline && !(bar.maxX() < x0) && !(bar.minX() > x1)) {
            const double s = std::max(bar.minX(), x0), e = std::min(bar.maxX(), x1);
            const double add = volume * (e - s) / std::max(1.0, x1 - x0) * kSettledShare;
            if (DriftHeightMap* m = map(surface->first); m && add > 0) raise(*m, surface->second.originX, s, e, add);
            if (e - s >= (x1 - x0) - 1) {
                dirty = true;
                render();
                return;
            }
            if (bar.minX() > x0) to = bar.minX();
            else from = bar.maxX();
        }
    }
    const double width = std::max(1.0, to - from);
    const double share = volume * kSettledShare;
    for (const ScreenInfo& screen : screens) {
        const Rect& frame = screen.frame;
        if (frame.maxX() < from || frame.minX() > to || !(screen.overlayFrame.minY() < y)) continue;
        const SurfaceID id = SurfaceID::ground(screen.id);
        auto surface = m_surfaces.find(id);
        DriftHeightMap* m = map(id);
        if (surface == m_surfaces.end() || !m) continue;
        const double a = std::max(from, frame.minX()), b = std::min(to, frame.maxX());
        const double add = (b - a) * share / width;
        if (add > 0) raise(*m, surface->second.originX, a, b, add);
    }
    dirty = true;
    render();
}

// Spill over an end nobody sees is lost; what stays under the threshold keeps gathering.
void SettlingController::releaseSpill(const SettlingSurface& surface, double threshold) {
    auto entry = m_spill.find(surface.id);
    if (entry == m_spill.end()) return;
    DriftHeightMap::Spill amounts = entry->second;
    for (const bool left : {true, false}) {
        double& amount = left ? amounts.left : amounts.right;
        if (amount < threshold) continue;
        const double end = left ? surface.originX : surface.originX + surface.width;
        const double probe = left ? end + 4 : end - 4;
        const bool seen = std::any_of(surface.visible.begin(), surface.visible.end(),
                                      [probe](const ClosedRange<double>& r) { return r.contains(probe); });
        if (seen) {
            // Falls from an 8-pt strip just outside the end, thrown away from the pile.
            const Rect strip{left ? end - 8 : end, surface.baseline - 1, 8, 1};
            const ClosedRange<double> span[] = {{strip.minX(), strip.maxX()}};
            if (!releaseAsDebris(evenColumns(span, amount, strip.maxY()), surface.id, 0, left ? -30 : 30, 0, 0))
                puff(span, false, amount, strip);
        }
        amount = 0;
    }
    m_spill.insert_or_assign(surface.id, amounts);
}

// Slow scoops push the snow aside, fast ones throw it: the flying part grows smoothly from 60 to
// 420 pt/s. Pushed snow that fits nowhere flies too.
void SettlingController::sprayFromScoop(std::span<const DriftHeightMap::Piece> pieces, const SettlingSurface& surface,
                                        DriftHeightMap& map, double x, double speed) {
    double dx = m_cursorVelocity.x;
    if (!(std::abs(dx) > std::max(12.0, std::abs(m_cursorVelocity.y) / 2))) dx = 0;
    const double t = std::clamp((speed - 60) / 360, 0.0, 1.0);
    const double s = t * t * (3 - 2 * t);
    double flying = 0, left = 0, right = 0;
    for (const DriftHeightMap::Piece& piece : pieces) {
        flying += s * piece.volume;
        const double rest = (1 - s) * piece.volume;
        if ((dx != 0 && dx < 0) || (dx == 0 && piece.x < x)) left += rest;
        else right += rest;
    }
    auto pack = [&](double amount, double direction) {
        for (const double offset : {15.0, 23.0, 31.0, 39.0})
            if (amount > 0.01) amount = map.pack(amount, x + direction * offset);
        return amount;
    };
    const double leftOver = pack(left, -1) + pack(right, 1);
    if (flying + leftOver <= 0.5) return;
    SprayKick& kick = m_spray[surface.id];
    kick.point = {surface.originX + x, surface.baseline + map.bedHeight(x) + map.height(x)};
    kick.velocity = m_cursorVelocity;
    kick.volume += flying + leftOver;
}

// Shown at most every 0.04 s; half of each spray settles 0.6 s later below where it flew.
void SettlingController::showSpray(double now) {
    if (now - m_lastSprayShown <= kSprayInterval || m_spray.empty()) return;
    m_lastSprayShown = now;
    const OverlayMap& shown = overlays();
    const bool withDebris = debrisAvailable(shown);
    for (const auto& [id, kick] : m_spray) {
        const double volume = kick.volume;
        if (!(volume > 0.5)) continue;
        const Point p = kick.point, v = kick.velocity;
        if (m_config.showBursts) {
            for (const auto& [display, overlay] : shown) {
                const Rect& local = overlay->screenInfo().overlayFrame;
                if (withDebris && overlay->screenInfo().frame.contains(p)) {
                    DebrisRenderer& debris = *overlay->debris();
                    handOver(debris, debris.simulation().spray(volume, p.x - local.minX(), p.y - local.minY(), v.x, v.y));
                } else if (!withDebris && local.contains(p)) {
                    overlay->drifts().burst(m_rule, p.x - local.minX(), p.y - local.minY(), v.x, v.y, volume);
                }
            }
        }
        const double c = p.x + 0.15 * v.x;
        later(0.6, [this, volume, c, y = p.y] { settle(false, volume * 0.5, c - 10, c + 10, y - 1); });
    }
    m_spray.clear();
}

}  // namespace tevra
