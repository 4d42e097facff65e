// The overlay manager on the fake desktop, with the controllers it drives: what they hold and show
// after its events. Its step hook counts the work it does for events that leave nothing else to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "companions/CompanionController.h"
#include "companions/PileFigureController.h"
#include "decorations/EaveController.h"
#include "decorations/WindowCapController.h"
#include "events/CenterpieceController.h"
#include "platform/Defaults.h"
#include "shell/OverlayManager.h"
#include "shell/OverlayWindow.h"
#include "shell/WindowTracker.h"
#include "snow/DriftLayer.h"
#include "snow/FlakeRenderer.h"
#include "snow/SettlingController.h"
#include "state/AppState.h"
#include "state/PowerManager.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/FakeDesktop.h"
#include "support/FakePanel.h"
#include "support/FakePowerSources.h"
#include "support/SharedLaunch.h"
#include "support/VirtualMainLoop.h"
#include "toys/SkyFlyerController.h"

using namespace tevra;

namespace {

// Winter's content under another id: a second season to change to.
class OtherSeason final : public Season {
public:
    const SeasonID& id() const override { return m_id; }
    const std::string& displayName() const override { return w.displayName(); }
    const SeasonStrings& strings() const override { return w.strings(); }
    bool isActive(Date) const override { return false; }
    const Countdown* countdown() const override { return w.countdown(); }
    const Companion* companion() const override { return w.companion(); }
    const CursorSet* cursors() const override { return w.cursors(); }
    const Centerpiece* centerpiece() const override { return w.centerpiece(); }
    const WindowCap* windowCap() const override { return w.windowCap(); }
    const EaveHangers* eaveHangers() const override { return w.eaveHangers(); }
    const SkyShow* skyShow() const override { return w.skyShow(); }
    const GroundSweeper* groundSweeper() const override { return w.groundSweeper(); }
    const SkyFlyer* skyFlyer() const override { return w.skyFlyer(); }
    const PileFigure* pileFigure() const override { return w.pileFigure(); }
    const DockDrape* dockDrape() const override { return w.dockDrape(); }
    const DockDrape* menuBarDrape() const override { return w.menuBarDrape(); }
    const EventProgram* advent() const override { return w.advent(); }
    const ParticleStyle& particles() const override { return w.particles(); }
    const SettlingRule& settling() const override { return w.settling(); }

private:
    WinterSeason w;
    SeasonID m_id{"other"};
};

struct Step {
    std::string name;
    double time;
    std::vector<uint32_t> windows;  // the list handed on, by window number
};

// Two 1280 x 1024 screens side by side, the shared settings over a memory store, and a manager
// whose steps are recorded. Window-list reads run inline, so a poll completes within the job.
class ManagerFixture : public testing::Test {
protected:
    ManagerFixture() {
        desk.addScreen(1, {0, 0, 1280, 1024});
        desk.addScreen(2, {1280, 0, 1280, 1024});
        loop.runPending();
    }
    ~ManagerFixture() override {
        manager.reset();
    }
    void launch() {
        manager = OverlayManager::make(state(), SeasonEngine::shared(),
                                       PowerManager::make(notices, std::make_shared<test::FakePresenceProbe>()),
                                       desk.desktop());
        manager->onStep = [this](std::string_view name, const std::vector<TrackedWindow>* list) {
            Step s{std::string(name), loop.time(), {}};
            if (list)
                for (const auto& w : *list) s.windows.push_back(w.id);
            steps.push_back(std::move(s));
        };
        manager->start();
        loop.runPending();
    }
    static AppState& state() { return AppState::shared(); }
    size_t count(std::string_view name) const {
        return std::count_if(steps.begin(), steps.end(), [&](const Step& s) { return s.name == name; });
    }
    std::vector<double> timesOf(std::string_view name) const {
        std::vector<double> out;
        for (const auto& s : steps)
            if (s.name == name) out.push_back(s.time);
        return out;
    }

    test::VirtualMainLoop loop;
    test::SharedLaunch shared{{std::make_shared<WinterSeason>(), std::make_shared<OtherSeason>()}};
    std::shared_ptr<MemoryDefaults> settings = shared.settings;
    test::FakeDesktop desk;
    std::shared_ptr<test::FakePowerNotices> notices = std::make_shared<test::FakePowerNotices>();
    std::shared_ptr<OverlayManager> manager;
    std::vector<Step> steps;
};

constexpr Rect kScreen2{1280, 0, 1280, 1024};

}  // namespace

TEST_F(ManagerFixture, AnActivatedApplicationCoveringAScreenIsPredictedUntilTheListConfirmsIt) {
    launch();
    // A window sticking out over the screen edge keeps the list from ever confirming screen 2.
    desk.windowServer.add({1200, 100, 200, 200}, 600, "Other");
    desk.openApplication(700, "Player", kScreen2);
    loop.runPending();
    ASSERT_EQ(manager->anticipatedFullScreen(), (DisplaySet{2}));
    EXPECT_EQ(manager->blockedScreens(), (DisplaySet{2}));
    EXPECT_FALSE(manager->overlays().at(2)->panel().isVisible());
    EXPECT_TRUE(manager->overlays().at(1)->panel().isVisible());
    loop.advance(0.7);
    EXPECT_TRUE(manager->anticipatedFullScreen());
    loop.advance(0.15);  // the 0.8 s have passed, unconfirmed
    EXPECT_FALSE(manager->anticipatedFullScreen());
    EXPECT_TRUE(manager->fullScreen().empty());
    EXPECT_TRUE(manager->overlays().at(2)->panel().isVisible());

    // Without the stray window the next poll confirms the prediction before it runs out.
    desk.windowServer.close(100);
    desk.workspace.activate(700);
    loop.runPending();
    ASSERT_TRUE(manager->anticipatedFullScreen());
    loop.advance(0.1);
    EXPECT_FALSE(manager->anticipatedFullScreen());
    EXPECT_EQ(manager->fullScreen(), (DisplaySet{2}));
    EXPECT_FALSE(manager->overlays().at(2)->panel().isVisible());
}

TEST_F(ManagerFixture, ANewerPredictionOutlivesTheTimerOfAnOlderOne) {
    launch();
    manager->anticipate({1});
    loop.advance(0.5);
    manager->anticipate({1, 2});
    loop.advance(0.4);  // the first timer has fired
    EXPECT_EQ(manager->anticipatedFullScreen(), (DisplaySet{1, 2}));
    loop.advance(0.45);
    EXPECT_FALSE(manager->anticipatedFullScreen());
}

TEST_F(ManagerFixture, RequestsMadeBeforeStartAreNeverReplayed) {
    state().setClearRequest(3);
    state().setShakeRequest(2);
    state().setSweeperRequest(4);
    state().setSkyFlyerRequest(5);
    state().setSkyShowRequest(6);
    launch();
    loop.advance(1);
    for (const char* request : {"clearRequest", "shakeRequest", "sweeperRequest", "flyerRequest", "skyShowRequest"})
        EXPECT_EQ(count(request), 0u) << request;

    state().setSweeperRequest(5);
    state().setClearRequest(4);
    loop.runPending();
    EXPECT_EQ(count("sweeperRequest"), 1u);
    EXPECT_EQ(count("clearRequest"), 1u);
    // A shake asked while the weather is off is consumed, not kept for later.
    state().setIsEnabled(false);
    loop.runPending();
    state().setShakeRequest(3);
    loop.runPending();
    state().setIsEnabled(true);
    loop.runPending();
    EXPECT_EQ(count("shakeRequest"), 0u);
}

TEST_F(ManagerFixture, FourWideTurnsWithAltWithinASecondShakeOnceEveryThreeSeconds) {
    launch();
    loop.advance(5);
    ASSERT_TRUE(manager->hasCursorMonitor());
    auto wiggle = [&] {
        for (double x : {0.0, 100.0, 0.0, 100.0, 0.0}) {
            desk.pointer.moveTo({x, 500});
            loop.advance(0.1);
        }
    };
    desk.pointer.setAlt(true);
    wiggle();
    EXPECT_EQ(count("shake"), 1u);
    wiggle();  // within 3 s of the last shake
    EXPECT_EQ(count("shake"), 1u);
    loop.advance(3);

    // Three turns, then a move without Alt forgets them: the fourth turn starts a new count.
    for (double x : {100.0, 0.0, 100.0}) {
        desk.pointer.moveTo({x, 500});
        loop.advance(0.05);
    }
    desk.pointer.setAlt(false);
    desk.pointer.moveTo({0, 500});
    loop.runPending();
    desk.pointer.setAlt(true);
    desk.pointer.moveTo({100, 500});
    loop.runPending();
    EXPECT_EQ(count("shake"), 1u);

    // Narrow turns never count.
    loop.advance(3);
    for (double x : {0.0, 50.0, 0.0, 50.0, 0.0, 50.0}) {
        desk.pointer.moveTo({x, 500});
        loop.advance(0.05);
    }
    EXPECT_EQ(count("shake"), 1u);
}

TEST_F(ManagerFixture, TheTickRunsItsSchedule) {
    launch();
    ASSERT_TRUE(manager->hasAmbientTimer());
    steps.clear();
    loop.advance(20 * OverlayManager::tickInterval + 0.01);
    EXPECT_EQ(count("settling.tick"), 20u);
    EXPECT_EQ(count("sweeper.tick"), 20u);
    EXPECT_EQ(count("flyer.tick"), 20u);
    EXPECT_EQ(count("keepsakes.tick"), 10u);
    EXPECT_EQ(count("eaves.tick"), 5u);
    EXPECT_EQ(count("skyShow.tick"), 10u);
    EXPECT_EQ(count("refreshDock"), 1u);  // nothing changed: only the 20th tick refreshes
    EXPECT_EQ(manager->tickStep(), OverlayManager::tickInterval);

    // The fireworks schedule ticks only while the fireworks setting is on.
    state().setSkyShow(false);
    loop.runPending();
    steps.clear();
    loop.advance(2);
    EXPECT_EQ(count("skyShow.tick"), 0u);

    // A late tick advances the piles by 2 s at most; counting goes on across a pause.
    const int64_t ticks = manager->ticks();
    state().setIsEnabled(false);
    loop.runPending();
    EXPECT_FALSE(manager->hasAmbientTimer());
    loop.advance(10);
    EXPECT_EQ(manager->ticks(), ticks);
    manager->tick();
    EXPECT_EQ(manager->tickStep(), 2);
    EXPECT_EQ(manager->ticks(), ticks + 1);
}

// Each consumer holds the list it needs after a window moves: the visible windows for the hats and
// eaves, with the desktop's widgets for the piles, the companion and the snowmen, all of them
// (also the one on the full-screen display) for the tree.
TEST_F(ManagerFixture, EachConsumerGetsItsOwnList) {
    state().setShowOverFullScreen(true);
    launch();
    const uint32_t plain = desk.windowServer.add({100, 100, 400, 300});
    const uint32_t full = desk.windowServer.add(kScreen2);
    loop.advance(1);
    ASSERT_EQ(manager->fullScreen(), (DisplaySet{2}));
    desk.windowServer.setFrame(plain, {120, 100, 400, 300});
    loop.advance(0.6);

    // The countdown card is the desktop's one widget.
    const auto cards = desk.panels.panels("Tevra countdown card");
    ASSERT_EQ(cards.size(), 1u);
    const std::vector<uint32_t> visible{plain}, all{full, plain}, withWidgets{plain, cards[0]->windowNumber()};
    auto ids = [](const std::vector<TrackedWindow>& list) {
        std::vector<uint32_t> out;
        for (const auto& w : list) out.push_back(w.id);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto sorted = [](std::vector<uint32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<std::pair<const char*, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>> cases{
        {"settling", {ids(manager->settling().windows()), sorted(withWidgets)}},
        {"caps", {ids(manager->caps().windows()), sorted(visible)}},
        {"companion", {ids(manager->companion().windows()), sorted(withWidgets)}},
        {"centerpiece", {ids(manager->centerpiece().windows), sorted(all)}},
        {"eaves", {ids(manager->eaves().windows()), sorted(visible)}},
        {"figures", {ids(manager->figures().windows()), sorted(withWidgets)}},
    };
    for (const auto& [consumer, lists] : cases) EXPECT_EQ(lists.first, lists.second) << consumer;
    // The moved frame reached them, not only the window's number.
    ASSERT_FALSE(manager->caps().windows().empty());
    EXPECT_EQ(manager->caps().windows()[0].frame.minX(), 120);
}

TEST_F(ManagerFixture, TheEdgeOfAFullScreenDisplayAsksForFastPolling) {
    launch();
    desk.windowServer.add(kScreen2);
    loop.advance(1);
    ASSERT_EQ(manager->fullScreenShaped(), (DisplaySet{2}));
    ASSERT_TRUE(manager->hasEdgeMonitor());
    steps.clear();
    desk.pointer.moveTo({1500, 10});  // no Dock on that display: 10 pt is too high
    loop.runPending();
    EXPECT_EQ(count("edge.keepActive"), 0u);
    desk.pointer.moveTo({1500, 3});
    loop.runPending();
    EXPECT_EQ(count("edge.keepActive"), 1u);
    desk.pointer.moveTo({300, 3});  // the normal display
    loop.runPending();
    EXPECT_EQ(count("edge.keepActive"), 1u);
}

TEST_F(ManagerFixture, OneShotSwitchesFireAfterTheirDelays) {
    settings->setBool("debug.flyerNow", true);  // a true Bool reads as 1 s
    settings->setDouble("debug.sweeperNow", 3);
    settings->setBool("debug.fireworksNow", true);
    settings->setBool("debug.figureNow", true);
    settings->setBool("debug.openCenterpiece", true);
    launch();
    loop.advance(10);
    EXPECT_EQ(timesOf("debug.flyerNow"), (std::vector<double>{1}));
    EXPECT_EQ(timesOf("debug.openCenterpiece"), (std::vector<double>{1}));
    EXPECT_EQ(timesOf("centerpiece.open"), (std::vector<double>{1}));
    EXPECT_EQ(timesOf("debug.sweeperNow"), (std::vector<double>{3}));
    EXPECT_EQ(timesOf("debug.figureNow"), (std::vector<double>{3}));
    EXPECT_EQ(timesOf("debug.fireworksNow"), (std::vector<double>{5}));
}

TEST_F(ManagerFixture, OverlaysFollowScreensAndOnlyTheManagerHoldsThem) {
    launch();
    EXPECT_EQ(manager->overlays().size(), 2u);
    desk.screens.add(test::FakeScreens::make(3, {2560, 0, 800, 600}));
    loop.runPending();
    ASSERT_EQ(manager->overlays().size(), 3u);
    EXPECT_TRUE(manager->overlays().at(3)->panel().isVisible());
    // The controllers' closures answer from the manager while it lives, neutrally after.
    auto overlays = manager->caps().overlays;
    EXPECT_EQ(overlays().size(), 3u);
    std::weak_ptr<OverlayManager> weak = manager;
    auto blocked = manager->flyer().blocked;
    manager.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(overlays().empty());
    EXPECT_TRUE(blocked().empty());
    loop.advance(2);  // timers and notices of the gone manager do nothing
}

TEST_F(ManagerFixture, ASeasonChangeClearsEverythingThenRebuildsTheOverlays) {
    launch();
    const auto before = manager->overlays().at(1);
    DriftHeightMap* ground = manager->settling().map(SurfaceID::ground(1));
    ASSERT_NE(ground, nullptr);
    std::fill(ground->heights.begin(), ground->heights.end(), 5.0);
    ASSERT_GT(manager->settling().pileHeight(SurfaceID::ground(1), 300), 0);
    SeasonEngine::shared().setOverride(SeasonID("other"));
    loop.runPending();
    EXPECT_EQ(manager->season().id(), SeasonID("other"));
    EXPECT_EQ(manager->settling().pileHeight(SurfaceID::ground(1), 300), 0) << "the old season's snow is gone";
    EXPECT_TRUE(manager->settling().surfaces().contains(SurfaceID::ground(1))) << "the piles are rebuilt";
    EXPECT_TRUE(before->panel().isClosed());
    ASSERT_EQ(manager->overlays().size(), 2u);
    EXPECT_NE(manager->overlays().at(1), before);
    EXPECT_TRUE(manager->overlays().at(1)->panel().isVisible());
}

// Each overlay's disc snowfall lands on the piles of its own screen: it reads that screen's landing
// field and its landings reach the settling controller in that overlay's points; random growth
// stops. Once the manager is gone the renderer's links answer nothing and deliver nowhere.
// The shown countdown card is in the window list like the real one, so snow settles on it as on
// any desktop widget: along the card's top, 8 pt inside the panel, cut where a window stands in
// front of it; hidden, its pile goes.
TEST_F(ManagerFixture, SnowSettlesOnTheCountdownCardLikeOnAWidget) {
    launch();
    loop.advance(1.5);
    const auto cards = desk.panels.panels("Tevra countdown card");
    ASSERT_EQ(cards.size(), 1u);
    ASSERT_TRUE(cards[0]->isVisible());
    const uint32_t card = cards[0]->windowNumber();
    const Rect top = cards[0]->frame().insetBy(8, 8);
    const auto& widgets = manager->tracker().widgets();
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0].id, card);
    EXPECT_EQ(widgets[0].frame, top);
    EXPECT_TRUE(manager->tracker().ownWindows().empty()) << "the card is a widget, not one of our windows";
    auto surface = [&]() -> const SettlingSurface* {
        const auto& all = manager->settling().surfaces();
        const auto it = all.find(SurfaceID::window(card));
        return it == all.end() ? nullptr : &it->second;
    };
    ASSERT_NE(surface(), nullptr) << "no pile surface on the card";
    EXPECT_EQ(surface()->baseline, top.maxY());
    EXPECT_EQ(surface()->visible, (std::vector<ClosedRange<double>>{{top.minX(), top.maxX()}}));

    // A window over the card's left half leaves the pile only the right half.
    desk.windowServer.add({top.minX() - 50, top.minY() - 100, 50 + top.width() / 2, top.height() + 200});
    loop.advance(1);
    ASSERT_NE(surface(), nullptr);
    EXPECT_EQ(surface()->visible, (std::vector<ClosedRange<double>>{{top.midX(), top.maxX()}}));

    state().setCountdownCard(false);
    loop.advance(1);
    EXPECT_FALSE(cards[0]->isVisible());
    EXPECT_TRUE(manager->tracker().widgets().empty());
    EXPECT_EQ(surface(), nullptr);
}

TEST_F(ManagerFixture, DiscSnowfallLandsOnItsScreensPiles) {
    launch();
    auto* flakes = dynamic_cast<FlakeRenderer*>(&manager->overlays().at(2)->particles());
    ASSERT_NE(flakes, nullptr);
    EXPECT_TRUE(flakes->isConnected);
    SettlingController& settling = manager->settling();
    EXPECT_TRUE(settling.particlesLand);
    settling.dirty = true;
    settling.render();
    ASSERT_EQ(flakes->landingField(), settling.landingField(2));
    ASSERT_NE(flakes->landingField(), nullptr);

    const std::vector<Landing> landings = {{SurfaceID::ground(2), 100, 1, 0}};
    flakes->deliver(landings);
    const DriftHeightMap* ground = settling.map(SurfaceID::ground(2));
    ASSERT_NE(ground, nullptr);
    EXPECT_GT(ground->height(100), 0) << "overlay x 100 of the right screen is its map x 100";
    EXPECT_EQ(settling.map(SurfaceID::ground(1))->height(100), 0);

    const auto field = flakes->landingField;
    const auto deliver = flakes->deliver;
    manager.reset();
    EXPECT_EQ(field(), nullptr);
    deliver(landings);
}

// A window dragged fast carries its pile in step: each window-list update moves the pile's layers
// in the same turn, so the next frame draws it on the window's new top and clears where it was.
TEST_F(ManagerFixture, ADraggedWindowsPileIsDrawnOnEachUpdatesFrame) {
    state().setCompanion(false);  // the elf would trample the pile
    launch();
    const uint32_t w = desk.windowServer.add({100, 300, 400, 300});
    loop.advance(1);
    SettlingController& settling = manager->settling();
    DriftHeightMap* pile = settling.map(SurfaceID::window(w));
    ASSERT_NE(pile, nullptr);
    std::fill(pile->heights.begin(), pile->heights.end(), 12.0);
    settling.dirty = true;
    settling.render();

    auto& panel = dynamic_cast<test::FakePanel&>(manager->overlays().at(1)->panel());
    desk.dragWindow(w, {700, 300}, 0.4);  // 1500 pt/s, a move every 1/60 s
    int updates = 0;
    double lastX = 100;
    for (int i = 0; i < 60; ++i) {
        loop.advance(1.0 / 120);
        const Rect frame = desk.windowServer.window(w)->frame;
        const auto tracked = std::find_if(settling.windows().begin(), settling.windows().end(),
                                          [w](const TrackedWindow& t) { return t.id == w; });
        ASSERT_NE(tracked, settling.windows().end());
        ASSERT_NEAR(tracked->frame.minX(), frame.minX(), 1e-6) << "at " << loop.time();
        if (frame.minX() != lastX) ++updates;
        lastX = frame.minX();

        const auto& shapes = manager->overlays().at(1)->drifts().shapes();
        const auto drawn = shapes.find(SurfaceID::window(w));
        ASSERT_TRUE(drawn != shapes.end() && drawn->second.shownFill()) << "at " << loop.time();
        EXPECT_NEAR(drawn->second.shownFill()->boundingBox().minX(), frame.minX(), 0.5) << "at " << loop.time();
        // 1 pt above the top: snow over the trailing end, none where that end was a move ago.
        const Image picture = panel.render(loop.time());
        const int y = int(frame.maxY()) + 1;
        EXPECT_GT(picture.pixelYUp(int(frame.minX()) + 10, y) >> 24, 200u) << "at " << loop.time();
        EXPECT_EQ(picture.pixelYUp(int(frame.minX()) - 10, y) >> 24, 0u) << "at " << loop.time();
    }
    EXPECT_EQ(updates, 24);
    EXPECT_EQ(lastX, 700);
}

// The pointer benchmark: nothing for its first 5 s, then a virtual pointer ploughs through the
// Dock pile, or without one the first ground pile, refilled every 2 s; nothing while the weather
// is off.
TEST_F(ManagerFixture, PointerBenchmarkPloughsTheDockElseTheFirstGround) {
    const struct {
        bool dock;
        SurfaceID swept;
    } cases[] = {{false, SurfaceID::ground(1)}, {true, SurfaceID::dock(2)}};
    // The elf would trample the ground it runs on, and the plough clear the full grounds. Settings
    // are read once, when the state is made: switching them off in the store now would leave them
    // running.
    state().setCompanion(false);
    state().setGroundSweeper(false);
    settings->setBool("debug.cursorBench", true);
    for (const auto& c : cases) {
        steps.clear();
        if (c.dock) desk.addDock(2, {1280 + 400, 0, 480, 48});
        const double start = loop.time();
        launch();
        loop.advance(5);
        EXPECT_EQ(count("cursorBench.fill"), 0u) << "the first 5 s";
        loop.advance(4);
        const auto fills = timesOf("cursorBench.fill");
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_GT(fills[0] - start, 5);
        EXPECT_LT(fills[0] - start, 5 + 2.5 / 120);
        EXPECT_GT(fills[1] - fills[0], 2);
        EXPECT_LT(fills[1] - fills[0], 2 + 1.5 / 120);

        // The swept pile is cut to its bed; the others keep their snow.
        const SettlingController& settling = manager->settling();
        ASSERT_TRUE(settling.maps().contains(c.swept)) << c.swept;
        for (const auto& [id, map] : settling.maps()) {
            if (id.kind == SurfaceID::Kind::window) continue;
            const double least = *std::min_element(map.heights.begin(), map.heights.end());
            const bool troughed = least < 0.3 * map.maxHeight;
            EXPECT_EQ(troughed, id == c.swept) << id << " holds " << least << " pt at its lowest";
        }
        state().setIsEnabled(false);
        loop.advance(4);
        EXPECT_EQ(timesOf("cursorBench.fill").size(), 2u) << "the weather is off";
        state().setIsEnabled(true);
        manager.reset();
        if (c.dock) desk.removeDock();
    }
}

// --- garlands -----------------------------------------------------------------------------------

TEST_F(ManagerFixture, TheDockGarlandHangsOnlyOnTheDocksScreen) {
    launch();
    auto& settling = manager->settling();
    const auto& one = manager->overlays().at(1)->dockDrape();
    const auto& two = manager->overlays().at(2)->dockDrape();
    settling.dock = DockInfo{1, {340, 0, 600, 40}, {10, 4}, 40, std::nullopt, true};
    manager->applyDockDrape();
    EXPECT_FALSE(one.layer()->isHidden());
    EXPECT_TRUE(two.layer()->isHidden());

    // The Dock moves to screen 2: its garland is laid out in that panel's own coordinates, and
    // screen 1's layer hides although it was drawn.
    settling.dock = DockInfo{2, {1280 + 340, 0, 600, 40}, {10, 4}, 40, std::nullopt, true};
    manager->applyDockDrape();
    EXPECT_TRUE(one.layer()->isHidden());
    EXPECT_FALSE(one.layer()->contents().isNull());
    ASSERT_FALSE(two.layer()->isHidden());
    ASSERT_TRUE(two.drawn());
    EXPECT_EQ(two.drawn()->bar, Rect(340, 0, 600, 40));

    // A Dock that holds no pile (full screen) and is not kept drawn carries no garland.
    settling.dock->holdsPile = false;
    manager->applyDockDrape();
    EXPECT_TRUE(two.layer()->isHidden());
    settling.dock->holdsPile = true;
    state().setDockDrape(false);
    loop.runPending();
    manager->applyDockDrape();
    EXPECT_TRUE(two.layer()->isHidden());
}

TEST_F(ManagerFixture, TheBandGarlandFollowsItsSwitches) {
    launch();
    for (const auto& [number, overlay] : manager->overlays()) {
        EXPECT_FALSE(overlay->menuBarDrape().layer()->isHidden()) << number;
        EXPECT_FALSE(overlay->menuBarDrape().left()->contents().isNull()) << number;
    }
    state().setMenuBarDrapeSides(false);
    loop.runPending();
    for (const auto& [number, overlay] : manager->overlays()) {
        EXPECT_FALSE(overlay->menuBarDrape().layer()->isHidden()) << number;
        EXPECT_TRUE(overlay->menuBarDrape().left()->contents().isNull()) << number;
    }
    state().setMenuBarDrape(false);
    loop.runPending();
    for (const auto& [number, overlay] : manager->overlays()) {
        EXPECT_TRUE(overlay->menuBarDrape().layer()->isHidden()) << number;
        EXPECT_FALSE(overlay->menuBarDrape().shown) << number;
    }
}
