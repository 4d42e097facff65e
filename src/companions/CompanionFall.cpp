// The elf's fall, after a knock or a throw: a ballistic path computed ahead onto the highest ledge
// it comes down through, or the bottom of the screen.

#include <algorithm>
#include <cmath>

#include "companions/CompanionController.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"

namespace tevra {

void CompanionController::fall(const ScreenInfo& screen, std::optional<CompanionPlace> excluding, Point from,
                               double vx, double vy) {
    if (!companion) return;
    letGo();
    if (m_body) {
        Transaction::Scope scope;
        m_body->removeAnimation("tilt");
        m_body->setTransform(AffineTransform::scale(m_facing, 1));
    }
    auto all = ledges();
    const auto hidden = hiddenGround(screen);
    // Knocked off the Dock's bar: the ground below is behind the bar, so it comes down on the bar again.
    if (excluding && !(hidden && *excluding == CompanionPlace::dock(screen.id)))
        std::erase_if(all, [&](const CompanionLedge& l) { return l.place == *excluding; });
    auto [path, target] = fallPath(all, screen, from, vx, vy, hidden);
    flyArc(path, screen);
    const Point end = path.back();
    const CompanionPlace landing = target ? *target : CompanionPlace::ground(screen.id);
    schedule(double(std::max<size_t>(1, path.size() - 1)) / 60,
             [landing, end](CompanionController& self) { self.endFall(landing, end); });
}

void CompanionController::letGo() {
    m_timer.cancel();
    m_timer = {};
    stopKick();
    m_plan.clear();
    m_restful = false;
    dropRope();
    if (m_body) {
        // Taken off during a relocation's fade-out: the relocation is off, so the elf must show.
        Transaction::Scope scope;
        m_body->removeAnimation("fade");
    }
}

std::optional<ClosedRange<double>> CompanionController::hiddenGround(const ScreenInfo& screen) const {
    const std::optional<Rect> bar = dockBar();
    if (!companion || !bar || !screen.frame.containsHalfOpen(bar->center())) return std::nullopt;
    const double half = companion->body.width / 2;
    return ClosedRange<double>{bar->minX() - half, bar->maxX() + half};
}

std::pair<std::vector<Point>, std::optional<CompanionPlace>> CompanionController::fallPath(
    const std::vector<CompanionLedge>& ledges, const ScreenInfo& screen, Point from, double vx, double vy,
    std::optional<ClosedRange<double>> hidden) {
    std::vector<Point> path{from};
    path.reserve(256);
    const double floor = screen.overlayFrame.minY();
    const double minX = screen.frame.minX() + 12, maxX = screen.frame.maxX() - 12;
    auto overHidden = [&](double x) { return hidden && hidden->lower < x && x < hidden->upper; };
    // The Dock's ledge catches a fall over the whole bar, its feet set on the nearest stretch it has.
    auto nearest = [](const IntervalSet& set, double x) {
        double best = x, distance = INFINITY;
        for (const auto& r : set.ranges) {
            const double c = std::clamp(x, r.lower, r.upper);
            if (std::abs(c - x) < distance) {
                distance = std::abs(c - x);
                best = c;
            }
        }
        return best;
    };
    for (int step = 0; step < 1200; ++step) {
        const Point last = path.back();
        vy -= 25;
        double x = last.x + vx / 60;
        x = std::max(x, minX);
        x = std::min(x, maxX);
        const double y = std::min(last.y + vy / 60, screen.overlayFrame.maxY() - 40);
        if (vy < 0) {
            const CompanionLedge* best = nullptr;
            for (const CompanionLedge& l : ledges) {
                if (l.screen != screen.id || l.y > last.y || l.y < y || l.ranges.isEmpty()) continue;
                const bool over = std::any_of(l.ranges.ranges.begin(), l.ranges.ranges.end(),
                                              [&](const auto& r) { return r.lower <= x && x <= r.upper; }) ||
                                  (l.place.kind == CompanionPlace::Kind::dock && overHidden(x));
                if (over && (!best || l.y > best->y)) best = &l;
            }
            if (best) {
                path.push_back({nearest(best->ranges, x), best->y});
                return {std::move(path), best->place};
            }
            if (y <= floor) {
                // Behind the bar nobody would see it: down beside the bar's nearer end that is on the screen.
                if (overHidden(x)) {
                    const bool left = hidden->lower >= minX, right = hidden->upper <= maxX;
                    if (left && (!right || x - hidden->lower <= hidden->upper - x)) x = hidden->lower;
                    else if (right) x = hidden->upper;
                }
                path.push_back({x, floor});
                return {std::move(path), std::nullopt};
            }
        }
        path.push_back({x, y});
    }
    return {std::move(path), std::nullopt};
}

void CompanionController::endFall(CompanionPlace target, Point end) {
    if (!m_body) return;
    if (target.isWindow() && std::none_of(m_windows.begin(), m_windows.end(),
                                          [&](const TrackedWindow& w) { return w.id == target.number; })) {
        knockOff({0, 0});
        return;
    }
    standOn(target, end.x);
    reattach();
    m_plan = {Step::of(Step::Kind::land)};
    advance();
}

}  // namespace tevra
