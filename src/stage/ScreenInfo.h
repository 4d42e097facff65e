#pragma once
// One display as the program sees it, in global points (origin bottom-left of the primary screen,
// y up). `overlayFrame` is the frame below the menu-bar strip (on X11: the top strut of a panel).

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {

class Screens;

struct ScreenInfo {
    uint32_t id = 0;  // display number, stable while the X server runs
    Rect frame;
    Rect overlayFrame;
    double scale = 1;          // pixels per point
    double menuBarHeight = 24;  // band drawn along the top edge; never 0
    std::optional<Rect> notch;

    // Every screen the desktop reports, in its order. Main thread.
    static std::vector<ScreenInfo> all(const Screens& screens);
    // The first screen containing the point, edges included.
    static std::optional<ScreenInfo> containing(const std::vector<ScreenInfo>& screens, Point p);
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

}  // namespace tevra
