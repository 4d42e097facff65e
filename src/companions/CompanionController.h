#pragma once
// The elf: a small animated sprite that stands on window tops, on the Dock and on the bottom of a
// screen, wanders between them (runs, leaps, climbs, throws a rope, swings), tramples the snow it
// walks through and falls when its window shakes or closes. It has no frame loop: every motion is a
// layer animation computed ahead (paths sampled 60 times a second), chained by one one-shot step
// timer. Everything it needs of the program reaches it through the closures the overlay manager
// binds. Main thread.
//
// Coordinates: global points, y up. The carrier layer stands at the current place's origin inside
// the overlay's interactive layer; the body (the sprite, anchored at its feet) inside the carrier.
// While carried or falling the carrier stands at the overlay's origin.
//
// The pointer: while the elf is out it is registered with the router; a press that moves more than
// 4 pt carries it, the release throws it, a press that does not move is a click (a resting elf waves).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "companions/CompanionPlace.h"
#include "platform/Image.h"
#include "platform/MainLoop.h"
#include "platform/Path.h"
#include "stage/DesktopLinks.h"
#include "stage/Hotspot.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "state/SettlingRule.h"
#include "snow/SurfaceID.h"
#include "state/Companion.h"

namespace tevra {

class EmitterLayer;
class Layer;
class SerialQueue;
class ShapeLayer;

// The frames of one loading run, by action.
struct FrameSet {
    std::map<CompanionAction, std::vector<Image>> frames;
};

class CompanionController final : public Hotspot {
public:
    // Moves snow where the elf walks: surface, global x, direction (-1 or +1), width in points.
    using TrampleFn = std::function<void(SurfaceID, double x, double direction, double width)>;
    // 64 uniformly random bits; the system's source unless a test fixes it.
    using RandomFn = std::function<uint64_t()>;

    CompanionController();
    ~CompanionController() override;
    CompanionController(const CompanionController&) = delete;
    CompanionController& operator=(const CompanionController&) = delete;

    // Set once by the overlay manager's start. `hotspots` is the manager's pointer router.
    std::weak_ptr<HotspotController> hotspots;
    OverlaysFn overlays = neutral::overlays;
    WindowPileHeightFn pileHeight = neutral::height;
    GroundHeightFn groundHeight = neutral::height;
    TrampleFn trample = [](SurfaceID, double, double, double) {};
    DockBarFn dockBar = neutral::dockBar;
    // The Dock's bar shows its own content (a desktop panel's labels and tray): legs dangling over
    // its edge would hide them, so the elf never sits there.
    std::function<bool()> dockShowsContent = [] { return false; };
    OwnWindowsFn ownWindows = neutral::windows;
    // The pointer, global points; none when unknown.
    std::function<std::optional<Point>()> pointerLocation = [] { return std::optional<Point>(); };
    RandomFn random;

    // Set by apply.
    SettlingRule rule = SettlingRule::neutral();
    const Companion* companion = nullptr;
    bool enabled = false;

    // The last window list given to updateWindows.
    const std::vector<TrackedWindow>& windows() const { return m_windows; }

    // After `companion` changed: a different elf record stops the elf, drops its art and places it anew.
    void companionDidSet(const Companion* previous);
    // Stores the list (filtered windows, then the desktop widgets) and, while enabled with an elf record,
    // spawns the elf or puts it back on its ledge.
    void updateWindows(const std::vector<TrackedWindow>& windows);
    // Stops the elf's timers and effects, removes its layers, forgets its place and press, and
    // unregisters from the pointer router.
    void stop();
    void respawn();

    // --- body (placing, riding, knocking off, occlusion) ---
    void spawn(const Companion& spec);
    void standOn(CompanionPlace place, double x);
    // Re-anchors on a place while the body keeps its spot on screen; the place's (origin x, y).
    std::optional<std::pair<double, double>> attach(CompanionPlace place, double x);
    std::optional<std::pair<Point, ScreenInfo>> detach();
    void reattach();
    void knockOff(Point velocity);
    // The feet, global points, as shown now.
    std::optional<Point> currentPosition() const;
    std::vector<Rect> frontRects() const;
    void updateOcclusion();
    // Share of the box covered by the rectangles, from a 6 × 10 grid of sample points.
    static double coveredFraction(const std::vector<Rect>& rects, const Rect& box);
    // The part of `frame` that no rectangle covers, as disjoint rectangles.
    static Path visibleMaskPath(const std::vector<Rect>& rects, const Rect& frame);

    // --- art, clips and kicked snow ---
    const std::map<CompanionAction, std::vector<Image>>* artOrLoad(const Companion& spec);
    static FrameSet loadFrames(const std::map<CompanionAction, CompanionClip>& clips);
    void playLoop(CompanionAction action);
    std::shared_ptr<EmitterLayer> makeKickEmitter(const Companion& spec) const;
    void setKicking(bool on);
    void tread(double width);

    // --- ledges and places ---
    std::vector<ScreenInfo> screens() const;
    std::vector<CompanionLedge> ledges() const;
    static std::vector<CompanionLedge> buildLedges(const std::vector<TrackedWindow>& windows,
                                                   const std::vector<TrackedWindow>& own,
                                                   const std::vector<ScreenInfo>& screens,
                                                   std::optional<Rect> dockBar, double bodyWidth,
                                                   double bodyHeight);
    struct Geometry {
        double originX = 0;
        double y = 0;
        ScreenInfo screen;
    };
    std::optional<Geometry> placeGeometry(CompanionPlace place, double x) const;

    // --- planner ---
    std::vector<Step> makePlan(const Companion& spec);
    std::vector<Step> runSteps(double& facing, double toX, double fromX) const;
    static std::vector<CompanionSwing> swingOptions(CompanionPlace place, uint32_t screen, double x, double y,
                                                    const IntervalSet& ranges,
                                                    const std::vector<CompanionLedge>& ledges,
                                                    const std::vector<TrackedWindow>& windows,
                                                    const std::vector<TrackedWindow>& own, const Companion& spec);
    static std::vector<CompanionRopeClimb> ropeOptions(CompanionPlace place, uint32_t screen, double x, double y,
                                                       const IntervalSet& ranges,
                                                       const std::vector<CompanionLedge>& ledges,
                                                       const std::vector<TrackedWindow>& windows,
                                                       const std::vector<TrackedWindow>& own,
                                                       const Companion& spec);

    // --- steps ---
    void advance();
    void schedule(double delay, std::function<void(CompanionController&)> action);
    void perform(const Step& step, const Companion& spec);
    void playOnce(CompanionAction action);
    static std::vector<Point> jumpArc(Point from, Point to, double lift);
    void flyArc(const std::vector<Point>& path, const ScreenInfo& screen);

    // --- rope and swing ---
    struct SwingSample {
        Point body;
        Point hand;
        double angle = 0;
    };
    static std::vector<SwingSample> swingArc(Point hook, Point hand, Point handOffset, double gravity);
    std::shared_ptr<Layer> ropeLayer(const Companion& spec, Point hook, Point hand, double toss);
    void pullRope();
    void dropRope();

    // --- fall ---
    void fall(const ScreenInfo& screen, std::optional<CompanionPlace> excluding, Point from, double vx, double vy);
    // `hidden`: the stretch of the screen's bottom the Dock's bar hides (widened by half the body).
    // A fall over it lands on the Dock's ledge where there is one, else beside the bar.
    static std::pair<std::vector<Point>, std::optional<CompanionPlace>> fallPath(
        const std::vector<CompanionLedge>& ledges, const ScreenInfo& screen, Point from, double vx, double vy,
        std::optional<ClosedRange<double>> hidden = std::nullopt);
    // The stretch of a screen's bottom the Dock's bar hides from the elf's feet, if it is on that screen.
    std::optional<ClosedRange<double>> hiddenGround(const ScreenInfo& screen) const;
    void endFall(CompanionPlace target, Point end);

    // --- pointer: carry and throw (points overlay-local) ---
    std::shared_ptr<OverlayWindow> hotspotOverlay() const override;
    bool hitTest(Point local) override;
    void mouseDown(Point local, double time) override;
    void mouseDragged(Point local, double time) override;
    void mouseUp(Point local, double time) override;
    void startCarry();

    struct Press {
        Point start;  // global
        double time = 0;  // media seconds
        Point grip;  // press point minus the feet
    };
    struct TrailPoint {
        Point point;  // global
        double time = 0;  // media seconds
    };

    // --- state, for the overlay manager's views and for tests ---
    const std::shared_ptr<Layer>& carrier() const { return m_carrier; }
    const std::shared_ptr<Layer>& body() const { return m_body; }
    const std::shared_ptr<EmitterLayer>& kick() const { return m_kick; }
    const std::shared_ptr<Layer>& rope() const { return m_rope; }
    std::optional<CompanionPlace> place() const { return m_place; }
    std::optional<uint32_t> screenID() const { return m_screenID; }
    const std::vector<Step>& plan() const { return m_plan; }
    void setPlan(std::vector<Step> plan) { m_plan = std::move(plan); }
    const std::map<CompanionAction, std::vector<Image>>& art() const { return m_art; }
    bool isLoading() const { return m_loading; }
    bool isClimbing() const { return m_climbing; }
    bool isObscured() const { return m_obscured; }
    bool isRestful() const { return m_restful; }
    double facing() const { return m_facing; }
    void setFacing(double f) { m_facing = f; }
    const std::vector<Rect>& frontLocal() const { return m_frontLocal; }
    const Rect& reachArea() const { return m_reachArea; }
    bool hasStepTimer() const { return m_timer.isActive(); }
    bool hasTreadTimer() const { return m_treadTimer.isActive(); }
    bool isCarried() const { return m_carried; }
    const std::optional<Press>& press() const { return m_press; }
    const std::vector<TrailPoint>& dragTrail() const { return m_dragTrail; }

private:
    // Uniform draws from `random`: closed [lo, hi], half-open [lo, hi), an index below n.
    double closed(double lo, double hi);
    double halfOpen(double lo, double hi);
    size_t pick(size_t n);

    const OverlayWindow* overlayFor(uint32_t screen) const;
    // Puts the carrier at a place's origin in its overlay (standOn and attach then set the body).
    void anchor(CompanionPlace place, const OverlayWindow& overlay, const Geometry& geometry);
    // Overlay-local rectangle the occlusion mask covers, around `near` (global).
    Rect maskArea(const ScreenInfo& screen, const Rect& near) const;
    std::optional<ScreenInfo> screenOf(uint32_t id) const;
    double clipLength(CompanionAction action, double fallback) const;
    double clipFps(CompanionAction action, double fallback) const;
    Point bodyPosition() const;  // presented
    void setContentsFrames(const std::vector<Image>& values, double duration);
    enum class Repeat { No, Yes };
    void playClip(CompanionAction action, Repeat repeat);
    void sit(const Companion& spec, double seconds);
    void leap(const Companion& spec, CompanionPlace place, double x);
    void leapFlight(CompanionPlace place, double x);
    void leapLanding(CompanionPlace place, double x, double originX, double offset);
    void climb(const Companion& spec, const CompanionClimb& c);
    void hopUp(double fromX, double fromY, double toX);
    void land();
    void relocate();
    void turn();
    void move(Point from, Point to, double duration);
    void ropeClimb(const Companion& spec, uint32_t window);
    void climbRope(const Companion& spec, double ropeX, double originX);
    void swing(const Companion& spec, uint32_t window, double hookX, double top);
    void swingFlight(Point hook, Point hand, Point handOffset);
    void swingClimb(const Companion& spec, Point hook, Point end);
    void stopKick();
    // Before the elf leaves its place for the air or the pointer: ends its step, plan, kicked snow,
    // rope and any relocation.
    void letGo();
    // Registration with the pointer router, through a stand-in the router may hold strongly.
    void enterRouter();
    void leaveRouter();
    // While carried: straightens the elf and forgets the trail once the pointer has rested 0.1 s.
    void settleCarry();
    // A job for later that runs only while this controller lives.
    std::function<void()> held(std::function<void(CompanionController&)> action);

    std::vector<TrackedWindow> m_windows;
    std::map<CompanionAction, std::vector<Image>> m_art;
    bool m_loading = false;
    std::shared_ptr<Layer> m_carrier;
    std::shared_ptr<Layer> m_body;
    std::shared_ptr<EmitterLayer> m_kick;
    std::shared_ptr<Layer> m_rope;
    std::optional<uint32_t> m_screenID;
    std::optional<CompanionPlace> m_place;
    bool m_climbing = false;
    double m_facing = 1;
    std::vector<Step> m_plan;
    TimerHandle m_timer;
    TimerHandle m_treadTimer;
    bool m_obscured = false;
    std::vector<Rect> m_frontLocal;
    std::vector<Rect> m_maskRects;  // reused: the front rectangles in the mask's coordinates
    Rect m_reachArea = Rect::null();
    bool m_restful = false;
    bool m_carried = false;
    std::optional<Press> m_press;
    std::vector<TrailPoint> m_dragTrail;  // oldest first, the last 0.1 s of a drag
    std::shared_ptr<Hotspot> m_hotspot;   // the stand-in registered with the router

    std::unique_ptr<SerialQueue> m_loader;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // weak holds of timers and loads
};

}  // namespace tevra
