// Figures through the air: the path FigureFlight plans, played as one keyframe animation, and how
// it ends: standing on a window top, the Dock, another figure or the ground, or, for a hard-thrown
// ball, a splat that leaves a blob on the window face it hit.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "companions/PileFigureController.h"
#include "platform/Clock.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "stage/ScreenInfo.h"
#include "state/PileFigure.h"

namespace tevra {

namespace {
constexpr double kRate = 60;           // path points a second
constexpr double kSplatSpeed = 1200;   // pt/s; a single ball this fast splats
// Measured between the bases of two figures, so one on a window top does not push one on the
// ground below it.
constexpr double kSpacingBand = 8;     // pt of height within which figures push apart
// Pushing clear of one neighbour can run into another, so the pushes are capped; a figure squeezed
// between two neighbours could otherwise bounce back and forth without end.
constexpr int kSpacingMoves = 3;
constexpr double kSplatLife = 5;       // s a blob lasts
constexpr double kSplatVanish = 0.16;  // s until a splatted figure's layer goes

// How one kind of hit squashes the vanishing figure and throws its snow; splat and splatAnimation
// both read it through lookOf.
struct SplatLook {
    double sx, sy;   // squash of the vanishing figure
    bool aboutBall;  // about the bottom ball's centre, else its base
    double burstX;   // share of vx the snow keeps
    double burstUp;  // pt/s upwards
};

SplatLook lookOf(PileFigureController::SplatKind kind) {
    switch (kind) {
    case PileFigureController::SplatKind::face: return {1.45, 1.3, true, 0.12, 90};
    // The negative share throws the snow back off the wall: arriving at vx 1500 gives 1500 * -0.2
    // = -300 pt/s.
    case PileFigureController::SplatKind::wall: return {0.35, 1.4, true, -0.2, 140};
    case PileFigureController::SplatKind::plain: break;
    }
    // Plain hits flatten onto the base, wide and low, and keep the largest forward share of the
    // speed.
    return {1.6, 0.3, false, 0.35, 220};
}

// The list must not be empty, since the end iterator would be dereferenced.
double largest(const std::vector<double>& radii) { return *std::max_element(radii.begin(), radii.end()); }

// Knuth's MMIX generator: the same seed always draws the same numbers.
struct Mmix {
    uint64_t state;
    double next() {
        // The unsigned product wraps at 2^64, which is the modulus the generator needs.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits fit a double exactly, so the result lies in [0, 1) and never rounds up
        // to 1.
        return double(state >> 11) * 0x1.0p-53;
    }
};
}  // namespace

// MARK: - Flying

void PileFigureController::fly(const std::shared_ptr<FigureNode>& node, OverlayWindow& overlay,
                               const FlightStart& launch) {
    // The figure must already be in the display's list, or nothing happens. Its path is planned in
    // global coordinates, then turned into overlay coordinates for the layer and the list. A fast
    // single throw ends in splat, everything else in land, either after the path's duration or at
    // once when the motion is immediate.
    if (!figure) return;
    const bool thrown = launch.launch == Launch::thrown;
    const bool animated = launch.motion == Motion::animated;
    const Saving saving = launch.saving;
    const PileFigure& spec = *figure;
    const ScreenInfo& screen = overlay.screenInfo();
    const uint32_t display = screen.id;
    std::vector<Figure>* list = listOf(display);
    if (!list) return;
    auto self = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == node; });
    if (self == list->end()) return;
    const double r = self->radii.front();
    const bool single = self->radii.size() == 1;

    // What a thrown single ball may come down on.
    m_flight.clearCandidates();
    // Figures that are full, in the air or not shown are left out, as in stackTarget, so a throw
    // and a careful drop accept the same targets.
    if (thrown && single)
        for (const Figure& g : *list) {
            if (g.node == node || int(g.radii.size()) >= spec.levels || g.flying || !isShown(g)) continue;
            m_flight.addCandidate(g.x, g.y, g.radii, g.node, spec.nest);
        }
    const Point of = screen.overlayFrame.origin;
    // The speed is tested on the launch, not on impact: a throw of (1000, 700) has speed 1221 and
    // splats, however slow it is when it hits.
    const bool splatThrow = thrown && single && std::hypot(launch.velocity.x, launch.velocity.y) >= kSplatSpeed;
    const std::shared_ptr<FigureNode> target =
        m_flight.plan(screen, m_windows, dockBar(),
                      {.start = {launch.at.x + of.x, launch.at.y + of.y},
                       .velocity = launch.velocity,
                       .radius = r,
                       .nest = spec.nest,
                       .leaving = launch.leaving,
                       .splat = splatThrow ? FigureFlight::Splat::onHit : FigureFlight::Splat::never});
    FlightPlan& plan = m_flight.last();

    std::vector<Point> local = plan.path;
    for (Point& p : local) p = {p.x - of.x, p.y - of.y};
    // Points are one step of 1/60 s apart, so 61 points last 1 s. Counting at least two keeps a
    // one-point path from having zero duration.
    plan.duration = double(std::max<size_t>(local.size(), 2) - 1) / kRate;
    // Reads local when called, not when defined, so a landing has to correct its last point first.
    // Moving 100 pt right with r 20 gives -0.6 * 100 / 20 = -3 radians, which is clockwise with y
    // pointing up.
    auto tiltOf = [&] { return -0.6 * (local.back().x - local.front().x) / r; };
    const Point last = local.back();
    // The flying flag makes layoutFigures and spaced pass over the figure until land clears it or
    // splat drops it. An immediate flight leaves the flag false.
    auto takeOff = [&](Figure& f) {
        f.flying = animated;
        f.node->root->removeAnimation("held");
        f.node->root->setHidden(false);
    };

    if (splatThrow) {
        // Ground and any other end that is neither a face nor a wall stay plain, with no window
        // and so no blob.
        SplatKind kind = SplatKind::plain;
        std::optional<uint32_t> window;
        if (plan.end.kind == FlightEnd::Kind::face) {
            kind = SplatKind::face;
            window = m_flight.endWindow();
        } else if (plan.end.kind == FlightEnd::Kind::wall) {
            kind = SplatKind::wall;
        }
        takeOff(*self);
        const double endVx = plan.velocity.x;
        if (!animated) {
            // The path follows the figure's base, while splat wants the ball's centre, hence the
            // added radius.
            splat(node, display, kind, window, last.x, last.y + r, endVx);
            return;
        }
        plan.tilt = tiltOf();
        animateFlight(local, plan.duration, plan.tilt, *node);
        // The callback carries copies and splat looks the figure up again by node, because the
        // list can change during the flight and would invalidate self.
        MainLoop::main().after(plan.duration, whileAlive([node, display, kind, window, last, r, endVx](
                                                              PileFigureController& c) {
            c.splat(node, display, kind, window, last.x, last.y + r, endVx);
        }));
        return;
    }

    // A landing.
    Figure& f = *self;
    double nx = last.x;
    const double ny = std::max(last.y, 0.0);
    // A landing on another figure keeps the old rest for now; land settles it when the two are
    // stacked.
    Rest rest = f.rest;
    switch (plan.end.kind) {
    case FlightEnd::Kind::surface: {
        if (const auto window = m_flight.endWindow()) {
            const auto w = std::find_if(m_windows.begin(), m_windows.end(),
                                        [&](const TrackedWindow& t) { return t.id == *window; });
            // Both values are global here, so local must not be used: a landing at x 420 on a
            // window starting at 300 gives dx 120. layoutFigures adds dx to the window's current
            // left edge to make the figure ride along.
            rest = Rest::onWindow(*window, plan.path.back().x - (w != m_windows.end() ? w->frame.minX() : 0));
        } else {
            rest = Rest::dock();
        }
        break;
    }
    case FlightEnd::Kind::figure: break;
    default: rest = Rest::ground(); break;
    }
    const double landY = plan.end.kind == FlightEnd::Kind::ground ? 0 : ny;
    // With a target the ball is meant to touch it, so pushing it clear would spoil the stack.
    if (!target) nx = spaced(*list, node.get(), nx, landY, largest(f.radii), screen.frame.width());
    // The list gets the landing place before the animation starts, so other figures and a save see
    // where it will stand, not where it is in the air.
    f.x = nx;
    f.y = landY;
    f.rest = rest;
    takeOff(f);
    // The path has to end at the spaced x, or the layer would finish beside the place stored in
    // the list. This comes before the tilt, which is taken from the path's ends.
    if (animated && !target) local.back().x = nx;
    plan.tilt = tiltOf();
    if (!animated) {
        land(node, display, target, saving);
        return;
    }
    animateFlight(local, plan.duration, plan.tilt, *node);
    // The target is held weakly so that a pending landing does not keep a removed figure alive. If
    // it has gone, land gets null and treats this as an ordinary landing.
    MainLoop::main().after(plan.duration,
                           whileAlive([node, display, weakTarget = std::weak_ptr<FigureNode>(target), saving](
                                          PileFigureController& c) { c.land(node, display, weakTarget.lock(), saving); }));
}

// Shifts x until the figure is clear of its neighbours at about the same height. With reach 20 and
// x 100, a neighbour of radius 20 at 110 needs 40 pt, so x becomes 110 - 41 = 69. After each push
// the scan starts over, since the new place may touch a figure already checked. When the pushes
// run out, the last x is returned even if it still overlaps.
double PileFigureController::spaced(const std::vector<Figure>& list, const FigureNode* self, double x, double y,
                                    double reach, double width) const {
    for (int moves = 0; moves < kSpacingMoves;) {
        bool moved = false;
        for (const Figure& o : list) {
            if (o.node.get() == self || o.flying) continue;
            const double clear = largest(o.radii) + reach;
            if (std::abs(o.y - y) < kSpacingBand && clear > std::abs(o.x - x)) {
                // A neighbour at exactly the same x pushes to the right. The extra point keeps the
                // next scan from finding the same pair touching again.
                x = o.x <= x ? o.x + clear + 1 : o.x - (clear + 1);
                // Unlike std::clamp, this stays defined when the display is narrower than twice
                // the reach; the right-hand limit then wins.
                x = std::min(std::max(x, reach), width - reach);
                moved = true;
                break;
            }
        }
        if (!moved) break;
        ++moves;
    }
    return x;
}

void PileFigureController::animateFlight(const std::vector<Point>& path, double duration, double tilt,
                                         FigureNode& node) {
    if (path.empty()) return;
    KeyframeAnimation along("position");
    Path line;
    line.reserve(path.size() + 1);
    line.moveTo(path.front());
    for (size_t i = 1; i < path.size(); ++i) line.lineTo(path[i]);
    along.path = std::move(line);
    along.calculationMode = CalculationMode::Linear;
    along.duration = duration;
    Transaction::Scope transaction;
    const double now = Clock::current().media();
    // The layer's own position is already the end point, so the figure stays there when the
    // animation is over.
    node.root->setPosition(path.back());
    // Both animations get the same start time, so the rolling keeps step with the path.
    node.root->addAnimation(along, "fly", now);
    if (node.balls.empty()) return;
    FigureNode::Ball& ball = node.balls.front();
    // The spin adds up over flights: each turn starts at the angle where the last one stopped, so
    // the ball does not jump back upright.
    const double from = ball.spin;
    ball.spin += tilt;
    ball.sprite->setTransform(AffineTransform::rotation(ball.spin));
    BasicAnimation turn("transform.rotation.z");
    turn.from = from;
    turn.to = ball.spin;
    turn.duration = duration;
    ball.sprite->addAnimation(turn, "fly", now);
}

// MARK: - Landings

void PileFigureController::land(const std::shared_ptr<FigureNode>& node, uint32_t display,
                                const std::shared_ptr<FigureNode>& target, Saving saving) {
    // Ends a flight by stacking on the target or standing at the place fly stored. Everything is
    // looked up afresh, because the figure, its display or the target may have gone while it was
    // in the air.
    if (!figure) return;
    const PileFigure& spec = *figure;
    std::vector<Figure>* list = listOf(display);
    const auto overlay = overlayOf(display);
    if (!list || !overlay) return;
    auto self = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == node; });
    if (self == list->end()) return;
    // Cleared before layoutFigures runs, which would otherwise skip the figure and leave its cover
    // and window position unchecked.
    self->flying = false;
    if (target) {
        const auto base = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == target; });
        // Another ball may have landed on the target first, so its height is checked again before
        // stacking.
        if (base != list->end() && int(base->radii.size()) < spec.levels) {
            stack(*list, size_t(self - list->begin()), size_t(base - list->begin()), spec);
            layoutFigures();
            if (saving == Saving::save) scheduleSave();
            updateHotspot();
            return;
        }
        // Filled up meanwhile, or gone: it stays where it touched, clear of its neighbours.
        self->x = spaced(*list, node.get(), self->x, self->y, self->radii.front(),
                         overlay->screenInfo().frame.width());
    }
    node->layout(self->radii, self->x, self->y, spec.nest);
    if (!calm) squash(*node);
    layoutFigures();
    if (saving == Saving::save) scheduleSave();
    updateHotspot();
}

void PileFigureController::squash(FigureNode& node) {
    KeyframeAnimation squash("transform.scale.y");
    // Dips to 84% height after about 0.08 s, overshoots to 105% at about 0.2 s and settles at
    // 28/100 s.
    squash.values = {1.0, 0.84, 1.05, 1.0};
    squash.keyTimes = {0, 0.3, 0.7, 1};
    squash.duration = 0.28;
    node.root->addAnimation(squash, "squash");
}

// MARK: - Splats

void PileFigureController::splat(const std::shared_ptr<FigureNode>& node, uint32_t display, SplatKind kind,
                                 std::optional<uint32_t> window, double x, double y, double vx) {
    // Turns the figure into snow and, on a window face, a blob. x and y are the ball's centre in
    // overlay coordinates. The figure leaves the list at once, while its layer may linger to
    // finish the vanishing animation.
    std::vector<Figure>* list = listOf(display);
    const auto overlay = overlayOf(display);
    if (!list || !overlay) return;
    const auto self = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == node; });
    if (self == list->end()) return;
    // Read before the erase, which invalidates self.
    const double r = self->radii.front();
    list->erase(self);
    if (calm) {
        node->root->removeFromSuperlayer();
    } else {
        splatAnimation(kind, *node);
    }
    // Window frames and the burst use global coordinates, so the overlay's origin is added back;
    // leaveSplat takes it off again for its layer.
    const Point o = overlay->screenInfo().overlayFrame.origin;
    const Point centre{x + o.x, y + o.y};
    const SplatLook look = lookOf(kind);
    burst(centre, r, {vx * look.burstX, look.burstUp});
    if (window) {
        const auto w = std::find_if(m_windows.begin(), m_windows.end(),
                                    [&](const TrackedWindow& t) { return t.id == *window; });
        // A window gone meanwhile takes no blob; the snow still falls.
        if (w != m_windows.end()) leaveSplat(*overlay, *w, centre.x, centre.y, r);
    }
    layoutFigures();
    scheduleSave();
    updateHotspot();
}

void PileFigureController::splatAnimation(SplatKind kind, FigureNode& node) {
    const SplatLook look = lookOf(kind);
    const double b = look.aboutBall && !node.balls.empty() ? node.balls.front().body->bounds().width() / 2 : 0;
    BasicAnimation squash("transform");
    squash.from = AffineTransform();
    // Moves the fixed point of the scaling up by b, the bottom ball's radius, so a ball hitting a
    // face or wall squashes about its centre. With b 0 it squashes down onto its base.
    squash.to = AffineTransform::translation(0, b).scaled(look.sx, look.sy).translated(0, -b);
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    AnimationGroup group;
    group.duration = 0.14;
    group.timingFunction = TimingFunction::easeOut();
    // The fade ends at 0.14 s but the layer goes at 0.16 s; holding the last frame keeps the
    // figure from flashing back in between.
    group.fillMode = FillMode::Forwards;
    group.removedOnCompletion = false;
    group.add(std::move(squash));
    group.add(std::move(fade));
    node.root->addAnimation(group, "splat");
    // Holds the root layer itself, since the figure has already left the list and its node may be
    // gone by then.
    MainLoop::main().after(kSplatVanish, [root = node.root] {
        Transaction::Scope transaction;
        root->removeFromSuperlayer();
    });
}

void PileFigureController::leaveSplat(OverlayWindow& overlay, const TrackedWindow& window, double x, double y,
                                      double r) {
    auto container = Layer::make();
    auto blob = ShapeLayer::make();
    // The seed comes from the place of the hit, so the same spot gives the same blob: x 100.4 and
    // y 50 give 3162.4, cut to 3162.
    const auto seed = int64_t(std::abs(std::trunc(31 * x + y)));
    blob->setPath(snowballOutline(seed, r));
    blob->setFillColor(rule.fill);
    blob->setStrokeColor(rule.edge.withAlpha(0.35));
    blob->setLineWidth(0.75);
    container->addSublayer(blob);
    const Point o = overlay.screenInfo().overlayFrame.origin;
    {
        Transaction::Scope transaction;
        container->setPosition({x - o.x, y - o.y});
        // Index 0 puts the blob beneath the other sublayers, so figures pass in front of it.
        overlay.interactive()->insertSublayer(container, 0);
    }
    // The offset from the window's corner lets layoutFigures move the blob with the window and
    // drop it when the window goes.
    m_splats[container->identifier()] = {container, window.id, overlay.screenInfo().id,
                                         {x - window.frame.minX(), y - window.frame.minY()}};
    if (!calm) {
        // The slide runs on the blob inside the container, so it does not fight layoutFigures,
        // which sets the container's position.
        BasicAnimation slide("transform.translation.y");
        slide.from = 0.0;
        slide.to = -0.9 * r;
        slide.timingFunction = TimingFunction::easeIn();
        BasicAnimation stretch("transform.scale.y");
        stretch.from = 1.0;
        stretch.to = 1.25;
        BasicAnimation fade("opacity");
        fade.from = 1.0;
        fade.to = 0.0;
        // The fade starts at 3.25 s and takes 1.75 s, ending exactly with the blob's 5 s life;
        // change these together.
        fade.beginTime = 3.25;
        fade.duration = 1.75;
        AnimationGroup group;
        group.duration = kSplatLife;
        group.fillMode = FillMode::Forwards;
        group.removedOnCompletion = false;
        group.add(std::move(slide));
        group.add(std::move(stretch));
        group.add(std::move(fade));
        blob->addAnimation(group, "slide");
    }
    // layoutFigures may have removed the blob earlier, so the layer is held weakly and erasing a
    // missing id does nothing. Taking the layer away does not need the controller; just the map
    // entry does.
    MainLoop::main().after(kSplatLife, [weakLayer = std::weak_ptr<Layer>(container), id = container->identifier(),
                                        done = whileAlive([id = container->identifier()](PileFigureController& c) {
                                            c.m_splats.erase(id);
                                        })] {
        if (auto layer = weakLayer.lock()) {
            Transaction::Scope transaction;
            layer->removeFromSuperlayer();
        }
        done();
    });
}

// Builds the outline around (0, 0) from a core, a ring of lobes and loose flecks. The order of the
// draws is part of the shape: adding or swapping one changes every circle after it.
Path PileFigureController::snowballOutline(int64_t seed, double r) {
    // Setting the lowest bit makes seeds 6 and 7 draw the same blob.
    Mmix random{uint64_t(seed) | 1};
    Path path;
    auto circle = [&](double cx, double cy, double radius) {
        path.addEllipse({cx - radius, cy - radius, 2 * radius, 2 * radius});
    };
    circle(0, 0, 0.8 * r);
    constexpr double tau = 2 * std::numbers::pi;
    for (int i = 0; i < 7; ++i) {
        // Lobes sit about 0.9 radians apart and shift by less than 0.6, so they keep their order
        // around the core while looking uneven.
        const double angle = tau * i / 7 + 0.6 * random.next();
        const double distance = (0.7 + 0.4 * random.next()) * r;
        const double lobe = (0.22 + 0.22 * random.next()) * r;
        circle(distance * std::cos(angle), distance * std::sin(angle), lobe);
    }
    // Loose flecks apart from the blob.
    for (int i = 0; i < 5; ++i) {
        const double angle = tau * random.next();
        // With r 20 the flecks' centres lie 25 to 35 pt out, and their radii run from 1.2 to 2.8
        // pt.
        const double distance = (1.25 + 0.5 * random.next()) * r;
        const double drop = (0.06 + 0.08 * random.next()) * r;
        circle(distance * std::cos(angle), distance * std::sin(angle), drop);
    }
    return path;
}

}  // namespace tevra
