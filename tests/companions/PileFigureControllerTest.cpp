// The snowman controller: as the overlay manager drives it, the saved figures coming back, saving,
// clearing, changes of the season's figure, the pointer router and the developer's snowman.

#include <gtest/gtest.h>

#include "companions/FigureFixture.h"
#include "companions/PileFigureController.h"
#include "platform/desktop/Screens.h"
#include "platform/render/Layer.h"
#include "stage/HotspotController.h"
#include "support/FakeDesktop.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"

using namespace tevra;
using tevra::test::FigureAccess;

namespace {

// Made empty, its closures answer nothing until the overlay manager wires them.
TEST(PileFigureController, AsTheManagerDrivesIt) {
    test::TempDir dir;
    Store store(dir.path());
    WinterSeason winter;
    PileFigureController figures(store);

    EXPECT_EQ(&figures.store(), &store);
    EXPECT_FALSE(figures.enabled);
    EXPECT_EQ(figures.figure, nullptr);
    EXPECT_TRUE(figures.hotspots.expired());
    EXPECT_TRUE(figures.overlays().empty());
    EXPECT_EQ(figures.pile(SurfaceID::dock(1), 5), 0);
    EXPECT_EQ(figures.take(SurfaceID::dock(1), 0, 50), 0);
    EXPECT_EQ(figures.visible(1), std::nullopt);
    EXPECT_EQ(figures.dockBar(), std::nullopt);
    figures.burst({10, 10}, 20, {0, 0});

    // Wired with the season's figure but given no overlay, it places nothing and keeps the saved
    // snowman of a screen it cannot see as it was, through a rebuild, window lists, building and a
    // spawn; clearing all snow removes it.
    const SavedFigure saved{"winter", 300, {20}, std::nullopt, std::nullopt};
    store.update([&](PersistedState& s) { s.figures["display-1"] = {saved}; });
    const PileFigure* previous = figures.figure;
    figures.seasonID = winter.id().rawValue;
    figures.rule = winter.settling();
    figures.figure = winter.pileFigure();
    figures.figureDidSet(previous);
    figures.enabled = true;
    figures.rebuild();
    figures.updateWindows(neutral::windows(), neutral::windows());
    figures.build({100, 20}, 13);
    figures.spawnNow();
    figures.persist();
    for (const auto& [display, placed] : FigureAccess::placed(figures)) EXPECT_TRUE(placed.empty()) << display;
    EXPECT_EQ(store.state().figures, (std::map<std::string, std::vector<SavedFigure>>{{"display-1", {saved}}}));
    figures.clearAll();
    EXPECT_TRUE(store.state().figures.empty());
}

}  // namespace

// ---- saved figures, saving and the pointer router, on fake screens with a real store ----

namespace {

using tevra::test::FigureFixture;

class Figures : public FigureFixture {};

struct RestoreCase {
    const char* name;
    SavedFigure saved;
    double x;
    std::vector<double> radii;
};

class Restore : public Figures, public testing::WithParamInterface<RestoreCase> {};

// Saved figures are outside input: x is held on the screen by the first radius, radii are clamped to
// 1...maxRadius and cut to `levels`.
TEST_P(Restore, ClampsTheSavedFigureOntoTheScreen) {
    const RestoreCase& c = GetParam();
    addScreen(1, {0, 0, 1000, 800});
    storeFigures({{"display-1", {c.saved}}});
    enable();
    ASSERT_EQ(on(1).size(), 1u);
    EXPECT_DOUBLE_EQ(on(1)[0].x, c.x);
    EXPECT_EQ(on(1)[0].radii, c.radii);
    EXPECT_EQ(on(1)[0].y, 0);
    // A whole snowman is dressed at once, without animation.
    const bool whole = c.radii.size() == 3;
    EXPECT_EQ(on(1)[0].node->dressing.size(), whole ? spec.dressing.size() : 0u);
    for (const auto& holder : on(1)[0].node->dressing) EXPECT_FALSE(holder->hasAnimations());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Restore,
    testing::Values(RestoreCase{"left", {"winter", 5, {20}, std::nullopt, std::nullopt}, 20, {20}},
                    RestoreCase{"right", {"winter", 995, {20}, std::nullopt, std::nullopt}, 980, {20}},
                    RestoreCase{"radii", {"winter", 500, {50, 0.5, 30, 20}, std::nullopt, std::nullopt}, 500, {34, 1, 30}},
                    RestoreCase{"saved y ignored", {"winter", 300, {12}, 40.0, std::nullopt}, 300, {12}}),
    test::caseName);

// Entries of other seasons, of displays not connected, with a rest (waiting for the window list) or
// with no radii never stand; a save writes all of them back but the empty one.
TEST_F(Figures, WritesBackWhatItDoesNotShow) {
    addScreen(1, {0, 0, 1000, 800});
    const SavedFigure other = saved(100, {20}, "spring");
    SavedFigure onWindow = saved(200, {15, 10});
    onWindow.y = 300;
    onWindow.rest = "window";
    SavedFigure odd = saved(250, {15});
    odd.y = 12;
    odd.rest = "shelf";
    const SavedFigure empty = saved(400, {});
    const SavedFigure away = saved(50, {20});
    storeFigures({{"display-1", {other, onWindow, odd, empty, saved(600, {20})}}, {"display-9", {away}}});
    enable();  // before the first window list the window and Dock figures wait
    ASSERT_EQ(on(1).size(), 1u);
    EXPECT_EQ(FigureAccess::pending(figures).at(1).size(), 2u);

    figures.scheduleSave();
    loop.advance(1);
    const auto disk = onDisk();
    EXPECT_EQ(disk.figures.at("display-1"), (std::vector<SavedFigure>{other, saved(600, {20}), onWindow, odd}));
    EXPECT_EQ(disk.figures.at("display-9"), std::vector<SavedFigure>{away});
}

// Many changes give one write, one second after the last; a save writes only what is pending.
TEST_F(Figures, SavesOnceASecondAfterTheLastChange) {
    addScreen(1, {0, 0, 1000, 800});
    enable();
    place(1, 300, {20});
    figures.persist();  // nothing pending
    EXPECT_FALSE(fs::exists(store.file()));

    figures.scheduleSave();
    loop.advance(0.5);
    place(1, 500, {12});
    figures.scheduleSave();
    loop.advance(0.99);
    EXPECT_FALSE(fs::exists(store.file()));
    loop.advance(0.01);
    ASSERT_TRUE(fs::exists(store.file()));
    EXPECT_EQ(onDisk().figures.at("display-1"), (std::vector<SavedFigure>{saved(300, {20}), saved(500, {12})}));
    EXPECT_FALSE(FigureAccess::savePending(figures));
    const auto written = fs::last_write_time(store.file());

    place(1, 700, {9});
    figures.persist();  // the change scheduled no save
    loop.advance(5);
    EXPECT_EQ(fs::last_write_time(store.file()), written);
    EXPECT_EQ(onDisk().figures.at("display-1").size(), 2u);
}

// A rebuild within the second writes the change before it takes the figures down.
TEST_F(Figures, RebuildWritesAPendingChangeFirst) {
    addScreen(1, {0, 0, 1000, 800});
    enable();
    place(1, 300, {20});
    figures.scheduleSave();
    loop.advance(0.3);
    figures.rebuild();
    EXPECT_EQ(store.state().figures.at("display-1"), std::vector<SavedFigure>{saved(300, {20})});
    ASSERT_EQ(on(1).size(), 1u);  // and stands again from the saved form
    EXPECT_FALSE(FigureAccess::savePending(figures));
}

// The last figure of a display gone: its entries of this season go, and its key with them unless
// another season's figure is left.
TEST_F(Figures, ADisplaysKeyLeavesWithItsLastFigure) {
    addScreen(1, {0, 0, 1000, 800});
    addScreen(2, {1000, 0, 1000, 800});
    storeFigures({{"display-1", {saved(300, {20})}}, {"display-2", {saved(300, {20}), saved(80, {9}, "spring")}}});
    enable();
    FigureAccess::placed(figures)[1].clear();
    FigureAccess::placed(figures)[2].clear();
    figures.scheduleSave();
    loop.advance(1);
    EXPECT_EQ(store.state().figures, (std::map<std::string, std::vector<SavedFigure>>{
                                         {"display-2", {saved(80, {9}, "spring")}}}));
}

// Clearing all snow removes this season's figures of every display, connected or not, and cancels
// a pending save; other seasons' figures stay.
TEST_F(Figures, ClearingAllSnowRemovesThisSeasonsFiguresEverywhere) {
    addScreen(1, {0, 0, 1000, 800});
    storeFigures({{"display-1", {saved(300, {20}), saved(80, {9}, "spring")}},
                  {"display-7", {saved(300, {20})}},
                  {"display-8", {saved(40, {20}, "spring")}}});
    enable();
    place(1, 600, {12});
    figures.scheduleSave();
    figures.clearAll();
    EXPECT_TRUE(on(1).empty());
    EXPECT_TRUE(overlays.at(1)->interactive()->sublayers().size() <= 1u);  // the debug frame at most
    loop.advance(2);
    EXPECT_EQ(onDisk().figures, (std::map<std::string, std::vector<SavedFigure>>{
                                    {"display-1", {saved(80, {9}, "spring")}},
                                    {"display-8", {saved(40, {20}, "spring")}}}));
}

// A monitor with a lasting UUID files its figures under it, not under its number.
TEST_F(Figures, FiguresAreFiledUnderTheMonitorsLastingKey) {
    Screen monitor;
    monitor.number = 1;
    monitor.uuid = "6F1C2A4E-0B7D-5E21-9C3A-1D2E3F405162";
    publishDisplayUuids({monitor});
    addScreen(1, {0, 0, 1000, 800});
    storeFigures({{monitor.uuid, {saved(300, {20})}}, {"display-1", {saved(700, {20})}}});
    enable();
    ASSERT_EQ(on(1).size(), 1u);
    EXPECT_EQ(on(1)[0].x, 300);
    place(1, 500, {12});
    figures.scheduleSave();
    loop.advance(1);
    publishDisplayUuids({});
    EXPECT_EQ(store.state().figures.at(monitor.uuid), (std::vector<SavedFigure>{saved(300, {20}), saved(500, {12})}));
    EXPECT_EQ(store.state().figures.at("display-1"), std::vector<SavedFigure>{saved(700, {20})});
}

struct FigureChange {
    const char* name;
    void (*change)(PileFigure&);
    bool rebuilds;
};

class FigureChanges : public Figures, public testing::WithParamInterface<FigureChange> {};

// Only the ball picture, the number of levels or of dressing pieces rebuild the figures; the rest
// takes effect at the next rebuild.
TEST_P(FigureChanges, RebuildOnlyForTheBallLevelsOrDressing) {
    addScreen(1, {0, 0, 1000, 800});
    storeFigures({{"display-1", {saved(300, {20})}}});
    enable();
    const auto before = on(1).at(0).node;
    const PileFigure old = spec;
    PileFigure changed = spec;
    GetParam().change(changed);
    figures.figure = &changed;
    figures.figureDidSet(&old);
    ASSERT_EQ(on(1).size(), 1u);
    EXPECT_EQ(on(1)[0].node != before, GetParam().rebuilds) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureChanges,
    testing::Values(FigureChange{"startRadius", [](PileFigure& f) { f.startRadius = 9; }, false},
                    FigureChange{"nest", [](PileFigure& f) { f.nest = 0.5; }, false},
                    FigureChange{"maxRadius", [](PileFigure& f) { f.maxRadius = 40; }, false},
                    FigureChange{"levels", [](PileFigure& f) { f.levels = 4; }, true},
                    FigureChange{"ball", [](PileFigure& f) { f.ball = "other_ball"; }, true},
                    FigureChange{"dressing", [](PileFigure& f) { f.dressing.pop_back(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Figures, LosingOrGainingTheFigureRebuilds) {
    addScreen(1, {0, 0, 1000, 800});
    storeFigures({{"display-1", {saved(300, {20})}}});
    enable();
    figures.figure = nullptr;
    figures.figureDidSet(&spec);
    EXPECT_TRUE(on(1).empty());
    figures.figure = &spec;
    figures.figureDidSet(nullptr);
    EXPECT_EQ(on(1).size(), 1u);
    // Switched off: gone from the screen, not from the store.
    figures.enabled = false;
    figures.rebuild();
    EXPECT_TRUE(FigureAccess::placed(figures).empty());
    EXPECT_EQ(store.state().figures.at("display-1").size(), 1u);
}

// In the router's table exactly while enabled with a figure: the router polls only then.
TEST_F(Figures, InThePointerRouterWhileFiguresStand) {
    test::FakeDesktop desk;
    auto router = HotspotController::make(desk.pointer);
    router->isOn = true;
    figures.hotspots = router;
    addScreen(1, {0, 0, 1000, 800});
    enable();
    EXPECT_FALSE(router->isPolling());  // enabled, nothing stands
    figures.spawnNow();
    EXPECT_TRUE(router->isPolling());
    figures.enabled = false;
    figures.rebuild();
    EXPECT_FALSE(router->isPolling());
    figures.enabled = true;
    figures.rebuild();  // spawned figures were never saved
    EXPECT_FALSE(router->isPolling());
}

// The developer's snowman: dressed, on the ground a quarter of the way across each screen, with a
// springing dressing, a burst and one chime for all screens; calm leaves out spring and burst.
TEST_F(Figures, SpawnNowStandsADressedSnowmanOnEveryScreen) {
    addScreen(1, {0, 0, 1000, 800});
    addScreen(2, {1000, 0, 1600, 900});
    enable();
    figures.spawnNow();
    for (auto [display, x] : {std::pair{1u, 250.0}, std::pair{2u, 400.0}}) {
        ASSERT_EQ(on(display).size(), 1u);
        const Figure& f = on(display)[0];
        EXPECT_EQ(f.x, x);
        EXPECT_EQ(f.radii, (std::vector<double>{34, 0.68 * 34, 0.46 * 34}));
        EXPECT_EQ(f.node->dressing.size(), spec.dressing.size());
        EXPECT_NE(f.node->dressing[0]->animation("pop"), nullptr);
        EXPECT_EQ(f.node->root->superlayer(), overlays.at(display)->interactive().get());
    }
    EXPECT_EQ(sounds, std::vector<AssetName>{*spec.chime});

    figures.clearAll();
    figures.calm = true;
    figures.spawnNow();
    const FigureNode& node = *on(1)[0].node;
    for (const auto& holder : node.dressing) EXPECT_FALSE(holder->hasAnimations());
    EXPECT_EQ(node.root->sublayers().size(), 3 + spec.dressing.size());  // no burst emitter
}


// A snowman put on the ground where a bottom bar hides it stands on the bar's top, or beside a bar
// too narrow to carry it: the spawned one (x 250, radius 34) and a saved one alike.
struct HiddenGroundCase {
    const char* name;
    std::optional<Rect> bar;
    double x, y;
    bool onBar;
};

class HiddenGround : public Figures, public testing::WithParamInterface<HiddenGroundCase> {};

TEST_P(HiddenGround, AFigureStandsWhereTheGroundShows) {
    const HiddenGroundCase& c = GetParam();
    dock = c.bar;
    addScreen(1, {0, 0, 1000, 800});
    storeFigures({{"display-1", {saved(250, {34, 23, 16})}}});
    enable();
    figures.spawnNow();
    ASSERT_EQ(on(1).size(), 2u);
    for (const Figure& f : on(1)) {
        EXPECT_EQ(f.x, c.x);
        EXPECT_EQ(f.y, c.y);
        EXPECT_EQ(f.rest, c.onBar ? Rest::dock() : Rest::ground());
        EXPECT_EQ(f.node->root->position(), (Point{c.x, c.y}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bars, HiddenGround,
    testing::Values(HiddenGroundCase{"no bar", std::nullopt, 250, 0, false},
                    HiddenGroundCase{"thin bar across the screen", Rect{0, 0, 1000, 20}, 250, 20, true},
                    HiddenGroundCase{"bar under one side", Rect{270, 0, 400, 30}, 304, 30, true},
                    HiddenGroundCase{"bar too narrow", Rect{240, 0, 40, 30}, 202, 0, false},
                    HiddenGroundCase{"bar too narrow under its centre", Rect{230, 0, 40, 30}, 308, 0, false},
                    HiddenGroundCase{"bar under the other side", Rect{0, 0, 260, 30}, 226, 30, true},
                    HiddenGroundCase{"bar beside it", Rect{284, 0, 400, 30}, 250, 0, false},
                    HiddenGroundCase{"bar on another screen", Rect{1000, 0, 1600, 20}, 250, 0, false}),
    test::caseName);

}  // namespace
