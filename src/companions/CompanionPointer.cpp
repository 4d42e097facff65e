// The elf and the pointer router: the router asks whether the pointer is on it and hands it the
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
    m_carry.press(local + screen->overlayFrame.origin, time, *current);
}

void CompanionController::mouseDragged(Point local, double time) {
    if (!m_carry.isPressed() || !m_body || !m_screenID) return;
    const auto screen = screenOf(*m_screenID);
    if (!screen) return;
    const Rect& frame = screen->overlayFrame;
    const Point p = local + frame.origin;
    switch (m_carry.drag(p, time)) {
    case CompanionCarry::Drag::waiting: return;
    case CompanionCarry::Drag::pickUp:
        startCarry();
        if (!m_carry.isCarried() || m_place) return;  // nothing to lift
        break;
    case CompanionCarry::Drag::follow: break;
    }
    Point target = m_carry.feetFor(p);
    target.x = std::min(std::max(target.x, frame.minX() + 10), frame.maxX() - 10);
    target.y = std::min(std::max(target.y, frame.minY()), frame.maxY() - 40);
    const double tilt = m_carry.tilt();
    {
        Transaction::Scope scope;
        m_body->setPosition(target - frame.origin);
        m_body->setTransform(AffineTransform::scale(m_facing, 1).rotated(tilt * m_facing));
    }
    // No drag event comes while the pointer rests: the step timer, idle while carried, looks again.
    if (!m_timer.isActive())
        schedule(CompanionCarry::trailAge, [](CompanionController& self) { self.settleCarry(); });
}

void CompanionController::settleCarry() {
    if (!m_body) return;
    const auto wait = m_carry.settle(Clock::current().media());
    if (!wait) return;
    if (*wait > 0) {
        schedule(*wait, [](CompanionController& self) { self.settleCarry(); });
        return;
    }
    // Still for 0.1 s: upright, and a release now drops it without speed.
    Transaction::Scope scope;
    m_body->setTransform(AffineTransform::scale(m_facing, 1));
}

void CompanionController::startCarry() {
    m_carry.lift();
    letGo();
    detach();
    playLoop(CompanionAction::fall);
}

void CompanionController::mouseUp(Point, double) {
    if (const auto speed = m_carry.release()) {
        const auto screen = m_screenID ? screenOf(*m_screenID) : std::nullopt;
        const auto current = currentPosition();
        if (screen && current) {
            const Point v = *speed;
            if (m_body) {
                Transaction::Scope scope;
                m_body->setTransform(AffineTransform::scale(m_facing, 1));
            }
            fall(*screen, std::nullopt, *current, std::clamp(0.6 * v.x, -900.0, 900.0),
                 std::clamp(0.6 * v.y, -300.0, 900.0));
        }
    } else if (m_restful && companion && m_body) {
        // A click: a resting elf waves, then rests again.
        m_plan = {Step::idle(m_draws.closed(companion->rest.lower, companion->rest.upper))};
        m_restful = false;
        playOnce(CompanionAction::wave);
        schedule(clipLength(CompanionAction::wave, 1.5), [](CompanionController& self) { self.advance(); });
    }
}

}  // namespace tevra
