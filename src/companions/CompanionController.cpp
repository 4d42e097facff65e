/*
 * Puts the elf on screen, keeps it on its place and works out how much of it windows hide. A new
 * window list or elf record arrives through updateWindows, which spawns the elf, moves it along
 * with its place or knocks it into a fall. The feet's global position is the sum of the overlay's
 * origin, the carrier's position and the body's; placing the elf means shifting amounts between
 * the last two. Code that needs the old position must therefore read currentPosition before it
 * touches the layers. After a change of place, updateOcclusion rebuilds the mask that cuts away
 * what stands in front of the elf.
 */
#include "companions/CompanionController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/SystemRandom.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"

namespace tevra {

namespace {

}  // namespace

// The names are indexed by the value of kind, so their order must follow the enum's. Window 7
// prints as window(7).
std::ostream& operator<<(std::ostream& os, const CompanionPlace& place) {
    static constexpr const char* names[] = {"window", "ground", "dock"};
    return os << names[size_t(place.kind)] << '(' << place.number << ')';
}

std::ostream& operator<<(std::ostream& os, const Step& step) {
    // Must stay in the order of Step::Kind, since the kind's value is the index. A leap to x 120
    // on window 7 prints as leap(window(7), 120).
    static constexpr const char* names[] = {"idle", "run",  "sit",  "leap", "climb",   "rope",
                                            "swing", "turn", "wave", "land", "relocate"};
    os << names[size_t(step.kind)];
    switch (step.kind) {
    case Step::Kind::idle:
    case Step::Kind::sit: return os << '(' << step.seconds << ')';
    case Step::Kind::run: return os << '(' << step.x << ')';
    case Step::Kind::leap: return os << '(' << step.place << ", " << step.x << ')';
    case Step::Kind::climb: return os << '(' << step.climb.window << ", " << step.climb.x << ')';
    case Step::Kind::rope: return os << '(' << step.rope.window << ", " << step.rope.x << ')';
    case Step::Kind::swing: return os << '(' << step.swing.window << ", " << step.swing.hookX << ')';
    default: return os;
    }
}

// The member random is declared before m_draws, so it is already set when m_draws is built from
// it.
CompanionController::CompanionController() : random(systemRandom) {}

CompanionController::~CompanionController() {
    leaveRouter();
    m_timer.cancel();
    m_treadTimer.cancel();
}

// The job carries a raw pointer to the controller and a weak hold of m_alive, and uses the pointer
// once the hold still locks. The lock is a test and does not extend the controller's life, which
// is enough because everything runs on the main thread.
std::function<void()> CompanionController::held(std::function<void(CompanionController&)> action) {
    return [alive = std::weak_ptr<int>(m_alive), self = this, action = std::move(action)] {
        if (alive.lock()) action(*self);
    };
}

// --- the overlay manager's calls ---

void CompanionController::companionDidSet(const Companion* previous) {
    if (!previous && !companion) return;
    // Records are compared by value, so a new pointer to an equal record leaves the elf as it is.
    // The previous record must still be readable here.
    if (previous && companion && *previous == *companion) return;
    stop();
    m_art.clear();
    // With the body gone after stop, this spawns the new elf, or does nothing when there is no
    // record.
    updateWindows(m_windows);
}

void CompanionController::updateWindows(const std::vector<TrackedWindow>& windows) {
    // companionDidSet and respawn pass m_windows itself, which needs no copy. The list is stored
    // even while the elf is disabled, so a later respawn has it.
    if (&windows != &m_windows) m_windows = windows;
    if (!enabled || !companion) return;
    if (!m_body) {
        spawn(*companion);
        return;
    }
    // detach clears the place, so a falling elf is left to its flight and window changes do not
    // shift it.
    if (!m_place) return;
    if (m_place->isWindow()) {
        auto it = std::find_if(m_windows.begin(), m_windows.end(),
                               [&](const TrackedWindow& w) { return w.id == m_place->number; });
        // A vanished window gives no push: the elf drops with zero speed sideways. A shaking one
        // passes on its velocity.
        if (it == m_windows.end()) knockOff({0, 0});
        else if (it->motion == MotionKind::shaking) knockOff(it->velocity);
        else reattach();
        return;
    }
    reattach();
}

// Can be called with no elf out. The window list, the art and the facing stay; clearing m_body is
// what makes the next updateWindows spawn again.
void CompanionController::stop() {
    m_timer.cancel();
    m_timer = {};
    m_treadTimer.cancel();
    m_treadTimer = {};
    if (m_kick) m_kick->setBirthRate(0);
    m_plan.clear();
    if (m_carrier) {
        Transaction::Scope scope;
        m_carrier->removeFromSuperlayer();
    }
    m_carrier.reset();
    m_body.reset();
    m_kick.reset();
    m_rope.drop();
    m_frontLocal.clear();
    m_obscured = false;
    m_place.reset();
    m_climbing = false;
    m_screenID.reset();
    m_carry.reset();
    leaveRouter();
}

void CompanionController::respawn() {
    stop();
    updateWindows(m_windows);
}

// --- spawn and places ---

const OverlayWindow* CompanionController::overlayFor(uint32_t screen) const {
    const OverlayMap& map = overlays();
    auto it = map.find(screen);
    return it == map.end() || !it->second ? nullptr : it->second.get();
}

std::optional<ScreenInfo> CompanionController::screenOf(uint32_t id) const {
    if (const OverlayWindow* o = overlayFor(id)) return o->screenInfo();
    return std::nullopt;
}

void CompanionController::spawn(const Companion& spec) {
    // Without art nothing is spawned. As m_body stays empty, the next updateWindows tries again.
    if (!artOrLoad(spec)) return;
    std::vector<CompanionLedge> candidates;
    for (auto& l : ledges())
        if (!l.ranges.isEmpty()) candidates.push_back(std::move(l));
    std::optional<ScreenInfo> pointerScreen;
    if (auto p = pointerLocation()) {
        for (const ScreenInfo& s : screens())
            if (s.frame.contains(*p)) {
                pointerScreen = s;
                break;
            }
    }
    // Applies a preference, not a demand: if no candidate passes the test, the candidates stay as
    // they were.
    auto narrow = [&](auto keep) {
        std::vector<CompanionLedge> out;
        for (const auto& l : candidates)
            if (keep(l)) out.push_back(l);
        if (!out.empty()) candidates = std::move(out);
    };
    // The pointer's screen outranks a window top. With a Dock ledge on the pointer's screen and a
    // window ledge on another, the first call leaves the Dock ledge, and the second finds no
    // window and keeps it.
    if (pointerScreen) narrow([&](const CompanionLedge& l) { return l.screen == pointerScreen->id; });
    narrow([](const CompanionLedge& l) { return l.place.isWindow(); });
    if (candidates.empty()) return;
    // Draws a ledge, then one of its ranges, then a spot within that, so the length of a ledge
    // plays no part in whether it is chosen.
    const CompanionLedge& ledge = candidates[m_draws.pick(candidates.size())];
    if (ledge.ranges.isEmpty()) return;
    const auto& range = ledge.ranges.ranges[m_draws.pick(ledge.ranges.ranges.size())];
    const double x = m_draws.closed(range.lower, range.upper);
    const OverlayWindow* overlay = overlayFor(ledge.screen);
    if (!overlay) return;

    auto carrier = Layer::make();
    carrier->setName("companion");
    auto body = Layer::make();
    body->setName("companion.body");
    body->setBounds({0, 0, spec.size.width, spec.size.height});
    // With the anchor at the foot, the body's position is where the feet are, and the mirroring in
    // standOn turns the sprite about them.
    body->setAnchorPoint(spec.foot);
    body->setContentsGravity(ContentsGravity::Resize);
    body->setContentsScale(overlay->screenInfo().scale);
    carrier->addSublayer(body);
    m_kick = makeKickEmitter(spec);
    if (m_kick) body->addSublayer(m_kick);
    {
        Transaction::Scope scope;
        overlay->interactive()->addSublayer(carrier);
    }
    // These members and the facing must be set before standOn, which returns at once without the
    // layers and mirrors the body by m_facing.
    m_carrier = carrier;
    m_body = body;
    m_screenID = ledge.screen;
    m_facing = m_draws.pick(2) ? -1 : 1;
    standOn(ledge.place, x);
    enterRouter();
    playLoop(CompanionAction::fall);

    Transaction::Scope scope;
    const double y = m_body->position().y;
    // The body already rests at its final position, where standOn left it at y 0. The animation
    // shows it coming down from 90 to 0, and when it ends the elf is where it belongs.
    BasicAnimation drop("position.y");
    drop.from = y + 90;
    drop.to = y;
    drop.duration = 0.34;
    drop.timingFunction = TimingFunction::easeIn();
    // Animation keys are shared: anchor and detach end a running "move", and letGo ends a "fade".
    // A motion added under another key would outlive a change of place.
    m_body->addAnimation(drop, "move");
    BasicAnimation fade("opacity");
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = 0.2;
    m_body->addAnimation(fade, "fade");
    m_plan = {Step::of(Step::Kind::land)};
    // The delay equals the drop's duration, so the landing step starts as the feet touch down.
    // Change both together.
    schedule(0.34, [](CompanionController& self) { self.advance(); });
}

void CompanionController::standOn(CompanionPlace place, double x) {
    // Cleared before the geometry is asked for, the reverse of attach, which sets it first. If the
    // place cannot be reached, the rest of the elf's state stays as it was.
    m_climbing = false;
    if (!m_carrier || !m_body) return;
    auto geometry = placeGeometry(place, x);
    if (!geometry) return;
    const OverlayWindow* overlay = overlayFor(geometry->screen.id);
    if (!overlay) return;
    Transaction::Scope scope;
    anchor(place, *overlay, *geometry);
    m_body->setTransform(AffineTransform::scale(m_facing, 1));
    // The carrier holds the place's origin, so the body needs the distance along it and height 0.
    // With the origin at x 200, a spot at 350 gives 150.
    m_body->setPosition({x - geometry->originX, 0});
    updateOcclusion();
}

void CompanionController::anchor(CompanionPlace place, const OverlayWindow& overlay, const Geometry& geometry) {
    m_place = place;
    // Moves the carrier across when the place is on another screen.
    if (m_carrier->superlayer() != overlay.interactive().get()) overlay.interactive()->addSublayer(m_carrier);
    m_screenID = geometry.screen.id;
    const Rect& frame = overlay.screenInfo().overlayFrame;
    // Global to overlay-local: a place at x 1640 on an overlay starting at 1440 puts the carrier
    // at 200.
    m_carrier->setPosition({geometry.originX - frame.minX(), geometry.y - frame.minY()});
    // A leftover "move" would go on being shown, and bodyPosition would report it in place of the
    // position set next.
    m_body->removeAnimation("move");
}

std::optional<std::pair<double, double>> CompanionController::attach(CompanionPlace place, double x) {
    if (!m_carrier || !m_body) return std::nullopt;
    // Read before anchor, which moves the carrier and ends the "move" animation this position may
    // come from.
    const auto current = currentPosition();
    if (!current) return std::nullopt;
    // The hanging elf's standing y carries no pile; a place it cannot reach leaves it as it was.
    const bool wasClimbing = std::exchange(m_climbing, true);
    auto geometry = placeGeometry(place, x);
    const OverlayWindow* overlay = geometry ? overlayFor(geometry->screen.id) : nullptr;
    if (!overlay) {
        m_climbing = wasClimbing;
        return std::nullopt;
    }
    Transaction::Scope scope;
    anchor(place, *overlay, *geometry);
    // The body keeps its spot on the screen.
    m_body->setPosition({current->x - geometry->originX, current->y - geometry->y});
    updateOcclusion();
    return std::pair{geometry->originX, geometry->y};
}

// Takes the elf off its place without a visible jump and returns its feet and screen for the
// flight. Both are read before anything is changed, so a failed call leaves the elf as it was.
std::optional<std::pair<Point, ScreenInfo>> CompanionController::detach() {
    if (!m_carrier || !m_body || !m_screenID) return std::nullopt;
    const auto current = currentPosition();
    if (!current) return std::nullopt;
    auto screen = screenOf(*m_screenID);
    if (!screen) return std::nullopt;
    m_place.reset();
    m_climbing = false;
    {
        Transaction::Scope scope;
        m_body->removeAnimation("move");
        // With the carrier at the overlay's origin, the body's position is overlay-local: feet at
        // (1500, 300) on an overlay starting at (1440, 0) give (60, 300). The mask goes too, as it
        // was cut for the area around the old place.
        m_carrier->setPosition({0, 0});
        m_carrier->setMask(nullptr);
        m_body->setPosition(*current - screen->overlayFrame.origin);
    }
    m_frontLocal.clear();
    m_obscured = false;
    return std::pair{*current, *screen};
}

// Moves just the carrier. The body keeps its offset and its running animations, so an elf in
// mid-run rides along: a window moved by 30 points takes it 30 points further.
void CompanionController::reattach() {
    if (!m_place || !m_carrier) return;
    const auto current = currentPosition();
    if (!current) return;
    auto geometry = placeGeometry(*m_place, current->x);
    if (!geometry) return;
    const OverlayWindow* overlay = overlayFor(geometry->screen.id);
    if (!overlay) return;
    {
        Transaction::Scope scope;
        if (!m_screenID || *m_screenID != geometry->screen.id) {
            overlay->interactive()->addSublayer(m_carrier);
            m_screenID = geometry->screen.id;
        }
        const Rect& frame = overlay->screenInfo().overlayFrame;
        m_carrier->setPosition({geometry->originX - frame.minX(), geometry->y - frame.minY()});
    }
    updateOcclusion();
}

void CompanionController::knockOff(Point velocity) {
    // An elf held by the pointer stays there even when its window closes.
    if (!m_body || m_carry.isCarried()) return;
    // Kept before detach clears it; fall uses it to leave out the ledge the elf was knocked off.
    const auto from = m_place;
    auto detached = detach();
    // With no known position or screen there is nothing to fall from, so the elf is removed and a
    // later window list spawns a new one.
    if (!detached) {
        stop();
        return;
    }
    // A quarter of the sideways speed, at most 260 either way, and an upward hop of 160 to 280. A
    // velocity of (600, 500) gives 150 and 210; one of 2000 sideways is cut to 260. Downward
    // motion adds nothing to the hop.
    fall(detached->second, from, detached->first, std::clamp(0.25 * velocity.x, -260.0, 260.0),
         160 + std::clamp(0.1 * velocity.y, 0.0, 120.0));
}

Point CompanionController::bodyPosition() const {
    if (!m_body) return {};
    // Without animations the set position is what shows. Otherwise the presented values are taken
    // at the current media time, since the set position is already the motion's end.
    if (!m_body->hasAnimations()) return m_body->position();
    LayerValues scratch;
    return m_body->presentation(Clock::current().media(), scratch).position;
}

// An elf without a place gets an empty plan. The planner sees one snapshot of ledges, windows and
// screens, with the feet as presented and m_obscured from the last updateOcclusion.
std::vector<Step> CompanionController::makePlan(const Companion& spec) {
    if (!m_place || !m_body) return {};
    const auto position = currentPosition();
    if (!position) return {};
    const auto all = ledges();
    const auto shown = screens();
    return m_planner.plan(spec, {.place = *m_place,
                                 .feet = *position,
                                 .facing = m_facing,
                                 .obscured = m_obscured,
                                 .ledges = all,
                                 .windows = m_windows,
                                 .own = ownWindows(),
                                 .screens = shown,
                                 .dockBar = dockBar(),
                                 .dockShowsContent = dockShowsContent()});
}

std::vector<Step> CompanionController::runSteps(double& facing, double toX, double fromX) const {
    // Overwrites what the caller passed in; m_facing itself is left unchanged.
    facing = m_facing;
    return CompanionPlanner::runSteps(facing, toX, fromX);
}

std::optional<Point> CompanionController::currentPosition() const {
    if (!m_body || !m_carrier || !m_screenID) return std::nullopt;
    auto screen = screenOf(*m_screenID);
    if (!screen) return std::nullopt;
    // For example (1440, 0) + (200, 300) + (150, 0) gives feet at (1790, 300).
    return screen->overlayFrame.origin + m_carrier->position() + bodyPosition();
}

// --- occlusion ---

std::vector<Rect> CompanionController::frontRects() const {
    std::vector<Rect> out;
    const auto& own = ownWindows();
    if (!m_place) return out;
    switch (m_place->kind) {
    // A lower zIndex is nearer the front, so the windows below the elf's own in number cover it.
    case CompanionPlace::Kind::window: {
        auto it = std::find_if(m_windows.begin(), m_windows.end(),
                               [&](const TrackedWindow& w) { return w.id == m_place->number; });
        if (it != m_windows.end())
            for (const TrackedWindow& w : m_windows)
                if (w.id != it->id && w.zIndex < it->zIndex) out.push_back(w.frame);
        break;
    }
    // On the ground the stacking order does not matter: windows other than widgets count as in
    // front.
    case CompanionPlace::Kind::ground:
        for (const TrackedWindow& w : m_windows)
            if (!w.isWidget) out.push_back(w.frame);
        break;
    case CompanionPlace::Kind::dock: break;
    }
    // The program's own windows cover the elf on whichever place it stands, the Dock included.
    for (const TrackedWindow& w : own) out.push_back(w.frame);
    return out;
}

void CompanionController::updateOcclusion() {
    if (!m_carrier || !companion || !m_screenID) return;
    auto screen = screenOf(*m_screenID);
    if (!screen) return;
    const auto position = currentPosition();
    if (!position) return;
    const Companion& spec = *companion;
    // The sprite's global rectangle, reaching below the feet by the foot's share of the height. A
    // sprite of 80 by 100 with foot.y 0.1 and feet at (300, 400) starts at (260, 390).
    const Rect sprite{position->x - 0.5 * spec.size.width, position->y - spec.foot.y * spec.size.height,
                      spec.size.width, spec.size.height};
    // The negative inset grows the rectangle by 20 points on each side. Rectangles that miss this
    // region and the rope's reach are left out of the mask.
    Rect region = sprite.insetBy(-20, -20);
    if (!m_rope.reachArea().isNull()) region = region.united(m_rope.reachArea());
    std::vector<Rect> front;
    for (const Rect& r : frontRects())
        if (r.intersects(region)) front.push_back(r);
    const Rect box{position->x - 0.5 * spec.body.width, position->y, spec.body.width, spec.body.height};
    // Judged by the body's box above the feet, not the whole sprite. Of the 60 sample points at
    // least 37 must be covered, as 36 give exactly 0.6.
    m_obscured = coveredFraction(front, box) > 0.6;
    m_frontLocal.clear();
    const Point origin = screen->overlayFrame.origin;
    for (const Rect& r : front) m_frontLocal.push_back(r.offsetBy(-origin.x, -origin.y));

    Transaction::Scope scope;
    if (front.empty()) {
        m_carrier->setMask(nullptr);
        return;
    }
    auto mask = std::dynamic_pointer_cast<ShapeLayer>(m_carrier->mask());
    if (!mask) mask = ShapeLayer::make();
    const Point c = m_carrier->position();
    const Rect area = maskArea(*screen, sprite.insetBy(-20, -20).united(region));
    // The mask lives in the carrier's coordinates, while its path starts at the area's corner.
    // With the area at (100, 50) and the carrier at (140, 60), the mask sits at (-40, -10), and a
    // front rectangle at (130, 70) becomes (30, 20).
    mask->setFrame(area.offsetBy(-c.x, -c.y));
    std::vector<Rect>& shifted = m_maskRects;
    shifted.clear();
    for (const Rect& r : m_frontLocal) shifted.push_back(r.offsetBy(-area.minX(), -area.minY()));
    mask->setPath(visibleMaskPath(shifted, {0, 0, area.width(), area.height()}));
    mask->setFillColor(Color::black());
    if (m_carrier->mask() != mask) m_carrier->setMask(mask);
}

// Needs a companion and a carrier, which updateOcclusion has checked.
Rect CompanionController::maskArea(const ScreenInfo& screen, const Rect& near) const {
    // Masking a whole screen would make every frame of the clip composite a screen-sized mask. The
    // elf stays within this area until the mask is made again (it is remade whenever the elf is put
    // on a place or its window moves; flights drop it): its ledge's width, and from its spot up to
    // the standing height of its place, with the rope's reach.
    const Point origin = screen.overlayFrame.origin;
    Rect local = near.offsetBy(-origin.x, -origin.y);
    const Companion& spec = *companion;
    const Point c = m_carrier->position();
    local = local.united({local.minX(), c.y - spec.foot.y * spec.size.height - 20, local.width(), spec.size.height + 40});
    double x0 = 0, x1 = screen.frame.width();
    if (m_place && m_place->isWindow())
        for (const TrackedWindow& w : m_windows)
            if (w.id == m_place->number) {
                // Leaves one sprite width beyond each end of the window, within the screen: a
                // window from 300 to 900 and an 80-point sprite give 220 to 980.
                x0 = std::max(x0, w.frame.minX() - origin.x - spec.size.width);
                x1 = std::min(x1, w.frame.maxX() - origin.x + spec.size.width);
                break;
            }
    // Widens the span again where needed, so the area around the elf is covered even when it hangs
    // outside those limits.
    return Rect::fromEdges(std::min(x0, local.minX()), local.minY(), std::max(x1, local.maxX()), local.maxY());
}

// Samples cell centres and counts a point once however many rectangles overlap there. A rectangle
// over the left half of the box covers three of the six columns, so 30 of 60 points and 0.5. An
// empty box counts as uncovered.
double CompanionController::coveredFraction(const std::vector<Rect>& rects, const Rect& box) {
    if (rects.empty() || box.isNull() || box.width() <= 0 || box.height() <= 0) return 0;
    int count = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 10; ++j) {
            const Point p{box.minX() + box.width() * (i + 0.5) / 6, box.minY() + (j + 0.5) * box.height() / 10};
            for (const Rect& r : rects)
                if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY()) {
                    ++count;
                    break;
                }
        }
    return count / 60.0;
}

Path CompanionController::visibleMaskPath(const std::vector<Rect>& rects, const Rect& frame) {
    // The frame cut into a grid at every rectangle edge; each row's uncovered cells are joined into
    // runs, so the pieces never overlap and fill as one area.
    std::vector<double> xs{frame.minX(), frame.maxX()}, ys{frame.minY(), frame.maxY()};
    for (const Rect& r : rects) {
        // Edges beyond the frame are clamped onto its border, where they merge with the border's
        // own value once duplicates are dropped. That keeps pieces inside the frame and leaves no
        // cells of zero width.
        xs.push_back(std::clamp(r.minX(), frame.minX(), frame.maxX()));
        xs.push_back(std::clamp(r.maxX(), frame.minX(), frame.maxX()));
        ys.push_back(std::clamp(r.minY(), frame.minY(), frame.maxY()));
        ys.push_back(std::clamp(r.maxY(), frame.minY(), frame.maxY()));
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Path path;
    // In a 100 by 100 frame with a rectangle from 30 to 60 across and 0 to 50 up, the lower row
    // gives pieces 0 to 30 and 60 to 100, and the upper row a single piece 0 to 100.
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        const double cy = (ys[j] + ys[j + 1]) / 2;
        double runStart = NAN;  // NaN: no run open
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Rectangle edges are grid lines, so a cell lies wholly inside or outside a rectangle
            // and its centre decides for the whole cell.
            const double cx = (xs[i] + xs[i + 1]) / 2;
            const bool covered = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
                return cx > r.minX() && cx < r.maxX() && cy > r.minY() && cy < r.maxY();
            });
            if (!covered && std::isnan(runStart)) runStart = xs[i];
            if (covered && !std::isnan(runStart)) {
                path.addRect(Rect::fromEdges(runStart, ys[j], xs[i], ys[j + 1]));
                runStart = NAN;
            }
        }
        // A run still open at the end of the row reaches the frame's right edge.
        if (!std::isnan(runStart)) path.addRect(Rect::fromEdges(runStart, ys[j], xs.back(), ys[j + 1]));
    }
    return path;
}

}  // namespace tevra
