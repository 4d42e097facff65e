/*
 * Hangs rows of icicles from the top edges of windows that carry enough snow, grows and melts
 * them, and lets them fall when a window closes or shakes. A tick ages the spots of every listed
 * window's row against the snow pile above them, makes rows for newly deep windows and discards
 * melted ones. A new window list decides which rows fall, hide or come back. Both paths end in a
 * redraw, which places each row on its screen, drops covered icicles and rebuilds the outlines
 * only when a signature of what is visible has changed. Rows are keyed by window number and keep
 * their growth between calls, so the window list must be stored before rows are aged or drawn.
 */
#include "decorations/EaveController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/desktop/WindowServer.h"
#include "platform/render/Animation.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "platform/SplitMix64.h"
#include "state/EaveHangers.h"

namespace tevra {

namespace {
constexpr double kMinDrawnLength = 1.2;  // pt: shorter icicles are not drawn
constexpr double kKeepGrowthWithin = 12;  // pt a spot may move on a resize and keep its growth
constexpr double kScanStep = 16;          // pt between the pile samples that look for a new row
constexpr double kFallTime = 0.9;         // s

bool inAnyRange(const IntervalSet& set, double x) {
    return std::any_of(set.ranges.begin(), set.ranges.end(), [x](const auto& r) { return r.contains(x); });
}

bool blocked(const std::vector<Rect>& blockers, const Rect& r) {
    return std::any_of(blockers.begin(), blockers.end(), [&r](const Rect& b) { return b.intersects(r); });
}

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

int nearest(double v) { return int(std::round(v)); }
}  // namespace

// Half the icicle's width at t, from 0 at the root to 1 at the tip. At the root the powers are all
// 1, so a short stub (s = 1) is 1.2·w0 wide there and a long icicle (s = 0) is 1.27·w0, before the
// ripple.
double IcicleShape::halfWidth(double t) const {
    if (t >= 1) return 0;  // a sharp tip
    const double u = 1 - t;
    // The powers through one logarithm: this runs for every sample of every rebuilt icicle.
    const double lu = std::log(u), u2 = u * u, u4 = u2 * u2, u14 = u4 * u4 * u4 * u2;
    // s blends a blunt stub profile with a slender one made of two powers. The last term flares
    // the root only: u^14 has fallen to about 0.23 by t = 0.1.
    const double profile = 0.9 * s * std::exp(0.55 * lu) +
                           (1 - s) * (0.42 * std::exp(0.85 * lu) + 0.55 * std::exp(1.8 * lu)) + 0.3 * u14;
    // k whole waves run from root to tip, shifted by the spot's rate so neighbours differ. The
    // swing starts at a quarter, stops ramping up near t = 0.54, and the factor u fades it out
    // towards the tip.
    const double ripple =
        1 + A * std::sin(2 * std::numbers::pi * k * t + 9 * spot.rate) * std::min(1.0, 1.4 * t + 0.25) * u;
    // The floor keeps the two sides from meeting or crossing before the tip; only t = 1 gives
    // zero.
    return std::max(0.05, w0 * profile * ripple);
}

// The debug setting speeds up growing and melting 40 times; the fall keeps its own time. Without
// defaults the speed is 1.
EaveController::EaveController(const SceneServices& services, WindowServer* windowServer, const Defaults* defaults)
    : m_services(services),
      m_windowServer(windowServer),
      m_speed(defaults && defaults->boolValue("debug.icicles") ? 40 : 1) {}

EaveController::~EaveController() = default;

// Rows vanish here without a fall when the hangers go or the feature is switched off. An unchanged
// configuration returns at once.
void EaveController::configure(const Config& config) {
    if (config == m_config) return;
    const bool wasEnabled = std::exchange(m_config, config).enabled;
    if (!config.hangers || (wasEnabled && !config.enabled)) clear();
}

// MARK: - Rows and their life

void EaveController::layoutInto(uint32_t window, const EaveHangers& spec, double width, std::vector<EaveSpot>& out) {
    out.clear();
    // The seed depends on the window number alone, and no draw depends on the width. A resized
    // window therefore gets the same spots from the left, and only the right end of the row gains
    // or loses some.
    SplitMix64 random((uint64_t(window) * 0x9E3779B9ull) ^ 0x1C1C1E5ull);
    // A window narrower than twice keepClear gets no spots, because the first one already lies
    // past the end.
    const double end = width - spec.keepClear;
    double dx = spec.keepClear + random.nextUnit() * spec.spacing.lower;
    while (dx <= end) {
        EaveSpot spot;
        spot.dx = dx;
        const double q = random.nextUnit();  // short icicles are far more common than long ones
        // The cubic term pulls lengths down: q = 0.5 gives 0.075 + 0.106 = 0.18, so with lengths
        // from 10 to 30 the middle draw is about 13.6, not 20.
        spot.length = spec.length.lower + (0.15 * q + 0.85 * q * q * q) * spec.length.length();
        spot.width = random.next(spec.width.lower, spec.width.upper);
        // Between 0.6 and 1.4. Besides the growing speed, this one number sets the lean, the
        // ripple's phase and the wobble of the joining ice.
        spot.rate = 0.6 + 0.8 * random.nextUnit();
        out.push_back(spot);
        const double step = random.next(spec.spacing.lower, spec.spacing.upper);
        if (!(spec.spacing.upper > 0)) break;  // hangers without spacing would never get past one spot
        dx += step;
    }
}

std::vector<EaveSpot> EaveController::layoutSpots(uint32_t window, const EaveHangers& spec, double width) {
    std::vector<EaveSpot> spots;
    layoutInto(window, spec, width, spots);
    return spots;
}

// Lays the row out for the new width and hands each spot the growth of the nearest old one. An old
// spot at 40 with growth 0.7 passes 0.7 to a new spot at 45, while one at 53 starts from nothing.
// One old spot may serve several new ones.
std::vector<EaveSpot> EaveController::relayoutSpots(const std::vector<EaveSpot>& old, const TrackedWindow& window,
                                                    const EaveHangers& spec) {
    std::vector<EaveSpot> spots = layoutSpots(window.id, spec, window.frame.width());
    for (EaveSpot& spot : spots) {
        const EaveSpot* closest = nullptr;
        for (const EaveSpot& o : old)
            if (!closest || std::abs(o.dx - spot.dx) < std::abs(closest->dx - spot.dx)) closest = &o;
        spot.growth = closest && std::abs(closest->dx - spot.dx) < kKeepGrowthWithin ? closest->growth : 0;
    }
    return spots;
}

// Ages every spot by dt and tells whether any has growth left. With growTime 60, rate 1.2 and
// normal speed, a dt of 1 adds 0.02. The hangers must be set, as they are read without a check.
bool EaveController::grow(std::vector<EaveSpot>& spots, const TrackedWindow& window, double dt) const {
    const EaveHangers& spec = *m_config.hangers;
    bool any = false;
    for (EaveSpot& spot : spots) {
        // Each spot looks at the snow right above itself, so one end of a row can melt while the
        // other still grows.
        const double h = m_services.windowPileHeight(window.id, window.frame.minX() + spot.dx);
        const double change = spot.rate * dt * m_speed;
        spot.growth += h >= spec.minPile ? change / spec.growTime : -change / spec.meltTime;
        spot.growth = std::clamp(spot.growth, 0.0, 1.0);
        any = any || spot.growth > 0;
    }
    return any;
}

// Without a window server every window counts as gone, so a row whose window leaves the list is
// dropped rather than kept away.
bool EaveController::windowExists(uint32_t number) const {
    return m_windowServer && m_windowServer->windowExists(number);
}

// The pointer leads into the stored list and is good only until the next update replaces it.
const TrackedWindow* EaveController::listed(uint32_t number) const {
    for (const TrackedWindow& w : m_windows)
        if (w.id == number) return &w;
    return nullptr;
}

// Erasing invalidates this iterator alone, so a loop over the rows must take its successor before
// calling.
void EaveController::removeEave(std::map<uint32_t, Eave>::iterator it) {
    it->second.layer->removeFromSuperlayer();
    m_eaves.erase(it);
}

void EaveController::update(const std::vector<TrackedWindow>& windows) {
    // Stored even while disabled or without rows, because tick looks for new rows in this list.
    m_windows = windows;
    if (!m_config.enabled || m_eaves.empty()) return;
    Transaction::Scope transaction;
    for (auto it = m_eaves.begin(); it != m_eaves.end();) {
        const uint32_t number = it->first;
        Eave& eave = it->second;
        if (const TrackedWindow* window = listed(number)) {
            // The layer is shown again by the redraw at the end, once it is known that some icicle
            // is visible.
            eave.away = false;
            // Knocked again on every list while the shake goes on.
            if (window->motion == MotionKind::shaking) drop(number);
        } else if (!eave.away) {
            if (windowExists(number)) {
                // Another desktop or minimised: kept, hidden and frozen until it comes back.
                eave.away = true;
                eave.layer->setHidden(true);
                // With the signature emptied, the paths are built afresh when the window returns
                // with icicles to show. Growth stands still meanwhile, since tick ages listed
                // windows only.
                eave.drawn.clear();
            } else {
                // Must come before the row is removed: the falling copy takes its paths, colours
                // and parent from the row's layer.
                drop(number);  // closed: its icicles fall
                auto next = std::next(it);
                removeEave(it);
                it = next;
                continue;
            }
        }
        ++it;
    }
    redraw();
}

void EaveController::tick(double dt) {
    // The negated test turns away a NaN step as well as zero and negative ones.
    if (!m_config.enabled || !m_config.hangers || !(dt > 0)) return;
    const EaveHangers& spec = *m_config.hangers;
    // Update passes over rows already marked away, so the closing of such a window is noticed
    // here.
    for (auto it = m_eaves.begin(); it != m_eaves.end();) {
        auto next = std::next(it);
        if (it->second.away && !windowExists(it->first)) removeEave(it);  // closed while away: no fall
        it = next;
    }
    for (const TrackedWindow& window : m_windows) {
        const Rect& f = window.frame;
        auto it = m_eaves.find(window.id);
        if (it == m_eaves.end()) {
            // A coarse scan saves laying out a row for a window with little snow. A width of 100
            // with keepClear 10 is sampled at 10, 26, 42, 58, 74 and 90, stopping at the first
            // deep enough pile.
            bool deep = false;
            for (double x = f.minX() + spec.keepClear; x <= f.maxX() - spec.keepClear && !deep; x += kScanStep)
                deep = m_services.windowPileHeight(window.id, x) >= spec.minPile;
            if (!deep) continue;
            // A row none of whose spots grows is never made: no layers for nothing.
            layoutInto(window.id, spec, f.width(), m_newSpots);
            if (!grow(m_newSpots, window, dt)) continue;
            Eave eave = makeEave(window, spec);
            // Replaces the ungrown spots that makeEave laid out with the same spots carrying this
            // tick's growth.
            eave.spots.assign(m_newSpots.begin(), m_newSpots.end());
            m_eaves.emplace(window.id, std::move(eave));
            continue;
        }
        Eave& eave = it->second;
        // The new layout comes before the ageing, so the pile is sampled at the spots' new places.
        if (eave.width != f.width()) {
            eave.spots = relayoutSpots(eave.spots, window, spec);
            eave.width = f.width();
        }
        // A melted row that is still drawn lives one more tick, in which the redraw clears it.
        if (!grow(eave.spots, window, dt) && eave.drawn.empty()) removeEave(it);
    }
    redraw();
}

// Resets the row's growth and, if it was on show, lets a copy of it fall. The row itself stays in
// the map and can grow again. A row without growth returns early, so repeated knocks start no
// second fall.
void EaveController::drop(uint32_t window) {
    auto it = m_eaves.find(window);
    if (it == m_eaves.end()) return;
    Eave& eave = it->second;
    if (std::none_of(eave.spots.begin(), eave.spots.end(), [](const EaveSpot& s) { return s.growth > 0; })) return;

    // The paths are copied before they are cleared below. A hidden or undrawn row loses its growth
    // without any fall.
    const bool shown = !eave.layer->isHidden() && !eave.layer->path().isEmpty();
    const Path fill = shown ? eave.layer->path() : Path();
    const Path shade = shown ? eave.shade->path() : Path();
    for (EaveSpot& spot : eave.spots) spot.growth = 0;
    // The signature must describe what the paths hold. Left as it was, it would stop a melted row
    // from being told apart from one still drawn.
    eave.drawn.clear();
    Transaction::Scope transaction;
    eave.layer->setPath({});
    eave.shade->setPath({});
    eave.glint->setPath({});
    eave.layer->setHidden(true);

    Layer* parent = eave.layer->superlayer();
    if (m_config.calm || !shown || !parent || !MainLoop::hasMain()) return;
    // The copy is a sibling of the row's layer, not a child, so it goes on falling while the row
    // regrows or is removed. It carries the fill and the shade but no glint.
    auto copy = ShapeLayer::make();
    copy->setName("falling icicles");
    copy->setPath(fill);
    copy->setFillColor(eave.layer->fillColor());
    copy->setStrokeColor(eave.layer->strokeColor());
    copy->setLineWidth(eave.layer->lineWidth());
    copy->setLineJoin(eave.layer->lineJoin());
    copy->setContentsScale(eave.layer->contentsScale());
    copy->setAnchorPoint({0, 0});
    copy->setPosition(eave.layer->position());
    auto copyShade = ShapeLayer::make();
    copyShade->setPath(shade);
    copyShade->setFillColor(eave.shade->fillColor());
    copyShade->setContentsScale(eave.layer->contentsScale());
    copy->addSublayer(copyShade);
    parent->addSublayer(copy);

    // Free fall (700 pt/s² as y0 − 700·t²) sampled every 0.075 s, fading over its last 0.405 s.
    const double y0 = eave.layer->position().y;
    KeyframeAnimation fall("position.y");
    // Thirteen samples span twelve steps of 0.075 s, which is exactly the fall time. The last lies
    // 700 · 0.81 = 567 pt below the start.
    for (int i = 0; i <= 12; ++i) {
        const double t = 0.075 * i;
        fall.values.emplace_back(y0 - 700 * t * t);
    }
    fall.duration = kFallTime;
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    // 0.495 + 0.405 = 0.9, so the copy is fully faded just as the fall ends.
    fade.beginTime = 0.495;
    fade.duration = 0.405;
    AnimationGroup group;
    group.add(std::move(fall));
    group.add(std::move(fade));
    group.duration = kFallTime;
    // The end state is held until the timer below removes the copy; otherwise it could flash back
    // at its starting place, fully opaque.
    group.fillMode = FillMode::Forwards;
    group.removedOnCompletion = false;
    copy->addAnimation(group, "fall");
    // Holds only the copy: it goes also when the controller is gone.
    MainLoop::main().after(kFallTime, [copy] { copy->removeFromSuperlayer(); });
}

void EaveController::knockAll() {
    // Dropping never erases a row, so the loop may run over the map directly.
    for (auto& [number, eave] : m_eaves) drop(number);
}

void EaveController::clear() {
    for (auto& [number, eave] : m_eaves) eave.layer->removeFromSuperlayer();
    m_eaves.clear();
}

// MARK: - Shapes

IcicleShape EaveController::shape(const EaveSpot& spot) {
    IcicleShape s;
    s.spot = spot;
    s.growth = spot.growth;
    s.L = spot.growth * spot.length;
    // The root starts at 60% of its full width and widens with growth: width 6 at growth 0.5 gives
    // a half-width of 2.4.
    s.w0 = (0.6 + 0.4 * spot.growth) * spot.width / 2;
    // One sample per 0.6 pt, so 30 pt gives 50. The minimum of 10 keeps stubs smooth and the
    // divisions by n valid.
    s.n = std::max(10, int(s.L / 0.6));
    s.lean = (spot.rate - 1) * s.w0 * 0.8;  // fast growers lean right, slow ones left
    // About one ripple per 8 pt, at least one: 20 pt gives 3. Icicles of 8 pt or less have no
    // swing, so it has no effect on them.
    s.k = std::max(1, nearest(s.L / 8));
    s.A = s.L > 8 ? 0.12 : 0;
    // 1 up to a length of 4 pt, 0 from 11 pt on, and 0.5 at 7.5 pt, so a stub turns gradually into
    // a slender icicle as it grows.
    s.s = std::min(1.0, std::max(0.0, (11 - s.L) / 7));
    return s;
}

namespace {
// One side of an icicle, root first: side −1 is the left edge, +1 the right.
std::vector<Point> edge(const IcicleShape& shape, double side) {
    std::vector<Point> points;
    points.reserve(size_t(shape.n) + 1);
    for (int i = 0; i <= shape.n; ++i) {
        const double t = double(i) / shape.n;
        points.push_back({shape.centre(t) + side * shape.halfWidth(t), -t * shape.L});
    }
    return points;
}
}  // namespace

std::vector<Point> EaveController::leftEdge(const IcicleShape& shape) { return edge(shape, -1); }

std::vector<Point> EaveController::rightEdge(const IcicleShape& shape) { return edge(shape, 1); }

// Inner points act as control points and the curve passes through the midpoints between them,
// which leaves no corners. For (0,0), (2,2), (4,0) it runs straight to (1,1), bends to (3,1) and
// ends straight at (4,0). Fewer than two points add nothing.
void EaveController::addSmoothPath(const std::vector<Point>& points, Path& path) {
    if (points.size() < 2) return;
    path.moveTo(points[0]);
    path.lineTo(midpoint(points[0], points[1]));
    for (size_t i = 1; i + 1 < points.size(); ++i) path.quadTo(points[i], midpoint(points[i], points[i + 1]));
    path.lineTo(points.back());
}

// Coordinates are relative to the window's top left corner, with y negative downwards. An entry q
// in `joined` links visible icicle q to q + 1.
EaveController::Paths EaveController::paths(const std::vector<EaveSpot>& visible, const std::vector<int>& joined) {
    Paths out;
    // Each icicle's half-widths at t = i/n, sampled once for its outline and its shade.
    std::vector<IcicleShape> shapes;
    // Offsets rather than pointers, because the sample list may move in memory while it is still
    // being filled.
    std::vector<size_t> firstSample;
    std::vector<double> h;
    shapes.reserve(visible.size());
    firstSample.reserve(visible.size());
    for (const EaveSpot& spot : visible) {
        shapes.push_back(shape(spot));
        const IcicleShape& s = shapes.back();
        firstSample.push_back(h.size());
        for (int i = 0; i <= s.n; ++i) h.push_back(s.halfWidth(double(i) / s.n));
    }
    std::vector<Point> chain;
    // Fill: one closed outline per run of joined icicles, starting and ending in shoulders
    // 0.6 pt above the window's top, under the snow.
    for (size_t q = 0; q < visible.size(); ++q) {
        const IcicleShape& s = shapes[q];
        const double* hs = &h[firstSample[q]];
        const double dx = s.spot.dx, sh = 0.6 * s.growth + 1.2;
        // An empty chain means a new run begins here; after a join it still holds the previous
        // icicle, and no shoulder is wanted.
        if (chain.empty()) {
            chain.push_back({dx - s.w0 - sh, 0.6});
            chain.push_back({dx - s.w0 - 0.3 * sh, -0.4});
        }
        for (int i = 1; i <= s.n; ++i) {
            const double t = double(i) / s.n;
            chain.push_back({s.centre(t) - hs[i], -t * s.L});
        }
        // Both loops add the tip, where the half-width is zero. The doubled point is its own
        // midpoint, so the smoothed outline reaches the tip exactly instead of cutting it short.
        for (int i = s.n; i >= 1; --i) {
            const double t = double(i) / s.n;
            chain.push_back({s.centre(t) + hs[i], -t * s.L});
        }
        const bool join = q + 1 < visible.size() && std::find(joined.begin(), joined.end(), int(q)) != joined.end();
        if (join) {
            const IcicleShape& next = shapes[q + 1];
            const double xr = dx + s.w0, xl = next.spot.dx - next.w0, gap = xl - xr;
            // The less grown neighbour limits the ice between them: growths 1 and 0.2 give 1.2 pt,
            // two full ones 2.4 pt.
            const double depth = 1.5 * std::min(s.growth, next.growth) + 0.9;
            chain.push_back({xr + 0.6, -0.55 * depth});
            // One step per 4 pt or so: a gap of 20 gives 5 steps and 4 inner points. The minimum
            // of 2 leaves a middle point in the narrowest gap.
            const int o = std::max(2, int(gap / 4));
            for (int j = 1; j < o; ++j) {
                const double f = double(j) / o;
                // The strip hangs to the full depth in the middle and to 0.55 of it near the ends,
                // where it meets the points on either side. The first sine adds up to 0.35 pt of
                // unevenness.
                chain.push_back({xr + gap * f, 0.35 * std::sin(9 * f + 5 * s.spot.rate) -
                                                   (0.55 + 0.45 * std::sin(std::numbers::pi * f)) * depth});
            }
            chain.push_back({xl - 0.6, -0.55 * depth});
            // The chain is left open, so the next icicle carries on the same outline.
            continue;
        }
        chain.push_back({dx + s.w0 + 0.3 * sh, -0.4});
        chain.push_back({dx + s.w0 + sh, 0.6});
        addSmoothPath(chain, out.fill);
        out.fill.close();
        chain.clear();
    }
    // Shade: a strip down the right half of each icicle.
    for (size_t q = 0; q < visible.size(); ++q) {
        const IcicleShape& s = shapes[q];
        const double* hs = &h[firstSample[q]];
        chain.clear();
        for (int i = 0; i <= s.n; ++i) {
            const double t = double(i) / s.n;
            chain.push_back({s.centre(t) + 0.2 * hs[i], -t * s.L});
        }
        for (int i = s.n; i >= 0; --i) {
            const double t = double(i) / s.n;
            // Staying at 0.92 of the half-width keeps the strip inside the outline's edge.
            chain.push_back({s.centre(t) + 0.92 * hs[i], -t * s.L});
        }
        addSmoothPath(chain, out.shade);
        out.shade.close();
    }
    // Glint: a highlight down the left side of the longer icicles.
    for (const IcicleShape& s : shapes) {
        if (!(s.L > 4)) continue;
        chain.clear();
        for (int j = 0; j <= 8; ++j) {
            // Runs from t = 0.05 to 0.65, clear of the root and the tip.
            const double t = 0.05 + 0.075 * j;
            chain.push_back({s.centre(t) - 0.5 * s.halfWidth(t), -t * s.L});
        }
        addSmoothPath(chain, out.glint);
    }
    return out;
}

EaveController::Eave EaveController::makeEave(const TrackedWindow& window, const EaveHangers& spec) {
    Eave eave;
    eave.layer = ShapeLayer::make();
    eave.layer->setName("icicles");
    eave.layer->setAnchorPoint({0, 0});
    eave.layer->setFillColor(spec.fill);
    eave.layer->setStrokeColor(spec.outline);
    eave.layer->setLineWidth(0.75);
    eave.layer->setLineJoin(LineJoin::Round);
    eave.shade = ShapeLayer::make();
    eave.shade->setFillColor(spec.shade);
    eave.glint = ShapeLayer::make();
    // The glint is an open line, so it is stroked and not filled.
    eave.glint->setFillColor(Color::clear());
    eave.glint->setStrokeColor(spec.highlight);
    eave.glint->setLineWidth(0.9);
    eave.glint->setLineCap(LineCap::Round);
    // As sublayers, the shade and the glint move, hide and go away with the row's main layer.
    eave.layer->addSublayer(eave.shade);
    eave.layer->addSublayer(eave.glint);
    eave.spots = layoutSpots(window.id, spec, window.frame.width());
    eave.width = window.frame.width();
    eave.lastFrame = window.frame;
    return eave;
}

// MARK: - Drawing

void EaveController::redraw() {
    if (!m_config.enabled || !m_config.hangers) return;
    const OverlayMap& overlayMap = m_services.overlays();
    m_screens.clear();
    for (const auto& [number, overlay] : overlayMap) m_screens.push_back(overlay->screenInfo());
    Transaction::Scope transaction;
    for (auto& [number, eave] : m_eaves) {
        // Rows of absent windows stay hidden and untouched.
        if (eave.away) continue;
        if (const TrackedWindow* window = listed(number)) redrawEave(eave, *window);
    }
}

void EaveController::redrawEave(Eave& eave, const TrackedWindow& window) {
    const EaveHangers& spec = *m_config.hangers;
    const Rect& f = window.frame;
    eave.lastFrame = f;
    // The row hangs on the screen that holds the middle of the window's top.
    const std::optional<ScreenInfo> screen = ScreenInfo::containing(m_screens, {f.midX(), f.maxY()});
    OverlayWindow* overlay = nullptr;
    if (screen) {
        for (const auto& [number, o] : m_services.overlays())
            if (o->screenInfo().id == screen->id) {
                overlay = o.get();
                break;
            }
    }
    // Only hidden: the paths and the signature stay in step, so the row can reappear without being
    // rebuilt.
    if (!overlay) {
        eave.layer->setHidden(true);
        return;
    }

    // Windows in front and the program's own windows hide what lies under them; only those over
    // the band the icicles and the join strips take are kept.
    double longest = 3, widest = 0;
    for (const EaveSpot& spot : eave.spots) {
        longest = std::max(longest, spot.growth * spot.length);
        widest = std::max(widest, spot.width);
    }
    // The band reaches at least 3 pt down, the height tested for joins below, and a full icicle
    // width past both sides, so no window that could cover a piece is missed.
    const Rect band = Rect::fromEdges(f.minX() - widest, f.maxY() - longest, f.maxX() + widest, f.maxY());
    m_blockers.clear();
    for (const TrackedWindow& w : m_windows)
        if (w.zIndex < window.zIndex && w.frame.intersects(band)) m_blockers.push_back(w.frame);
    for (const TrackedWindow& w : m_services.ownWindows())
        if (w.frame.intersects(band)) m_blockers.push_back(w.frame);

    m_visible.clear();
    m_signature.clear();
    for (size_t i = 0; i < eave.spots.size(); ++i) {
        const EaveSpot& spot = eave.spots[i];
        const double x = f.minX() + spot.dx, L = spot.growth * spot.length;
        const double left = x - spot.width / 2, right = x + spot.width / 2;
        if (L < kMinDrawnLength || !inAnyRange(window.visibleTop, left) || !inAnyRange(window.visibleTop, right) ||
            blocked(m_blockers, Rect{left, f.maxY() - L, spot.width, L}))
            continue;
        m_visible.push_back(i);
        m_signature.push_back(int(i));
        // Lengths count in half points: 7.3 and 7.6 both give 15, while 7.8 gives 16. Slow growth
        // thus redraws only now and then.
        m_signature.push_back(nearest(2 * L));
    }
    m_joined.clear();
    for (size_t q = 0; q + 1 < m_visible.size(); ++q) {
        const size_t i = m_visible[q];
        if (m_visible[q + 1] != i + 1) continue;  // never across a hidden icicle
        const EaveSpot &a = eave.spots[i], &b = eave.spots[i + 1];
        if (b.dx - a.dx > spec.joinGap) continue;
        const double x0 = f.minX() + a.dx, x1 = f.minX() + b.dx;
        // Both roots must lie in one visible stretch; two separate stretches would mean something
        // covers the edge between them.
        const bool oneStretch = std::any_of(window.visibleTop.ranges.begin(), window.visibleTop.ranges.end(),
                                            [&](const auto& r) { return r.contains(x0) && r.contains(x1); });
        if (!oneStretch || blocked(m_blockers, Rect{x0, f.maxY() - 3, x1 - x0, 3})) continue;
        m_joined.push_back(int(q));
        // The complement is negative (0 gives −1, 1 gives −2), so a join cannot be mistaken for an
        // index or a length, which are not.
        m_signature.push_back(~int(q));
    }

    const std::shared_ptr<Layer>& interactive = overlay->interactive();
    // Index 0 puts the row beneath the overlay's other interactive layers. The parent changes only
    // when the row moves to another overlay.
    if (eave.layer->superlayer() != interactive.get()) interactive->insertSublayer(eave.layer, 0);
    if (eave.screen != screen->id) eave.screen = screen->id;
    eave.layer->setContentsScale(screen->scale);
    eave.glint->setContentsScale(screen->scale);
    const Rect& origin = screen->overlayFrame;
    // From screen to overlay coordinates: a window at x = 2100 on an overlay starting at 1920
    // lands at 180.
    eave.layer->setPosition({f.minX() - origin.minX(), f.maxY() - origin.minY()});
    eave.layer->setHidden(m_visible.empty());

    // A moved window needs only the new position, since the paths are relative to it.
    if (m_signature == eave.drawn) return;
    eave.drawn.assign(m_signature.begin(), m_signature.end());
    m_visibleSpots.clear();
    // The order must match m_visible, because the joins are positions in that list and not spot
    // numbers.
    for (size_t i : m_visible) m_visibleSpots.push_back(eave.spots[i]);
    Paths built = paths(m_visibleSpots, m_joined);
    eave.layer->setPath(built.fill);
    eave.shade->setPath(built.shade);
    eave.glint->setPath(built.glint);
}

}  // namespace tevra
