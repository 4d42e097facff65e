// The elf's fall, after a knock or a throw, played along the path CompanionFlight plans, and its
// landing.

#include <algorithm>
#include <cmath>

#include "companions/CompanionController.h"
#include "companions/CompanionFlight.h"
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
    auto [path, target] = CompanionFlight::fallPath(all, screen, from, vx, vy, hidden);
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
    m_rope.drop();
    if (m_body) {
        // Taken off during a relocation's fade-out: the relocation is off, so the elf must show.
        Transaction::Scope scope;
        m_body->removeAnimation("fade");
    }
}

std::optional<ClosedRange<double>> CompanionController::hiddenGround(const ScreenInfo& screen) const {
    if (!companion) return std::nullopt;
    return CompanionPlanner::hiddenGround(dockBar(), screen, companion->body.width);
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
