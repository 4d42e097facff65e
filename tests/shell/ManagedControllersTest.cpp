// The controllers the overlay manager drives, as it drives them before their features exist: made
// empty, every closure answering its neutral value before the manager wires it, and every
// operation the manager calls callable in the order it calls them. The snowmen and the settling
// controller take their ranges from the snow side and are tested in tests/companions and
// tests/snow.

#include <gtest/gtest.h>

#include "companions/CompanionController.h"
#include "decorations/EaveController.h"
#include "decorations/WindowCapController.h"
#include "events/CenterpieceController.h"
#include "extras/CountdownCardController.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakeGroundScraper.h"
#include "support/FakeSceneServices.h"
#include "support/TempDir.h"
#include "toys/GroundSweeperController.h"
#include "toys/KeepsakeController.h"
#include "toys/SkyFlyerController.h"
#include "toys/SkyShowController.h"

using namespace tevra;

namespace {

// Every controller as the manager's construction makes them.
class ManagedControllersTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Store store{dir.path()};
    WinterSeason winter;
    std::vector<TrackedWindow> windows{test::trackedWindow(1, {0, 0, 400, 300}),
                                       test::trackedWindow(2, {500, 0, 400, 300})};

    test::FakeSceneServices services;
    WindowCapController caps{services};
    EaveController eaves{services};
    CompanionController companion;
    test::FakeGroundScraper scraper;
    GroundSweeperController sweeper{services, scraper};
    SkyFlyerController flyer{services};
    SkyShowController skyShow{services, nullptr};
    KeepsakeController keepsakes{services, store};
    CenterpieceController centerpiece{services, store};
    CountdownCardController countdown;
};

TEST_F(ManagedControllersTest, UnwiredClosuresAnswerNothing) {
    EXPECT_EQ(companion.groundHeight(1, 10), 0);
    companion.trample(SurfaceID::ground(1), 10, 1, 20);
    centerpiece.onOpen();
    countdown.onDrag();
}

TEST_F(ManagedControllersTest, MadeEmpty) {
    EXPECT_EQ(caps.config(), WindowCapController::Config{});
    EXPECT_EQ(companion.rule, SettlingRule::neutral());
    EXPECT_TRUE(companion.hotspots.expired());
    EXPECT_EQ(sweeper.config(), GroundSweeperController::Config{});
    EXPECT_EQ(flyer.nextFlight(), std::nullopt);
    EXPECT_TRUE(centerpiece.overlay.expired());
    EXPECT_FALSE(centerpiece.dragging);
    EXPECT_EQ(&centerpiece.store(), &store);
    EXPECT_EQ(countdown.spec(), nullptr);
    EXPECT_TRUE(countdown.config().capturable);
    EXPECT_FALSE(countdown.config().enabled);
    EXPECT_EQ(countdown.panel(), nullptr);
}

// Apply hands over the season's feature records and re-sends the last window list the hats and the elf got.
TEST_F(ManagedControllersTest, ApplyAndFanOut) {
    // the window fan-out, in its order
    caps.update(windows);
    flyer.updateWindows(windows);
    companion.updateWindows(windows);
    keepsakes.updateWindows(windows);
    centerpiece.windows = windows;
    eaves.update(windows);
    EXPECT_EQ(caps.windows(), windows);
    EXPECT_EQ(companion.windows(), windows);

    // apply, with the winter records
    caps.configure({.cap = winter.windowCap(), .enabled = true});
    EXPECT_EQ(caps.windows(), windows);

    sweeper.configure({.sweeper = winter.groundSweeper(), .rule = winter.settling()});
    sweeper.runNow(12.0);

    flyer.configure({.flyer = winter.skyFlyer(), .enabled = true});
    flyer.flyNow(12.0);

    skyShow.configure({.show = winter.skyShow()});
    skyShow.showNow();

    eaves.configure({.hangers = winter.eaveHangers(), .enabled = true});


    keepsakes.configure({});
    keepsakes.syncWithStore();

    centerpiece.configure({.spec = winter.centerpiece(), .enabled = true});

    const Companion* oldCompanion = companion.companion;
    companion.companion = winter.companion();
    companion.companionDidSet(oldCompanion);

    countdown.configure({.spec = *winter.countdown()});
    ASSERT_NE(countdown.spec(), nullptr);
    EXPECT_EQ(*countdown.spec(), *winter.countdown());

    // the ambient tick, the shake, the clear request and a season change
    sweeper.tick(12.5);
    flyer.tick(12.5);
    keepsakes.tick();
    eaves.tick(2.0);
    skyShow.tick(0);
    eaves.knockAll();
    caps.clear();
    sweeper.endAllRuns();
    flyer.clear();
    companion.stop();
    keepsakes.removeAll();
    centerpiece.teardown();
    centerpiece.rebuild();
    eaves.clear();
    skyShow.stop();
    countdown.refresh();
}

}  // namespace
