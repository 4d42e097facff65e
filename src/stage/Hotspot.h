#pragma once
// A desktop object that can be pressed, dragged and thrown although the overlays let clicks
// through: the tree, the elf, the keepsakes, the snowmen. Points are overlay-local (origin
// bottom-left of the overlay's screen, y up); times are when the event happened, in media seconds,
// which may be a little before it is handled. Main thread only.

#include <memory>

#include "platform/Geometry.h"

namespace tevra {

class OverlayWindow;

class Hotspot {
public:
    virtual ~Hotspot() = default;
    // The overlay the object is drawn on now; null when it is not clickable.
    virtual std::shared_ptr<OverlayWindow> hotspotOverlay() const = 0;
    virtual bool hitTest(Point local) = 0;
    virtual void mouseDown(Point local, double time) = 0;
    virtual void mouseDragged(Point local, double time) = 0;
    virtual void mouseUp(Point local, double time) = 0;
};

}  // namespace tevra
