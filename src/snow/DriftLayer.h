#pragma once
// The drawing of the piles of one overlay: the window and ground piles in `layer`, the Dock pile
// in `dockLayer` (which lives in the overlay's Dock panel). Both are empty containers until the
// settling controller draws into them. Main thread only. Lengths in points.

#include <memory>

namespace tevra {

class Layer;

class DriftLayer {
public:
    DriftLayer();

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const std::shared_ptr<Layer>& dockLayer() const { return m_dockLayer; }
    // The overlay is now width × height points.
    void resize(double width, double height);

private:
    std::shared_ptr<Layer> m_layer;
    std::shared_ptr<Layer> m_dockLayer;
};

}  // namespace tevra
