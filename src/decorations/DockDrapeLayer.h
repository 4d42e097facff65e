#pragma once
// The Dock garland of one overlay, drawn into its Dock panel. Hidden while it has no contents,
// which is always until the garland drawing exists. Main thread only.

#include <memory>

namespace tevra {

class Layer;

class DockDrapeLayer {
public:
    DockDrapeLayer();
    const std::shared_ptr<Layer>& layer() const { return m_layer; }

private:
    std::shared_ptr<Layer> m_layer;
};

}  // namespace tevra
