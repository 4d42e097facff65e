// The overlay manager on the fake desktop, with the controllers it drives: what they hold and show
// after its events.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "companions/CompanionController.h"
#include "companions/PileFigureController.h"
#include "decorations/DockDrapeLayer.h"
#include "decorations/EaveController.h"
#include "decorations/MenuBarDrapeLayer.h"
#include "decorations/WindowCapController.h"
#include "events/CenterpieceController.h"
#include "platform/Defaults.h"
#include "shell/OverlayManager.h"
#include "stage/OverlayWindow.h"
#include "stage/WindowTracker.h"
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
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"
#include "toys/GroundSweeperController.h"
#include "toys/SkyFlyerController.h"
#include "toys/SkyShowController.h"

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

// Two 1280 x 1024 screens side by side, the shared settings over a memory store, and a manager.
// Window-list reads run inline, so a poll completes within the job.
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
        manager->start();
        loop.runPending();
    }
    static AppState& state() { return AppState::shared(); }
    // The left screen's ground holding snow, and whether it still does at x 300.
    void fillGround() {
        DriftHeightMap* ground = manager->settling().map(SurfaceID::ground(1));
        ASSERT_NE(ground, nullptr);
        std::fill(ground->heights.begin(), ground->heights.end(), 5.0);
    }
    bool groundHasSnow() const { return manager->settling().pileHeight(SurfaceID::ground(1), 300) > 0; }
    size_t figuresOn(uint32_t display) const {
        const auto& placed = PileFigureControllerTestAccess::placed(manager->figures());
        const auto it = placed.find(display);
        return it == placed.end() ? 0 : it->second.size();
    }
    bool flying() const { return manager->flyer().flight() || manager->flyer().preparing(); }

    // A snowman saved on the left screen, in winter.
    const SavedFigure standing{"winter", 300, {20}, std::nullopt, std::nullopt};
    test::VirtualMainLoop loop;
    test::SharedLaunch shared{{std::make_shared<WinterSeason>(), std::make_shared<OtherSeason>()}};
    std::shared_ptr<MemoryDefaults> settings = shared.settings;
    test::FakeDesktop desk;
    std::shared_ptr<test::FakePowerNotices> notices = std::make_shared<test::FakePowerNotices>();
    std::shared_ptr<OverlayManager> manager;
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

// Requests are counters: one made before the manager starts is a past event, never acted on; one
// made while the weather is off is consumed, not kept for later.
TEST_F(ManagerFixture, RequestsMadeBeforeStartAreNeverReplayed) {
    state().setCompanion(false);  // the elf would trample the ground
    Store::shared().update([&](PersistedState& s) { s.figures["display-1"] = {standing}; });
    state().setClearRequest(3);
    state().setShakeRequest(2);
    state().setSweeperRequest(4);
    state().setSkyFlyerRequest(5);
    state().setSkyShowRequest(6);
    launch();
    fillGround();
    loop.advance(1);
    EXPECT_EQ(figuresOn(1), 1u) << "cleared: the saved snowman is gone";
    EXPECT_TRUE(groundHasSnow()) << "shaken or cleared";
    EXPECT_TRUE(manager->sweeper().runs().empty());
    EXPECT_FALSE(flying());
    EXPECT_FALSE(manager->skyShow().isRunning());

    // New requests act at once.
    state().setSweeperRequest(5);
    loop.runPending();
    EXPECT_FALSE(manager->sweeper().runs().empty());
    state().setSkyFlyerRequest(6);
    state().setSkyShowRequest(7);
    loop.runPending();
    EXPECT_TRUE(flying());
    EXPECT_TRUE(manager->skyShow().isRunning());
    state().setClearRequest(4);
    loop.runPending();
    EXPECT_EQ(figuresOn(1), 0u);
    EXPECT_TRUE(Store::shared().state().figures.empty());
    EXPECT_FALSE(groundHasSnow());

    // A shake asked while the weather is off leaves the snow alone, then and when the weather is back.
    state().setIsEnabled(false);
    loop.runPending();
    fillGround();
    state().setShakeRequest(3);
    loop.runPending();
    state().setIsEnabled(true);
    loop.runPending();
    EXPECT_TRUE(groundHasSnow());
    state().setShakeRequest(4);
    loop.runPending();
    EXPECT_FALSE(groundHasSnow());
}

TEST_F(ManagerFixture, FourWideTurnsWithAltWithinASecondShakeOnceEveryThreeSeconds) {
    state().setCompanion(false);
    launch();
    loop.advance(5);
    ASSERT_TRUE(manager->hasCursorMonitor());
    // Whether the pointer's moves shook the snow off a full ground.
    auto shakes = [&](auto moves) {
        fillGround();
        moves();
        return !groundHasSnow();
    };
    auto wiggle = [&] {
        for (double x : {0.0, 100.0, 0.0, 100.0, 0.0}) {
            desk.pointer.moveTo({x, 500});
            loop.advance(0.1);
        }
    };
    desk.pointer.setAlt(true);
    EXPECT_TRUE(shakes(wiggle));
    EXPECT_FALSE(shakes(wiggle)) << "within 3 s of the last shake";
    loop.advance(3);

    // Three turns, then a move without Alt forgets them: the fourth turn starts a new count.
    EXPECT_FALSE(shakes([&] {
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
    }));

    // Narrow turns never count.
    loop.advance(3);
    EXPECT_FALSE(shakes([&] {
        for (double x : {0.0, 50.0, 0.0, 50.0, 0.0, 50.0}) {
            desk.pointer.moveTo({x, 500});
            loop.advance(0.05);
        }
    }));
    EXPECT_TRUE(shakes(wiggle));
}

TEST_F(ManagerFixture, TheTickCountsOnAndCatchesUpAtMostTwoSeconds) {
    launch();
    ASSERT_TRUE(manager->hasAmbientTimer());
    const int64_t start = manager->ticks();
    loop.advance(20 * OverlayManager::tickInterval + 0.01);
    EXPECT_EQ(manager->ticks(), start + 20);
    EXPECT_EQ(manager->tickStep(), OverlayManager::tickInterval);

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
        {"figures", {ids(PileFigureControllerTestAccess::windows(manager->figures())), sorted(withWidgets)}},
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
    const struct {
        Point at;
        bool fast;
    } cases[] = {
        {{1500, 10}, false},  // no Dock on that display: 10 pt is too high
        {{1500, 3}, true},
        {{300, 3}, false},  // the normal display
    };
    for (const auto& c : cases) {
        loop.advance(3);  // the window list's reads slow down again
        ASSERT_EQ(manager->tracker().interval(), WindowTracker::kIdleInterval);
        desk.pointer.moveTo(c.at);
        loop.runPending();
        EXPECT_EQ(manager->tracker().interval(),
                  c.fast ? WindowTracker::kActiveInterval : WindowTracker::kIdleInterval)
            << c.at.x << ", " << c.at.y;
    }
}

// Each developer switch acts once, after its delay: the sleigh takes off and the tree opens after
// 1 s, the plough and a snowman come after 3 s, fireworks after 5 s.
TEST_F(ManagerFixture, OneShotSwitchesFireAfterTheirDelays) {
    settings->setBool("debug.flyerNow", true);  // a true Bool reads as 1 s
    settings->setDouble("debug.sweeperNow", 3);
    settings->setBool("debug.fireworksNow", true);
    settings->setBool("debug.figureNow", true);
    settings->setBool("debug.openCenterpiece", true);
    state().setCompanion(false);
    int treeOpened = 0;
    launch();
    const auto open = manager->centerpiece().onOpen;
    manager->centerpiece().onOpen = [&] {
        ++treeOpened;
        open();
    };
    fillGround();  // for the plough and the snowman
    const struct {
        const char* what;
        std::function<bool()> happened;
        double after;
    } cases[] = {
        {"sleigh", [&] { return flying(); }, 1},
        {"tree", [&] { return treeOpened == 1; }, 1},
        {"plough", [&] { return !manager->sweeper().runs().empty(); }, 3},
        {"snowman", [&] { return figuresOn(1) + figuresOn(2) > 0; }, 3},
        {"fireworks", [&] { return manager->skyShow().isRunning(); }, 5},
    };
    std::vector<std::optional<double>> first(std::size(cases));
    const double start = loop.time();
    while (loop.time() - start < 10) {
        loop.advance(0.05);
        for (size_t i = 0; i < std::size(cases); ++i)
            if (!first[i] && cases[i].happened()) first[i] = loop.time() - start;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(first[i]) << cases[i].what << " never came";
        EXPECT_NEAR(*first[i], cases[i].after, 0.06) << cases[i].what;
    }
    EXPECT_EQ(treeOpened, 1);
}

TEST_F(ManagerFixture, OverlaysFollowScreensAndOnlyTheManagerHoldsThem) {
    launch();
    EXPECT_EQ(manager->overlays().size(), 2u);
    desk.screens.add(test::FakeScreens::make(3, {2560, 0, 800, 600}));
    loop.runPending();
    ASSERT_EQ(manager->overlays().size(), 3u);
    EXPECT_TRUE(manager->overlays().at(3)->panel().isVisible());
    // The controllers' closures answer from the manager while it lives, neutrally after.
    auto overlays = manager->companion().overlays;
    EXPECT_EQ(overlays().size(), 3u);
    std::weak_ptr<OverlayManager> weak = manager;
    manager.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(overlays().empty());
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
        if (c.dock) desk.addDock(2, {1280 + 400, 0, 480, 48});
        launch();
        // The swept pile, sampled every 1/1200 s: a refill shows as columns the plough had cut rising
        // back to exactly the refill level (0.65 of the pile's depth) at once.
        constexpr double sample = 1.0 / 1200;
        auto heights = [&] {
            const auto& maps = manager->settling().maps();
            const auto it = maps.find(c.swept);
            return it == maps.end() ? std::vector<double>{} : it->second.heights;
        };
        auto refills = [&](double seconds) {
            std::vector<double> at;
            std::vector<double> before = heights();
            for (const double end = loop.time() + seconds; loop.time() < end;) {
                loop.advance(sample);
                std::vector<double> now = heights();
                const double level = 0.65 * manager->settling().surfaces().at(c.swept).maxHeight;
                int risen = 0;
                for (size_t i = 0; i < std::min(before.size(), now.size()); ++i)
                    risen += before[i] < level - 0.01 && std::abs(now[i] - level) < 1e-9;
                if (risen >= 3) at.push_back(loop.time());
                before = std::move(now);
            }
            return at;
        };
        const double start = loop.time();
        EXPECT_TRUE(refills(5).empty()) << "the first 5 s";
        const auto fills = refills(4);
        ASSERT_EQ(fills.size(), 2u);
        // Each refill is seen up to one sample after it happened.
        EXPECT_GT(fills[0] - start, 5);
        EXPECT_LT(fills[0] - start, 5 + 2.5 / 120 + sample);
        EXPECT_GT(fills[1] - fills[0], 2 - sample);
        EXPECT_LT(fills[1] - fills[0], 2 + 1.5 / 120 + sample);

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
        loop.runPending();
        EXPECT_TRUE(refills(4).empty()) << "the weather is off";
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
