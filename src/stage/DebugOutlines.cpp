/*
 * Sorts the tracked windows by motion into four paths, one per stroke colour, and gathers the open
 * stretches of their top edges in a fifth. The constructor builds the layers once; update() then
 * only replaces their paths. Paths use overlay coordinates, so resize() must give every sublayer
 * the container's bounds for them to line up.
 */
#include "stage/DebugOutlines.h"

#include "platform/Path.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"

namespace tevra {

namespace {
// The system palette's blue, yellow, orange, red and green.
constexpr Color kMotionColors[] = {
    Color::rgba(0 / 255.0, 122 / 255.0, 255 / 255.0),   // still
    Color::rgba(255 / 255.0, 204 / 255.0, 0 / 255.0),   // sliding
    Color::rgba(255 / 255.0, 149 / 255.0, 0 / 255.0),   // dragging
    Color::rgba(255 / 255.0, 59 / 255.0, 48 / 255.0),   // shaking
};
constexpr Color kEdgeColor = Color::rgba(52 / 255.0, 199 / 255.0, 89 / 255.0);
}  // namespace

DebugOutlines::DebugOutlines() : m_layer(Layer::make()), m_edges(ShapeLayer::make()) {
    m_layer->setHidden(true);
    m_layer->setName("debug outlines");
    for (size_t i = 0; i < m_frameLayers.size(); ++i) {
        auto shape = ShapeLayer::make();
        // The colour table, m_frameLayers and the MotionKind values share one index, so a new kind
        // has to be added to all of them.
        shape->setStrokeColor(kMotionColors[i]);
        shape->setFillColor(Color::clear());
        shape->setLineWidth(2);
        shape->setName(std::string("outlines ") + toString(MotionKind(i)));
        m_layer->addSublayer(shape);
        m_frameLayers[i] = std::move(shape);
    }
    m_edges->setStrokeColor(kEdgeColor);
    m_edges->setFillColor(Color::clear());
    m_edges->setLineWidth(5);
    m_edges->setLineCap(LineCap::Round);
    m_edges->setName("open edges");
    m_layer->addSublayer(m_edges);  // last, so the edges are drawn on top
}

void DebugOutlines::resize(double width, double height) {
    Transaction::Scope transaction;
    m_layer->setFrame({0, 0, width, height});
    for (const auto& sub : m_layer->sublayers()) sub->setFrame(m_layer->bounds());
}

void DebugOutlines::update(const std::vector<TrackedWindow>& windows, const ScreenInfo& screen) {
    const Rect& overlay = screen.overlayFrame;
    // Grown by 2 on each side, so a window just beyond the overlay's border is still drawn.
    const Rect visible = Rect(0, 0, overlay.width(), overlay.height()).insetBy(-2, -2);
    std::array<std::optional<Path>, 4> outlines;
    Path edges;
    for (const auto& w : windows) {
        // Global to overlay coordinates: with the overlay at x = 1920, a window at 2000 lands at
        // 80.
        const Rect local = w.frame.offsetBy(-overlay.minX(), -overlay.minY());
        if (!local.intersects(visible)) continue;
        auto& path = outlines[size_t(w.motion)];
        if (!path) path.emplace();
        // Half the line width inwards, which keeps the 2-point stroke inside the window's frame.
        path->addRect(local.insetBy(1, 1));
        const double top = w.frame.maxY() - overlay.minY();
        for (const auto& r : w.visibleTop.ranges) {
            // Centred 2 above the top edge, the 5-point line covers from 0.5 below it to 4.5
            // above.
            edges.moveTo({r.lower - overlay.minX(), top + 2});
            edges.lineTo({r.upper - overlay.minX(), top + 2});
        }
    }
    Transaction::Scope transaction;
    m_edges->setPath(edges);
    // A kind without windows gets an empty path, which removes its outlines from the previous
    // update.
    for (size_t i = 0; i < m_frameLayers.size(); ++i) m_frameLayers[i]->setPath(outlines[i].value_or(Path()));
}

}  // namespace tevra
