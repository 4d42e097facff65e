#pragma once
// Icicles under the snow on window tops. Each window whose pile gets deep enough carries an eave:
// a fixed row of icicle spots laid out from the window number, so a window always gets the same
// row. A spot grows while the pile above it is at least `minPile` deep and melts back while it is
// not. Shaking, closing, a shake of the snow or clearing the piles knocks the icicles off; they
// fall. Switching off, missing hangers or a season change removes them without a fall.
//
// Growth runs only in tick (every 2 s); the paths are rebuilt only when what they show changes
// (the drawn signature). Coordinates: global points, y up; an eave's paths are in its layer's
// space, x from the window's left edge and y 0 at the window's top, negative downward.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Path.h"
#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"

namespace tevra {

class Defaults;
class ShapeLayer;
class WindowServer;
struct EaveHangers;

// One icicle position of a row.
struct EaveSpot {
    double dx = 0;      // centre, from the window's left edge
    double length = 0;  // full length when grown
    double width = 0;   // full root width
    double rate = 1;    // growth speed factor, 0.6 ... 1.4
    double growth = 0;  // fraction grown, 0 ... 1

    friend bool operator==(const EaveSpot&, const EaveSpot&) = default;
};

// The shape values of one icicle at its current growth.
struct IcicleShape {
    EaveSpot spot;
    double growth = 0;
    double L = 0;      // current length
    double w0 = 0;     // half-width at the root
    int n = 10;        // sample steps along the length
    double lean = 0;   // sideways offset of the tip
    int k = 1;         // ripple count
    double A = 0;      // ripple amplitude
    double s = 0;      // stubbiness: 1 up to 4 pt long, 0 from 11 pt

    // Centre line and half-width at t, the fraction of the length from the root.
    double centre(double t) const { return spot.dx + lean * t * t; }
    double halfWidth(double t) const;
};

class EaveController {
public:
    struct Eave {
        std::vector<EaveSpot> spots;
        double width = 0;  // the window width the spots were laid out for
        std::shared_ptr<ShapeLayer> layer;  // body: fill and outline; parent of shade and glint
        std::shared_ptr<ShapeLayer> shade;
        std::shared_ptr<ShapeLayer> glint;
        std::optional<uint32_t> screen;  // the display it was last placed on
        std::vector<int> drawn;          // what the paths show; empty when nothing is drawn
        bool away = false;               // off the list but still existing (another desktop)
        Rect lastFrame;
    };
    struct Paths {
        Path fill, shade, glint;
    };

    // What the manager decides: the hangers (they live as long as their season), calm (reduce
    // motion: knocked icicles vanish without a fall) and whether icicles grow.
    struct Config {
        const EaveHangers* hangers = nullptr;
        bool calm = false;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // `services` belongs to the overlay manager that owns the controller and outlives it;
    // `windowServer` tells a closed window from one only off the list (null: every missing window
    // counts as closed); `defaults` answers "debug.icicles", read once here.
    explicit EaveController(const SceneServices& services, WindowServer* windowServer = nullptr,
                            const Defaults* defaults = nullptr);
    ~EaveController();
    EaveController(const EaveController&) = delete;
    EaveController& operator=(const EaveController&) = delete;

    // Applies what differs from the last configuration: every icicle goes, without a fall, when the
    // season has no hangers or icicles are switched off.
    void configure(const Config& config);
    const Config& config() const { return m_config; }

    // Growth and melt time factor: 40 with "debug.icicles", else 1.
    double speed() const { return m_speed; }
    // The rows by window number.
    const std::map<uint32_t, Eave>& eaves() const { return m_eaves; }
    const std::vector<TrackedWindow>& windows() const { return m_windows; }

    // Takes the new (filtered) window list: icicles of shaking windows drop, eaves of windows on
    // another desktop are put away, those of closed windows fall and go.
    void update(const std::vector<TrackedWindow>& windows);
    // Makes, relays, grows and melts the rows, then redraws; dt in seconds.
    void tick(double dt);
    // Knocks one window's icicles off: they fall unless `calm`.
    void drop(uint32_t window);
    // drop for every eave.
    void knockAll();
    // Removes every icicle and forgets all eaves, without a fall.
    void clear();
    // Places every row on its screen and rebuilds the paths whose picture changed.
    void redraw();

    // The row of a window: depends only on the number, the hangers and the width.
    static std::vector<EaveSpot> layoutSpots(uint32_t window, const EaveHangers& spec, double width);
    // A row for a new width; spots within 12 pt of an old one keep its growth.
    static std::vector<EaveSpot> relayoutSpots(const std::vector<EaveSpot>& old, const TrackedWindow& window,
                                               const EaveHangers& spec);
    static IcicleShape shape(const EaveSpot& spot);
    static std::vector<Point> leftEdge(const IcicleShape& shape);
    static std::vector<Point> rightEdge(const IcicleShape& shape);
    // A smooth curve through the midpoints of the points, starting and ending on the end points.
    static void addSmoothPath(const std::vector<Point>& points, Path& path);
    // The fill, shade and glint paths of the visible spots; `joined` holds q when visible spots
    // q and q + 1 are joined by a web.
    static Paths paths(const std::vector<EaveSpot>& visible, const std::vector<int>& joined);
    // A new eave for the window: its layers (in no tree yet) and its row.
    static Eave makeEave(const TrackedWindow& window, const EaveHangers& spec);

private:
    friend struct EaveControllerTestAccess;

    static void layoutInto(uint32_t window, const EaveHangers& spec, double width, std::vector<EaveSpot>& out);
    // Grows or melts the spots against the pile; true when any has growth left.
    bool grow(std::vector<EaveSpot>& spots, const TrackedWindow& window, double dt) const;
    bool windowExists(uint32_t number) const;
    const TrackedWindow* listed(uint32_t number) const;
    void redrawEave(Eave& eave, const TrackedWindow& window);
    void removeEave(std::map<uint32_t, Eave>::iterator it);

    const SceneServices& m_services;
    WindowServer* m_windowServer;  // not owned: the desktop outlives the overlay manager
    Config m_config;
    double m_speed = 1;
    std::map<uint32_t, Eave> m_eaves;
    std::vector<TrackedWindow> m_windows;

    // Reused by every tick and redraw, so that an unchanged picture allocates nothing.
    std::vector<EaveSpot> m_newSpots;
    std::vector<ScreenInfo> m_screens;
    std::vector<Rect> m_blockers;
    std::vector<size_t> m_visible;
    std::vector<int> m_joined;
    std::vector<int> m_signature;
    std::vector<EaveSpot> m_visibleSpots;
};

}  // namespace tevra
