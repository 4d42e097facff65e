#pragma once
// One window of the tracked list, as published to the overlay manager.

#include <cstdint>

#include "platform/Geometry.h"
#include "stage/IntervalSet.h"
#include "stage/MotionClassifier.h"

namespace tevra {

struct TrackedWindow {
    uint32_t id = 0;
    int32_t pid = 0;
    Rect frame;        // global points; a widget's bounds inset by 8 pt
    int zIndex = 0;    // 0 = frontmost, shared by windows, own windows and widgets
    Point velocity;    // points per second
    MotionKind motion = MotionKind::still;
    bool resized = false;
    IntervalSet visibleTop;
    bool isWidget = false;

    friend bool operator==(const TrackedWindow&, const TrackedWindow&) = default;
};

}  // namespace tevra
