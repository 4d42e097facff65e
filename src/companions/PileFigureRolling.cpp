// Rolling snowballs out of the piles with the pointer, pushing them, and stacking them into
// snowmen.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "companions/PileFigureController.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "stage/ScreenInfo.h"
#include "state/PileFigure.h"

namespace tevra {

namespace {
// The sample is taken a little right of and below the pointer's hot spot.
constexpr Point kSampleOffset{3, -7};
constexpr double kSampleGap = 0.25;    // s; a longer pause starts a new stroke
constexpr double kStepLength = 4.5;    // pt per interpolated step
// Past 270 pt (60 steps of 4.5) the count stays put and the steps themselves get longer.
constexpr int kMaxSteps = 60;
constexpr double kMinPile = 3;         // pt of snow a new ball needs
constexpr double kReach = 9;           // pt around a ball where the pointer touches it
constexpr double kCrowding = 70;       // pt kept clear around a figure before a new ball starts

// The local x range [lo, hi] of a global one clipped to a screen frame; none when empty.
std::optional<ClosedRange<double>> localRange(double lo, double hi, const Rect& frame) {
    // Clips in global coordinates first, then shifts to the screen's left edge. On a screen
    // spanning 1440 to 2880, a range of 1400 to 1500 becomes 0 to 60.
    const double a = std::max(lo, frame.minX()) - frame.minX();
    const double b = std::min(hi, frame.maxX()) - frame.minX();
    // Written as a negation so that a range of zero width is dropped along with a reversed one.
    if (!(b > a)) return std::nullopt;
    return ClosedRange<double>{a, b};
}

// The result points into the caller's ranges. When those belong to a Support from supports(), it
// goes stale as soon as supports() runs again and clears them.
const ClosedRange<double>* rangeContaining(std::span<const ClosedRange<double>> ranges, double x) {
    for (const auto& r : ranges)
        if (r.contains(x)) return &r;
    return nullptr;
}

// The local x matters only for windows, where it becomes an offset. Callers that only compare
// surfaces, as rollStep does before placing a ball, can therefore pass 0.
PileFigureController::Rest restOn(const PileFigureController::Support& support, double localX,
                                  const ScreenInfo& screen) {
    using Rest = PileFigureController::Rest;
    switch (support.id.kind) {
    case SurfaceID::Kind::dock: return Rest::dock();
    case SurfaceID::Kind::ground: return Rest::ground();
    case SurfaceID::Kind::window: break;
    }
    // A window's rest is stored relative to the window's left edge, not the screen's. With the
    // screen at 1440, a local x of 200 and a window at 1500, the offset is 140.
    const double windowX = support.window ? support.window->frame.minX() : 0;
    return Rest::onWindow(support.id.payload, screen.frame.minX() + localX - windowX);
}
}  // namespace

// Only figures standing still and visible take part in crowding and collisions, so one that is
// flying, held or hidden matches no surface. For the Dock and the ground the kind is enough,
// because callers compare figures from one display's list.
bool PileFigureController::sameSurface(const Figure& g, const Rest& rest) const {
    if (g.flying || isHeld(g) || !isShown(g) || g.rest.kind != rest.kind) return false;
    return rest.kind != Rest::Kind::window || g.rest.window == rest.window;
}

// Takes one pointer sample and rolls along the line from the previous sample to this one. The
// first sample, or one after a pause of kSampleGap or more, only records where the next stroke
// begins.
void PileFigureController::build(Point point, double time) {
    const Point p{point.x + kSampleOffset.x, point.y + kSampleOffset.y};
    if (enabled && figure && m_lastCursor && time - m_lastCursor->second < kSampleGap) {
        OverlayWindow* overlay = nullptr;
        for (const auto& [display, candidate] : overlays()) {
            // The raw pointer position picks the screen, while the shifted sample does the
            // rolling, so a sample just over an edge still counts for the screen the pointer is
            // on.
            if (isLive(*candidate) && candidate->screenInfo().frame.contains(point)) {
                overlay = candidate.get();
                break;
            }
        }
        if (overlay) {
            const Point o = overlay->screenInfo().overlayFrame.origin;
            // Both ends of the stroke are moved into overlay coordinates, the ones figures are
            // stored in.
            const Point prev{m_lastCursor->first.x - o.x, m_lastCursor->first.y - o.y};
            const Point d{p.x - o.x - prev.x, p.y - o.y - prev.y};
            const double length = std::hypot(d.x, d.y);
            if (length > 0.1) {
                // Fast strokes stay bounded: at most 60 steps of about 4.5 pt.
                const int n = std::min(int(length / kStepLength) + 1, kMaxSteps);
                bool changed = false;
                for (int j = 1; j <= n; ++j) {
                    const double t = double(j) / n;
                    // The compound assignment does not short-circuit, so each step runs even after
                    // one has changed something. The last argument is the whole stroke's sideways
                    // travel, not the step's share, so cutting a stroke finely does not make it
                    // look too steep to start a ball.
                    changed |= rollStep(*figure, *overlay, prev.x + d.x * t, prev.y + d.y * t, d.x);
                }
                // Layout, saving and the hotspot are refreshed once per sample rather than once
                // per step.
                if (changed) {
                    layoutFigures();
                    scheduleSave();
                    updateHotspot();
                }
            }
        }
    }
    // Recorded even when nothing rolled or the feature is off, in global coordinates, so a stroke
    // may carry on across screens.
    m_lastCursor = std::make_pair(p, time);
}

// Handles one point of the stroke: it pushes the first lone ball the pointer touches or, failing
// that, tries to start a new ball from the snow there. It returns true when figures changed, which
// tells build to lay out and save.
bool PileFigureController::rollStep(const PileFigure& spec, OverlayWindow& overlay, double x, double y, double dx) {
    const ScreenInfo& screen = overlay.screenInfo();
    const uint32_t display = screen.id;
    const double ox = screen.overlayFrame.minX();
    auto found = m_placed.find(display);

    // Pushing: a lone ball in front of the pointer moves on.
    if (found != m_placed.end()) {
        std::vector<Figure>& list = found->second;
        for (size_t i = 0; i < list.size(); ++i) {
            const Figure& f = list[i];
            // Stacked figures are not pushed; only a single ball rolls.
            if (f.radii.size() != 1 || f.flying || isHeld(f) || !isShown(f)) continue;
            // h is the pointer's height above the ball's foot, not above its centre.
            const double r = f.radii[0], h = y - f.y;
            // Small balls get a minimum touch height. A ball of radius 10 is still touched at 38.5
            // pt, one of radius 25 up to 54.5 pt, and the two rules meet at a diameter of 34.
            const bool high = 2 * r <= 34 ? h <= 38.5 : h <= 2 * r + 4.5;
            // The target puts the ball's rim kReach away from the pointer on the side it already
            // lies: pointer at 100, radius 20, ball at 110 gives 129. Returning at once matters,
            // because push may erase from the list being walked, and a blocked ball also keeps a
            // new one from starting here.
            if (h >= -kReach && high && std::abs(f.x - x) < r + kReach)
                return push(list, i, spec, overlay, f.x >= x ? x + r + kReach : x - (r + kReach));
        }
    }
    // Only a sideways stroke starts a ball.
    if (!(std::abs(dx) > 0.5)) return false;

    // The surface: one with enough snow under the sample.
    const Support* support = nullptr;
    // Supports come as windows, then the Dock, then the ground, and the first match wins. The
    // pointer kept here refers to storage that the next supports() call overwrites.
    for (const Support& s : supports(screen)) {
        if (!rangeContaining(s.ranges, x)) continue;
        const double hp = pile(s.id, ox + x);
        const double above = y - s.y;
        // The sample may lie from kReach below the surface to 2 pt above the snow. With 10 pt of
        // snow that is -9 to 12.
        if (hp >= kMinPile && above >= -kReach && above <= hp + 2) {
            support = &s;
            break;
        }
    }
    if (!support) return false;
    const Rest rest = restOn(*support, 0, screen);
    static const std::vector<Figure> none;
    const std::vector<Figure>& current = found != m_placed.end() ? found->second : none;

    // Crowding: not too close to another figure on that surface.
    for (const Figure& g : current)
        if (sameSurface(g, rest) && g.radii[0] + kCrowding > std::abs(g.x - x)) return false;

    // Footing: the new ball lies wholly on the surface, ahead of the stroke.
    const double r = spec.startRadius;
    // The centre goes ahead of the pointer so that the rim starts kReach away. With x at 100, a
    // radius of 6 and a stroke to the right, it is 115.
    const double m = dx > 0 ? x + (kReach + r) : x - (kReach + r);
    const ClosedRange<double>* range = rangeContaining(support->ranges, m);
    // Both rims are tested against the same stretch, so a ball cannot bridge a gap between two
    // visible parts of a window top.
    if (!range || !range->contains(m - r) || !range->contains(m + r)) return false;

    // Room beside the others.
    for (const Figure& g : current)
        if (sameSurface(g, rest) && g.radii[0] + r + 2 > std::abs(g.x - m)) return false;

    std::vector<Figure>& list = m_placed[display];
    // A full display melts its oldest lone ball first.
    if (spec.maxPerScreen <= 0 || list.size() >= size_t(spec.maxPerScreen)) {
        // New balls are appended, so the first match from the front is the oldest. If only
        // stacked, held or flying figures are left, there is nothing to give up and no ball
        // starts.
        auto oldest = std::find_if(list.begin(), list.end(),
                                   [&](const Figure& f) { return f.radii.size() == 1 && !isHeld(f) && !f.flying; });
        if (oldest == list.end()) return false;
        // The fade must start before the erase, which destroys the figure that leads to the node.
        melt(*oldest->node);
        list.erase(oldest);
    }

    // The new ball, grown at once by the snow under it.
    auto node = std::make_shared<FigureNode>(spec, rule, screen.scale);
    node->layout({r}, m, support->y, spec.nest);
    overlay.interactive()->addSublayer(node->root);
    // The rest is worked out again with the real centre, since the earlier one used 0 and served
    // only for comparing surfaces.
    list.push_back(Figure{m, support->y, {r}, std::move(node), restOn(*support, m, screen), false});
    grow(list.back(), spec, screen);
    return true;
}

// Lists what a figure can stand on, topmost first, with x ranges and heights local to the screen.
// The entries are reused between calls to spare allocations, so the span and pointers into it hold
// only until the next call.
std::span<const PileFigureController::Support> PileFigureController::supports(const ScreenInfo& screen) {
    m_supportCount = 0;
    auto next = [&](SurfaceID id, double y, const TrackedWindow* window) -> Support& {
        // Grows the storage only when all slots are in use. Growing may move the entries, so a
        // reference returned by an earlier call to this helper must not be kept across a later
        // one.
        if (m_supportCount == m_supports.size()) m_supports.emplace_back();
        Support& s = m_supports[m_supportCount++];
        s.id = id;
        s.y = y;
        s.ranges.clear();
        s.window = window;
        return s;
    };
    const Rect& frame = screen.frame;
    const double oy = screen.overlayFrame.minY();

    // Window tops: application windows before widgets, each front to back.
    m_windowOrder.clear();
    // Pointers are sorted instead of the windows, so m_windows keeps its own order. They, and the
    // window pointers in the supports, depend on m_windows staying unchanged.
    for (const TrackedWindow& w : m_windows) m_windowOrder.push_back(&w);
    std::stable_sort(m_windowOrder.begin(), m_windowOrder.end(), [](const TrackedWindow* a, const TrackedWindow* b) {
        if (a->isWidget != b->isWidget) return !a->isWidget;
        return a->zIndex < b->zIndex;
    });
    for (const TrackedWindow* w : m_windowOrder) {
        // A window counts for this screen only if the middle of its top edge, 1 pt down, lies on
        // it.
        if (!frame.contains({w->frame.midX(), w->frame.maxY() - 1})) continue;
        Support& s = next(SurfaceID::window(w->id), w->frame.maxY() - oy, w);
        for (const auto& r : w->visibleTop.ranges)
            if (auto local = localRange(r.lower, r.upper, frame)) s.ranges.push_back(*local);
        // Hands the slot back when no part of the window's top is visible here, so it is not
        // offered as a surface.
        if (s.ranges.empty()) --m_supportCount;
    }
    // The Dock bar of this screen.
    if (const auto bar = dockBar(); bar && frame.containsHalfOpen(bar->center())) {
        if (auto local = localRange(bar->minX(), bar->maxX(), frame))
            next(SurfaceID::dock(screen.id), bar->maxY() - oy, nullptr).ranges.push_back(*local);
    }
    // The ground, always last.
    Support& ground = next(SurfaceID::ground(screen.id), 0, nullptr);
    // The ground is listed even without visible ranges, so a figure resting on it can still find
    // its support.
    if (const auto ranges = visible(screen.id))
        for (const auto& r : *ranges)
            if (auto local = localRange(r.lower, r.upper, frame)) ground.ranges.push_back(*local);
    return {m_supports.data(), m_supportCount};
}

// Finds the surface a figure stands on, as a copy that survives later supports() calls. There is
// none when its window has gone, is covered along the top or belongs to another screen.
std::optional<PileFigureController::Support> PileFigureController::restingSupport(const Figure& f,
                                                                                 const ScreenInfo& screen) {
    for (const Support& s : supports(screen)) {
        switch (f.rest.kind) {
        case Rest::Kind::window:
            if (s.id == SurfaceID::window(f.rest.window)) return s;
            break;
        case Rest::Kind::dock:
            if (s.id == SurfaceID::dock(screen.id)) return s;
            break;
        case Rest::Kind::ground:
            if (s.id == SurfaceID::ground(screen.id)) return s;
            break;
        }
    }
    return std::nullopt;
}

// Rolls ball i towards the target as far as its surface and neighbours allow. Meeting a figure
// either stacks the two or stops the ball at the point of contact; a ball that really moves also
// turns and picks up snow.
bool PileFigureController::push(std::vector<Figure>& list, size_t i, const PileFigure& spec, OverlayWindow& overlay,
                                double target) {
    const ScreenInfo& screen = overlay.screenInfo();
    const double r = list[i].radii[0], h = list[i].x;
    const std::optional<Support> support = restingSupport(list[i], screen);
    // A ball stops with its whole width on the open stretch it stands on.
    double goal = target;
    if (support)
        if (const ClosedRange<double>* range = rangeContaining(support->ranges, h))
            goal = std::min(range->upper - r, std::max(target, range->lower + r));

    for (size_t j = 0; j < list.size(); ++j) {
        if (j == i) continue;
        const Figure& g = list[j];
        if (!sameSurface(g, list[i].rest)) continue;
        const double gx = g.x, s = g.radii[0] + r;
        // Only figures on the side the ball is heading for count. From 100 to a goal of 180, with
        // radii of 20 and 15, a figure at 200 is touched because 200 - 35 = 165 lies before the
        // goal.
        const bool touches = (goal > h && gx > h && goal > gx - s) || (goal <= h && gx < h && goal < gx + s);
        if (!touches) continue;
        // Stacking needs a free level, and both the pushed ball and the other figure's top ball
        // must have reached the minimum radius.
        if (int(g.radii.size()) < spec.levels && r >= spec.minStackRadius && g.radii.back() >= spec.minStackRadius) {
            // The larger ball becomes the base, so a smaller lone ball hops onto the pushed one.
            // In a tie, or against a figure already stacked, the pushed ball goes on top.
            if (g.radii.size() == 1 && g.radii[0] < r) {
                stack(list, j, i, spec);
            } else {
                stack(list, i, j, spec);
            }
            // Nothing may follow the stacking here: it has erased an entry, so i, j and g no
            // longer hold.
            return true;
        }
        // Later figures are tested against this shortened goal, so the nearest obstacle decides
        // where the ball stops.
        goal = goal > h ? std::min(goal, gx - s) : std::max(goal, gx + s);
    }
    if (std::abs(goal - h) <= 0.01) return false;

    Figure& f = list[i];
    f.x = goal;
    // Moving along a window changes the stored offset from its left edge, so the rest must be
    // renewed with x.
    if (support) f.rest = restOn(*support, goal, screen);
    // The turn comes before grow, so the distance is divided by the width the ball had while
    // rolling. grow comes last because it lays the node out at the new x.
    spin(*f.node, goal - h);
    grow(f, spec, screen);
    return true;
}

void PileFigureController::grow(Figure& f, const PileFigure& spec, const ScreenInfo& screen) {
    const double r0 = f.radii[0];
    // A ball at full size takes no snow from the pile, but the layout below still runs, as push
    // relies on it to show the move.
    if (r0 < spec.maxRadius) {
        const double ox = screen.overlayFrame.minX();
        SurfaceID surface = SurfaceID::ground(screen.id);
        if (f.rest.kind == Rest::Kind::window) surface = SurfaceID::window(f.rest.window);
        if (f.rest.kind == Rest::Kind::dock) surface = SurfaceID::dock(screen.id);
        // The snow under the ball's middle three quarters; its area grows by `pack` of that volume.
        const double v = take(surface, ox + f.x - 0.75 * r0, ox + f.x + 0.75 * r0);
        if (v * spec.pack > 0)
            f.radii[0] = std::min(std::sqrt(v * spec.pack / std::numbers::pi + r0 * r0), spec.maxRadius);
    }
    f.node->layout(f.radii, f.x, f.y, spec.nest);
}

void PileFigureController::spin(FigureNode& node, double distance) {
    if (node.balls.empty()) return;
    const double w = node.balls.front().body->bounds().width();
    if (!(w > 0)) return;
    // Rolling right turns clockwise by the distance over the radius.
    node.balls.front().spin -= distance * 2 / w;
}

void PileFigureController::melt(FigureNode& node) {
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    fade.duration = 0.6;
    node.root->addAnimation(fade, "melt");
    // The layer's own opacity goes to 0 too, otherwise it would show again between the end of the
    // fade at 0.6 s and its removal at 0.7 s.
    node.root->setOpacity(0);
    // The callback holds the root itself, so the fade can finish after the figure has left the
    // list.
    MainLoop::main().after(0.7, [root = node.root] { root->removeFromSuperlayer(); });
}

// Moves the single ball of figure a onto figure b, dresses b if that completes it, and removes a
// from the list. Indexes and references into the list are invalid afterwards.
void PileFigureController::stack(std::vector<Figure>& list, size_t a, size_t b, const PileFigure& spec) {
    Figure& moving = list[a];
    Figure& base = list[b];
    // The upper ball may shrink to fit: with topAtMost at 0.7, a ball of 18 landing on one of 20
    // becomes 14.
    const double top = std::min(base.radii.back() * spec.topAtMost, moving.radii[0]);
    base.radii.push_back(top);

    FigureNode& from = *moving.node;
    FigureNode& to = *base.node;
    if (!from.balls.empty()) {
        FigureNode::Ball ball = from.balls.front();
        // The starting point must be converted into the base's coordinates while the ball still
        // hangs in its old tree.
        const Point start = from.root->convertPoint(ball.body->position(), to.root.get());
        from.balls.clear();
        {
            Transaction::Scope transaction;
            to.root->addSublayer(ball.body);
            to.balls.push_back(ball);
        }
        to.layout(base.radii, base.x, base.y, spec.nest);
        if (!calm) {
            // Read after the layout, which has already put the ball in its final place; the hop
            // only animates towards it.
            const Point end = ball.body->position();
            KeyframeAnimation hop("position");
            Path path;
            path.moveTo(start);
            // The control point lies above the higher end, but the curve passes below it. From y
            // 20 to y 50 with a top radius of 15 it is at 76, and the ball is at 55.5 halfway.
            path.quadTo({(start.x + end.x) / 2, std::max(start.y, end.y) + 1.2 * top + 8}, end);
            hop.path = path;
            hop.duration = 0.32;
            hop.timingFunction = TimingFunction::easeOut();
            ball.body->addAnimation(hop, "hop");
            KeyframeAnimation squash("transform.scale.y");
            squash.values = {1.0, 1.0, 0.86, 1.04, 1.0};
            // The ball keeps its shape for the first 0.36 s of 0.45, so the squash begins just
            // after the 0.32 s hop has landed.
            squash.keyTimes = {0, 0.8, 0.88, 0.95, 1};
            squash.duration = 0.45;
            ball.body->addAnimation(squash, "squash");
        }
    }
    from.root->removeFromSuperlayer();

    if (int(base.radii.size()) >= spec.levels) {
        pop(spec, base.radii, calm ? Motion::immediate : Motion::animated, to);
        if (!calm) finishBurst(rule, base.radii, spec.nest, to);
        if (spec.chime) playSound(*spec.chime);
    }
    // Erased last, because moving and base are references into this list and erasing shifts or
    // destroys them.
    list.erase(list.begin() + std::ptrdiff_t(a));
}

void PileFigureController::pop(const PileFigure& spec, const std::vector<double>& radii, Motion motion,
                               FigureNode& node) {
    Transaction::Scope transaction;
    const std::vector<double> offsets = FigureNode::ballOffsets(radii, spec.nest);
    // Read once, so the delays of all pieces count from the same moment.
    const double now = Clock::current().media();
    for (const FigureDressing& item : spec.dressing) {
        // Pieces meant for a ball the figure does not have are skipped.
        if (item.level < 0 || size_t(item.level) >= radii.size()) continue;
        const double r = radii[size_t(item.level)];
        const Image image = AssetName::image(item.image);
        const double iw = image.pixelWidth(), ih = image.pixelHeight();
        // The holder sits at the attachment point and takes the spring's scale, while the piece
        // inside keeps the tilt and mirroring. A piece thus grows out of its anchor without the
        // spring touching its own transform.
        auto holder = Layer::make();
        holder->setPosition({item.at.x * r, item.at.y * r + offsets[size_t(item.level)]});
        auto piece = Layer::make();
        piece->setContents(image);
        piece->setContentsGravity(ContentsGravity::Resize);
        piece->setContentsScale(node.scale);
        piece->setAnchorPoint(item.anchor);
        // The width is in radii of the ball and the height follows the image: for a radius of 20,
        // a width of 0.5 and an image of 100 by 40 the piece is 10 by 4. The floor of 1 avoids
        // dividing by zero for an empty image.
        piece->setBounds({0, 0, item.width * r, item.width * r * ih / std::max(iw, 1.0)});
        piece->setPosition({0, 0});
        AffineTransform turn = AffineTransform::rotation(item.tilt);
        if (item.mirrored) turn = turn.scaled(-1, 1);
        piece->setTransform(turn);
        holder->addSublayer(piece);
        node.root->addSublayer(holder);
        node.dressing.push_back(holder);
        if (motion == Motion::animated) {
            // Each piece springs up after its own delay, held small until then.
            SpringAnimation spring("transform.scale");
            spring.from = 0.01;
            spring.to = 1.0;
            spring.damping = 9;
            spring.stiffness = 260;
            spring.mass = 0.6;
            spring.duration = spring.settlingDuration();
            spring.beginTime = now + item.delay;
            spring.fillMode = FillMode::Backwards;
            holder->addAnimation(spring, "pop");
        }
    }
}

void PileFigureController::finishBurst(const SettlingRule& burstRule, const std::vector<double>& radii, double nest,
                                       FigureNode& node) {
    const std::vector<double> offsets = FigureNode::ballOffsets(radii, nest);
    const double top = offsets.empty() ? 0 : offsets.back();
    const double rt = radii.empty() ? 0 : radii.back();
    auto emitter = EmitterLayer::make();
    emitter->setEmitterShape(EmitterShape::Line);
    // Just above half the figure's height. With the top ball's centre at 60 and a radius of 10,
    // the line lies at 38.5.
    emitter->setEmitterPosition({0, (top + rt) * 0.55});
    emitter->setEmitterSize(radii.empty() ? Size{40, 0} : Size{2 * radii.front(), 0});
    emitter->setRenderMode(EmitterRenderMode::Additive);
    emitter->setBeginTime(Clock::current().media());
    EmitterCell cell;
    cell.name = "burst";
    cell.contents = AssetName::image(burstRule.clumpTexture);
    cell.contentsScale = 2;
    cell.color = Color::rgba(1, 0.97, 0.85, 1);
    // Over the 0.18 s before births stop this makes about 16 flakes.
    cell.birthRate = 90;
    cell.lifetime = 0.9;
    cell.lifetimeRange = 0.3;
    cell.velocity = 70;
    cell.velocityRange = 40;
    cell.emissionLongitude = std::numbers::pi;
    cell.emissionRange = 0.8 * std::numbers::pi;
    cell.yAcceleration = -60;
    cell.scale = 0.22;
    cell.scaleRange = 0.1;
    cell.alphaSpeed = -1.1;
    cell.spin = 2;
    cell.spinRange = 4;
    emitter->setCells({cell});
    node.root->addSublayer(emitter);
    // A short puff: births stop after 0.18 s, the last flakes are gone 1.4 s later.
    MainLoop::main().after(0.18, [weak = std::weak_ptr<EmitterLayer>(emitter)] {
        auto e = weak.lock();
        if (!e) return;
        e->setBirthRate(0);
        // Flakes live at most 0.9 + 0.3 = 1.2 s, so none is cut off when the layer goes.
        MainLoop::main().after(1.4, [weak] {
            if (auto gone = weak.lock()) gone->removeFromSuperlayer();
        });
    });
}

}  // namespace tevra
