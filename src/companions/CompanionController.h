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

#include "companions/CompanionCarry.h"
#include "companions/CompanionFlight.h"
#include "companions/CompanionPlace.h"
#include "companions/CompanionPlanner.h"
#include "companions/CompanionRope.h"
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
    // A run from where the elf faces now; `facing` comes out as it faces at the end.
    std::vector<Step> runSteps(double& facing, double toX, double fromX) const;

    // --- steps ---
    void advance();
    void schedule(double delay, std::function<void(CompanionController&)> action);
    void perform(const Step& step, const Companion& spec);
    void playOnce(CompanionAction action);
    void flyArc(const std::vector<Point>& path, const ScreenInfo& screen);

    // --- fall ---
    void fall(const ScreenInfo& screen, std::optional<CompanionPlace> excluding, Point from, double vx, double vy);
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

    // The last window list given to updateWindows.
    const std::vector<TrackedWindow>& windows() const { return m_windows; }

private:
    friend struct CompanionControllerTestAccess;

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
    bool m_restful = false;
    CompanionCarry m_carry;
    CompanionRope m_rope;
    std::shared_ptr<Hotspot> m_hotspot;   // the stand-in registered with the router

    CompanionDraws m_draws{random};
    CompanionPlanner m_planner{m_draws};
    std::unique_ptr<SerialQueue> m_loader;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // weak holds of timers and loads
};

}  // namespace tevra
