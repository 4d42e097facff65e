#pragma once
// Pure rules of the X11 desktop backend, kept apart from the X calls so that tests can run them on
// plain numbers: the coordinate change at the backend's edge, visible frames from struts, the layer
// of a window, the edge a dock lies on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/desktop/DockWindow.h"
#include "platform/desktop/WindowServer.h"

namespace tevra {

// A rectangle in X pixels: origin top left of the root window, y down.
struct PixelRect {
    int64_t x = 0, y = 0, width = 0, height = 0;
    int64_t right() const { return x + width; }
    int64_t bottom() const { return y + height; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct X11Monitor {
    uint32_t number = 0;  // the monitor's name atom
    std::string name;
    PixelRect rect;
    bool primary = false;
};

// The change from X pixels to global points: origin at the bottom left of the primary monitor, y up
// (y' = H - maxY for a primary monitor at the root's top left), divided by the backing scale.
struct X11Space {
    double originX = 0;  // primary monitor's left edge, pixels
    double bottomY = 0;  // primary monitor's bottom edge, pixels (y down)
    double scale = 1;

    Rect toGlobal(const PixelRect& r) const {
        return {(double(r.x) - originX) / scale, (bottomY - double(r.bottom())) / scale, double(r.width) / scale,
                double(r.height) / scale};
    }
    Point toGlobal(double x, double y) const { return {(x - originX) / scale, (bottomY - y) / scale}; }
    Point toPixels(Point p) const { return {p.x * scale + originX, bottomY - p.y * scale}; }
    PixelRect toPixels(const Rect& r) const;

    // From the monitors as sorted by orderMonitors (primary first); the root's size without any.
    static X11Space of(const std::vector<X11Monitor>& ordered, PixelRect root, double scale);
};

// The primary monitor first (RandR's primary flag, else the one at the root's top-left corner,
// else the first), then the others in RandR's order.
std::vector<X11Monitor> orderMonitors(std::vector<X11Monitor> monitors);

// Space reserved along the root's edges (_NET_WM_STRUT_PARTIAL; a plain _NET_WM_STRUT has full
// ranges), in pixels from the root's edge.
struct Strut {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    int64_t leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    int64_t topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    bool reservesSpace() const { return left > 0 || right > 0 || top > 0 || bottom > 0; }
    // From the property's cardinals: 12 (partial) or 4 (plain, spanning the whole root edge).
    static std::optional<Strut> fromCardinals(const std::vector<uint32_t>& values, PixelRect root);
};

// The monitor minus every strut that reaches into it.
PixelRect visibleRect(const PixelRect& monitor, const std::vector<Strut>& struts, PixelRect root);

// The stacking layer of a window from its type and state. `coversMonitor`: the window spans a
// whole monitor (a desktop-type window that does not is a widget).
int windowLayer(WindowType type, const WindowStates& states, bool coversMonitor, bool overrideRedirect);

// The edge of `monitor` a bar lies along: it touches that edge (within 2 px) and is longer along it
// than across. nullopt for a bar that lies along no edge.
std::optional<ScreenEdge> dockEdge(const PixelRect& bar, const PixelRect& monitor);

}  // namespace tevra
