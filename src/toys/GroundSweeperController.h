#pragma once
// The plough that now and then clears the ground pile of a screen. For now only what the overlay
// manager drives, doing nothing yet. Main thread.

#include <functional>
#include <optional>

#include "shell/DesktopLinks.h"
#include "snow/SettlingRule.h"

namespace tevra {

struct GroundSweeper;

class GroundSweeperController {
public:
    // How full a display's ground pile is, 0...1, or none without one.
    using FullnessFn = std::function<std::optional<double>(uint32_t display)>;
    // Clears a display's ground between two global x; answers the volume removed (pt²).
    using ScrapeFn = std::function<double(uint32_t display, double x0, double x1)>;
    // The plough's hold on a display's ground is released.
    using EndedFn = std::function<void(uint32_t display)>;

    // Set once by the overlay manager's start.
    OverlaysFn overlays = neutral::overlays;
    FullnessFn fullness = [](uint32_t) { return std::optional<double>(); };
    GroundHeightFn groundHeight = neutral::height;
    ScrapeFn scrape = [](uint32_t, double, double) { return 0.0; };
    EndedFn ended = [](uint32_t) {};
    BlockedFn blocked = neutral::displays;

    // Set by apply.
    const GroundSweeper* sweeper = nullptr;
    SettlingRule rule = SettlingRule::neutral();
    double depthScale = 1;
    bool enabled = false;

    // After `sweeper` changed: every run ends when it was added or removed, or its picture, width,
    // speed or push differ.
    void sweeperChanged(const GroundSweeper* previous);
    // May start a run on a screen; `now` in media seconds.
    void tick(double now);
    // Removes every run, its layers and its hold on the ground, and stops the step timer.
    void endAllRuns();
    // Starts a run at once on each active, unblocked screen with a ground pile and no run.
    void runNow(double now);
};

}  // namespace tevra
