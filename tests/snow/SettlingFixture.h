#pragma once
// Screens, windows and a controller on two 1000-pt screens for the settling tests.

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "platform/Defaults.h"
#include "stage/OverlayWindow.h"
#include "snow/SettlingController.h"
#include "state/WinterSeason.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

namespace tevra::test {


inline ScreenInfo screenAt(uint32_t id, double x, double width = 1000) {
    ScreenInfo s;
    s.id = id;
    s.frame = {x, 0, width, 800};
    s.overlayFrame = {x, 0, width, 776};
    return s;
}

inline TrackedWindow windowAt(uint32_t id, Rect frame, int z = 0) {
    TrackedWindow w;
    w.id = id;
    w.frame = frame;
    w.zIndex = z;
    w.visibleTop = IntervalSet({{frame.minX(), frame.maxX()}});
    return w;
}

inline DockInfo dockOn(uint32_t screen, Rect bar, bool holdsPile = true) {
    DockInfo d;
    d.screenID = screen;
    d.bar = bar;
    d.corner = {6, 2};
    d.holdsPile = holdsPile;
    return d;
}

inline double volume(const DriftHeightMap& m) { return 2 * std::accumulate(m.heights.begin(), m.heights.end(), 0.0); }

inline CornerShape squareCorner(const TrackedWindow&) { return {0, 2}; }

// A controller on two 1000-pt screens side by side, with square window corners and a rule of
// 20-pt piles that fill in 60 s; a virtual loop gives it its clock and delayed renders.
class SettlingFixture : public testing::Test {
protected:
    SettlingFixture() { makeController(); }
    // A new controller in place of the old one, for tests whose cases each need a fresh one.
    void makeController() {
        SettlingRule rule;
        rule.windowMaxHeight = 20;
        rule.groundMaxHeight = 20;
        rule.fillTime = 60;
        settling = std::make_unique<SettlingController>(rule);
        settling->screens = {screenAt(1, 0), screenAt(2, 1000)};
        settling->windowCorner = squareCorner;
    }
    // The controller reconfigured with one change to its current configuration.
    template <class Change>
    void reconfigure(Change change) {
        SettlingController::Config config = settling->config();
        change(config);
        settling->configure(config);
    }
    DriftHeightMap& map(SurfaceID id) {
        DriftHeightMap* m = settling->map(id);
        EXPECT_NE(m, nullptr) << id;
        static DriftHeightMap none;
        return m ? *m : none;
    }
    // Overlays on both screens, so that render draws.
    void addOverlays() {
        for (const ScreenInfo& s : settling->screens)
            overlays[s.id] = std::make_shared<OverlayWindow>(panels, s, winter.particles(), defaults);
        settling->overlays = [this]() -> const OverlayMap& { return overlays; };
    }

    VirtualMainLoop loop;
    FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    std::unique_ptr<SettlingController> settling;
};

}  // namespace tevra::test
