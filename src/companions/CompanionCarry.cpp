// The elf in the pointer's hands: the router asks whether the pointer is on it and hands it the
// press, the drags and the release. A press that moves more than 4 pt picks it up; it follows the
// pointer, tilting with its speed, and the release throws it with the speed of the last 0.1 s.

#include <algorithm>

#include "companions/CompanionController.h"
#include "platform/Clock.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/HotspotController.h"
#include "stage/OverlayWindow.h"

namespace tevra {

namespace {

constexpr double pickUpDistance = 4;  // pt a press moves before the elf is carried
constexpr double trailAge = 0.1;      // seconds of pointer trail that give the speed

// What the router holds: it may keep its entry past the controller's life, so every call goes
// through only while the controller lives.
class HeldHotspot final : public Hotspot {
public:
    HeldHotspot(std::weak_ptr<int> alive, Hotspot& target) : m_alive(std::move(alive)), m_target(target) {}
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override {
        return m_alive.expired() ? nullptr : m_target.hotspotOverlay();
    }
    bool hitTest(Point p) override { return !m_alive.expired() && m_target.hitTest(p); }
    void mouseDown(Point p, double time) override {
        if (!m_alive.expired()) m_target.mouseDown(p, time);
    }
    void mouseDragged(Point p, double time) override {
        if (!m_alive.expired()) m_target.mouseDragged(p, time);
    }
    void mouseUp(Point p, double time) override {
        if (!m_alive.expired()) m_target.mouseUp(p, time);
    }

private:
    std::weak_ptr<int> m_alive;
    Hotspot& m_target;  // the controller; checked through m_alive before each use
};

// Points per second from the first to the last entry; zero over less than a millisecond.
Point trailSpeed(const std::vector<CompanionController::TrailPoint>& trail) {
    if (trail.size() < 2) return {0, 0};
    const auto& first = trail.front();
    const auto& last = trail.back();
    const double dt = last.time - first.time;
    if (dt <= 0.001) return {0, 0};
    return {(last.point.x - first.point.x) / dt, (last.point.y - first.point.y) / dt};
}

}  // namespace

void CompanionController::enterRouter() {
    auto router = hotspots.lock();
    if (!router) return;
    if (!m_hotspot) m_hotspot = std::make_shared<HeldHotspot>(m_alive, *this);
    router->registerHotspot(m_hotspot);
}

void CompanionController::leaveRouter() {
    if (!m_hotspot) return;
    if (auto router = hotspots.lock()) router->unregisterHotspot(m_hotspot.get());
}

std::shared_ptr<OverlayWindow> CompanionController::hotspotOverlay() const {
    if (!m_body || !m_screenID) return nullptr;
    const OverlayMap& map = overlays();
    auto it = map.find(*m_screenID);
    return it == map.end() ? nullptr : it->second;
}

bool CompanionController::hitTest(Point local) {
    if (!m_body || !m_carrier || m_obscured || !companion) return false;
    for (const Rect& r : m_frontLocal)
        if (r.contains(local)) return false;
    const Point foot = m_carrier->position() + bodyPosition();
    const Size& box = companion->body;
    return Rect{foot.x - 0.5 * box.width - 4, foot.y, box.width + 8, box.height}.contains(local);
}

void CompanionController::mouseDown(Point local, double time) {
    const auto screen = m_screenID ? screenOf(*m_screenID) : std::nullopt;
    const auto current = currentPosition();
    if (!screen || !current) return;
    const Point p = local + screen->overlayFrame.origin;
    m_press = Press{p, time, p - *current};
    m_carried = false;
    m_dragTrail.clear();
    if (m_dragTrail.capacity() < 64) m_dragTrail.reserve(64);
    m_dragTrail.push_back({p, time});
}

void CompanionController::mouseDragged(Point local, double time) {
    if (!m_press || !m_body || !m_screenID) return;
    const auto screen = screenOf(*m_screenID);
    if (!screen) return;
    const Rect& frame = screen->overlayFrame;
    const Point p = local + frame.origin;
    m_dragTrail.push_back({p, time});
    std::erase_if(m_dragTrail, [time](const TrailPoint& t) { return time - t.time > trailAge; });
    if (!m_carried) {
        if (m_press->start.distanceTo(p) <= pickUpDistance) return;
        startCarry();
        if (!m_carried || m_place) return;  // nothing to lift
    }
    Point target = p - m_press->grip;
    target.x = std::min(std::max(target.x, frame.minX() + 10), frame.maxX() - 10);
    target.y = std::min(std::max(target.y, frame.minY()), frame.maxY() - 40);
    const double tilt = std::clamp(-0.0004 * trailSpeed(m_dragTrail).x, -0.4, 0.4);
    {
        Transaction::Scope scope;
        m_body->setPosition(target - frame.origin);
        m_body->setTransform(AffineTransform::scale(m_facing, 1).rotated(tilt * m_facing));
    }
    // No drag event comes while the pointer rests: the step timer, idle while carried, looks again.
    if (!m_timer.isActive()) schedule(trailAge, [](CompanionController& self) { self.settleCarry(); });
}

void CompanionController::settleCarry() {
    if (!m_carried || !m_body || m_dragTrail.empty()) return;
    const double now = Clock::current().media();
    const TrailPoint last = m_dragTrail.back();
    const double rested = now - last.time;
    if (rested < trailAge - 1e-6) {
        schedule(trailAge - rested, [](CompanionController& self) { self.settleCarry(); });
        return;
    }
    // Still for 0.1 s: upright, and a release now drops it without speed.
    m_dragTrail.assign(1, last);
    Transaction::Scope scope;
    m_body->setTransform(AffineTransform::scale(m_facing, 1));
}

void CompanionController::startCarry() {
    m_carried = true;
    letGo();
    detach();
    playLoop(CompanionAction::fall);
}

void CompanionController::mouseUp(Point, double) {
    if (m_carried) {
        m_carried = false;
        const auto screen = m_screenID ? screenOf(*m_screenID) : std::nullopt;
        const auto current = currentPosition();
        if (screen && current) {
            const Point v = trailSpeed(m_dragTrail);
            if (m_body) {
                Transaction::Scope scope;
                m_body->setTransform(AffineTransform::scale(m_facing, 1));
            }
            fall(*screen, std::nullopt, *current, std::clamp(0.6 * v.x, -900.0, 900.0),
                 std::clamp(0.6 * v.y, -300.0, 900.0));
        }
    } else if (m_restful && companion && m_body) {
        // A click: a resting elf waves, then rests again.
        m_plan = {Step::idle(closed(companion->rest.lower, companion->rest.upper))};
        m_restful = false;
        playOnce(CompanionAction::wave);
        schedule(clipLength(CompanionAction::wave, 1.5), [](CompanionController& self) { self.advance(); });
    }
    m_press.reset();
}

}  // namespace tevra
