#pragma once
// The plough that now and then drives once along the bottom of a screen, behind the windows, and
// pushes the ground pile ahead of its blade into a heap that grows, spills and throws off snow.
// One 20 Hz step timer serves every screen and exists only while a plough drives; the body's
// motion itself is an animation. Global points, y up; times in media seconds. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "platform/Color.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/Path.h"
#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"
#include "stage/ScreenInfo.h"
#include "snow/PileLayers.h"
#include "state/SettlingRule.h"

namespace tevra {

struct GroundSweeper;
class EmitterLayer;
class GradientLayer;
class Image;
class Layer;

// The heap's shape: a flat top `height` high over `flat` points in front of the blade, then a
// front slope falling 0.8 pt per point down to the ground line.
struct SweeperHeap {
    double height = 0;
    double flat = 0;
    friend bool operator==(const SweeperHeap&, const SweeperHeap&) = default;
};

// The three emitters that throw snow off the heap, each with one cell named "c", in the plough
// body's coordinates (origin at its bottom left on the ground line, x forward).
class HeapEffects {
public:
    HeapEffects(const Image& clump, Color colour, Layer& body, double speed);
    std::shared_ptr<EmitterLayer> roll;   // rolling over the heap's face
    std::shared_ptr<EmitterLayer> kick;   // kicked over its toe
    std::shared_ptr<EmitterLayer> spill;  // spilling past the blade
};

// What the plough does to the ground piles, beside the scene's services.
class GroundScraper {
public:
    // How full a display's ground pile is, 0...1, or none without one.
    virtual std::optional<double> groundFullness(uint32_t display) const = 0;
    // Clears a display's ground between two global x; answers the volume removed (pt²).
    virtual double scrapeGround(uint32_t display, double x0, double x1) = 0;
    // The plough's hold on a display's ground is released.
    virtual void releaseScrape(uint32_t display) = 0;

protected:
    ~GroundScraper() = default;
};

class GroundSweeperController {
public:

    // One drive on one screen.
    struct Run {
        std::weak_ptr<OverlayWindow> overlay;
        ScreenInfo screen;                   // as it was when the run started
        std::shared_ptr<Layer> body;         // anchor at its bottom left, in the ground layer
        std::shared_ptr<Layer> image;        // the picture, bobbing inside the body
        std::shared_ptr<PileLayers> heapLayers;
        double start = 0;                    // media seconds
        double fromX = 0, toX = 0;           // global x of the body's left edge, start and end
        double scraped = 0;                  // global x up to which the ground was scraped
        double carried = 0;                  // snow in the heap, pt²
        SweeperHeap drawn;
        std::shared_ptr<HeapEffects> effects;
        double intake = 0, spilling = 0;     // smoothed pt² per second
        double lastStep = 0;
    };

    struct Shape {
        double height = 0, flat = 0, spill = 0;
    };

    // What the manager decides: the plough record (it lives as long as its season), the season's
    // snow look for the heap, the pile depth scale and whether ploughs may drive.
    struct Config {
        const GroundSweeper* sweeper = nullptr;
        SettlingRule rule = SettlingRule::neutral();
        double depthScale = 1;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // Both services belong to the overlay manager that owns the controller and outlive it.
    GroundSweeperController(const SceneServices& services, GroundScraper& ground);
    ~GroundSweeperController();
    GroundSweeperController(const GroundSweeperController&) = delete;
    GroundSweeperController& operator=(const GroundSweeperController&) = delete;

    // Applies what differs from the last configuration: every run ends when the plough was added
    // or removed, or its picture, width, speed or push differ, and when ploughs may no longer drive.
    void configure(const Config& config);
    const Config& config() const { return m_config; }
    // May start a run on a screen; `now` in media seconds.
    void tick(double now);
    // Removes every run, its layers and its hold on the ground, and stops the step timer.
    void endAllRuns();
    // Starts a run at once on each active, unblocked screen with a ground pile and no run.
    void runNow(double now);

    void startRun(const GroundSweeper& spec, const std::shared_ptr<OverlayWindow>& overlay, double now);
    // Moves every heap on: scrapes, reshapes, redraws and retunes the emitters.
    void step(double now);
    void finishRun(uint32_t display);

    // The heap that `volume` pt² of snow makes under the height limit c and flat-top limit L, and
    // the snow that spills beyond it.
    static Shape heapShape(double volume, double c, double L);
    // The heap's outline and crest in body points, the blade at x = bladeX; `phase` churns the
    // surface. None for a heap 0.5 pt high or lower.
    using HeapPaths = std::pair<std::shared_ptr<const Path>, std::shared_ptr<const Path>>;
    static std::optional<HeapPaths> heapPath(double height, double flat, double bladeX, double phase);
    // The beacon's flashing glow: red, green, blue, alpha (amber when fewer than four are given).
    static std::shared_ptr<GradientLayer> beaconPulse(std::span<const double> components, double x, double y,
                                                      double radius);

    const std::map<uint32_t, Run>& runs() const { return m_runs; }
    const std::map<uint32_t, double>& lastRun() const { return m_lastRun; }
    bool hasTimer() const { return m_timer.isActive(); }

private:
    void sweeperChanged(const GroundSweeper* previous);
    // Starts a run on every active, unblocked screen without one for which `wants` holds.
    template <class Wants>
    void startRuns(double now, Wants wants);
    // The plough's drawn size: its set width, and the height its picture's aspect gives.
    Size bodySize(const GroundSweeper& spec) const;
    void dropRun(uint32_t display, Run& run);
    // The body's y in its overlay with its left edge at global x: on the Dock bar's top over the
    // bar, where the ground behind it is hidden, else on the ground.
    double deckY(const Run& run, double x) const;

    const SceneServices& m_services;
    GroundScraper& m_ground;
    Config m_config;
    std::map<uint32_t, Run> m_runs;
    std::map<uint32_t, double> m_lastRun;
    TimerHandle m_timer;
    Lifetime m_lifetime;  // ends the step timer with this
};

}  // namespace tevra
