#include "stage/OverlayRootView.h"

#include "platform/desktop/Panel.h"

namespace tevra {

OverlayRootView::OverlayRootView(Panel& panel) : m_panel(panel) {
    // Read at delivery time, so the routing may swap a callback while a press is under way.
    auto forward = [this](std::function<void(Point, double)> OverlayRootView::*callback) {
        return [this, callback](Point p, double time) {
            if (auto& handler = this->*callback) {
                auto keep = handler;  // the handler may replace itself
                keep(p, time);
            }
        };
    };
    m_panel.setMouseHandlers({forward(&OverlayRootView::onMouseDown), forward(&OverlayRootView::onMouseDragged),
                              forward(&OverlayRootView::onMouseUp)});
}

OverlayRootView::~OverlayRootView() { m_panel.setMouseHandlers({}); }

const std::shared_ptr<Layer>& OverlayRootView::layer() const { return m_panel.contentLayer(); }

}  // namespace tevra
