#pragma once
// The sleigh: now and then it crosses one screen along a shallow arc behind the windows, with its
// animated parts, a glowing trail, a bob and looping bells panned with it, and may let one
// present fall onto a window top, the Dock or the ground. Presents lie in front of the windows,
// ride their window, hide behind windows in front, fall off when it shakes or goes, and fade after
// a while. Global points, y up; times in media seconds. Main thread, except the loading of the
// part pictures on a background queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ClosedRange.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"
#include "stage/ScreenInfo.h"
#include "state/SettlingRule.h"

namespace tevra {

struct SkyFlyer;
struct FlyerPart;
struct FlyerTrail;
class AudioPlayer;
class EmitterLayer;
class Layer;
class SerialQueue;
class SoundPlayer;

class SkyFlyerController {
public:
    // 64 uniformly random bits; the system's source unless a test fixes it.
    using RandomFn = std::function<uint64_t()>;

    // The sleigh's path: its centre moves from fromX to toX at `speed` and rises by `arc` over
    // the middle of the way above `base`.
    struct FlightPlan {
        double fromX = 0, toX = 0, base = 0, arc = 0, speed = 0;
        double duration() const;
        // Fraction of the way after t seconds, 0...1.
        double progress(double t) const;
        Point position(double t) const;
        // The path's slope angle, positive while it rises, whatever the direction.
        double tilt(double t) const;
        double direction() const { return fromX <= toX ? 1 : -1; }
    };
    // The pictures of one part: its loop and its one-time action.
    struct PartArt {
        std::vector<Image> loop;
        std::vector<Image> action;
    };
    // A line a falling present can land on; `window` is none for the Dock.
    struct Surface {
        double y = 0;
        ClosedRange<double> x;
        std::optional<uint32_t> window;
    };
    // Where a present leaves the sleigh (`time` seconds into the flight) and where it should land.
    struct DropPlan {
        double time = 0;
        Point release;
        Point target;
    };
    // A present lying on the desktop.
    struct Drop {
        std::shared_ptr<Layer> layer;  // in the interactive layer of the panel of `screen`
        uint32_t screen = 0;
        std::optional<uint32_t> window;  // none on the Dock or the ground
        double dx = 0;                   // x minus the window's left edge at landing (ground: x)
        Point point;                     // bottom centre, as last shown
        double expires = 0;
    };
    struct Flight {
        std::weak_ptr<OverlayWindow> overlay;
        ScreenInfo screen;
        FlightPlan plan;
        double start = 0;
        std::shared_ptr<Layer> body;
        std::shared_ptr<Layer> trail;
        std::vector<TimerHandle> timers;  // end, sound fade-out, present release
        std::shared_ptr<AudioPlayer> sound;
    };
    struct Fall {
        std::vector<Point> points;
        std::optional<uint32_t> window;
    };

    // What the manager decides: the sleigh record (it lives as long as its season), the season's
    // snow look for the presents' puffs, calm (no new flights) and whether the sleigh may fly.
    struct Config {
        const SkyFlyer* flyer = nullptr;
        SettlingRule rule = SettlingRule::neutral();
        bool calm = false;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // `services` belongs to the overlay manager that owns the controller and outlives it.
    explicit SkyFlyerController(const SceneServices& services);
    ~SkyFlyerController();
    SkyFlyerController(const SkyFlyerController&) = delete;
    SkyFlyerController& operator=(const SkyFlyerController&) = delete;

    RandomFn random;
    // Null: SoundPlayer::shared().
    SoundPlayer* sounds = nullptr;

    // Applies what differs from the last configuration: the flight ends and the presents go when
    // the sleigh was added or removed, or its picture, drop, width or drop width differ, and when it
    // may no longer fly; switching on or off schedules the first flight afresh.
    void configure(const Config& config);
    const Config& config() const { return m_config; }
    const std::optional<double>& nextFlight() const { return m_nextFlight; }  // media seconds

    // Expires presents, pans the bells and schedules or starts a flight; `now` in media seconds.
    void tick(double now);
    // Presents follow, hide or fall with the (filtered) windows.
    void updateWindows(const std::vector<TrackedWindow>& windows);
    // Ends the flight and removes every present.
    void clear();
    // Ends any flight and starts one at once on the screen under the pointer, else on a random
    // active, unblocked screen.
    void flyNow(double now);

    // --- flights ---
    std::shared_ptr<OverlayWindow> pickOverlay(bool underPointer);
    // Loads the part pictures in the background, then builds the flight if it still may fly.
    void startFlight(const SkyFlyer& spec, const std::shared_ptr<OverlayWindow>& panel);
    static std::vector<PartArt> loadArt(const std::vector<FlyerPart>& parts);
    void buildFlight(const SkyFlyer& spec, const std::shared_ptr<OverlayWindow>& panel, const std::vector<PartArt>& art);
    static std::shared_ptr<Layer> partLayer(const FlyerPart& part, const std::vector<Image>& loop,
                                            const std::vector<Image>& action, double width, double height,
                                            double scale, double duration);
    static std::shared_ptr<EmitterLayer> trailLayer(const FlyerTrail& trail, const FlightPlan& plan,
                                                    const std::vector<double>& times, const OverlayWindow& panel,
                                                    double width, double height, double tilt, double now);
    void endFlight();
    static void fadeSound(const std::shared_ptr<AudioPlayer>& player, double seconds);

    // --- presents ---
    std::vector<Point> dropTargets(const ScreenInfo& screen, double margin) const;
    std::vector<Rect> obstacles(const ScreenInfo& screen) const;
    // One landing picked at random among those that fall clear of every obstacle; none without.
    std::optional<DropPlan> planDrops(const FlightPlan& plan, const std::vector<Point>& targets,
                                      const std::vector<Rect>& obstacles, double ox, double oy, double w, double h,
                                      const Rect& overlayFrame);
    void releaseDrop(const SkyFlyer& spec, const DropPlan& drop, const FlightPlan& plan,
                     const std::weak_ptr<OverlayWindow>& panel);
    std::vector<Surface> surfaces(const ScreenInfo& screen, bool includeWindows) const;
    // The ground pile's height for the falls.
    GroundHeightFn groundHeight() const;
    // Window tops (raised by 0.8 of their pile) and the Dock bar when its centre is on `screen`.
    static std::vector<Surface> landingSurfaces(const std::vector<TrackedWindow>& windows,
                                                const SceneServices& services, const ScreenInfo& screen);
    // The fall at 60 samples a second from `start` until it meets a surface, the ground, or 15 s
    // have passed.
    static Fall fallPath(const std::vector<Surface>& surfaces, const GroundHeightFn& ground, uint32_t display,
                         Point start, double vx, double vy, double floor);
    // The same fall for a keepsake, which sinks a fifth into the ground pile.
    static Fall keepsakeFallPath(const std::vector<Surface>& surfaces, const GroundHeightFn& ground,
                                 uint32_t display, Point start, double vx, double vy, double floor);
    static std::shared_ptr<Layer> makePresentLayer(const SkyFlyer& spec, double scale);
    static void animateFall(const std::shared_ptr<Layer>& layer, const std::vector<Point>& points,
                            const OverlayWindow& panel, bool wobble);
    // Lays the present down once its fall has ended.
    void settleDrop(const Fall& fall, const std::shared_ptr<Layer>& layer, const std::weak_ptr<OverlayWindow>& panel,
                    uint32_t display);
    void land(const std::shared_ptr<Layer>& layer, const OverlayWindow& panel, Point point);
    void expireDrops(double now);
    static void fadeOut(const std::shared_ptr<Layer>& layer, double delay);

    const std::optional<Flight>& flight() const { return m_flight; }
    const std::vector<Drop>& drops() const { return m_drops; }
    bool preparing() const { return m_preparing; }

private:
    void flyerChanged(const SkyFlyer* previous);
    // Uniform in lo...hi, both ends included.
    double closed(double lo, double hi);
    TimerHandle makeTimer(double seconds, std::function<void(SkyFlyerController&)> action);
    SoundPlayer& soundPlayer() const;

    const SceneServices& m_services;
    Config m_config;
    std::optional<double> m_nextFlight;
    std::vector<TrackedWindow> m_windows;
    std::optional<Flight> m_flight;
    std::vector<Drop> m_drops;
    bool m_preparing = false;
    std::unique_ptr<SerialQueue> m_loader;
    Lifetime m_lifetime;  // ends the timers and the loads' answers with this
};

}  // namespace tevra
