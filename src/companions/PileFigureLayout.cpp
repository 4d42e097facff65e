// Figures and blobs in line with the windows: riding window tops, hiding behind windows in front,
// and breaking into balls that fly off when their window shakes or goes away.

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
constexpr double kCoverInset = 3;     // pt the box shrinks before a window in front counts
constexpr double kKnockShare = 0.3;   // of the window's horizontal speed
constexpr double kKnockMax = 300;     // pt/s sideways at most
constexpr double kKnockUp = 120;      // pt/s upwards
constexpr double kShedTime = 0.75;    // s the dressing slides
constexpr double kShedRemoval = 0.8;  // s until the slid dressing is removed

bool frontOf(const TrackedWindow& a, const TrackedWindow& b) {
    if (a.isWidget != b.isWidget) return !a.isWidget;
    return a.zIndex < b.zIndex;
}

struct KnockOrder {
    std::shared_ptr<FigureNode> node;
    std::shared_ptr<OverlayWindow> overlay;
    Point velocity;
    uint32_t window = 0;
};
}  // namespace

bool PileFigureController::isCovered(const Figure& f, const ScreenInfo& screen,
                                     std::span<const TrackedWindow* const> windows) const {
    if (!figure) return false;
    const Rect box = bounds(f.radii, f.x, figure->nest)
                         .offsetBy(screen.overlayFrame.minX(), screen.overlayFrame.minY() + f.y)
                         .insetBy(kCoverInset, kCoverInset);
    return std::any_of(windows.begin(), windows.end(),
                       [&](const TrackedWindow* w) { return w->frame.intersects(box); });
}

const TrackedWindow* PileFigureController::frontWindowAt(Point p) const {
    const TrackedWindow* best = nullptr;
    for (const TrackedWindow& w : m_windows)
        if (w.frame.contains(p) && (!best || frontOf(w, *best))) best = &w;
    return best;
}

void PileFigureController::layoutFigures() {
    if (!figure) return;
    // A landing inside a run of launches lays out once, when the run is over.
    if (m_launching > 0) {
        m_layoutWanted = true;
        return;
    }
    const PileFigure& spec = *figure;
    std::vector<KnockOrder> orders;
    bool moved = false;
    {
        Transaction::Scope transaction;
        const OverlayMap& map = overlays();
        // What covers a figure on the ground or the Dock: every application window and our own.
        std::vector<const TrackedWindow*> covering;
        for (const TrackedWindow& w : m_windows)
            if (!w.isWidget) covering.push_back(&w);
        for (const TrackedWindow& w : m_ownWindows) covering.push_back(&w);
        for (const auto& [display, overlay] : map) {
            auto found = m_placed.find(display);
            if (found == m_placed.end()) continue;
            const ScreenInfo& screen = overlay->screenInfo();
            const Point o = screen.overlayFrame.origin;
            for (Figure& f : found->second) {
                if (isHeld(f) || f.flying) continue;
                Layer& root = *f.node->root;
                if (keepOffHiddenGround(f, screen)) moved = true;
                if (f.rest.kind != Rest::Kind::window) {
                    root.setHidden(isCovered(f, screen, covering));
                    continue;
                }
                const auto w = std::find_if(m_windows.begin(), m_windows.end(),
                                            [&](const TrackedWindow& t) { return t.id == f.rest.window; });
                if (w == m_windows.end()) {
                    // Minimised or on another desktop it waits hidden; closed, it knocks the figure off.
                    if (windowExists(f.rest.window)) root.setHidden(true);
                    else orders.push_back({f.node, overlay, {0, 0}, f.rest.window});
                    continue;
                }
                if (w->motion == MotionKind::shaking) {
                    orders.push_back({f.node, overlay, w->velocity, w->id});
                    continue;
                }
                // Rides the window; a narrower window holds it at its right edge, keeping dx.
                const double gx = w->frame.minX() + std::min(w->frame.width(), std::max(f.rest.dx, 0.0));
                f.x = gx - o.x;
                f.y = w->frame.maxY() - o.y;
                f.node->layout(f.radii, f.x, f.y, spec.nest);
                const bool onTop = std::any_of(w->visibleTop.ranges.begin(), w->visibleTop.ranges.end(),
                                               [&](const ClosedRange<double>& r) { return r.contains(gx); }) &&
                                   screen.frame.contains({gx, w->frame.maxY()});
                if (!onTop) {
                    root.setHidden(true);
                    continue;
                }
                m_front.clear();
                for (const TrackedWindow& t : m_windows)
                    if (!t.isWidget && (w->isWidget || t.zIndex < w->zIndex)) m_front.push_back(&t);
                for (const TrackedWindow& t : m_ownWindows) m_front.push_back(&t);
                root.setHidden(isCovered(f, screen, m_front));
            }
        }
        // Blobs stay on their spot of the window, shown only where that window is in front.
        for (auto it = m_splats.begin(); it != m_splats.end();) {
            Splat& s = it->second;
            const auto overlay = map.find(s.screen);
            const auto w = std::find_if(m_windows.begin(), m_windows.end(),
                                        [&](const TrackedWindow& t) { return t.id == s.window; });
            if (overlay == map.end() || w == m_windows.end()) {
                s.layer->removeFromSuperlayer();
                it = m_splats.erase(it);
                continue;
            }
            const Point p{w->frame.minX() + s.offset.x, w->frame.minY() + s.offset.y};
            const Point o = overlay->second->screenInfo().overlayFrame.origin;
            s.layer->setPosition({p.x - o.x, p.y - o.y});
            const bool own = std::any_of(m_ownWindows.begin(), m_ownWindows.end(),
                                         [&](const TrackedWindow& t) { return t.frame.contains(p); });
            s.layer->setHidden(frontWindowAt(p) != &*w || own);
            ++it;
        }
    }
    if (moved) scheduleSave();
    for (const KnockOrder& order : orders)
        knockOff(order.node, *order.overlay, order.window,
                 std::clamp(order.velocity.x * kKnockShare, -kKnockMax, kKnockMax), kKnockUp);
}

void PileFigureController::knockOff(const std::shared_ptr<FigureNode>& node, OverlayWindow& overlay, uint32_t window,
                                    double vx, double vy) {
    if (!figure) return;
    const PileFigure& spec = *figure;
    const ScreenInfo& screen = overlay.screenInfo();
    std::vector<Figure>* list = listOf(screen.id);
    if (!list) return;
    const auto it = std::find_if(list->begin(), list->end(), [&](const Figure& f) { return f.node == node; });
    if (it == list->end()) return;
    const Figure f = std::move(*it);
    list->erase(it);
    const bool animated = !calm && !f.node->root->isHidden();

    // Every ball becomes a figure of its own, its centre where it was.
    const std::vector<double> offsets = FigureNode::ballOffsets(f.radii, spec.nest);
    struct Parting {
        std::shared_ptr<FigureNode> node;
        double y;
        Point velocity;
    };
    std::vector<Parting> launches;
    for (size_t j = 0; j < f.radii.size(); ++j) {
        const double rj = f.radii[j];
        const double y = f.y + offsets[j] - rj;
        auto ball = std::make_shared<FigureNode>(spec, rule, screen.scale);
        ball->layout({rj}, f.x, y, spec.nest);
        overlay.interactive()->addSublayer(ball->root);
        list->push_back(Figure{f.x, y, {rj}, ball, f.rest, false});
        // The balls part: the bottom one straight, the others alternately left and right, higher.
        const double side = j == 0 ? 0 : (j % 2 == 1 ? -1 : 1);
        launches.push_back({ball, y, {vx + (50 + 30 * double(j)) * side, vy + 40 * double(j)}});
    }
    if (animated) {
        shedDressing(*f.node);
    } else {
        f.node->root->removeFromSuperlayer();
    }
    // The balls still name the window they left: a pass between two launches would knock them
    // off again, so the landings lay out once at the end.
    ++m_launching;
    for (const Parting& launch : launches)
        fly(launch.node, overlay,
            {.at = {f.x, launch.y},
             .velocity = launch.velocity,
             .leaving = window,
             .motion = animated ? Motion::animated : Motion::immediate});
    if (--m_launching == 0 && std::exchange(m_layoutWanted, false)) layoutFigures();
}

void PileFigureController::shedDressing(FigureNode& node) {
    Layer* parent = node.root->superlayer();
    if (!parent) return;
    std::vector<std::shared_ptr<Layer>> shed;
    {
        Transaction::Scope transaction;
        for (const FigureNode::Ball& ball : node.balls) ball.body->removeFromSuperlayer();
        for (size_t i = 0; i < node.dressing.size(); ++i) {
            const std::shared_ptr<Layer>& layer = node.dressing[i];
            const Point at = node.root->convertPoint(layer->position(), parent);
            layer->removeFromSuperlayer();
            layer->setPosition(at);
            parent->addSublayer(layer);
            const double side = i % 2 == 0 ? 1 : -1;
            BasicAnimation slide("position");
            slide.to = Point{at.x + (20 + 12 * double(i)) * side, std::max(at.y - 140, 0.0)};
            slide.timingFunction = TimingFunction::easeIn();
            BasicAnimation turn("transform.rotation.z");
            turn.to = side * 2.4;
            BasicAnimation fade("opacity");
            fade.from = 1.0;
            fade.to = 0.0;
            fade.beginTime = 0.3;
            fade.duration = 0.45;
            AnimationGroup group;
            group.duration = kShedTime;
            group.fillMode = FillMode::Forwards;
            group.removedOnCompletion = false;
            group.add(std::move(slide));
            group.add(std::move(turn));
            group.add(std::move(fade));
            layer->addAnimation(group, "shed");
            shed.push_back(layer);
        }
        node.root->removeFromSuperlayer();
        node.dressing.clear();
    }
    if (shed.empty()) return;
    MainLoop::main().after(kShedRemoval, [shed = std::move(shed)] {
        Transaction::Scope transaction;
        for (const auto& layer : shed) layer->removeFromSuperlayer();
    });
}

}  // namespace tevra
