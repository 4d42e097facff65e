#include <gtest/gtest.h>

#include <numeric>

#include "platform/Defaults.h"
#include "stage/OverlayWindow.h"
#include "snow/SettlingController.h"
#include "SettlingFixture.h"
#include "state/WinterSeason.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

using namespace tevra::test;
using Settling = SettlingFixture;

// As the overlay manager drives it: made with the season's rule and given a screen, it carries the
// ground's snow where the snow lands; a Dock takes its stretch of the screen as its own pile and is
// kept shelved when it goes; clearing empties every pile but keeps the surfaces.
TEST(SettlingController, AsTheManagerDrivesIt) {
    WinterSeason winter;
    SettlingController settling(winter.settling());
    EXPECT_EQ(settling.rule(), winter.settling());
    EXPECT_TRUE(settling.surfaces().empty());
    EXPECT_EQ(settling.landingField(3), nullptr);

    ScreenInfo screen;
    screen.id = 3;
    screen.frame = {0, 0, 1920, 1080};
    screen.overlayFrame = {0, 0, 1920, 1056};
    settling.screens = {screen};
    settling.rebuildSurfaces();
    settling.render();
    EXPECT_FALSE(settling.dirty);
    ASSERT_NE(settling.landingField(3), nullptr);
    EXPECT_EQ(settling.surfaces().size(), 1u);
    const SurfaceID ground = SurfaceID::ground(3);
    ASSERT_TRUE(settling.surfaces().contains(ground));

    const std::vector<Landing> landings(40, Landing{ground, 100, 4, 0});
    settling.absorbLandings(landings, screen);
    EXPECT_GT(settling.pileHeight(ground, 100), 0);
    EXPECT_EQ(settling.pileHeight(ground, 1500), 0) << "snow stays where it landed";
    ASSERT_NE(settling.groundFullness(3), std::nullopt);
    EXPECT_GT(*settling.groundFullness(3), 0);
    EXPECT_EQ(settling.groundFullness(4), std::nullopt) << "no such screen";

    DockInfo dock;
    dock.screenID = 3;
    dock.bar = {600, 0, 700, 48};
    settling.updateDock(dock);
    EXPECT_EQ(settling.dock, dock);
    EXPECT_TRUE(settling.surfaces().contains(SurfaceID::dock(3)));
    settling.absorbLandings(std::vector<Landing>(40, Landing{SurfaceID::dock(3), 900, 4, 0}), screen);
    EXPECT_GT(settling.pileHeight(SurfaceID::dock(3), 900), 0);

    settling.clear();
    EXPECT_EQ(settling.pileHeight(ground, 100), 0);
    EXPECT_EQ(settling.pileHeight(SurfaceID::dock(3), 900), 0);
    EXPECT_EQ(settling.surfaces().size(), 2u);

    settling.updateDock(std::nullopt);
    EXPECT_EQ(settling.dock, std::nullopt);
    EXPECT_FALSE(settling.surfaces().contains(SurfaceID::dock(3)));
    EXPECT_EQ(settling.shelvedDock(), dock);

    settling.setRule(SettlingRule::neutral());
    EXPECT_EQ(settling.rule(), SettlingRule::neutral());
}

// MARK: - Surfaces

// A window in front whose bottom edge hangs within reach of the lower window's pile cuts it.
TEST(SettlingSurfaces, CeilingsAreFrontWindowsJustAboveTheTop) {
    const struct {
        double bottom;  // of the front window; the lower window's top is at 400
        bool ceiling;
    } cases[] = {{399, false}, {399.5, true}, {400, true}, {415.99, true}, {416, false}};
    for (const auto& c : cases) {
        const std::vector<TrackedWindow> windows = {windowAt(1, {150, c.bottom, 200, 100}, 0),
                                                    windowAt(2, {100, 100, 400, 300}, 1)};
        const SurfaceMap s = SettlingController::makeSurfaces(windows, {screenAt(1, 0)}, std::nullopt, {}, 14, 20,
                                                              squareCorner);
        EXPECT_EQ(s.at(SurfaceID::window(2)).ceilings.size(), c.ceiling ? 1u : 0u) << c.bottom;
        EXPECT_TRUE(s.at(SurfaceID::window(1)).ceilings.empty()) << "a window behind is never a ceiling";
    }
}

TEST(SettlingSurfaces, WindowCornersAreCappedAtAQuarterOfTheWidth) {
    const struct {
        double width, extent;
    } cases[] = {{100, 20}, {40, 10}, {0, 0}};
    auto corner = [](const TrackedWindow&) { return CornerShape{20, 3}; };
    for (const auto& c : cases) {
        const SurfaceMap s = SettlingController::makeSurfaces({windowAt(1, {0, 100, c.width, 100})}, {screenAt(1, 0)},
                                                              std::nullopt, {}, 14, 20, corner);
        EXPECT_EQ(s.at(SurfaceID::window(1)).corner, (CornerShape{c.extent, 3})) << c.width;
    }
    EXPECT_EQ(SettlingController::defaultWindowCorner([] {
                  TrackedWindow w;
                  w.isWidget = true;
                  return w;
              }()),
              (CornerShape{37.9, 2.95}));
}

TEST(SettlingSurfaces, DockSurfaceFollowsItsShelfAndSwitches) {
    const std::vector<ScreenInfo> screens = {screenAt(1, 0)};
    DockInfo plain = dockOn(1, {400, 0, 200, 40});
    plain.corner = {30, 4};
    DockInfo shelved = plain;
    shelved.shelf = BedShelf{420, 580, 3, 2, 3};
    const SurfaceID id = SurfaceID::dock(1);

    SurfaceMap s = SettlingController::makeSurfaces({}, screens, plain, {}, 14, 20, squareCorner);
    const SettlingSurface& d = s.at(id);
    EXPECT_EQ(d.visible, (std::vector<ClosedRange<double>>{{400, 600}}));
    EXPECT_EQ(d.baseline, 40);
    EXPECT_EQ(d.maxHeight, 20) << "the Dock pile is as deep as the ground's";
    EXPECT_EQ(d.corner, (CornerShape{20, 4})) << "capped at half the bar's height";
    EXPECT_TRUE(d.opensAtEnds);

    s = SettlingController::makeSurfaces({}, screens, shelved, {}, 14, 20, squareCorner);
    EXPECT_EQ(s.at(id).visible, (std::vector<ClosedRange<double>>{{420, 580}}));
    EXPECT_EQ(s.at(id).shelf, shelved.shelf);

    DockInfo bare = plain;
    bare.holdsPile = false;
    EXPECT_FALSE(SettlingController::makeSurfaces({}, screens, bare, {}, 14, 20, squareCorner).contains(id));
    EXPECT_FALSE(SettlingController::makeSurfaces({}, screens, plain, {.dockPile = false}, 14, 20, squareCorner)
                     .contains(id));
    EXPECT_FALSE(SettlingController::makeSurfaces({}, {screenAt(2, 0)}, plain, {}, 14, 20, squareCorner).contains(id))
        << "a Dock on no known screen";
}

// The ground is cut by the Dock ± 4 pt (whether or not it holds snow) and by low windows; pieces
// of 12 pt or less disappear.
TEST(SettlingSurfaces, GroundIsCutByTheDockAndLowWindows) {
    using Ranges = std::vector<ClosedRange<double>>;
    const struct {
        const char* name;
        std::optional<DockInfo> dock;
        std::vector<TrackedWindow> windows;
        Ranges visible;
    } cases[] = {
        {"whole", std::nullopt, {}, {{0, 1000}}},
        {"dock", dockOn(1, {400, 0, 200, 40}), {}, {{0, 396}, {604, 1000}}},
        {"dock without pile", dockOn(1, {400, 0, 200, 40}, false), {}, {{0, 396}, {604, 1000}}},
        {"dock 12 pt from the edge", dockOn(1, {16, 0, 200, 40}), {}, {{220, 1000}}},
        {"dock 12.5 pt from the edge", dockOn(1, {16.5, 0, 200, 40}), {}, {{0, 12.5}, {220.5, 1000}}},
        {"low window", std::nullopt, {windowAt(7, {300, 10, 100, 200})}, {{0, 300}, {400, 1000}}},
        {"window above the band", std::nullopt, {windowAt(7, {300, 20, 100, 200})}, {{0, 1000}}},
        {"window at the edge", std::nullopt, {windowAt(7, {-50, 0, 62, 200})}, {{12, 1000}}},
    };
    for (const auto& c : cases) {
        const SurfaceMap s =
            SettlingController::makeSurfaces(c.windows, {screenAt(1, 0)}, c.dock, {.settleOnWindows = false}, 14, 20,
                                             squareCorner);
        const SettlingSurface& g = s.at(SurfaceID::ground(1));
        EXPECT_EQ(g.visible, c.visible) << c.name;
        EXPECT_EQ(g.baseline, 0);
        EXPECT_FALSE(g.opensAtEnds);
        EXPECT_EQ(s.size(), c.dock && c.dock->holdsPile ? 2u : 1u) << c.name;
    }
}

// Odd sizes still get a pile of at least one column; a window wider than every screen is drawn on
// each screen only where it lies.
TEST_F(Settling, OddWindowSizesGetWorkingPiles) {
    addOverlays();
    settling->updateWindows({windowAt(1, {10, 300, 0, 100}), windowAt(2, {10, 400, 1.5, 100}),
                             windowAt(3, {-500, 500, 3000, 100})},
                            1);
    EXPECT_EQ(map(SurfaceID::window(1)).columnCount(), 1);
    EXPECT_EQ(map(SurfaceID::window(2)).columnCount(), 1);
    EXPECT_EQ(map(SurfaceID::window(3)).columnCount(), 1500);
    std::fill(map(SurfaceID::window(3)).heights.begin(), map(SurfaceID::window(3)).heights.end(), 5.0);
    settling->dirty = true;
    settling->render();
    for (uint32_t display : {1u, 2u}) {
        const auto& drawn = settling->drawnPiles().at(display);
        ASSERT_TRUE(drawn.contains(SurfaceID::window(3))) << display;
        const Rect box = drawn.at(SurfaceID::window(3)).paths.fill->boundingBox();
        EXPECT_GE(box.minX(), 0) << display;
        EXPECT_LE(box.maxX(), 1000) << display;
    }
}

// MARK: - Rebuilding

TEST_F(Settling, PilesFollowTheirWindowsAcrossRebuilds) {
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    DriftHeightMap& pile = map(SurfaceID::window(1));
    ASSERT_EQ(pile.columnCount(), 50);
    std::iota(pile.heights.begin(), pile.heights.end(), 0.0);  // column i holds i pt: easy to follow
    const std::vector<double> before = pile.heights;

    settling->updateWindows({windowAt(1, {110, 300, 100, 100})}, 2);
    EXPECT_EQ(map(SurfaceID::window(1)).heights, before) << "a move keeps the columns";

    // The left edge moves right by 10 pt and the width changes (by less than a resize that drops
    // the pile): the snow keeps its desktop x.
    settling->updateWindows({windowAt(1, {120, 300, 101.5, 100})}, 3);
    const DriftHeightMap& shifted = map(SurfaceID::window(1));
    ASSERT_EQ(shifted.columnCount(), 51);
    EXPECT_EQ(shifted.heights[0], 5);
    EXPECT_EQ(shifted.heights[44], 49);
    EXPECT_EQ(shifted.heights[45], 0);
}

// Shifts round to whole columns, halves away from zero.
TEST_F(Settling, ColumnShiftsRoundAwayFromZero) {
    const struct {
        double shift;
        double firstColumn;  // the old column that column 0 (or 2) then holds
        size_t at;
    } cases[] = {{3, 2, 0}, {-3, 1, 3}, {2.9, 1, 0}};
    for (const auto& c : cases) {
        SettlingController fresh(settling->rule());
        fresh.windowCorner = squareCorner;
        fresh.screens = settling->screens;
        fresh.updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
        DriftHeightMap& pile = *fresh.map(SurfaceID::window(1));
        std::iota(pile.heights.begin(), pile.heights.end(), 0.0);
        fresh.updateWindows({windowAt(1, {100 + c.shift, 300, 101, 100})}, 2);
        EXPECT_EQ(fresh.map(SurfaceID::window(1))->heights[c.at], c.firstColumn) << c.shift;
    }
}

// A screen that goes away takes its ground with it; a window that leaves parks its pile and gets
// it back on its return; surfaces for depth and switches follow at the next rebuild.
TEST_F(Settling, GroundGoesWithItsScreenWindowPilesWaitForTheirWindow) {
    addOverlays();
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    std::fill(map(SurfaceID::ground(2)).heights.begin(), map(SurfaceID::ground(2)).heights.end(), 8.0);
    std::fill(map(SurfaceID::window(1)).heights.begin(), map(SurfaceID::window(1)).heights.end(), 4.0);
    settling->dirty = true;
    settling->render();
    ASSERT_NE(settling->landingField(2), nullptr);

    settling->screens = {screenAt(1, 0)};
    overlays.erase(2);
    settling->rebuildSurfaces();
    settling->render();
    EXPECT_EQ(settling->map(SurfaceID::ground(2)), nullptr);
    EXPECT_EQ(settling->landingField(2), nullptr);
    EXPECT_FALSE(settling->drawnPiles().contains(2));

    TrackedWindow slid = windowAt(1, {100, 300, 100, 100});
    slid.motion = MotionKind::sliding;  // it slides away: its pile waits for it
    settling->updateWindows({slid}, 1.5);
    settling->updateWindows({}, 2);
    EXPECT_EQ(settling->map(SurfaceID::window(1)), nullptr);
    ASSERT_TRUE(settling->parked.contains(1));
    settling->updateWindows({windowAt(1, {300, 300, 100, 100})}, 3);
    EXPECT_EQ(map(SurfaceID::window(1)).heights[10], 4) << "back with its snow";
    EXPECT_FALSE(settling->parked.contains(1));

    reconfigure([](auto& c) { c.depthScale = 2; });
    EXPECT_EQ(map(SurfaceID::window(1)).maxHeight, 40);
}

TEST_F(Settling, ShelvedDockOutlivesItsPile) {
    addOverlays();
    settling->dock = dockOn(1, {400, 0, 200, 40});
    settling->rebuildSurfaces();
    ASSERT_TRUE(settling->shelvedDockSurface());
    std::fill(map(SurfaceID::dock(1)).heights.begin(), map(SurfaceID::dock(1)).heights.end(), 6.0);

    // Full screen: the Dock holds no pile, but its map and the shelved surface stay.
    settling->dock->holdsPile = false;
    settling->rebuildSurfaces();
    EXPECT_FALSE(settling->surfaces().contains(SurfaceID::dock(1)));
    EXPECT_NE(settling->map(SurfaceID::dock(1)), nullptr);
    EXPECT_EQ(settling->shelvedDock()->bar, (Rect{400, 0, 200, 40}));
    ASSERT_TRUE(settling->shelvedDockSurface());

    settling->keepsDockDrawn = true;
    settling->dirty = true;
    settling->render();
    EXPECT_TRUE(settling->drawnPiles().at(1).contains(SurfaceID::dock(1)));
    settling->keepsDockDrawn = false;
    settling->dirty = true;
    settling->render();
    EXPECT_FALSE(settling->drawnPiles().at(1).contains(SurfaceID::dock(1)));

    settling->dock->holdsPile = true;
    reconfigure([](auto& c) { c.dockPile = false; });
    EXPECT_FALSE(settling->shelvedDockSurface());
    EXPECT_EQ(settling->map(SurfaceID::dock(1)), nullptr);
}

TEST_F(Settling, DockLeavingRefillsTheGroundUnderIt) {
    settling->updateDock(dockOn(1, {400, 0, 200, 40}));
    DriftHeightMap& ground = map(SurfaceID::ground(1));
    for (size_t i = 0; i < ground.heights.size(); ++i) ground.heights[i] = ground.capacity[i] * 0.5;
    for (size_t i = 198; i < 302; ++i) ground.heights[i] = 0;  // under the bar
    settling->render();
    ASSERT_FALSE(settling->dirty);

    settling->updateDock(dockOn(1, {400, 0, 200, 40}));
    EXPECT_FALSE(settling->dirty) << "the same reading changes nothing";

    settling->updateDock(std::nullopt);
    const DriftHeightMap& refilled = map(SurfaceID::ground(1));
    for (size_t i : {200u, 250u, 299u}) EXPECT_NEAR(refilled.heights[i], refilled.capacity[i] * 0.5, 0.05) << i;
    EXPECT_EQ(settling->surfaces().at(SurfaceID::ground(1)).visible, (std::vector<ClosedRange<double>>{{0, 1000}}));
}

// A Space switch parks vanishing piles and calls back piles that fell less than 0.35 s ago.
TEST_F(Settling, SpaceSwitchCallsBackRecentPiles) {
    const struct {
        double age;
        bool back;
    } cases[] = {{0.2, true}, {0.34, true}, {0.35, false}, {0.4, false}};
    for (const auto& c : cases) {
        settling->parked.clear();
        settling->vanishing[9] = {DriftHeightMap(40, 20), {0, 300, 40, 100}, {}, 0.9};
        settling->recallable[5] = {DriftHeightMap(40, 20), {0, 300, 40, 100}, 0.0, 7};
        settling->activeSpaceChanged(c.age);
        EXPECT_EQ(settling->parked.contains(5), c.back) << c.age;
        EXPECT_TRUE(settling->parked.contains(9));
        EXPECT_EQ(settling->parked.at(9).since, c.age);
        EXPECT_TRUE(settling->vanishing.empty());
        EXPECT_TRUE(settling->recallable.empty());
        EXPECT_EQ(settling->lastSpaceChange(), c.age);
    }
}

// MARK: - Landing

// A lump wider than 4 pt is split into one part per 4 pt, spread evenly over its width.
TEST_F(Settling, LandingsSpreadLumpsOverTheirWidth) {
    const struct {
        double spread;
        std::vector<double> at;  // where the parts land, relative to the landing x
    } cases[] = {{0, {0}}, {4, {0}}, {4.1, {-2.05, 2.05}}, {12, {-6, -2, 2, 6}}};
    const ScreenInfo right = settling->screens[1];
    for (const auto& c : cases) {
        settling->clear();
        settling->rebuildSurfaces();
        DriftHeightMap expected = map(SurfaceID::ground(2));
        // Overlay x 301 on the right screen is global 1301, map x 301.
        for (double dx : c.at) expected.deposit(12.0 / double(c.at.size()), 301 + dx);
        const std::vector<Landing> landings = {{SurfaceID::ground(2), 301, 12, c.spread}};
        settling->absorbLandings(landings, right);
        EXPECT_EQ(map(SurfaceID::ground(2)).heights, expected.heights) << c.spread;
    }
}

// Big lumps render 0.05 s later, once for a burst; small ones and empty lists only mark dirty;
// snow for surfaces that are gone is dropped.
TEST_F(Settling, LandingsMarkDirtyAndCoalesceBigRenders) {
    addOverlays();
    const ScreenInfo left = settling->screens[0];
    settling->rebuildSurfaces();
    settling->render();

    settling->absorbLandings(std::vector<Landing>{}, left);
    EXPECT_TRUE(settling->dirty);
    EXPECT_FALSE(settling->renderScheduled());

    const std::vector<Landing> small = {{SurfaceID::ground(1), 100, 2, 0}};
    settling->absorbLandings(small, left);
    EXPECT_FALSE(settling->renderScheduled());

    const std::vector<Landing> big = {{SurfaceID::ground(1), 100, 2.01, 0}, {SurfaceID::window(77), 5, 50, 8}};
    const size_t pending = loop.pendingCount();
    settling->absorbLandings(big, left);
    settling->absorbLandings(big, left);
    EXPECT_TRUE(settling->renderScheduled());
    EXPECT_EQ(loop.pendingCount(), pending + 1);
    loop.advance(0.049);
    EXPECT_TRUE(settling->dirty);
    loop.advance(0.002);
    EXPECT_FALSE(settling->dirty);
    EXPECT_FALSE(settling->renderScheduled());
    EXPECT_EQ(settling->map(SurfaceID::window(77)), nullptr);

    // A controller gone before its render leaves nothing behind.
    settling->absorbLandings(big, left);
    settling.reset();
    loop.advance(0.1);
}

// The landing fields hold each screen's surfaces in overlay points and reuse unchanged entries.
TEST_F(Settling, LandingFieldsAreOverlayLocalAndReused) {
    settling->updateWindows({windowAt(4, {1200, 300, 100, 100})}, 1);
    map(SurfaceID::window(4)).heights[3] = 2;
    settling->dirty = true;
    settling->render();
    const LandingField* field = settling->landingField(2);
    ASSERT_NE(field, nullptr);
    auto entry = std::find_if(field->surfaces.begin(), field->surfaces.end(),
                              [](const auto& s) { return s.id == SurfaceID::window(4); });
    ASSERT_NE(entry, field->surfaces.end());
    EXPECT_EQ(entry->originX, 200);
    EXPECT_EQ(entry->tops[3], 402);
    EXPECT_EQ((*entry->floors)[3], 400);
    EXPECT_EQ(entry->highest, 402);
    EXPECT_EQ(entry->visible, (std::vector<ClosedRange<double>>{{200, 300}}));
    const double* tops = entry->tops.data();

    settling->dirty = true;
    settling->render();
    entry = std::find_if(settling->landingField(2)->surfaces.begin(), settling->landingField(2)->surfaces.end(),
                         [](const auto& s) { return s.id == SurfaceID::window(4); });
    EXPECT_EQ(entry->tops.data(), tops) << "an unchanged entry is handed on, not rebuilt";
    EXPECT_EQ(settling->landingField(1)->surfaces.size(), 1u) << "only its ground lies on the left screen";
}

// MARK: - Growth and melt

TEST_F(Settling, RandomDropsFillAnEmptyTopAtTheRuleRate) {
    reconfigure([](auto& c) {
        c.melts = false;
        c.groundDrift = false;
    });
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    settling->tick(0.5);
    // 100 pt × 20 pt / 60 s × 0.5 s, less what the kernel spreads off the two ends.
    EXPECT_NEAR(volume(map(SurfaceID::window(1))), 100 * 20 / 60.0 * 0.5, 1.2);
    EXPECT_FALSE(settling->dirty) << "the tick renders what it changed";

    settling->particlesLand = true;
    const double before = volume(map(SurfaceID::window(1)));
    settling->tick(0.5);
    EXPECT_NEAR(volume(map(SurfaceID::window(1))), before, 1e-9) << "real landings replace random drops";
}

TEST(SettlingGrowth, WindTiltsDropsAndStretchesGetOneDropPer5Pt) {
    const struct {
        double x, wind, weight;
    } weights[] = {{100, 1, 1.7}, {0, 1, 0.3}, {50, 1, 1}, {0, -1.5, 2.05}, {100, -1.5, 0.2}, {0, 2, 0.2}};
    for (const auto& w : weights)
        EXPECT_NEAR(SettlingController::growthWeight(w.x, 100, w.wind), w.weight, 1e-12) << w.x << " " << w.wind;
    const struct {
        double length;
        int drops;
    } counts[] = {{3, 1}, {100, 20}, {2000, 400}, {3000, 400}};
    for (const auto& c : counts) EXPECT_EQ(SettlingController::dropCount(c.length), c.drops) << c.length;
}

// With melting on and a 2 s step a full pile loses maxHeight / 900 per column, a thin one 0.4 of
// that; empty piles neither change nor mark anything for drawing.
TEST_F(Settling, MeltTakesFullPilesFasterThanThinOnes) {
    settling->particlesLand = true;
    settling->rebuildSurfaces();
    settling->render();
    settling->tick(2);
    EXPECT_FALSE(settling->dirty);

    DriftHeightMap& full = map(SurfaceID::ground(1));
    full.heights = full.capacity;
    DriftHeightMap& thin = map(SurfaceID::ground(2));
    std::fill(thin.heights.begin(), thin.heights.end(), 0.05);
    const double n = full.columnCount(), k = 20.0 / 900;
    const double fullBefore = volume(full), thinBefore = volume(thin);
    settling->tick(2);
    EXPECT_NEAR(fullBefore - volume(map(SurfaceID::ground(1))), 2 * n * k, 1e-6);
    EXPECT_NEAR(thinBefore - volume(map(SurfaceID::ground(2))), 2 * n * 0.4 * k, 2 * n * 0.01 * k);

    reconfigure([](auto& c) { c.melts = false; });
    const double kept = volume(map(SurfaceID::ground(2)));
    settling->tick(2);
    EXPECT_NEAR(volume(map(SurfaceID::ground(2))), kept, 1e-9);
    settling->tick(0);
    settling->tick(-1);
}

// Columns held by the pointer keep still until 0.3 s after the hold.
TEST_F(Settling, PointerHoldExpiresAfterThreeTenths) {
    settling->particlesLand = true;
    reconfigure([](auto& c) { c.melts = false; });
    settling->rebuildSurfaces();
    DriftHeightMap& ground = map(SurfaceID::ground(1));
    ground.heights[100] = 12;  // a spike that relaxation would flatten
    settling->holdColumns(SurfaceID::ground(1), {95, 105}, 0);
    loop.advanceTo(0.3);
    settling->tick(0.5);
    EXPECT_EQ(map(SurfaceID::ground(1)).heights[100], 12) << "held";
    loop.advanceTo(0.31);
    settling->tick(0.5);  // still held during this tick, released after it
    EXPECT_EQ(map(SurfaceID::ground(1)).heights[100], 12);
    settling->tick(0.5);
    EXPECT_LT(map(SurfaceID::ground(1)).heights[100], 12);
}

// MARK: - Whole piles

TEST_F(Settling, ClearEmptiesEveryPileAndForgetsParkedOnes) {
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    for (auto id : {SurfaceID::window(1), SurfaceID::ground(1)})
        std::fill(map(id).heights.begin(), map(id).heights.end(), 3.0);
    settling->parked[8] = {DriftHeightMap(40, 20), {}, 1};
    settling->clear();
    EXPECT_EQ(volume(map(SurfaceID::window(1))), 0);
    EXPECT_EQ(map(SurfaceID::ground(1)).columnCount(), 500);
    EXPECT_TRUE(settling->parked.empty());
    EXPECT_FALSE(settling->dirty);
}

TEST_F(Settling, BenchmarkFillLeavesWindowPilesAlone) {
    settling->dock = dockOn(1, {400, 0, 200, 40});
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    settling->fillForBenchmark();
    EXPECT_EQ(volume(map(SurfaceID::window(1))), 0);
    // The closed ground keeps all of it through the relaxation: 65 % of 20 pt over 1000 pt.
    EXPECT_NEAR(volume(map(SurfaceID::ground(2))), 0.65 * 20 * 1000, 1e-6);
    EXPECT_GT(volume(map(SurfaceID::dock(1))), 0.5 * 0.65 * 20 * 200);
}

TEST_F(Settling, SwitchesOffDropTheirPiles) {
    settling->dock = dockOn(1, {400, 0, 200, 40});
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    for (SurfaceID id : {SurfaceID::window(1), SurfaceID::ground(1), SurfaceID::dock(1)}) map(id).heights[10] = 5;
    // The same configuration again drops nothing; melting and bursts leave the piles alone.
    reconfigure([](auto& c) {
        c.melts = false;
        c.showBursts = false;
        c.densityFactor = 0.5;
    });
    EXPECT_EQ(settling->maps().size(), 4u);
    EXPECT_EQ(map(SurfaceID::window(1)).heights[10], 5);
    reconfigure([](auto& c) {
        c.settleOnWindows = false;
        c.groundDrift = false;
    });
    EXPECT_EQ(settling->maps().size(), 1u);
    reconfigure([](auto& c) { c.dockPile = false; });
    EXPECT_TRUE(settling->maps().empty());
    EXPECT_TRUE(settling->surfaces().empty());
    // Back on, the ground starts empty.
    reconfigure([](auto& c) { c.groundDrift = true; });
    EXPECT_EQ(volume(map(SurfaceID::ground(1))), 0);
    EXPECT_EQ(volume(map(SurfaceID::ground(2))), 0);
}

// MARK: - Rendering

TEST_F(Settling, RenderRebuildsOutlinesOnlyForRealChanges) {
    addOverlays();
    settling->rebuildSurfaces();
    DriftHeightMap& ground = map(SurfaceID::ground(1));
    std::fill(ground.heights.begin(), ground.heights.end(), 0.049);
    settling->render();
    EXPECT_TRUE(settling->drawnPiles().at(1).empty()) << "under 0.05 pt nothing shows";

    std::fill(ground.heights.begin(), ground.heights.end(), 3.0);
    settling->dirty = true;
    settling->render();
    ASSERT_TRUE(settling->drawnPiles().at(1).contains(SurfaceID::ground(1)));
    const auto fill = settling->drawnPiles().at(1).at(SurfaceID::ground(1)).paths.fill;

    settling->render();  // nothing dirty
    const struct {
        double rise;
        bool redrawn;
    } cases[] = {{0.25, false}, {0.125, false}, {0.125, true}};  // the rises add up to 0.5 pt
    for (const auto& c : cases) {
        map(SurfaceID::ground(1)).heights[40] += c.rise;
        settling->dirty = true;
        settling->render();
        EXPECT_EQ(settling->drawnPiles().at(1).at(SurfaceID::ground(1)).paths.fill != fill, c.redrawn) << c.rise;
    }
}

// MARK: - Columns for debris

TEST(SettlingColumns, EvenColumnsLayAUniformLayer) {
    using Ranges = std::vector<ClosedRange<double>>;
    const struct {
        Ranges visible;
        double volume;
        std::vector<double> xs;
        double height;
    } cases[] = {{{{0, 10}}, 20, {1, 3, 5, 7, 9}, 2},
                 {{{0, 10}}, 0.5, {}, 0},
                 {{}, 20, {}, 0},
                 {{{0, 4}, {10, 12}}, 12, {1, 3, 11}, 2}};
    for (const auto& c : cases) {
        const auto columns = SettlingController::evenColumns(c.visible, c.volume, 7);
        ASSERT_EQ(columns.size(), c.xs.size()) << c.volume;
        for (size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ(columns[i], (PileColumn{c.xs[i], 7, c.height})) << i;
    }
}

TEST(SettlingColumns, PileColumnsTakeVisibleSnowOverAThreshold) {
    DriftHeightMap m(10, 20);
    m.heights = {0.05, 0.06, 3, 4, 5};
    m.bed = {0, 0, 0, -1, 0};
    const std::vector<ClosedRange<double>> visible = {{100, 104}};
    EXPECT_EQ(SettlingController::pileColumns(m, visible, 100, 50),
              (std::vector<PileColumn>{{103, 50, 0.06}}));
    EXPECT_EQ(SettlingController::pileColumns(m, {}, 100, 50),
              (std::vector<PileColumn>{{103, 50, 0.06}, {105, 50, 3}, {107, 49, 4}, {109, 50, 5}}));
}

// MARK: - Pile services

// Heights read the column under x, clamped to the pile; a missing window answers 0.
TEST_F(Settling, PileHeightReadsTheColumnUnderX) {
    settling->updateWindows({windowAt(1, {100, 300, 100, 100})}, 1);
    DriftHeightMap& pile = map(SurfaceID::window(1));
    std::iota(pile.heights.begin(), pile.heights.end(), 0.0);
    const struct {
        double x, height;
    } cases[] = {{100, 0}, {101.9, 0}, {102, 1}, {150, 25}, {199, 49}, {50, 0}, {400, 49}};
    for (const auto& c : cases) EXPECT_EQ(settling->pileHeight(SurfaceID::window(1), c.x), c.height) << c.x;
    EXPECT_EQ(settling->pileHeight(SurfaceID::window(2), 150), 0);
}

// Fullness samples the visible ground every 2 pt; a ground with nothing visible is 0, not unknown.
TEST_F(Settling, GroundFullnessSamplesTheVisibleGround) {
    settling->rebuildSurfaces();
    std::fill(map(SurfaceID::ground(1)).heights.begin(), map(SurfaceID::ground(1)).heights.end(), 5.0);
    std::fill(map(SurfaceID::ground(1)).heights.begin(), map(SurfaceID::ground(1)).heights.begin() + 250, 15.0);
    ASSERT_TRUE(settling->groundFullness(1).has_value());
    EXPECT_NEAR(*settling->groundFullness(1), 0.5, 1e-9);  // half at 15, half at 5, of 20
    EXPECT_EQ(settling->groundVisible(1), (std::vector<ClosedRange<double>>{{0, 1000}}));

    settling->updateWindows({windowAt(7, {0, 0, 1000, 200})}, 1);
    EXPECT_EQ(settling->groundVisible(1), std::vector<ClosedRange<double>>{});
    EXPECT_EQ(settling->groundFullness(1), 0.0);
    EXPECT_EQ(settling->groundFullness(3), std::nullopt);
}

}  // namespace

// A panel's bar covers falling snow on its own screen only, in overlay points, and only while the
// dock shows content of its own; it goes with the dock.
TEST_F(Settling, APanelShowingContentCoversTheFallOnItsScreen) {
    const struct {
        const char* name;
        uint32_t screen;
        bool showsContent;
        std::optional<Rect> left, right;  // the covers of screens 1 and 2
    } cases[] = {
        {"a panel on the first screen", 1, true, Rect(0, 0, 1000, 20), std::nullopt},
        {"a panel on the second screen", 2, true, std::nullopt, Rect(0, 0, 1000, 20)},
        {"a dock drawn without content", 1, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        DockInfo dock = dockOn(c.screen, {c.screen == 1 ? 0.0 : 1000.0, 0, 1000, 20});
        dock.showsContent = c.showsContent;
        settling->updateDock(dock);
        settling->dirty = true;
        settling->render();
        ASSERT_NE(settling->landingField(1), nullptr);
        ASSERT_NE(settling->landingField(2), nullptr);
        EXPECT_EQ(settling->landingField(1)->cover, c.left) << c.name;
        EXPECT_EQ(settling->landingField(2)->cover, c.right) << c.name;
        settling->updateDock(std::nullopt);
        EXPECT_FALSE(settling->landingField(1)->cover || settling->landingField(2)->cover) << c.name;
    }
}
