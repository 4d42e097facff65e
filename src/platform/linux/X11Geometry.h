#pragma once
// Pure rules of the X11 desktop backend, kept apart from the X calls so that tests can run them on
// plain numbers: the coordinate change at the backend's edge, visible frames from struts and work
// areas, window frames, the layer of a window, which window is the dock, where the panels stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    uint32_t firstOutput = 0;  // RandR output, 0 for a monitor without one
    std::string edid;          // that output's EDID block, empty when it has none
    std::string uuid;          // monitorUuid() of the above; empty without a name
};

// The lasting identity of a monitor: a version-5 UUID in upper case of its name and, when there is
// one, its EDID (which tells twin monitors on swapped connectors apart). Empty without a name.
std::string monitorUuid(std::string_view name, std::string_view edid);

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

// What a window reserves: its _NET_WM_STRUT_PARTIAL, else its plain _NET_WM_STRUT narrowed to the
// window's own span along that edge. (A plain strut nominally spans the whole root; taken so, icewm's
// taskbar on one monitor would shorten every monitor.) nullopt when it reserves nothing.
std::optional<Strut> reservedStrut(const std::vector<uint32_t>& partial, const std::vector<uint32_t>& plain,
                                   const PixelRect& window, PixelRect root);

// The monitor minus every strut that reaches into it. When no window reserves space at all but the
// window manager's work area (_NET_WORKAREA of the current desktop) is smaller than the root, the
// monitor cut by the work area on each side where one of the `shown` windows (the root's mapped
// children) lies in the margin the work area leaves there: fluxbox keeps its toolbar's space that
// way, on one monitor, while its work area shortens them all. With no shown window in any margin,
// the work area intersected with the monitor.
PixelRect visibleRect(const PixelRect& monitor, const std::vector<Strut>& struts, PixelRect root,
                      const std::optional<PixelRect>& workArea = std::nullopt,
                      const std::vector<PixelRect>& shown = {});

// The work area of one desktop from _NET_WORKAREA (x, y, width, height per desktop); nullopt when
// absent or empty.
std::optional<PixelRect> workAreaOf(const std::vector<uint32_t>& values, uint32_t desktop);

// _NET_FRAME_EXTENTS: the decorations a window manager draws around a client, pixels.
struct FrameExtents {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    static std::optional<FrameExtents> fromCardinals(const std::vector<uint32_t>& values);
};

// The frame of a window as the user sees it: its own outer rectangle grown by the extents its window
// manager publishes; without extents, the rectangle of `holder`, the manager's frame window holding
// it (its reparenting ancestor just below the root: i3 draws title bars and borders but publishes
// no extents, tiled or floating); without either, its own rectangle. A holder that does not
// contain the window is no frame of it.
PixelRect windowFrame(const PixelRect& window, const std::optional<FrameExtents>& extents,
                      const std::optional<PixelRect>& holder);

// Whether the rectangle spans a whole monitor.
bool coversAMonitor(const PixelRect& r, const std::vector<X11Monitor>& monitors);

// Whether a shown top-level window that no window manager lists joins the window list as a desktop
// widget: it is override-redirect, typed DESKTOP and smaller than every monitor (our countdown
// card, seen from any process). Our overlays, Dock strips and backdrops carry no desktop type, and
// a desktop-typed window spanning a monitor is the desktop itself.
bool isUnmanagedWidget(bool overrideRedirect, bool typedDesktop, const PixelRect& r,
                       const std::vector<X11Monitor>& monitors);

// The stacking layer of a window from its type and state. `coversMonitor`: the window spans a
// whole monitor (a desktop-type window that does not is a widget).
int windowLayer(WindowType type, const WindowStates& states, bool coversMonitor, bool overrideRedirect);

// Whether the rectangles together cover every pixel of `area` (an empty area counts as covered).
bool coveredBy(const PixelRect& area, const std::vector<PixelRect>& covers);

// The edge of `monitor` a bar lies along: it touches that edge (within 2 px) and is longer along it
// than across. nullopt for a bar that lies along no edge.
std::optional<ScreenEdge> dockEdge(const PixelRect& bar, const PixelRect& monitor);

// A mapped window that may be the dock, front to back in a list.
struct DockCandidate {
    PixelRect frame;
    bool typedDock = false;      // _NET_WM_WINDOW_TYPE_DOCK
    std::optional<Strut> strut;  // the space it reserves
    bool listedClient = false;   // an application window the window manager lists as a client
};

enum class DockEvidence { Shape = 1, Strut, Type };
struct DockChoice {
    size_t candidate = 0;  // index into the list
    size_t monitor = 0;    // index into the monitors
    ScreenEdge edge = ScreenEdge::Bottom;
    DockEvidence evidence = DockEvidence::Type;
};

// The dock, by one rule on every desktop. A candidate counts when it lies along an edge of the
// monitor holding its centre (dockEdge) and, strongest first:
//   1. is typed _NET_WM_WINDOW_TYPE_DOCK (tint2, i3bar);
//   2. reserves a strut on that edge (icewm's taskbar);
//   3. failing both, is no listed application window, spans at least a third of that edge and is
//      thin: at most an eighth of the monitor across it (fluxbox's toolbar: override-redirect, no
//      type, no strut). An application window never becomes the dock by its shape alone.
// Of the strongest kind, one along a bottom edge wins, else the frontmost.
std::optional<DockChoice> chooseDock(const std::vector<DockCandidate>& frontToBack,
                                     const std::vector<X11Monitor>& monitors);

// Whether the dock keeps its space free (else it hides itself): it reserves a strut or, found by its
// shape alone, lies outside the window manager's work area (fluxbox's toolbar).
bool reservesSpace(const DockCandidate& dock, DockEvidence evidence, const std::optional<PixelRect>& workArea);

// Where the panels above windows go in the stack. `Popup`: another program's window mapped while we
// run that holds no managed client (a window manager's desktop menu, a toolkit's menu or tooltip, a
// notification); `Other`: any other window (window manager frames, i3's override-redirect frames
// included, docks, desktop windows).
enum class StackRole { Own, Popup, Other };
struct StackEntry {
    uint32_t window = 0;
    StackRole role = StackRole::Other;
};
// The popup the panels go right below so that they stay over every other window without burying a
// menu: the lowest popup above the topmost other window. nullopt: on top of everything.
std::optional<uint32_t> panelCeiling(const std::vector<StackEntry>& bottomToTop);

}  // namespace tevra
