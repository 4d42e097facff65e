/*
 * Launches the whole application over fakes for the desktop, power sources and pointers, then
 * checks what it builds, how it follows changes, and what it saves and restores on the way out.
 * The fixture sets up screens, clock and shared state first, and a test adds doors, pointers or
 * settings before it calls launch. After that a test changes a fake or the shared state, runs the
 * virtual loop so that the change is delivered, and looks at the overlays, the badge or the store.
 * The door rule is also tested on its own, with a separate store and fixed dates.
 */
#include <gtest/gtest.h>

#include <vector>

#include "companions/PileFigureController.h"
#include "extras/CursorController.h"
#include "platform/Defaults.h"
#include "shell/AppDelegate.h"
#include "shell/OverlayManager.h"
#include "stage/OverlayWindow.h"
#include "state/AppState.h"
#include "state/EventProgram.h"
#include "state/PowerManager.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "state/WinterContent.h"
#include "support/FakeCursorRegistry.h"
#include "support/FakeDesktop.h"
#include "support/FakePowerSources.h"
#include "support/SharedLaunch.h"
#include "support/TempDir.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"
#include "../state/CalendarZone.h"

using namespace tevra;

namespace {

// Pads the day to two digits, so door(5) is "winter_advent_05" and door(12) is "winter_advent_12".
std::string door(int day) { return "winter_advent_" + std::string(day < 10 ? "0" : "") + std::to_string(day); }

// The shared settings, season engine and store of one launch, over a memory settings store and a
// temporary state folder, on Berlin's calendar.
class LaunchFixture : public testing::Test {
protected:
    LaunchFixture() {
        // Two screens stand side by side, and the loop runs once so that their arrival is already
        // handled when a test launches.
        desk.addScreen(1, {0, 0, 1280, 1024});
        desk.addScreen(2, {1280, 0, 1280, 1024});
        loop.runPending();
    }
    ~LaunchFixture() override {
        // The delegate goes first, while the loop, the fake desktop and the shared state it was
        // launched with still exist.
        delegate.reset();
    }
    // Both ends are included. The season year is stored with each door, and an opening counts for
    // that season year alone.
    void openDoors(int from, int to, int64_t seasonYear) {
        for (int d = from; d <= to; ++d) Store::shared().openDoor(door(d), seasonYear, std::nullopt, 0);
    }
    // Without a registry the desktop has no pointers to replace. The power callback counts its
    // calls and notes how many panels exist at that moment, which lets a test check the order of
    // the launch.
    void launch(CursorRegistry* cursors = nullptr) {
        Desktop desktop = desk.desktop();
        desktop.cursors = cursors;
        delegate = std::make_unique<AppDelegate>(AppDelegate::Environment{desktop, [this] {
            ++powerMade;
            // Made before anything else is built.
            panelsWhenPowerMade = desk.panels.panels().size();
            return PowerManager::make(notices, std::make_shared<test::FakePresenceProbe>());
        }});
        delegate->applicationDidFinishLaunching();
        loop.runPending();
    }

    // Members are built in this order, so the zone is in force before the clock is set to 10:00 on
    // 5 December 2025, and both are there before the shared state and the desktop.
    test::ScopedZone zone{test::kBerlin};
    test::VirtualMainLoop loop{test::local(2025, 12, 5, 10)};
    test::SharedLaunch shared;
    test::FakeDesktop desk;
    std::shared_ptr<test::FakePowerNotices> notices = std::make_shared<test::FakePowerNotices>();
    std::unique_ptr<AppDelegate> delegate;
    int powerMade = 0;
    size_t panelsWhenPowerMade = 0;
};

}  // namespace

TEST_F(LaunchFixture, StartBuildsEverythingInOrderAndOnlyOnce) {
    launch();
    ASSERT_TRUE(delegate->overlayManager());
    EXPECT_EQ(powerMade, 1);
    EXPECT_EQ(panelsWhenPowerMade, 0u);
    EXPECT_EQ(notices->startCount(), 1);  // the manager started the power watch
    // One overlay panel for each of the two screens, and none of them may catch the mouse.
    auto shown = desk.panels.panels("Tevra overlay");
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& p : shown) EXPECT_TRUE(p->isVisible() && p->ignoresMouse());
    EXPECT_TRUE(delegate->doorWatch().isStarted());
    EXPECT_TRUE(AppState::shared().doorWaiting());  // doors 1 to 5 are unlocked, none opened
    EXPECT_TRUE(CursorController::shared().isStarted());

    const auto manager = delegate->overlayManager();
    const size_t panels = desk.panels.panels().size();
    // A second start has to change nothing: the same manager, no second power watch and no further
    // panels.
    delegate->start();
    EXPECT_EQ(delegate->overlayManager(), manager);
    EXPECT_EQ(powerMade, 1);
    EXPECT_EQ(notices->startCount(), 1);
    EXPECT_EQ(desk.panels.panels().size(), panels);
}

TEST_F(LaunchFixture, OverlaysFollowTheScreensAndTheWeather) {
    launch();
    // Holding on to the overlay lets its panels be checked after the manager has dropped it from
    // the map.
    const auto gone = delegate->overlayManager()->overlays().at(2);
    desk.screens.remove(2);
    loop.runPending();
    EXPECT_EQ(delegate->overlayManager()->overlays().size(), 1u);
    EXPECT_TRUE(gone->panel().isClosed() && gone->dockPanel().isClosed() && gone->backdrop().isClosed());
    desk.screens.reframe(1, {0, 0, 1024, 200});
    loop.runPending();
    auto overlay = delegate->overlayManager()->overlays().at(1);
    EXPECT_EQ(overlay->panel().frame(), (Rect{0, 0, 1024, 200}));
    EXPECT_EQ(overlay->dockPanel().frame(), (Rect{0, 0, 1024, 200}));

    // Switching off hides the panels without discarding them, so the same overlay object is asked
    // again after switching back on.
    AppState::shared().setIsEnabled(false);
    loop.runPending();
    EXPECT_FALSE(overlay->panel().isVisible());
    AppState::shared().setIsEnabled(true);
    loop.runPending();
    EXPECT_TRUE(overlay->panel().isVisible());
}

TEST(DoorRule, AnUnlockedDoorNotOpenedThisSeasonYearIsWaiting) {
    test::ScopedZone zone(test::kBerlin);
    test::VirtualMainLoop loop;
    test::TempDir dir;
    Store store(dir.path());
    const EventProgram& advent = EventProgram::winterAdvent();
    const struct {
        const char* name;
        // The moment at which the rule is asked. On 5 December doors 1 to 5 are unlocked, so with
        // 4 opened door 5 waits, and with 5 opened none does. On 2 January 2026 the season year is
        // still 2025, so its 24 opened doors count.
        Date now;
        int openedThrough;  // doors 1...n opened
        int64_t seasonYear;
        bool waiting;
    } cases[] = {
        {"before December", test::local(2025, 11, 30, 23, 59), 0, 2025, false},
        {"first door", test::local(2025, 12, 1), 0, 2025, true},
        {"all open", test::local(2025, 12, 5, 12), 5, 2025, false},
        {"last open door missing", test::local(2025, 12, 5, 12), 4, 2025, true},
        {"opened an earlier season year", test::local(2025, 12, 5, 12), 5, 2024, true},
        {"January belongs to the season before", test::local(2026, 1, 2), 24, 2025, false},
    };
    for (const auto& c : cases) {
        // The cases share one store, so doors opened by an earlier case are cleared first.
        store.update([](PersistedState& s) { s.openedEvents.clear(); });
        for (int d = 1; d <= c.openedThrough; ++d) store.openDoor(door(d), c.seasonYear, std::nullopt, 0);
        EXPECT_EQ(DoorWatch::doorWaiting(&advent, store, c.now), c.waiting) << c.name;
    }
    // Without a program there are no doors, so nothing waits.
    EXPECT_FALSE(DoorWatch::doorWaiting(nullptr, store, test::local(2025, 12, 5)));
}

TEST_F(LaunchFixture, TheBadgeFollowsMidnightWithinAMinuteAndAnOpenedDoorAtOnce) {
    // The clock is set before the launch, which works out the badge for the first time: doors 1 to
    // 4 are open and the fifth is half a minute away.
    loop.setWallTime(test::local(2025, 12, 4, 23, 59, 30));
    openDoors(1, 4, 2025);
    launch();
    EXPECT_FALSE(AppState::shared().doorWaiting());
    loop.advance(29);
    EXPECT_FALSE(AppState::shared().doorWaiting());
    // The clock stood at 23:59:59. This passes midnight by 29 seconds plus one full interval and
    // its tolerance, so at least one check must fall after door 5 unlocks.
    loop.advance(30 + DoorWatch::interval + DoorWatch::tolerance);  // door 5 unlocked at midnight
    EXPECT_TRUE(AppState::shared().doorWaiting());

    Store::shared().openDoor(door(5), 2025, std::nullopt, 0);
    // No time passes here: the change in the store has to reach the badge by itself, without the
    // next timed check.
    loop.runPending();
    EXPECT_FALSE(AppState::shared().doorWaiting());
}

TEST_F(LaunchFixture, SeasonalPointersStartWithTheLaunchAndAreRestoredAtTermination) {
    test::FakeCursorRegistry cursors;
    // The set goes on only with all of its pictures installed.
    test::TempDir resources;
    // Points the resource lookup at the temporary folder, so it has to be in place before the
    // launch looks for the pictures.
    test::ScopedEnv env("TEVRA_RESOURCES", resources.path().c_str());
    const uint32_t red = 0xffd7263d;
    for (const SeasonPointer& p : winterCursors().pointers)
        ASSERT_TRUE(Image::fromPixels(1, 2, std::vector<uint32_t>(2, red).data())
                        .writePNG((resources.path() / (p.image.rawValue + "@2x.png")).string()));
    const uint32_t theme = 0xff000000;
    // The theme's pointer is a single pixel of another colour than the pictures, so pixel (0, 0)
    // tells which of the two is showing.
    cursors.shown["left_ptr"] = {24, 24, 0, 0, 1, 1, {Image::fromPixels(1, 1, &theme)}};
    AppState::shared().setSeasonalPointer(true);
    launch(&cursors);
    // The backup exists as long as the seasonal pointers are on. Termination puts the theme's
    // picture back and then has no more use for the file.
    const fs::path backup = CursorController::shared().backupURL();
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_NE(cursors.shown.at("left_ptr").images.at(0).pixel(0, 0), theme);
    delegate->applicationWillTerminate();
    EXPECT_EQ(cursors.shown.at("left_ptr").images.at(0).pixel(0, 0), theme);
    EXPECT_FALSE(fs::exists(backup));
}

// A snowman rolled in the second before quitting is saved on the way out.
TEST_F(LaunchFixture, APendingSnowmanIsSavedAtTermination) {
    launch();
    PileFigureController& figures = delegate->overlayManager()->figures();
    ASSERT_TRUE(figures.enabled);
    figures.spawnNow();
    // The save is only scheduled and the loop isn't run, so the store is still empty below.
    // Termination has to write it at once and leave nothing pending.
    figures.scheduleSave();
    EXPECT_TRUE(Store::shared().state().figures.empty());
    delegate->applicationWillTerminate();
    EXPECT_FALSE(PileFigureControllerTestAccess::savePending(figures));
    size_t saved = 0;
    // The figures are stored as lists under separate keys, so the total is summed over all of
    // them.
    for (const auto& [key, list] : Store::shared().state().figures) saved += list.size();
    EXPECT_EQ(saved, 2u);  // one on each monitor
}
