/*
 * Answers each scene query by calling the closure a test assigned for it. The lookup happens at
 * call time, so a test may swap an answer between two calls and the code under test sees the new
 * one. The hotspot controller is the exception: it is a plain shared pointer, null until set.
 */
#pragma once
// The scene's services as a test scripts them: every answer is a closure that gives the neutral
// value (nothing, 0, none) until the test sets it. Tests and benchmarks only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"

namespace tevra::test {

class FakeSceneServices final : public SceneServices {
public:
    // The result is a reference, so the closure must refer to something that outlives the call. A
    // lambda needs an explicit reference return type here; without one it returns a copy, and the
    // reference would be to a temporary.
    std::function<const OverlayMap&()> overlaysFn = neutral::overlays;
    std::function<double(uint32_t window, double x)> windowPileFn = neutral::height;
    std::function<double(uint32_t display, double x)> groundPileFn = neutral::height;
    std::function<const std::vector<TrackedWindow>&()> ownWindowsFn = neutral::windows;
    std::function<std::optional<Rect>()> dockBarFn = neutral::dockBar;
    std::function<const DisplaySet&()> blockedFn = neutral::displays;
    std::function<std::optional<Point>()> pointerFn = [] { return std::optional<Point>(); };
    std::function<bool(uint32_t window)> windowExistsFn = [](uint32_t) { return false; };
    std::shared_ptr<HotspotController> router;

    const OverlayMap& overlays() const override { return overlaysFn(); }
    double windowPileHeight(uint32_t window, double x) const override { return windowPileFn(window, x); }
    double groundPileHeight(uint32_t display, double x) const override { return groundPileFn(display, x); }
    const std::vector<TrackedWindow>& ownWindows() const override { return ownWindowsFn(); }
    std::optional<Rect> dockBar() const override { return dockBarFn(); }
    const DisplaySet& blockedScreens() const override { return blockedFn(); }
    std::optional<Point> pointerLocation() const override { return pointerFn(); }
    bool windowExists(uint32_t window) const override { return windowExistsFn(window); }
    std::shared_ptr<HotspotController> hotspots() const override { return router; }
};

}  // namespace tevra::test
