// Figures through the air: the whole path planned at 60 steps a second, played as one keyframe
// animation, and how it ends: standing on a window top, the Dock, another figure or the ground,
// or, for a hard-thrown ball, a splat that leaves a blob on the window face it hit.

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
constexpr int kMaxSteps = 900;         // 15 s in the air at most
constexpr double kGravityStep = 20;    // pt/s taken off vy every step (1200 pt/s²)
constexpr double kSideBounce = -0.45;  // vx kept off a side
constexpr double kTopBounce = -0.3;    // vy kept off the top
constexpr double kSplatSpeed = 1200;   // pt/s; a single ball this fast splats
constexpr double kHitOverlap = 2;      // pt two balls overlap before they meet
constexpr double kSpacingBand = 8;     // pt of height within which figures push apart
constexpr int kSpacingMoves = 3;
constexpr double kSplatLife = 5;       // s a blob lasts
constexpr double kSplatVanish = 0.16;  // s until a splatted figure's layer goes

struct SplatLook {
    double sx, sy;   // squash of the vanishing figure
    bool aboutBall;  // about the bottom ball's centre, else its base
    double burstX;   // share of vx the snow keeps
    double burstUp;  // pt/s upwards
};

SplatLook lookOf(PileFigureController::SplatKind kind) {
    switch (kind) {
    case PileFigureController::SplatKind::face: return {1.45, 1.3, true, 0.12, 90};
    case PileFigureController::SplatKind::wall: return {0.35, 1.4, true, -0.2, 140};
    case PileFigureController::SplatKind::plain: break;
    }
    return {1.6, 0.3, false, 0.35, 220};
}

bool frontOf(const TrackedWindow* a, const TrackedWindow* b) {
    if (a->isWidget != b->isWidget) return !a->isWidget;
    return a->zIndex < b->zIndex;
}

double largest(const std::vector<double>& radii) { return *std::max_element(radii.begin(), radii.end()); }

// Knuth's MMIX generator: the same seed always draws the same numbers.
struct Mmix {
    uint64_t state;
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) * 0x1.0p-53;
    }
};
}  // namespace

// MARK: - Planning

std::span<const PileFigureController::Segment> PileFigureController::flightSupports(const ScreenInfo& screen,
                                                                                     std::optional<uint32_t> leaving) {
    m_segmentCount = 0;
    auto add = [&](double height, double lower, double upper, std::optional<uint32_t> window) {
        if (m_segmentCount == m_segments.size()) m_segments.emplace_back();
        m_segments[m_segmentCount++] = {height, lower, upper, window};
    };
    for (const TrackedWindow& w : m_windows) {
        if (leaving == w.id || !w.frame.intersects(screen.frame)) continue;
        for (const auto& r : w.visibleTop.ranges) add(w.frame.maxY(), r.lower, r.upper, w.id);
    }
    if (const auto bar = dockBar(); bar && screen.frame.containsHalfOpen(bar->center()))
        add(bar->maxY(), bar->minX(), bar->maxX(), std::nullopt);
    return {m_segments.data(), m_segmentCount};
}

std::optional<size_t> PileFigureController::landingHit(const ScreenInfo& screen, std::span<const Candidate> candidates,
                                                       double x, double y, double r, double nest) {
    const Point centre{x - screen.overlayFrame.minX(), y - screen.overlayFrame.minY() + r};
    for (size_t n = 0; n < candidates.size(); ++n) {
        const Candidate& c = candidates[n];
        const std::vector<double>& radii = *c.radii;
        const std::vector<double> own =
            c.offsets.size() == radii.size() ? std::vector<double>() : FigureNode::ballOffsets(radii, nest);
        const std::vector<double>& offsets = own.empty() ? c.offsets : own;
        for (size_t j = 0; j < radii.size(); ++j)
            if (std::hypot(centre.x - c.x, centre.y - (c.y + offsets[j])) < radii[j] + r - kHitOverlap) return n;
    }
    return std::nullopt;
}

void PileFigureController::fly(const std::shared_ptr<FigureNode>& node, OverlayWindow& overlay,
                               std::optional<uint32_t> leaving, bool thrown, bool animated, bool save, double x,
                               double y, double vx, double vy) {
    if (!figure) return;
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
    // Reused from flight to flight; the ball heights are worked out once, not every step.
    size_t candidates = 0;
    if (thrown && single)
        for (const Figure& g : *list) {
            if (g.node == node || int(g.radii.size()) >= spec.levels || g.flying || !isShown(g)) continue;
            if (candidates == m_candidates.size()) m_candidates.emplace_back();
            Candidate& c = m_candidates[candidates++];
            c.x = g.x;
            c.y = g.y;
            c.radii = &g.radii;
            c.node = g.node;
            c.offsets = FigureNode::ballOffsets(g.radii, spec.nest);
        }
    const std::span<const Candidate> hits(m_candidates.data(), candidates);
    const std::span<const Segment> segments = flightSupports(screen, leaving);
    const Point of = screen.overlayFrame.origin;
    const Point start{x + of.x, y + of.y};
    const bool splatThrow = thrown && single && std::hypot(vx, vy) >= kSplatSpeed;

    // Windows under the ball at the start never take a splat, nor do those behind them.
    m_windowOrder.clear();
    for (const TrackedWindow& w : m_windows) m_windowOrder.push_back(&w);
    std::stable_sort(m_windowOrder.begin(), m_windowOrder.end(), frontOf);
    auto underStart = [&](uint32_t id) {
        return std::any_of(m_windows.begin(), m_windows.end(), [&](const TrackedWindow& w) {
            return w.id == id && w.frame.contains({start.x, start.y + r});
        });
    };

    const Rect& frame = screen.frame;
    const double left = frame.minX() + r, right = frame.maxX() - r, top = frame.maxY(), bottom = frame.minY();

    FlightPlan& plan = m_flight;
    plan.path.clear();
    plan.path.reserve(kMaxSteps + 2);
    plan.path.push_back(start);
    std::optional<FlightEnd> end;
    if (auto n = landingHit(screen, hits, start.x, start.y, r, spec.nest)) {
        end = FlightEnd::onFigure(int(*n));
        vx = vy = 0;
    }
    double px = start.x, py = start.y;
    for (int step = 0; !end && step < kMaxSteps; ++step) {
        const double prevY = py;
        vy -= kGravityStep;
        double nx = px + vx / kRate, ny = py + vy / kRate;
        auto finish = [&](FlightEnd e, double ex, double ey) {
            end = e;
            plan.path.push_back({ex, ey});
        };
        if (nx < left || nx > right) {
            nx = std::clamp(nx, left, right);
            if (splatThrow) {
                finish(FlightEnd::wall(), nx, ny);
                break;
            }
            vx *= kSideBounce;
        }
        if (ny + 2 * r > top && vy > 0) {
            if (splatThrow) {
                finish(FlightEnd::wall(), nx, top - 2 * r);
                break;
            }
            vy *= kTopBounce;
            ny = top - 2 * r;
        }
        if (auto n = landingHit(screen, hits, nx, ny, r, spec.nest)) {
            finish(FlightEnd::onFigure(int(*n)), nx, ny);
            break;
        }
        if (splatThrow) {
            const auto first = std::find_if(m_windowOrder.begin(), m_windowOrder.end(), [&](const TrackedWindow* w) {
                return w->frame.contains({nx, ny + r});
            });
            if (first != m_windowOrder.end() && !underStart((*first)->id)) {
                finish(FlightEnd::face(int(first - m_windowOrder.begin())), nx, ny);
                break;
            }
        }
        if (vy < 0) {
            std::optional<size_t> crossed;
            for (size_t i = 0; i < segments.size(); ++i) {
                const Segment& s = segments[i];
                if (s.lower <= nx && nx <= s.upper && prevY >= s.height && s.height >= ny &&
                    (!crossed || s.height > segments[*crossed].height))
                    crossed = i;
            }
            if (crossed) {
                finish(FlightEnd::surface(int(*crossed)), nx, segments[*crossed].height);
                break;
            }
            if (ny <= bottom) {
                finish(FlightEnd::ground(), nx, bottom);
                break;
            }
        }
        plan.path.push_back({nx, ny});
        px = nx;
        py = ny;
    }
    // Still in the air after 15 s: it ends where it is.
    plan.end = end.value_or(FlightEnd::ground());
    plan.velocity = {vx, vy};
    std::shared_ptr<FigureNode> target;
    if (plan.end.kind == FlightEnd::Kind::figure) target = hits[size_t(plan.end.index)].node;
    // The reused list holds no figure alive past its flight.
    for (Candidate& c : m_candidates) c.node.reset();

    std::vector<Point> local = plan.path;
    for (Point& p : local) p = {p.x - of.x, p.y - of.y};
    plan.duration = double(std::max<size_t>(local.size(), 2) - 1) / kRate;
    auto tiltOf = [&] { return -0.6 * (local.back().x - local.front().x) / r; };
    const Point last = local.back();
    auto takeOff = [&](Figure& f) {
        f.flying = animated;
        f.node->root->removeAnimation("held");
        f.node->root->setHidden(false);
    };

    if (splatThrow) {
        SplatKind kind = SplatKind::plain;
        std::optional<uint32_t> window;
        if (plan.end.kind == FlightEnd::Kind::face) {
            kind = SplatKind::face;
            window = m_windowOrder[size_t(plan.end.index)]->id;
        } else if (plan.end.kind == FlightEnd::Kind::wall) {
            kind = SplatKind::wall;
        }
        takeOff(*self);
        const double endVx = plan.velocity.x;
        if (!animated) {
            splat(node, display, kind, window, last.x, last.y + r, endVx);
            return;
        }
        plan.tilt = tiltOf();
        animateFlight(local, plan.duration, plan.tilt, *node);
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
    Rest rest = f.rest;
    switch (plan.end.kind) {
    case FlightEnd::Kind::surface: {
        const Segment& s = segments[size_t(plan.end.index)];
        if (s.window) {
            const auto w = std::find_if(m_windows.begin(), m_windows.end(),
                                        [&](const TrackedWindow& t) { return t.id == *s.window; });
            rest = Rest::onWindow(*s.window, plan.path.back().x - (w != m_windows.end() ? w->frame.minX() : 0));
        } else {
            rest = Rest::dock();
        }
        break;
    }
    case FlightEnd::Kind::figure: break;
    default: rest = Rest::ground(); break;
    }
    const double landY = plan.end.kind == FlightEnd::Kind::ground ? 0 : ny;
    if (!target) nx = spaced(*list, node.get(), nx, landY, largest(f.radii), frame.width());
    f.x = nx;
    f.y = landY;
    f.rest = rest;
    takeOff(f);
    if (animated && !target) local.back().x = nx;
    plan.tilt = tiltOf();
    if (!animated) {
        land(node, display, target, save);
        return;
    }
    animateFlight(local, plan.duration, plan.tilt, *node);
    MainLoop::main().after(plan.duration,
                           whileAlive([node, display, weakTarget = std::weak_ptr<FigureNode>(target), save](
                                          PileFigureController& c) { c.land(node, display, weakTarget.lock(), save); }));
}

double PileFigureController::spaced(const std::vector<Figure>& list, const FigureNode* self, double x, double y,
                                    double reach, double width) const {
    for (int moves = 0; moves < kSpacingMoves;) {
        bool moved = false;
        for (const Figure& o : list) {
            if (o.node.get() == self || o.flying) continue;
            const double clear = largest(o.radii) + reach;
            if (std::abs(o.y - y) < kSpacingBand && clear > std::abs(o.x - x)) {
                x = o.x <= x ? o.x + clear + 1 : o.x - (clear + 1);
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
    node.root->setPosition(path.back());
    node.root->addAnimation(along, "fly", now);
    if (node.balls.empty()) return;
    FigureNode::Ball& ball = node.balls.front();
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
                                const std::shared_ptr<FigureNode>& target, bool save) {
    if (!figure) return;
    const PileFigure& spec = *figure;
    std::vector<Figure>* list = listOf(display);
    const auto overlay = overlayOf(display);
    if (!list || !overlay) return;
    auto self = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == node; });
    if (self == list->end()) return;
    self->flying = false;
    if (target) {
        const auto base = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == target; });
        if (base != list->end() && int(base->radii.size()) < spec.levels) {
            stack(*list, size_t(self - list->begin()), size_t(base - list->begin()), spec);
            layoutFigures();
            if (save) scheduleSave();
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
    if (save) scheduleSave();
    updateHotspot();
}

void PileFigureController::squash(FigureNode& node) {
    KeyframeAnimation squash("transform.scale.y");
    squash.values = {1.0, 0.84, 1.05, 1.0};
    squash.keyTimes = {0, 0.3, 0.7, 1};
    squash.duration = 0.28;
    node.root->addAnimation(squash, "squash");
}

// MARK: - Splats

void PileFigureController::splat(const std::shared_ptr<FigureNode>& node, uint32_t display, SplatKind kind,
                                 std::optional<uint32_t> window, double x, double y, double vx) {
    std::vector<Figure>* list = listOf(display);
    const auto overlay = overlayOf(display);
    if (!list || !overlay) return;
    const auto self = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == node; });
    if (self == list->end()) return;
    const double r = self->radii.front();
    list->erase(self);
    if (calm) {
        node->root->removeFromSuperlayer();
    } else {
        splatAnimation(kind, *node);
    }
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
    squash.to = AffineTransform::translation(0, b).scaled(look.sx, look.sy).translated(0, -b);
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    AnimationGroup group;
    group.duration = 0.14;
    group.timingFunction = TimingFunction::easeOut();
    group.fillMode = FillMode::Forwards;
    group.removedOnCompletion = false;
    group.add(std::move(squash));
    group.add(std::move(fade));
    node.root->addAnimation(group, "splat");
    MainLoop::main().after(kSplatVanish, [root = node.root] {
        Transaction::Scope transaction;
        root->removeFromSuperlayer();
    });
}

void PileFigureController::leaveSplat(OverlayWindow& overlay, const TrackedWindow& window, double x, double y,
                                      double r) {
    auto container = Layer::make();
    auto blob = ShapeLayer::make();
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
        overlay.interactive()->insertSublayer(container, 0);
    }
    m_splats[container->identifier()] = {container, window.id, overlay.screenInfo().id,
                                         {x - window.frame.minX(), y - window.frame.minY()}};
    if (!calm) {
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

Path PileFigureController::snowballOutline(int64_t seed, double r) {
    Mmix random{uint64_t(seed) | 1};
    Path path;
    auto circle = [&](double cx, double cy, double radius) {
        path.addEllipse({cx - radius, cy - radius, 2 * radius, 2 * radius});
    };
    circle(0, 0, 0.8 * r);
    constexpr double tau = 2 * std::numbers::pi;
    for (int i = 0; i < 7; ++i) {
        const double angle = tau * i / 7 + 0.6 * random.next();
        const double distance = (0.7 + 0.4 * random.next()) * r;
        const double lobe = (0.22 + 0.22 * random.next()) * r;
        circle(distance * std::cos(angle), distance * std::sin(angle), lobe);
    }
    // Loose flecks apart from the blob.
    for (int i = 0; i < 5; ++i) {
        const double angle = tau * random.next();
        const double distance = (1.25 + 0.5 * random.next()) * r;
        const double drop = (0.06 + 0.08 * random.next()) * r;
        circle(distance * std::cos(angle), distance * std::sin(angle), drop);
    }
    return path;
}

}  // namespace tevra
