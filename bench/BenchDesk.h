#pragma once
// Two 1920 × 1080 screens side by side, as the benchmarks of desktop features meet them.

#include <memory>
#include <vector>

#include "platform/Defaults.h"
#include "shell/DesktopLinks.h"
#include "shell/OverlayWindow.h"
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
