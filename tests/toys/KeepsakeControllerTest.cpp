/*
 * Checks the keepsake controller against a real store in a temporary folder, with fake panels and
 * services and a virtual clock. A test writes a record to the store, the loop delivers the change,
 * and syncWithStore turns records into shown items; window lists reach the controller through
 * windowsNow. When a keepsake lands, its place is written back to the store, so tests compare
 * item(), the live state, with saved(), the stored one. Nothing is shown until a first window list
 * has arrived, so tests send one, even an empty one, before they look for items.
 */
#include "toys/KeepsakeController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Observation.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/FakeSceneServices.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

using Phase = KeepsakeController::Phase;

// With the default width a keepsake reaches 16 pt to either side of its x, which is where the 16s
// in the edge checks come from.
Collectible collectible(const std::string& id, std::optional<double> width = 32) {
    Collectible c;
    c.id = CollectibleID(id);
    c.title = id;
    c.kind = Collectible::Decoration{};
    c.symbol = "star";
    c.placeWidth = width;
    return c;
}

// Two 1000 × 800 screens side by side (overlay frames 776 pt high), a store in a temporary folder
// followed as the overlay manager follows it, and a catalog of four 32-pt keepsakes.
class Keepsakes : public testing::Test {
protected:
    Keepsakes() : store(dir.path()), keeps(services, store) {
        for (uint32_t id : {1u, 2u}) addScreen(id, {(id - 1) * 1000.0, 0, 1000, 800});
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.windowPileFn = [this](uint32_t, double) { return pile; };
        services.groundPileFn = [this](uint32_t, double) { return groundDepth; };
        services.dockBarFn = [this] { return dock; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        services.windowExistsFn = [this](uint32_t id) { return existing.contains(id); };
        services.pointerFn = [this] { return pointer; };
        // An empty queue yields 0, so a test that does not queue numbers still behaves the same
        // every time.
        keeps.random = [this] {
            if (randoms.empty()) return uint64_t(0);
            const uint64_t r = randoms.front();
            randoms.pop_front();
            return r;
        };
        CollectibleCatalog catalog;
        for (const char* id : {"bell", "star", "sock", "cane"}) catalog.emplace(CollectibleID(id), collectible(id));
        keeps.configure({.catalog = catalog, .enabled = true});
        // Reading the state here is what makes this callback run again after each store change.
        trackChanges([this] {
            (void)store.state();
            // Counts store changes as an observer sees them. The total includes those from setting
            // up, so tests compare it with an earlier value.
            ++changes;
            // Untracked, so that only the read above decides when the callback runs again, not
            // whatever the sync itself reads.
            untracked([this] { keeps.syncWithStore(); });
        });
        loop.runPending();
    }
    void addScreen(uint32_t id, Rect frame) {
        overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, frame), winter.particles(), defaults);
        overlays[id]->setActive(Active::Yes, DockShown::No);
    }
    // Without a screen the record is a new keepsake that still has to find a spot and fall; with
    // one it is restored at the global x. Only runPending brings it from the store to the
    // controller.
    void place(const std::string& id, std::optional<std::string> screen = {}, double x = 0, bool onWindow = false) {
        store.update([&](PersistedState& s) { s.keepsakes.push_back({CollectibleID(id), screen, x, onWindow}); });
        loop.runPending();
    }
    void windowsNow(std::vector<TrackedWindow> list) {
        windows = std::move(list);
        keeps.updateWindows(windows);
        loop.runPending();
    }
    // For shown keepsakes only: at() throws for an id without an item.
    const KeepsakeController::Item& item(const std::string& id) { return keeps.items().at(CollectibleID(id)); }
    // The pointer leads into the store's own list, so use it before the next update. nullptr means
    // there is no such record.
    const SavedKeepsake* saved(const std::string& id) {
        for (const SavedKeepsake& k : store.state().keepsakes)
            if (k.id == CollectibleID(id)) return &k;
        return nullptr;
    }
    // Presses at a global point on screen 1 (whose overlay starts at the origin).
    void press(Point at) {
        pointer = at;
        // Presses carry the media clock's time, the same clock that later drags and releases are
        // measured on.
        keeps.mouseDown(at, loop.media());
    }

    test::VirtualMainLoop loop;
    test::TempDir dir;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    // Declared after `dir`, whose path it is opened with, and before `keeps`, which works on it.
    Store store;
    OverlayMap overlays;
    // Depths of the snow on windows and on the ground. Keepsakes sink in and come to lie at 0.8 of
    // the depth.
    double pile = 0, groundDepth = 0;
    std::optional<Rect> dock;
    std::vector<TrackedWindow> own, windows;
    // Windows that still exist though the list lacks them. This tells a minimised window from a
    // closed one, which is in neither.
    std::set<uint32_t> existing;
    std::optional<Point> pointer = Point{500, 400};
    std::deque<uint64_t> randoms;
    int changes = 0;
    test::FakeSceneServices services;
    KeepsakeController keeps;
};

// MARK: - Store and placement

TEST_F(Keepsakes, NothingIsShownBeforeTheFirstWindowList) {
    place("bell", "display-1", 300, false);
    EXPECT_TRUE(keeps.items().empty());
    // An empty list counts as a list: it says that there are no windows, so the ground can be
    // used.
    windowsNow({});
    ASSERT_EQ(keeps.items().size(), 1u);
    EXPECT_EQ(item("bell").layer->superlayer(), overlays.at(1)->interactive().get());
    // Records of another season stay saved and unshown.
    place("holly", "display-1", 300, false);
    EXPECT_EQ(keeps.items().size(), 1u);
    EXPECT_NE(saved("holly"), nullptr);
}

TEST_F(Keepsakes, TwoNewKeepsakesFallOntoTheFrontWindowTopAtLeastASpacingApart) {
    // Window 8 comes second in the list but has z 0, so it is the front one and must be chosen.
    windowsNow({test::openWindow(7, {400, 100, 500, 400}, 1), test::openWindow(8, {100, 100, 200, 300}, 0)});
    store.update([&](PersistedState& s) {
        // Both records arrive in one change, so the second has to keep clear of a keepsake that is
        // still falling.
        s.keepsakes.push_back({CollectibleID("bell"), std::nullopt, 0, false});
        s.keepsakes.push_back({CollectibleID("star"), std::nullopt, 0, false});
    });
    loop.runPending();
    ASSERT_EQ(keeps.items().size(), 2u);
    // The frontmost window (z 0) is 100...300: its spots 135...265 hold the middle and one more.
    EXPECT_DOUBLE_EQ(item("bell").point.x, 200);
    // One spacing of 42 pt further on, still within 265.
    EXPECT_DOUBLE_EQ(item("star").point.x, 242);
    EXPECT_EQ(item("bell").phase, Phase::falling);
    loop.advance(3);
    for (const char* id : {"bell", "star"}) {
        EXPECT_EQ(item(id).phase, Phase::lying);
        EXPECT_EQ(item(id).window, 8u);
        // The window's bottom at 100 plus its height of 300; no snow lies on it.
        EXPECT_DOUBLE_EQ(item(id).point.y, 400);
        ASSERT_NE(saved(id), nullptr);
        EXPECT_EQ(saved(id)->screen, "display-1");
        EXPECT_TRUE(saved(id)->onWindow);
        EXPECT_FALSE(item(id).expires);
    }
    EXPECT_DOUBLE_EQ(saved("star")->x, 242);
}

// One arrangement of screen 1 and the x that freeSpot must give for a keepsake 32 pt wide.
struct SpotCase {
    const char* name;
    std::vector<TrackedWindow> windows;
    std::optional<Point> lying;  // a keepsake already there
    std::optional<Rect> dock;
    double expected;
};

TEST_F(Keepsakes, FreeSpotFollowsWindowTopsThenGroundThenCentre) {
    // The first window spans 300 to 700, so its middle, 500, is taken by the keepsake below and
    // the next spot is 500 + 42. A top must be wider than 32 + 38 = 70 pt: at 70 the search goes
    // on to the ground, at 71 it takes the middle, 300 + 35.5.
    const std::vector<SpotCase> cases = {
        // A keepsake on the ground below blocks the window-top spot above it (x only).
        {"spacing along x", {test::openWindow(7, {300, 100, 400, 300})}, Point{500, 10}, {}, 542},
        // 70 pt of top = width + 38: no room, so the ground (first free step of 42 pt).
        {"38-pt rule", {test::openWindow(7, {300, 100, 70, 300})}, {}, {}, 42},
        {"71 pt fits", {test::openWindow(7, {300, 100, 71, 300})}, {}, {}, 335.5},
        // A Dock over the whole width leaves no ground: the centre.
        {"no free ground", {}, {}, Rect{0, 0, 1000, 50}, 500},
    };
    for (const SpotCase& c : cases) {
        SCOPED_TRACE(c.name);
        keeps.removeAll();
        windowsNow(c.windows);
        dock = c.dock;
        if (c.lying) {
            place("cane", "display-1", c.lying->x, false);
            // Makes sure the obstacle lies where the case needs it before the search is judged.
            ASSERT_DOUBLE_EQ(item("cane").point.x, c.lying->x);
        }
        EXPECT_DOUBLE_EQ(keeps.freeSpot(overlays.at(1)->screenInfo(), 32), c.expected);
        // removeAll clears what is shown, while the records are cleared here, so no keepsake
        // carries over into the next case.
        store.update([](PersistedState& s) { s.keepsakes.clear(); });
        loop.advance(1);
    }
}

TEST_F(Keepsakes, ExpiresOnlyOnTheGroundBelowSixtyPoints) {
    windowsNow({test::openWindow(7, {600, 100, 300, 300})});
    struct Case {
        double groundDepth;  // the landing is 0.8 of it above the bottom
        double x;
        bool expires;
    };
    // 0.8 × 73.75 is 59 pt, below the limit of 60, while 0.8 × 75 is exactly 60 and already stays.
    // The last one lies on the window, where it never expires even without snow.
    for (const Case& c : {Case{73.75, 100, true}, Case{75, 100, false}, Case{0, 700, false}}) {
        groundDepth = c.groundDepth;
        // 700 is the x of the window case, so the comparison also sets onWindow.
        place("bell", "display-1", c.x, c.x == 700);
        ASSERT_EQ(keeps.items().size(), 1u);
        EXPECT_EQ(item("bell").expires.has_value(), c.expires) << c.groundDepth;
        if (c.expires) {
            // The stay is drawn between 180 and 300 s from the landing.
            EXPECT_GE(*item("bell").expires, loop.time() + 180);
            EXPECT_LE(*item("bell").expires, loop.time() + 300);
        }
        store.update([](PersistedState& s) { s.keepsakes.clear(); });
        loop.advance(1);
    }
}

TEST_F(Keepsakes, KeepsakesExpiringTogetherLeaveTheStoreInOneChange) {
    windowsNow({});
    randoms = {0, 0};  // both the shortest stay
    place("bell", "display-1", 100, false);
    place("star", "display-1", 300, false);
    place("sock", "display-2", 300, false);
    keeps.tick();
    loop.runPending();
    // Taken after the landings have been saved, so that only the removal is counted below.
    const int before = changes;
    // Exactly the shortest stay. Time alone removes nothing: the next tick finds what has expired.
    loop.advance(180);
    keeps.tick();
    loop.runPending();
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(saved("bell"), nullptr);
    EXPECT_EQ(saved("star"), nullptr);
    // Faded out by the reconciliation, then gone from the layers.
    EXPECT_FALSE(keeps.items().contains(CollectibleID("bell")));
    // The items are gone at once, but their layers stay until the fade is over.
    loop.advance(0.5);
    EXPECT_EQ(overlays.at(1)->interactive()->sublayers().size(), 0u);
}

TEST_F(Keepsakes, RestoredXStaysInsideItsScreenAndUnknownKeysGoToTheFirst) {
    windowsNow({});
    place("bell", "display-2", 5000, false);
    place("star", "display-2", 0, false);
    place("sock", "elsewhere", 250, false);
    // Screen 2 spans 1000 to 2000 and the picture reaches 16 pt to each side, so a saved x of 5000
    // becomes 1984 and one of 0 becomes 1016.
    EXPECT_DOUBLE_EQ(item("bell").point.x, 2000 - 16);
    EXPECT_DOUBLE_EQ(item("star").point.x, 1000 + 16);
    // No screen has the key "elsewhere", so the first one takes the keepsake, and its x of 250
    // already fits there.
    EXPECT_EQ(item("sock").screen, 1u);
    EXPECT_DOUBLE_EQ(item("sock").point.x, 250);
    // Restored at once where the fall lands, faded in.
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_DOUBLE_EQ(item("bell").point.y, 0);
    EXPECT_NE(item("bell").layer->animation("appear"), nullptr);
    // The landing writes the key of the screen it found.
    EXPECT_EQ(saved("sock")->screen, "display-1");
}

TEST_F(Keepsakes, CatalogChangesRebuildOnlyWhenTheIdsChange) {
    windowsNow({});
    place("bell", "display-1", 300, false);
    place("star");
    // Long enough for the star to land, which gives its record a screen and a place to come back
    // to.
    loop.advance(3);
    // This copy keeps the old layer alive after a rebuild, so its missing superlayer can be
    // checked below.
    const auto bell = item("bell").layer;
    CollectibleCatalog same = keeps.catalog();
    // A new title leaves the set of ids alone, so the same layer must stay in place.
    same.at(CollectibleID("bell")).title = "Bell";
    keeps.configure({.catalog = same, .enabled = true});
    EXPECT_EQ(item("bell").layer, bell);
    // No cane is placed, yet a missing id alone is enough to rebuild everything.
    same.erase(CollectibleID("cane"));
    keeps.configure({.catalog = same, .enabled = true});
    EXPECT_NE(item("bell").layer, bell);
    EXPECT_EQ(bell->superlayer(), nullptr);
    // Both had landed and were saved, so both come back at once.
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_EQ(item("star").phase, Phase::lying);
}

TEST_F(Keepsakes, SwitchingOffRemovesThemAtOnceAndOnBringsTheSavedOnesBack) {
    windowsNow({});
    place("bell", "display-1", 300, false);
    loop.advance(3);
    const auto bell = item("bell").layer;
    keeps.configure({.catalog = keeps.catalog(), .enabled = true});  // unchanged: nothing happens
    EXPECT_EQ(item("bell").layer, bell);
    // `enabled` is left out and so false; the catalog stays the same, so the switch alone clears
    // the screen.
    keeps.configure({.catalog = keeps.catalog()});
    EXPECT_TRUE(keeps.items().empty());
    EXPECT_EQ(bell->superlayer(), nullptr);
    ASSERT_NE(saved("bell"), nullptr);  // the collection keeps it
    keeps.configure({.catalog = keeps.catalog(), .enabled = true});
    ASSERT_TRUE(keeps.items().contains(CollectibleID("bell")));
    // Its saved place is used, so it lies there at once and does not fall again.
    EXPECT_EQ(item("bell").phase, Phase::lying);
}

TEST_F(Keepsakes, RemovingTheHeldRecordLetsGo) {
    windowsNow({});
    place("bell", "display-1", 300, false);
    // 10 pt above the ground is within the picture, which stands with its foot at y 0.
    press({300, 10});
    ASSERT_EQ(keeps.heldID(), CollectibleID("bell"));
    store.update([](PersistedState& s) { s.keepsakes.clear(); });
    loop.runPending();
    EXPECT_FALSE(keeps.heldID());
    // The rest of the gesture still arrives after the record has gone, and must not bring the
    // keepsake back.
    keeps.mouseDragged({400, 300}, loop.media());
    keeps.mouseUp({400, 300}, loop.media());
    EXPECT_TRUE(keeps.items().empty());
}

// MARK: - Motion

TEST_F(Keepsakes, RidesHidesParksAndReturnsWithItsWindow) {
    TrackedWindow w = test::openWindow(7, {200, 100, 600, 300}, 1);
    windowsNow({w});
    place("bell", "display-1", 500, true);
    // At x 500 on a window that starts at 200 its offset is 300, which the moves below carry
    // along.
    ASSERT_EQ(item("bell").window, 7u);
    const auto layer = item("bell").layer;

    w = test::openWindow(7, {300, 100, 600, 300}, 1);  // 100 pt to the right
    windowsNow({w});
    EXPECT_DOUBLE_EQ(item("bell").point.x, 600);
    w = test::openWindow(7, {300, 100, 150, 300}, 1);  // narrower than its offset
    windowsNow({w});
    // The offset of 300 is cut to the width of 150, so it sits on the right corner, 300 + 150.
    EXPECT_DOUBLE_EQ(item("bell").point.x, 450);
    pile = 10;
    windowsNow({w});
    // The top at 400 plus 0.8 of the 10 pt of snow.
    EXPECT_DOUBLE_EQ(item("bell").point.y, 408);

    // A window in front covering it, then its top hidden.
    windowsNow({w, test::openWindow(9, {440, 380, 100, 100}, 0)});
    EXPECT_TRUE(layer->isHidden());
    TrackedWindow covered = w;
    // Only 300 to 400 of the top can be seen, and the keepsake stands at 450.
    covered.visibleTop = IntervalSet{{{300, 400}}};
    windowsNow({covered});
    EXPECT_TRUE(layer->isHidden());
    windowsNow({w});
    EXPECT_FALSE(layer->isHidden());

    // Minimised: parked and hidden; back at the same offset.
    existing = {7};
    windowsNow({});
    EXPECT_TRUE(item("bell").parked);
    EXPECT_TRUE(layer->isHidden());
    windowsNow({w});
    EXPECT_FALSE(item("bell").parked);
    EXPECT_DOUBLE_EQ(item("bell").point.x, 450);

    // Closed while away: the tick drops it, at once as it was hidden.
    windowsNow({});
    // Now the window is gone for good. No new list says so; the tick finds out by asking whether
    // it exists.
    existing.clear();
    keeps.tick();
    // It was hidden, so there is no fall to watch and it goes straight to the ground.
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_FALSE(item("bell").window);
    EXPECT_FALSE(layer->isHidden());
    EXPECT_DOUBLE_EQ(item("bell").point.y, 0);
    EXPECT_FALSE(saved("bell")->onWindow);
}

TEST_F(Keepsakes, ShakenOrClosedWindowsThrowTheirKeepsakesOffNeverOntoThemselves) {
    TrackedWindow w = test::openWindow(7, {200, 100, 600, 300});
    windowsNow({w});
    place("bell", "display-1", 500, true);
    w.motion = MotionKind::shaking;
    // Only part of this speed reaches the keepsake: it leaves at 300 pt/s, not 2000.
    w.velocity = {-2000, 0};
    windowsNow({w});
    ASSERT_EQ(item("bell").phase, Phase::falling);
    const auto* fall = dynamic_cast<const AnimationGroup*>(item("bell").layer->animation("fall"));
    ASSERT_NE(fall, nullptr);
    // vx −300 and a 120 pt/s hop: it leaves sideways and lands on the ground, not on the window.
    EXPECT_FALSE(item("bell").window);
    // The sideways speed is constant during the fall, so the landing x follows from the duration.
    EXPECT_NEAR(item("bell").point.x, 500 - 300 * fall->duration, 1e-6);
    loop.advance(5);
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_DOUBLE_EQ(item("bell").point.y, 0);

    // A closed window lets it hop straight up and fall.
    w.motion = MotionKind::still;
    // The window has to be still again, or the star would be thrown off as well.
    windowsNow({w});
    place("star", "display-1", 700, true);
    ASSERT_EQ(item("star").window, 7u);
    // `existing` is empty, so a window missing from the list is closed, not minimised.
    windowsNow({});
    EXPECT_DOUBLE_EQ(item("star").point.x, 700);
    EXPECT_EQ(item("star").phase, Phase::falling);
}

TEST_F(Keepsakes, FallsNeverLandAboveTheirStartAndTakeNMinusOneSixtieths) {
    // A window whose top (raised by its pile) is above the drop point is passed.
    pile = 40;
    // The snow adds 0.8 × 40 = 32 pt to each top. Window 7 then ends at 770 + 32 = 802, above the
    // start at 780, and is passed. Window 8 ends at 300 + 32 = 332 and catches the keepsake.
    windowsNow({test::openWindow(7, {200, 500, 600, 270}), test::openWindow(8, {200, 100, 600, 200})});
    const auto& panel = overlays.at(1);
    // Dropped directly, without a record in the store, so the test can choose the starting point
    // and a speed of zero.
    keeps.drop(collectible("bell"), panel, true, nullptr, {500, 780}, {0, 0});
    EXPECT_EQ(item("bell").window, 8u);
    EXPECT_DOUBLE_EQ(item("bell").point.y, 332);
    const auto* fall = dynamic_cast<const AnimationGroup*>(item("bell").layer->animation("fall"));
    ASSERT_NE(fall, nullptr);
    const auto* path = dynamic_cast<const KeyframeAnimation*>(fall->animations[0].get());
    ASSERT_NE(path, nullptr);
    const size_t n = path->path->elements().size();
    // The path has one point for each sixtieth of a second, so n points span n - 1 steps.
    EXPECT_DOUBLE_EQ(fall->duration, KeepsakeController::fallDuration(n));
    // A path of a single point would last no time at all, so the duration is never less than one
    // step.
    EXPECT_DOUBLE_EQ(KeepsakeController::fallDuration(1), 1.0 / 60);
    EXPECT_DOUBLE_EQ(KeepsakeController::fallDuration(2), 1.0 / 60);
    // One millisecond before the end it is still falling, and one after the end it lies.
    loop.advance(fall->duration - 0.001);
    EXPECT_EQ(item("bell").phase, Phase::falling);
    loop.advance(0.002);
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_NE(item("bell").layer->animation("land"), nullptr);
}

TEST_F(Keepsakes, CalmPlacesAtOnceWithoutFallOrBounce) {
    keeps.configure({.catalog = keeps.catalog(), .calm = true, .enabled = true});
    windowsNow({test::openWindow(7, {200, 100, 600, 300})});
    place("bell");
    // No time has passed since it was placed, so it cannot have fallen.
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_EQ(item("bell").layer->animation("fall"), nullptr);
    EXPECT_EQ(item("bell").window, 7u);
    // Closing the window would normally throw it off; in calm it is simply moved.
    windowsNow({});
    EXPECT_EQ(item("bell").phase, Phase::lying);
    EXPECT_EQ(item("bell").layer->animation("fall"), nullptr);
    EXPECT_EQ(item("bell").layer->animation("land"), nullptr);
}

// One press and release, with the distance dragged in between and whether it must count as a
// click.
struct Release {
    const char* name;
    double held;      // s from press to release
    double moved;     // pt dragged to the right
    bool click;
    double late = 0;  // s the drag and release are handled after they happened
};

TEST_F(Keepsakes, AShortStillPressIsAClickAndAnythingElseAThrow) {
    windowsNow({});
    place("bell", "display-1", 300, false);
    // A press of 0.3 s moved by 3 pt is still a click, while 0.351 s without moving or 4 pt in 0.1
    // s is not. So either limit alone is enough to make it a throw.
    for (const Release& r : {Release{"quick", 0.3, 3, true},
                             // A busy main thread: the click's own times count, not when it is handled.
                             Release{"quick, handled late", 0.3, 3, true, 0.2},
                             Release{"long", 0.351, 0, false}, Release{"far", 0.1, 4, false}}) {
        SCOPED_TRACE(r.name);
        loop.advance(5);
        // Read anew each time, as the throws leave the keepsake somewhere else.
        const Point start = item("bell").point;
        press({start.x, start.y + 5});
        ASSERT_EQ(keeps.heldID(), CollectibleID("bell"));
        EXPECT_NE(item("bell").layer->animation("held"), nullptr);
        loop.advance(r.held + r.late);
        // The late case is handled 0.5 s after the press, but the time passed on is 0.3 s after
        // it, within the limit for a click.
        const double happened = loop.media() - r.late;
        if (r.moved > 0) keeps.mouseDragged({start.x + r.moved, start.y + 5}, happened);
        keeps.mouseUp({}, happened);
        EXPECT_EQ(item("bell").phase == Phase::lying, r.click);
        if (r.click) {
            EXPECT_NE(item("bell").layer->animation("wiggle"), nullptr);
            EXPECT_EQ(item("bell").layer->animation("held"), nullptr);
            // The clicks come first in the list, so no throw has changed the saved x yet.
            EXPECT_DOUBLE_EQ(saved("bell")->x, 300);  // nothing saved
        } else if (r.moved == 0) {
            // Held still: it falls straight down.
            EXPECT_DOUBLE_EQ(item("bell").point.x, start.x);
        }
        loop.advance(3);
    }
}

TEST_F(Keepsakes, ThrowsTakeTheLastTrailAndStayInsideTheScreen) {
    windowsNow({});
    place("bell", "display-1", 300, false);
    press({300, 10});
    // Samples 0.01 s apart: zero speed.
    loop.advance(0.01);
    keeps.mouseDragged({310, 10}, loop.media());
    // 10 pt in 0.01 s would be 1000 pt/s, but samples this close together are not trusted to give
    // a speed.
    EXPECT_EQ(keeps.releaseVelocity(), Point(0, 0));
    loop.advance(0.1);
    keeps.mouseDragged({410, 10}, loop.media());
    // The newest step, from 310 to 410 in 0.1 s, decides the speed.
    EXPECT_NEAR(keeps.releaseVelocity().x, 1000, 1e-6);
    // The tilt follows the speed, at most 0.35.
    EXPECT_NEAR(item("bell").layer->transform().b, std::sin(-0.35), 1e-9);
    // Dragged past the right edge of the only screen it lies on: kept inside.
    overlays.erase(2);
    loop.advance(0.05);
    keeps.mouseDragged({1400, 500}, loop.media());
    keeps.mouseUp({}, loop.media());
    const auto* fall = dynamic_cast<const AnimationGroup*>(item("bell").layer->animation("fall"));
    ASSERT_NE(fall, nullptr);
    const auto* path = dynamic_cast<const KeyframeAnimation*>(fall->animations[0].get());
    // The fall itself starts inside the screen, half a picture from the edge, and not at the
    // pointer's 1400.
    EXPECT_DOUBLE_EQ(path->path->elements().front().p[0].x, 1000 - 16);
    // The tilt of the drag is taken off on release, so the keepsake falls and lands upright.
    EXPECT_EQ(item("bell").layer->transform(), AffineTransform::identity());
}

TEST_F(Keepsakes, HitsLyingPicturesAndRemoveAllClearsAtOnce) {
    windowsNow({});
    EXPECT_EQ(keeps.overlay(), overlays.at(1));
    place("bell", "display-1", 300, false);
    // The picture is 32 pt high and stands on the ground, so y 10 hits it and y 60 passes over it.
    EXPECT_TRUE(keeps.hitTest({300, 10}));
    EXPECT_FALSE(keeps.hitTest({300, 60}));
    keeps.removeAll();
    EXPECT_TRUE(keeps.items().empty());
    // The clock has not moved, so the layers went without the fade that a removed record gets.
    EXPECT_EQ(overlays.at(1)->interactive()->sublayers().size(), 0u);
}

}  // namespace
}  // namespace tevra
