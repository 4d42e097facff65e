// The step runner: one step at a time, each a clip and a precomputed motion, chained by a single
// one-shot timer. Model values are set to where the animations end.

#include <algorithm>
#include <cmath>

#include "companions/CompanionController.h"
#include "platform/Clock.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"

namespace tevra {

namespace {

}  // namespace

// Keeps at most one action pending: a new one replaces the old, so a step that schedules twice
// runs only the later action. Delays under 0.02 s are raised to that, so even a clip of zero
// length continues from the main loop and not from inside the caller.
void CompanionController::schedule(double delay, std::function<void(CompanionController&)> action) {
    m_timer.cancel();
    m_timer = MainLoop::main().after(std::max(0.02, delay), held(std::move(action)));
}

void CompanionController::advance() {
    // Usually the timer has just fired; when a step is started directly, a pending one must not
    // start another.
    m_timer.cancel();
    m_timer = {};
    // Only idling and sitting set this again, so a click gets a wave only during those two.
    m_restful = false;
    stopKick();
    // While the elf is carried the chain stops here with nothing scheduled; the fall after the
    // release has to start it again.
    if (!enabled || !companion || !m_body || m_carry.isCarried()) return;
    const Companion& spec = *companion;
    if (m_plan.empty()) m_plan = makePlan(spec);
    if (!m_plan.empty()) {
        // Copied and removed before it runs, because a step may clear the plan, insert into it or
        // call advance() itself. A step that gives up this way moves on to the next one and does
        // not repeat.
        const Step step = m_plan.front();
        m_plan.erase(m_plan.begin());
        perform(step, spec);
        return;
    }
    playLoop(CompanionAction::idle);
    m_restful = true;
    schedule(m_draws.closed(spec.rest.lower, spec.rest.upper), [](CompanionController& self) { self.advance(); });
}

void CompanionController::perform(const Step& step, const Companion& spec) {
    if (!m_body) return;
    auto next = [](CompanionController& self) { self.advance(); };
    switch (step.kind) {
    case Step::Kind::idle:
        playLoop(CompanionAction::idle);
        m_restful = true;
        schedule(step.seconds, next);
        return;
    case Step::Kind::run: {
        const auto position = currentPosition();
        if (!position) return advance();
        // The target and the current position share one coordinate space, while the body's own
        // position is relative to its carrier, so only the difference is applied. From 380 to 500
        // at a speed of 60 takes 2 s and moves a body at 40 to 160.
        const double d = std::abs(step.x - position->x) / spec.runSpeed;
        playLoop(CompanionAction::run);
        const Point b = m_body->position();
        move(b, {b.x + step.x - position->x, b.y}, d);
        setKicking(true);
        schedule(d, next);
        return;
    }
    case Step::Kind::sit: return sit(spec, step.seconds);
    case Step::Kind::leap: return leap(spec, step.place, step.x);
    case Step::Kind::climb: return climb(spec, step.climb);
    case Step::Kind::rope: return ropeClimb(spec, step.rope.window);
    case Step::Kind::swing: return swing(spec, step.swing.window, step.swing.hookX, step.swing.top);
    case Step::Kind::turn:
        playOnce(CompanionAction::turn);
        // The facing flips only once the clip has played; turn() then goes on to the next step, so
        // this case does not use the common continuation.
        schedule(clipLength(CompanionAction::turn, 0.4), [](CompanionController& self) { self.turn(); });
        return;
    case Step::Kind::wave:
        playOnce(CompanionAction::wave);
        schedule(clipLength(CompanionAction::wave, 1.5), next);
        return;
    case Step::Kind::land:
        playOnce(CompanionAction::land);
        land();
        schedule(clipLength(CompanionAction::land, 0.5), next);
        return;
    case Step::Kind::relocate: return relocate();
    }
}

void CompanionController::turn() {
    m_facing = -m_facing;
    if (m_body) {
        Transaction::Scope scope;
        m_body->setTransform(AffineTransform::scale(m_facing, 1));
    }
    playLoop(CompanionAction::idle);
    advance();
}

// Spreads the images evenly over the duration, each shown without blending. The body must exist,
// as it is not checked here.
void CompanionController::setContentsFrames(const std::vector<Image>& values, double duration) {
    KeyframeAnimation anim("contents");
    anim.values.assign(values.begin(), values.end());
    anim.calculationMode = CalculationMode::Discrete;
    anim.duration = duration;
    m_body->addAnimation(anim, "frames");
}

void CompanionController::move(Point from, Point to, double duration) {
    if (!m_body) return;
    Transaction::Scope scope;
    BasicAnimation anim("position");
    anim.from = from;
    anim.to = to;
    anim.duration = std::max(0.01, duration);
    anim.timingFunction = TimingFunction::defaultTiming();
    m_body->setPosition(to);
    m_body->addAnimation(anim, "move");
}

// Plays one animation made of three parts: the first turn frames forwards to face the front, the
// sit clip repeated, and the same turn frames backwards. If the needed art is missing, the step is
// skipped.
void CompanionController::sit(const Companion& spec, double seconds) {
    auto turnArt = m_art.find(CompanionAction::turn);
    auto sitArt = m_art.find(CompanionAction::sit);
    auto idleArt = m_art.find(CompanionAction::idle);
    const bool hasIdle = idleArt != m_art.end() && !idleArt->second.empty();
    if (!m_body || turnArt == m_art.end() || sitArt == m_art.end() || sitArt->second.empty() ||
        (!hasIdle && (turnArt->second.empty() || spec.turnFront <= 0)))
        return advance();
    const auto& turnFrames = turnArt->second;
    const auto& sitFrames = sitArt->second;
    const size_t frontCount = std::min(turnFrames.size(), size_t(std::max(0, spec.turnFront)));
    const double turnFps = clipFps(CompanionAction::turn, 24), sitFps = clipFps(CompanionAction::sit, 12);
    // Whole repeats only, and at least one: 10 s at 12 frames a second with 8 frames gives 15. The
    // turns come on top of that time, so the step lasts a little longer than asked.
    const long repeats = std::max(1L, std::lround(seconds * sitFps / double(sitFrames.size())));

    KeyframeAnimation anim("contents");
    double t = 0;
    auto add = [&](const Image& frame, double length) {
        anim.values.emplace_back(frame);
        anim.keyTimes.push_back(t);
        t += length;
    };
    for (size_t i = 0; i < frontCount; ++i) add(turnFrames[i], 1 / turnFps);
    for (long r = 0; r < repeats; ++r)
        for (const Image& frame : sitFrames) add(frame, 1 / sitFps);
    for (size_t i = frontCount; i-- > 0;) add(turnFrames[i], 1 / turnFps);
    // The check at the top makes sure there is a turn frame when there is no idle art, so front()
    // has something to return.
    const Image& final = hasIdle ? idleArt->second.front() : turnFrames.front();
    anim.values.emplace_back(final);
    anim.keyTimes.push_back(t);
    const double total = t;
    // Key times were gathered in seconds and become fractions of the whole; the closing frame,
    // added at the total, lands on exactly 1. With 2.25 s in all, a frame at 0.125 s gets about
    // 0.056.
    for (double& k : anim.keyTimes) k /= total;
    anim.calculationMode = CalculationMode::Discrete;
    anim.duration = total;
    {
        Transaction::Scope scope;
        m_body->removeAnimation("frames");
        m_body->addAnimation(anim, "frames");
        m_body->setContents(hasIdle ? idleArt->second.front() : Image());
    }
    m_restful = true;
    schedule(total, [](CompanionController& self) { self.advance(); });
}

// The jump clip plays on the spot first and the flight starts when it ends. Without a jump clip
// the step is skipped.
void CompanionController::leap(const Companion& spec, CompanionPlace place, double x) {
    if (!spec.clips.contains(CompanionAction::jump)) return advance();
    playOnce(CompanionAction::jump);
    schedule(clipLength(CompanionAction::jump, 0),
             [place, x](CompanionController& self) { self.leapFlight(place, x); });
}

void CompanionController::leapFlight(CompanionPlace place, double x) {
    // Looked up only now, since the place may have moved or gone during the clip. The elf is
    // detached only when there is a target; if either fails, the rest of the plan is dropped
    // because it counted on this landing.
    auto target = placeGeometry(place, x);
    auto start = target ? detach() : std::nullopt;
    if (!target || !start) {
        m_plan.clear();
        return advance();
    }
    const Point from = start->first;
    // The last argument grows with the distance: a leap of 200 pt sideways gives 54, one straight
    // up 30.
    const auto path = CompanionFlight::jumpArc(from, {x, target->y}, 0.12 * std::abs(x - from.x) + 30);
    flyArc(path, start->second);
    const double originX = target->originX;
    // Points are 1/60 s apart, so 61 of them last 1 s. The distance from the place's origin goes
    // along, to land on the same spot of a place that moves meanwhile.
    schedule(double(path.size() - 1) / 60, [place, x, originX](CompanionController& self) {
        self.leapLanding(place, x, originX, x - originX);
    });
}

void CompanionController::leapLanding(CompanionPlace place, double x, double originX, double offset) {
    const auto now = placeGeometry(place, x);
    // With an origin of 300 and a landing at 340 the offset is 40; if the origin is 350 by now,
    // the elf lands at 390. When no geometry is found the old origin serves, but a window no
    // longer tracked knocks the elf off instead.
    const double landingOrigin = now ? now->originX : originX;
    if (place.isWindow() && std::none_of(m_windows.begin(), m_windows.end(),
                                         [&](const TrackedWindow& w) { return w.id == place.number; })) {
        knockOff({0, 0});
        return;
    }
    standOn(place, landingOrigin + offset);
    reattach();
    // Put at the front so that the landing plays before whatever the plan still holds.
    m_plan.insert(m_plan.begin(), Step::of(Step::Kind::land));
    advance();
}

void CompanionController::climb(const Companion& spec, const CompanionClimb& c) {
    if (!m_body) return;
    const auto origin = attach(CompanionPlace::window(c.window), c.landX);
    if (!origin) {
        m_plan.clear();
        return advance();
    }
    const Point b = m_body->position();
    const double hangY = -(spec.body.height * spec.hangDepth);
    // The hanging point lies below the window top, which is at height 0 here. A body of 60 with a
    // depth of 0.5 hangs at -30; from -330 at a speed of 100 that takes 3 s. A body already at or
    // above it gets 0.
    const double d = std::max(0.0, hangY - b.y) / spec.climbSpeed;
    playLoop(CompanionAction::climb);
    move(b, {b.x, hangY}, d);
    reattach();
    const double fromX = b.x, toX = c.landX - origin->first;
    // Plain numbers are captured, because the climb record belongs to a step that is gone by the
    // time this runs.
    schedule(d, [fromX, hangY, toX](CompanionController& self) { self.hopUp(fromX, hangY, toX); });
}

// The last part of a climb: a small arc from the hanging point onto the top edge at height 0,
// followed by the landing step.
void CompanionController::hopUp(double fromX, double fromY, double toX) {
    if (!m_body) return;
    m_climbing = false;
    const auto path = CompanionFlight::jumpArc({fromX, fromY}, {toX, 0}, 12);
    const double duration = double(path.size() - 1) / 60;
    {
        Transaction::Scope scope;
        KeyframeAnimation anim("position");
        anim.values.assign(path.begin(), path.end());
        anim.duration = duration;
        m_body->setPosition({toX, 0});
        m_body->addAnimation(anim, "move");
    }
    playLoop(CompanionAction::rise);
    m_plan.insert(m_plan.begin(), Step::of(Step::Kind::land));
    schedule(duration, [](CompanionController& self) { self.advance(); });
}

void CompanionController::land() {
    if (!m_kick) return;
    {
        Transaction::Scope scope;
        // Works on a copy of the cells, so the changed rate counts only once the list is set back.
        std::vector<EmitterCell> cells = m_kick->cells();
        if (!cells.empty()) cells.front().birthRate = 45;
        m_kick->setCells(std::move(cells));
        m_kick->setBirthRate(3);
        m_kick->setBeginTime(Clock::current().media());
    }
    // The puff ends on its own, whatever the elf does meanwhile.
    MainLoop::main().after(0.08, [kick = std::weak_ptr<EmitterLayer>(m_kick)] {
        if (auto k = kick.lock()) k->setBirthRate(0);
    });
}

void CompanionController::relocate() {
    if (!m_body) return;
    {
        Transaction::Scope scope;
        BasicAnimation fade("opacity");
        fade.from = 1.0;
        fade.to = 0.0;
        fade.duration = 0.3;
        // Holds the body invisible from the end of the fade until respawn() at 0.32 s, leaving its
        // own opacity untouched.
        fade.fillMode = FillMode::Forwards;
        fade.removedOnCompletion = false;
        m_body->addAnimation(fade, "fade");
    }
    schedule(0.32, [](CompanionController& self) { self.respawn(); });
}

// Takes a path in global coordinates and plays it relative to the screen's overlay. Fewer than two
// points do nothing.
void CompanionController::flyArc(const std::vector<Point>& path, const ScreenInfo& screen) {
    if (!m_body || path.size() < 2) return;
    const Point origin = screen.overlayFrame.origin;
    KeyframeAnimation anim("position");
    anim.values.reserve(path.size());
    size_t apex = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        anim.values.emplace_back(path[i] - origin);
        // The first highest point marks where rising turns into falling; a path that only goes
        // down has it at index 0, so at time 0.
        if (path[i].y > path[apex].y) apex = i;
    }
    const double duration = double(path.size() - 1) / 60;
    anim.duration = duration;
    const double apexTime = double(apex) / 60;
    const double fps = clipFps(CompanionAction::fall, 24);
    static const std::vector<Image> none;
    auto framesOf = [&](CompanionAction a) -> const std::vector<Image>& {
        auto it = m_art.find(a);
        return it == m_art.end() ? none : it->second;
    };
    const std::vector<Image> collected =
        CompanionFlight::frames(framesOf(CompanionAction::rise), framesOf(CompanionAction::fall), duration, apexTime, fps);
    Transaction::Scope scope;
    m_body->setPosition(path.back() - origin);
    m_body->addAnimation(anim, "move");
    if (!collected.empty()) {
        m_body->removeAnimation("frames");
        // The images run at the clip's own rate, and the last one stays as the content if they end
        // before the flight does.
        setContentsFrames(collected, double(collected.size()) / fps);
        m_body->setContents(collected.back());
    }
}

}  // namespace tevra
