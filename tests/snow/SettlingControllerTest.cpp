#include <gtest/gtest.h>

#include "snow/SettlingController.h"
#include "state/WinterSeason.h"

using namespace tevra;

namespace {

// The surface the overlay manager drives: it holds the values the manager writes, takes Dock
// readings, and answers "no snow" to every query until the piles exist.
TEST(SettlingController, AsTheManagerDrivesIt) {
    WinterSeason winter;
    SettlingController settling(winter.settling());
    EXPECT_EQ(settling.rule(), winter.settling());
    EXPECT_TRUE(settling.dirty);
    EXPECT_TRUE(settling.overlays().empty());

    ScreenInfo screen;
    screen.id = 3;
    screen.frame = {0, 0, 1920, 1080};
    screen.overlayFrame = {0, 0, 1920, 1056};
    settling.screens = {screen};
    settling.rebuildSurfaces();
    settling.render();
    EXPECT_FALSE(settling.dirty);

    DockInfo dock;
    dock.screenID = 3;
    dock.bar = {600, 0, 700, 48};
    settling.updateDock(dock);
    EXPECT_EQ(settling.dock, dock);
    settling.updateDock(std::nullopt);
    EXPECT_EQ(settling.dock, std::nullopt);

    settling.updateWindows(neutral::windows(), 1.0);
    settling.activeSpaceChanged(1.5);
    settling.tick(0.5);
    settling.absorbLandings({Landing{SurfaceID::ground(3), 100, 4, 0}}, screen);
    settling.shakeAll();
    settling.clear();
    settling.dropWindowPiles();
    settling.dropGroundPiles();
    settling.dropDockPile();
    settling.fillForBenchmark();
    settling.setRule(SettlingRule::neutral());
    EXPECT_EQ(settling.rule(), SettlingRule::neutral());

    EXPECT_EQ(settling.pileHeight(SurfaceID::ground(3), 100), 0);
    EXPECT_EQ(settling.groundFullness(3), std::nullopt);
    EXPECT_EQ(settling.groundVisible(3), std::nullopt);
    EXPECT_EQ(settling.scrapeGround(3, 0, 200), 0);
    settling.releaseScrape(3);
    EXPECT_EQ(settling.take(SurfaceID::dock(3), 0, 200), 0);
    settling.burst({100, 10}, 30, {0, -50});
    settling.trample(SurfaceID::ground(3), 100, 1, 12);
    settling.sweepCursor({100, 10}, 2.0);
    EXPECT_EQ(settling.landingField(3), nullptr);
    EXPECT_TRUE(settling.surfaces().empty());
    EXPECT_EQ(settling.shelvedDock(), std::nullopt);
}

}  // namespace
