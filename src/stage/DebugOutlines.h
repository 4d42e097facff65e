#pragma once
// A developer aid ("debug.outlines"): draws each tracked window's outline on an overlay, coloured
// by its motion, and the open stretches of its top edge in green. Main thread.

#include <array>
#include <memory>
#include <vector>

#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"

namespace tevra {

class Layer;
class ShapeLayer;

class DebugOutlines {
public:
    DebugOutlines();

    // Container, hidden when created; the overlay shows it while the switch is on.
    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    void resize(double width, double height);
    // `screen`: the overlay's screen; window frames are global points.
    void update(const std::vector<TrackedWindow>& windows, const ScreenInfo& screen);

    const std::shared_ptr<ShapeLayer>& edges() const { return m_edges; }
    const std::shared_ptr<ShapeLayer>& frameLayer(MotionKind kind) const { return m_frameLayers[size_t(kind)]; }

private:
    std::shared_ptr<Layer> m_layer;
    std::shared_ptr<ShapeLayer> m_edges;
    std::array<std::shared_ptr<ShapeLayer>, 4> m_frameLayers;  // by MotionKind
};

}  // namespace tevra
