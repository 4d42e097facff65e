#pragma once
// Screens and tracked windows as plain values, for tests of the rules that read them.

#include <cstdint>

#include "platform/Geometry.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"

namespace tevra::test {

// A display of that frame (global points) with a menu-bar strip of `menuBar` pt along its top.
inline ScreenInfo screenInfo(uint32_t id, Rect frame, double menuBar = 24) {
    ScreenInfo s;
    s.id = id;
    s.frame = frame;
    s.overlayFrame = Rect(frame.minX(), frame.minY(), frame.width(), frame.height() - menuBar);
    s.menuBarHeight = menuBar;
    return s;
}

inline TrackedWindow trackedWindow(uint32_t id, Rect frame, int zIndex = 0) {
    TrackedWindow w;
    w.id = id;
    w.frame = frame;
    w.zIndex = zIndex;
    return w;
}

// The same with its whole top edge in view.
inline TrackedWindow openWindow(uint32_t id, Rect frame, int zIndex = 0) {
    TrackedWindow w = trackedWindow(id, frame, zIndex);
    w.visibleTop = IntervalSet{{{frame.minX(), frame.maxX()}}};
    return w;
}

}  // namespace tevra::test
