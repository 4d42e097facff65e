#pragma once
// Hats on window tops. Every application window that is large enough and whose top-right corner
// can be seen wears a hat there, drawn into the overlay of its screen above all windows, so the
// controller itself withdraws hats that a window in front would cover. A shaken window or a fast
// pointer sweep knocks its hat off: the hat falls along a path computed once (60 samples a second)
// and played by the compositor, may come to rest on another window's snowy top as a lying hat
// that rides with it, and otherwise lands on the Dock bar or the screen's floor and fades. Some
// time after its life ends (`returnDelay`), the window gets a fresh hat.
//
// The pointer is watched by a global monitor only while a hat is worn or lying. Coordinates are
// global points, y up; layer positions are global points minus the overlay frame's origin. Knock
// and pointer-trail times are uptime seconds, animation begin times media seconds.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/desktop/Subscription.h"
#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"

namespace tevra {

class Layer;
class OverlayWindow;
class Pointer;
struct WindowCap;

// Where a hat sits on a window: all global.
struct CapPlacement {
    ScreenInfo screen;  // the screen that holds the hat
    Point anchor;       // the hat's anchor point
    Rect rect;          // the unrotated hat
    Rect hit;           // what the pointer must cross to knock it
};

class WindowCapController {
public:
    struct Cap {
        std::shared_ptr<Layer> layer;  // in one overlay's interactive layer
        uint32_t screen = 0;           // display of that overlay
        Rect hitRect = Rect::null();   // global; null while hidden
        Point anchor;                  // global position of the layer's anchor point
        uint32_t home = 0;             // the window that wore it
    };
    // A knocked hat resting on another window's top.
    struct Lying {
        Cap cap;
        uint32_t window = 0;
        double dx = 0;     // its anchor from that window's left edge
        double angle = 0;  // radians, kept while it lies
    };
    // A line a falling hat can land on.
    struct Surface {
        double y = 0;
        ClosedRange<double> x;
        std::optional<uint32_t> window;  // none: the Dock bar
    };
    // A computed fall: the anchor's positions at 60 samples a second, the start included.
    struct Fall {
        std::vector<Point> points;
        double duration = 0;  // s
        double endAngle = 0;  // radians
        bool landed = false;
        std::optional<uint32_t> landedOn;
    };

    // What the manager decides: the hat record (it lives as long as its season, for the process),
    // whether hats come without the drop and leave by fading where they are, and whether they show.
    struct Config {
        const WindowCap* cap = nullptr;
        bool calm = false;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // `services` and `pointer` outlive the controller (both belong to the overlay manager that owns
    // it); `pointer` feeds the knock monitor (null: hats are only shaken off).
    explicit WindowCapController(const SceneServices& services, Pointer* pointer = nullptr);
    ~WindowCapController();
    WindowCapController(const WindowCapController&) = delete;
    WindowCapController& operator=(const WindowCapController&) = delete;

    // Applies what differs from the last configuration: a new hat look puts every hat on again,
    // switching off takes them all off, switching on or off re-sends the last window list.
    void configure(const Config& config);
    const Config& config() const { return m_config; }

    // The last window list given to update.
    const std::vector<TrackedWindow>& windows() const { return m_windows; }
    const std::map<uint32_t, Cap>& worn() const { return m_worn; }
    const std::vector<Lying>& lying() const { return m_lying; }
    // Per window, the uptime from which it may wear a new hat; +infinity while its hat is out.
    const std::map<uint32_t, double>& knocked() const { return m_knocked; }
    bool isMonitoring() const { return bool(m_monitor); }
    size_t trailSize() const { return m_trail.size(); }
    bool hasReturnTimer() const { return m_returnTimer.isActive(); }

    // Places, keeps, throws or removes hats for the windows.
    void update(const std::vector<TrackedWindow>& windows);
    // Removes every worn and lying hat and stops the pointer monitor; scheduled returns stay,
    // markers of hats still out are forgotten.
    void clear();

    // The hat's place on a window, or none when the window may not wear one now.
    std::optional<CapPlacement> placement(const TrackedWindow& window, const std::vector<ScreenInfo>& screens) const;
    // A window in front of `window` (or one of our own) reaches into `rect` by more than 4 pt.
    bool isCovered(const TrackedWindow& window, const Rect& rect) const;
    // Hat size in points: the hat's set width and the height its picture gives.
    Size capSize(const WindowCap& spec) const;

    // For every mouse-moved or left-dragged event: a sweep through a hat knocks it off.
    void pointerMoved(Point p);
    // The lying hat holding `layer` falls again (only to the Dock bar or the floor), or vanishes
    // when it is hidden.
    void knockLying(const Layer* layer, Point velocity);

    // Landing lines for a hat leaving `windowLeft` on `screen`.
    std::vector<Surface> surfaces(uint32_t windowLeft, const ScreenInfo& screen, bool allowWindows) const;
    // The fall from `start` with the launch velocity `v` (pt/s) onto the highest crossed surface or
    // the floor; `h` is the hat's height.
    static Fall fallPath(const std::vector<Surface>& surfaces, Point start, Point v, double h, double floor);
    // The layer of a hat: its picture at `scale` pixels per point, anchored and tilted.
    std::shared_ptr<Layer> makeCapLayer(const WindowCap& spec, double scale) const;

private:
    // When the picture, width, anchor, offset or tilt differ, every hat is taken off and put on again.
    void capChanged(const WindowCap* previous);
    void wear(const CapPlacement& placement, uint32_t window, OverlayWindow& overlay);
    void move(Cap& hat, OverlayWindow& overlay, Point global);
    void updateLying(const WindowCap& spec, const std::vector<ScreenInfo>& screens);
    void setMonitoring(bool on);
    void scheduleReturn();
    void returnTimerFired();
    void fallEnded(uint32_t home);
    void fall(Cap hat, bool allowWindows, uint32_t windowLeft, Point velocity, double startAngle);
    void fade(const Cap& hat, double delay);
    OverlayWindow* overlayOf(uint32_t screen) const;
    const TrackedWindow* listed(uint32_t number) const;
    // Runs `job` after `seconds` while the controller lives; `layer` is kept alive until then.
    void later(double seconds, std::shared_ptr<Layer> layer, std::function<void(WindowCapController*)> job);

    const SceneServices& m_services;
    Pointer* m_pointer;  // not owned, may be null
    Config m_config;
    std::vector<TrackedWindow> m_windows;
    std::map<uint32_t, Cap> m_worn;
    std::vector<Lying> m_lying;
    std::map<uint32_t, double> m_knocked;
    Subscription m_monitor;
    std::vector<std::pair<Point, double>> m_trail;  // (global point, uptime), the last 0.08 s
    TimerHandle m_returnTimer;
    Lifetime m_lifetime;  // ends the delayed jobs and the monitor with this

    // Reused by every update and pointer event.
    std::vector<ScreenInfo> m_screens;
    std::vector<uint32_t> m_hitWorn;
    std::vector<const Layer*> m_hitLying;
};

}  // namespace tevra
