#pragma once
// Two 1920 × 1080 screens side by side, as the benchmarks of desktop features meet them.

#include <memory>
#include <vector>

#include "platform/Defaults.h"
#include "stage/DesktopLinks.h"
#include "stage/OverlayWindow.h"
#include "stage/TrackedWindow.h"
#include "state/WinterSeason.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

namespace tevra::bench {

inline ScreenInfo screenAt(uint32_t id, double x) {
    ScreenInfo s;
    s.id = id;
    s.frame = {x, 0, 1920, 1080};
    s.overlayFrame = {x, 0, 1920, 1056};
    return s;
}

// 30 windows of 600 × 150 side by side in six columns and five rows over both screens, each one
// in front of the next, none covering another's top.
inline std::vector<TrackedWindow> windowGrid() {
    std::vector<TrackedWindow> windows;
    for (uint32_t i = 0; i < 30; ++i) {
        TrackedWindow w;
        w.id = 0x400000 + i;
        w.zIndex = int(i);
        w.frame = {20.0 + 640 * (i % 6), 40.0 + 200 * (i / 6), 600, 150};
        w.visibleTop = IntervalSet({{w.frame.minX(), w.frame.maxX()}});
        windows.push_back(w);
    }
    return windows;
}

// The two screens with real overlays to draw into, on a virtual main loop.
struct OverlayDesk {
    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    std::vector<ScreenInfo> screens{screenAt(1, 0), screenAt(2, 1920)};
    OverlayMap overlays;

    OverlayDesk() {
        for (const ScreenInfo& s : screens)
            overlays[s.id] = std::make_shared<OverlayWindow>(panels, s, winter.particles(), defaults);
    }
};

}  // namespace tevra::bench
