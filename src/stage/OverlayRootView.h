#pragma once
// The content of an overlay panel: its root layer, and the three mouse callbacks that the pointer
// routing installs while the panel takes the mouse. Points are overlay-local (origin bottom-left
// of the overlay's screen, y up, in points), times the event's own in media seconds. A press, drag
// or release without a callback is dropped. Main thread only.

#include <functional>
#include <memory>

#include "platform/Geometry.h"

namespace tevra {

class Layer;
class Panel;

class OverlayRootView {
public:
    // Routes the panel's mouse events to the callbacks; `panel` must outlive the view.
    explicit OverlayRootView(Panel& panel);
    ~OverlayRootView();
    OverlayRootView(const OverlayRootView&) = delete;
    OverlayRootView& operator=(const OverlayRootView&) = delete;

    const std::shared_ptr<Layer>& layer() const;

    std::function<void(Point, double)> onMouseDown;
    std::function<void(Point, double)> onMouseDragged;
    std::function<void(Point, double)> onMouseUp;

private:
    Panel& m_panel;
};

}  // namespace tevra
