// The elf's fall, after a knock or a throw: a ballistic path computed ahead onto the highest ledge
// it comes down through, or the bottom of the screen.

#include <algorithm>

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
    if (excluding) std::erase_if(all, [&](const CompanionLedge& l) { return l.place == *excluding; });
    auto [path, target] = fallPath(all, screen, from, vx, vy);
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

std::pair<std::vector<Point>, std::optional<CompanionPlace>> CompanionController::fallPath(
    const std::vector<CompanionLedge>& ledges, const ScreenInfo& screen, Point from, double vx, double vy) {
    std::vector<Point> path{from};
    path.reserve(256);
    const double floor = screen.overlayFrame.minY();
    for (int step = 0; step < 1200; ++step) {
        const Point last = path.back();
        vy -= 25;
        double x = last.x + vx / 60;
        x = std::max(x, screen.frame.minX() + 12);
        x = std::min(x, screen.frame.maxX() - 12);
        const double y = std::min(last.y + vy / 60, screen.overlayFrame.maxY() - 40);
        if (vy < 0) {
            const CompanionLedge* best = nullptr;
            for (const CompanionLedge& l : ledges) {
                if (l.screen != screen.id || l.y > last.y || l.y < y) continue;
                const bool over = std::any_of(l.ranges.ranges.begin(), l.ranges.ranges.end(),
                                              [&](const auto& r) { return r.lower <= x && x <= r.upper; });
                if (over && (!best || l.y > best->y)) best = &l;
            }
            if (best) {
                path.push_back({x, best->y});
                return {std::move(path), best->place};
            }
            if (y <= floor) {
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
