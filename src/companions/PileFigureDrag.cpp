// Picking a figure up with the pointer, carrying it over its display, and letting go: a single
// ball dropped on another figure is stacked there, anything else is thrown with the speed of the
// last tenth of a second, and a click puts it back.

#include <algorithm>
#include <cmath>

#include "companions/PileFigureController.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "stage/ScreenInfo.h"
#include "state/PileFigure.h"

namespace tevra {

namespace {
constexpr double kClickSlop = 3;        // pt the pointer may move in a click
constexpr double kTrailAge = 0.1;       // s of samples that give the release speed
constexpr double kStackBelow = 700;     // pt/s; faster releases throw even over a target
constexpr double kDropBelow = 60;       // pt/s; slower releases just drop
constexpr double kThrowMaxX = 1600;     // pt/s
constexpr double kThrowMaxY = 1300;     // pt/s
constexpr double kTouchGap = 4;         // pt between balls that still counts as touching
constexpr double kHoverHeight = 260;    // pt above a top ball that still aims at it
}  // namespace

std::shared_ptr<OverlayWindow> PileFigureController::overlayUnderPointer() const {
    // A drag stays with the display it began on.
    if (m_held) return overlayOf(m_held->screen);
    const std::optional<Point> pointer = pointerLocation();
    if (!pointer) return nullptr;
    for (const auto& [display, overlay] : overlays())
        if (isLive(*overlay) && overlay->screenInfo().frame.contains(*pointer)) return overlay;
    return nullptr;
}

std::shared_ptr<FigureNode> PileFigureController::figureAt(uint32_t display, Point p) const {
    auto it = m_placed.find(display);
    if (it == m_placed.end()) return nullptr;
    const double nest = figure ? figure->nest : 0;
    // The later of two overlapping figures is drawn above, so it is the one under the pointer.
    for (auto f = it->second.rbegin(); f != it->second.rend(); ++f)
        if (contains(*f, nest, p)) return f->node;
    return nullptr;
}

void PileFigureController::pickUp(OverlayWindow& overlay, Point point, double time) {
    if (!enabled || m_held) return;
    const uint32_t display = overlay.screenInfo().id;
    const std::shared_ptr<FigureNode> node = figureAt(display, point);
    if (!node) return;
    const std::vector<Figure>* list = listOf(display);
    const auto f = std::find_if(list->begin(), list->end(), [&](const Figure& g) { return g.node == node; });
    if (f == list->end()) return;
    const Point centre{f->x, f->y + f->radii.front()};
    m_held = Held{display, node, {point.x - centre.x, point.y - centre.y}, point, centre, {{centre, time}}, false};
    lift(*overlay.interactive(), calm ? Motion::immediate : Motion::animated, *node);
    updateHotspot();
}

void PileFigureController::lift(Layer& layer, Motion motion, FigureNode& node) {
    {
        // Carried above every other figure and blob.
        Transaction::Scope transaction;
        node.root->removeFromSuperlayer();
        layer.addSublayer(node.root);
    }
    if (motion == Motion::immediate) return;
    BasicAnimation grow("transform.scale");
    grow.to = 1.06;
    grow.duration = 0.12;
    grow.fillMode = FillMode::Forwards;
    grow.removedOnCompletion = false;
    node.root->addAnimation(grow, "held");
}

void PileFigureController::highlight(FigureNode& node, bool on) {
    for (const FigureNode::Ball& ball : node.balls) {
        Layer& body = *ball.body;
        // The body draws nothing itself: its circle casts the glow.
        if (on) body.setShadowPath(Path::ellipse(body.bounds()));
        body.setShadowColor(Color::white(1, 1));
        body.setShadowOffset({0, 0});
        body.setShadowRadius(7);
        body.setShadowOpacity(on ? 0.95 : 0);
    }
}

void PileFigureController::dragHeld(Point point, double time) {
    if (!m_held || !figure) return;
    const PileFigure& spec = *figure;
    const auto overlay = overlayOf(m_held->screen);
    const std::vector<Figure>* list = listOf(m_held->screen);
    if (!overlay || !list) return;
    const auto f = std::find_if(list->begin(), list->end(), [&](const Figure& g) { return g.node == m_held->node; });
    if (f == list->end()) return;
    const double r = f->radii.front();
    Held& held = *m_held;
    if (std::hypot(point.x - held.press.x, point.y - held.press.y) > kClickSlop) held.moved = true;
    // The bottom ball stays wholly on its display; the grip is kept for when the pointer comes back.
    const Rect& frame = overlay->screenInfo().frame;
    held.center = {std::min(std::max(point.x - held.grip.x, r), frame.width() - r),
                   std::min(std::max(point.y - held.grip.y, r), frame.height() - r)};
    held.trail.push_back({held.center, time});
    std::erase_if(held.trail, [&](const Held::Sample& s) { return s.time < time - kTrailAge; });
    {
        Transaction::Scope transaction;
        held.node->root->setPosition({held.center.x, held.center.y - r});
    }

    std::shared_ptr<FigureNode> target;
    if (held.moved && f->radii.size() == 1)
        if (const auto index = stackTarget(held, spec, r)) target = (*list)[*index].node;
    const std::shared_ptr<FigureNode> previous = m_aimed.lock();
    if (target == previous) return;
    if (previous) highlight(*previous, false);
    if (target) highlight(*target, true);
    m_aimed = target;
}

std::optional<size_t> PileFigureController::stackTarget(const Held& held, const PileFigure& spec, double r) const {
    auto it = m_placed.find(held.screen);
    if (it == m_placed.end()) return std::nullopt;
    const std::vector<Figure>& list = it->second;
    std::optional<size_t> best;
    double bestScore = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Figure& f = list[i];
        if (f.node == held.node || int(f.radii.size()) >= spec.levels || f.flying || !isShown(f)) continue;
        const std::vector<double> offsets = FigureNode::ballOffsets(f.radii, spec.nest);
        const double dx = held.center.x - f.x, dy = held.center.y - f.y;
        std::optional<double> score;
        for (size_t j = 0; j < f.radii.size(); ++j) {
            const double gap = std::hypot(dx, dy - offsets[j]) - (f.radii[j] + r);
            if (gap < kTouchGap && (!score || gap < *score)) score = gap;
        }
        if (!score) {
            // Hovering above the top ball.
            const double top = offsets.back(), rt = f.radii.back();
            if (dy > top && dy - top < kHoverHeight && std::abs(dx) < rt + 0.6 * r) score = std::abs(dx);
        }
        if (score && (!best || *score < bestScore)) {
            best = i;
            bestScore = *score;
        }
    }
    return best;
}

void PileFigureController::releaseHeld() {
    if (!m_held) return;
    const Held held = std::move(*m_held);
    m_held.reset();
    if (auto aimed = m_aimed.lock()) highlight(*aimed, false);
    m_aimed.reset();

    const auto overlay = overlayOf(held.screen);
    std::vector<Figure>* list = listOf(held.screen);
    auto f = list ? std::find_if(list->begin(), list->end(), [&](const Figure& g) { return g.node == held.node; })
                  : std::vector<Figure>::iterator();
    if (!figure || !overlay || !list || f == list->end()) {
        updateHotspot();
        return;
    }
    const PileFigure& spec = *figure;
    const double r = f->radii.front();
    if (held.moved) {
        Point v{0, 0};
        if (!held.trail.empty() && held.trail.back().time - held.trail.front().time > 0.01) {
            const double dt = held.trail.back().time - held.trail.front().time;
            v = {(held.trail.back().point.x - held.trail.front().point.x) / dt,
                 (held.trail.back().point.y - held.trail.front().point.y) / dt};
        }
        const double speed = std::hypot(v.x, v.y);
        const std::optional<size_t> target =
            speed < kStackBelow && f->radii.size() == 1 ? stackTarget(held, spec, r) : std::nullopt;
        if (target) {
            f->x = held.center.x;
            f->y = held.center.y - r;
            stack(*list, size_t(f - list->begin()), *target, spec);
            layoutFigures();
            scheduleSave();
            updateHotspot();
        } else {
            const Point throwV = speed < kDropBelow ? Point{0, 0}
                                                    : Point{std::clamp(v.x, -kThrowMaxX, kThrowMaxX),
                                                            std::clamp(v.y, -kThrowMaxY, kThrowMaxY)};
            fly(held.node, *overlay,
                {.at = {held.center.x, held.center.y - r},
                 .velocity = throwV,
                 .launch = Launch::thrown,
                 .motion = calm ? Motion::immediate : Motion::animated});
        }
    } else {
        // A click: back where it stood.
        held.node->root->removeAnimation("held");
        held.node->layout(f->radii, f->x, f->y, spec.nest);
    }
    updateHotspot();
}

}  // namespace tevra
