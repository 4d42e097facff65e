#pragma once
// The garland along the menu-bar band of one overlay: a container with the top band and the two
// side strands. The container shows only while the garland is wanted (`shown`), not suppressed
// and the band has contents. Main thread only.

#include <memory>

namespace tevra {

class Layer;

class MenuBarDrapeLayer {
public:
    MenuBarDrapeLayer();

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const std::shared_ptr<Layer>& top() const { return m_top; }
    const std::shared_ptr<Layer>& left() const { return m_left; }
    const std::shared_ptr<Layer>& right() const { return m_right; }

    bool shown = false;
    bool suppressed = false;
    void updateVisibility();

private:
    std::shared_ptr<Layer> m_layer;
    std::shared_ptr<Layer> m_top;
    std::shared_ptr<Layer> m_left;
    std::shared_ptr<Layer> m_right;
};

}  // namespace tevra
