/*
 * Checks the Store operations behind doors, rewards, keepsakes and the tree, both in the state in
 * memory and in the JSON file. Inline queues write each save at once on the test's thread, so the
 * file can be read right after a call. The tests also pin down when nothing may happen: watch()
 * plants a marker in place of the file and resets the notice count, and wrote() then tells whether
 * a save replaced the marker. Positions and sizes are clamped and rounded before they are stored,
 * so a change that rounds to the stored value counts as no change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Observation.h"
#include "state/EventProgram.h"
#include "state/Store.h"
#include "support/InlineQueues.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::TempDir;
using tevra::test::VirtualMainLoop;

namespace {

constexpr Date kDec5 = 1764921600;  // 2025-12-05T08:00:00Z

const CollectibleID kStar = "winter_collectible_ornament_star";
const CollectibleID kHat = "winter_collectible_knit_hat";
const CollectibleID kHolly = "winter_collectible_holly";
const SeasonID kWinter = "winter";

// A store over a temporary folder that can tell whether an operation wrote the file: the file is
// replaced by a marker that only a write removes.
class StoreOps : public testing::Test {
protected:
    // The loop, the queues and the folder are declared before the store, so they exist when it
    // loads and outlive it when it is destroyed.
    VirtualMainLoop loop;
    test::InlineQueues queues;  // saves are written at once, on this thread
    TempDir temp;
    Store store{temp.path()};
    int notices = 0;
    bool m_watching = false;

    // Puts the collectibles straight into the state, with no event as their origin and no check
    // for duplicates.
    void own(std::initializer_list<CollectibleID> ids) {
        store.update([&](PersistedState& s) {
            for (const auto& id : ids) s.collectibles.push_back({id, kDec5, std::nullopt});
        });
    }
    // From here on, count notices and writes.
    void watch() {
        ASSERT_TRUE(atomicWrite(store.file(), "marker"));
        // The observer is registered once per test; a second one would count every change twice.
        if (!m_watching) {
            m_watching = true;
            // Reading the state inside the callback is what subscribes it to changes. The callback
            // also runs once right here, before any change.
            trackChanges([this] {
                ++notices;
                (void)store.state();
            });
        }
        // Delivers the notices of earlier changes before the count is reset; otherwise they would
        // be counted against the operation under test.
        loop.runPending();
        notices = 0;
    }
    // Also delivers pending notices, so a test calls this before it compares the notice count. A
    // missing file differs from the marker too and counts as written.
    bool wrote() {
        loop.runPending();
        return readFile(store.file()) != "marker";
    }
    // The saved file as JSON (after a write).
    nlohmann::json file() { return nlohmann::json::parse(*readFile(store.file())); }
    // Null while the season has no tree. The pointer leads into the store's state, so the tests
    // fetch it again after each change instead of keeping it.
    const SavedCenterpiece* tree() const {
        auto it = store.state().centerpieces.find("winter");
        return it == store.state().centerpieces.end() ? nullptr : &it->second;
    }
    std::vector<CollectibleID> ornamentIds() const {
        std::vector<CollectibleID> ids;
        if (tree())
            for (const auto& o : tree()->ornaments) ids.push_back(o.id);
        return ids;
    }
};

}  // namespace

// ---- rounding

TEST(StoreRounding, QuantisingHalvesAwayFromZero) {
    struct Case {
        double in, fraction, whole, halfPoint;
    };
    // fraction clamps to 0...1 and keeps three decimals, whole rounds to integers and halfPoint to
    // steps of 0.5. For example 10.26 doubled is 20.52, rounds to 21 and gives 10.5, and -0.25
    // doubled is -0.5, which rounds away from zero to -1 and gives -0.5. Infinity is clamped by
    // fraction but passes through the other two unchanged.
    const Case cases[] = {
        {1.2, 1, 1, 1},
        {-0.1, 0, -0, -0},
        {0.12345, 0.123, 0, 0},
        {0.0005, 0.001, 0, 0},
        {0.0004, 0, 0, 0},
        {0.5, 0.5, 1, 0.5},
        {0.75, 0.75, 1, 1},
        {10.26, 1, 10, 10.5},
        {10.24, 1, 10, 10},
        {-0.25, 0, -0, -0.5},
        {-0.75, 0, -1, -1},
        {412.6, 1, 413, 412.5},
        {412.5, 1, 413, 412.5},
        {-412.5, 0, -413, -412.5},
        {INFINITY, 1, INFINITY, INFINITY},
        {-INFINITY, 0, -INFINITY, -INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_DOUBLE_EQ(Store::fraction(c.in), c.fraction);
        // Integers and halves are exact in binary, so these two are compared without a tolerance;
        // a -0 equals 0 here.
        EXPECT_EQ(Store::whole(c.in), c.whole);
        EXPECT_EQ(Store::halfPoint(c.in), c.halfPoint);
    }
    // Stored values are exactly what the file shows: 0.123, not 0.12300000000000001.
    EXPECT_EQ(Store::fraction(0.12345), 0.123);
}

// ---- doors and rewards

TEST_F(StoreOps, OpeningADoorRecordsItAndGrantsItsRewardOnce) {
    watch();
    EXPECT_TRUE(store.openDoor("winter_advent_01", 2025, kStar, kDec5));
    EXPECT_TRUE(wrote());
    // The door and its reward reach observers as one notice.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.state().openedEvents, (std::vector<OpenedEvent>{{"winter_advent_01", 2025, kDec5}}));
    EXPECT_EQ(store.state().collectibles,
              (std::vector<OwnedCollectible>{{kStar, kDec5, std::string("winter_advent_01")}}));
    EXPECT_TRUE(store.isOpened("winter_advent_01", 2025));
    EXPECT_FALSE(store.isOpened("winter_advent_01", 2026));
    EXPECT_TRUE(store.owns(kStar));

    // Already open this season year.
    watch();
    // The later time does not matter: a door is identified by its event and season year.
    EXPECT_FALSE(store.openDoor("winter_advent_01", 2025, kStar, kDec5 + 60));
    EXPECT_FALSE(wrote());
    EXPECT_EQ(notices, 0);

    // A later season year opens it again; the reward is owned already.
    EXPECT_TRUE(store.openDoor("winter_advent_01", 2026, kStar, kDec5 + 365 * 86400.0));
    EXPECT_EQ(store.state().openedEvents.size(), 2u);
    EXPECT_EQ(store.state().collectibles.size(), 1u);

    // No reward: only the door.
    EXPECT_TRUE(store.openDoor("winter_holiday", 2025, std::nullopt, kDec5));
    EXPECT_EQ(store.state().openedEvents.size(), 3u);
    EXPECT_EQ(store.state().collectibles.size(), 1u);
    // The third door in the file; dates are saved as UTC text, not as seconds.
    EXPECT_EQ(file()["openedEvents"][2]["openedAt"], "2025-12-05T08:00:00Z");
}

TEST_F(StoreOps, MissingRewardsAreGrantedOncePerRewardFromTheFirstEventOfTheProgram) {
    EventProgram program;
    program.events = {
        {"e1", CalendarEvent::Advent{1}, 12, 1, kStar},
        {"e2", CalendarEvent::Advent{2}, 12, 2, kHat},
        {"e3", CalendarEvent::Advent{3}, 12, 3, kStar},  // shares e1's reward
        {"e4", CalendarEvent::Advent{4}, 12, 4, kHolly},
    };
    // Opened in other season years and in another order; e2's reward owned, e4 not opened.
    store.update([&](PersistedState& s) {
        // e3 comes first in this list, but the star is credited to e1, the first opened event in
        // program order that gives it. The hat is already owned and keeps its entry, and holly is
        // not granted because e4 was never opened.
        s.openedEvents = {{"e3", 2024, kDec5}, {"e2", 2023, kDec5}, {"e1", 2025, kDec5}};
        s.collectibles = {{kHat, kDec5, std::string("e2")}};
    });
    // The grant is dated with the current wall clock, including the fraction of a second.
    loop.setWallTime(kDec5 + 100.7);
    watch();
    store.grantMissingRewards(program);
    EXPECT_TRUE(wrote());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.state().collectibles, (std::vector<OwnedCollectible>{{kHat, kDec5, std::string("e2")},
                                                                         {kStar, kDec5 + 100.7, std::string("e1")}}));
    // Everything owned: nothing is written.
    watch();
    store.grantMissingRewards(program);
    EXPECT_FALSE(wrote());
    EXPECT_EQ(notices, 0);
}

// ---- keepsakes

TEST_F(StoreOps, KeepsakesAreAddedOnlyForOwnedCollectiblesAndOnlyOnce) {
    watch();
    store.addKeepsake(kStar);  // not owned
    EXPECT_FALSE(wrote());
    own({kStar, kHat});
    store.addKeepsake(kStar);
    EXPECT_TRUE(store.hasKeepsake(kStar));
    // A new keepsake has no screen, stands at 0 and is not on a window until it is moved.
    EXPECT_EQ(store.state().keepsakes, (std::vector<SavedKeepsake>{{kStar, std::nullopt, 0, false}}));
    // Never landed: no screen in the file.
    EXPECT_EQ(file()["keepsakes"][0], nlohmann::json::parse(R"({"id":"winter_collectible_ornament_star","x":0,"onWindow":false})"));
    watch();
    store.addKeepsake(kStar);
    EXPECT_FALSE(wrote());
    EXPECT_EQ(notices, 0);
}

TEST_F(StoreOps, RemovingKeepsakesKeepsTheOrderOfTheRest) {
    store.update([](PersistedState& s) {
        // The star is in the list twice; removing it takes out both entries.
        s.keepsakes = {{kStar, {}, 1, false}, {kHat, {}, 2, false}, {kStar, {}, 3, false}, {kHolly, {}, 4, false}};
    });
    store.removeKeepsake(kStar);
    EXPECT_EQ(store.state().keepsakes, (std::vector<SavedKeepsake>{{kHat, {}, 2, false}, {kHolly, {}, 4, false}}));
    watch();
    // An empty list, an id already removed and one that was never there all leave the file alone.
    store.removeKeepsakes({});
    store.removeKeepsakes({kStar});
    store.removeKeepsake("winter_collectible_sled");
    EXPECT_FALSE(wrote());
    store.removeKeepsakes({kHolly, kHat});
    EXPECT_TRUE(store.state().keepsakes.empty());
    EXPECT_TRUE(wrote());
}

TEST_F(StoreOps, MovingAKeepsakeKeepsHalfPoints) {
    own({kStar, kHat});
    store.addKeepsake(kStar);
    store.addKeepsake(kHat);
    struct Case {
        double x;
        double stored;
    };
    // The steps are half points: 10.24 doubled is 20.48, rounds to 20 and is stored as 10.
    for (const Case c : {Case{10.26, 10.5}, Case{10.24, 10.0}, Case{-0.25, -0.5}, Case{0.75, 1.0}, Case{300, 300}}) {
        store.moveKeepsake(kHat, "display-2", c.x, true);
        EXPECT_EQ(store.state().keepsakes[1], (SavedKeepsake{kHat, std::string("display-2"), c.stored, true})) << c.x;
        // Read as a number rather than compared as text, so it does not matter whether the file
        // says 300 or 300.0.
        EXPECT_EQ(file()["keepsakes"][1]["x"].get<double>(), c.stored);
    }
    store.moveKeepsake(kHat, std::nullopt, 1, false);
    EXPECT_EQ(store.state().keepsakes[1], (SavedKeepsake{kHat, std::nullopt, 1, false}));
    // Moving one keepsake leaves the others as they were.
    EXPECT_EQ(store.state().keepsakes[0], (SavedKeepsake{kStar, std::nullopt, 0, false}));

    watch();
    store.moveKeepsake(kHolly, "display-1", 5, true);  // not in the state
    // 1.2 doubled is 2.4, which rounds to 2 and gives back the stored 1.
    store.moveKeepsake(kHat, std::nullopt, 1.2, false);  // rounds to where it is
    EXPECT_FALSE(wrote());
    EXPECT_EQ(notices, 0);
}

// ---- the tree

TEST_F(StoreOps, HangingAnOrnament) {
    // Ownership is checked before the tree is created, so a refused ornament leaves no empty tree
    // behind.
    EXPECT_FALSE(store.hangOrnament(kHolly, kWinter, 0.5, 0.5, 3));  // not owned
    EXPECT_EQ(tree(), nullptr);
    own({kHolly, kStar});

    // A season without a tree gets one, unplaced, with the one ornament.
    EXPECT_TRUE(store.hangOrnament(kHolly, kWinter, 1.2, -0.1, 2));
    ASSERT_NE(tree(), nullptr);
    // Unplaced means no screen, x at 0 and neither y nor scale; the absent values are left out of
    // the file as well.
    EXPECT_EQ(tree()->screen, std::nullopt);
    EXPECT_EQ(tree()->x, 0);
    EXPECT_EQ(tree()->y, std::nullopt);
    EXPECT_EQ(tree()->scale, std::nullopt);
    ASSERT_EQ(tree()->ornaments.size(), 1u);
    // 1.2 and -0.1 are clamped to the edges of the tree, 1 and 0.
    EXPECT_EQ(tree()->ornaments[0].x, 1);
    EXPECT_EQ(tree()->ornaments[0].y, 0);
    EXPECT_EQ(file()["centerpieces"]["winter"], nlohmann::json::parse(
        R"({"x":0,"ornaments":[{"uid":")" + tree()->ornaments[0].uid.string() +
        R"(","id":"winter_collectible_holly","x":1,"y":0}]})"));

    // The maxEach-th succeeds, the next one does not and writes nothing.
    EXPECT_TRUE(store.hangOrnament(kHolly, kWinter, 0.12345, 0.0005, 2));
    EXPECT_EQ(tree()->ornaments[1].x, 0.123);
    EXPECT_EQ(tree()->ornaments[1].y, 0.001);
    // Both ornaments show the same collectible, so only the uid can tell them apart when one is
    // moved or removed.
    EXPECT_NE(tree()->ornaments[0].uid, tree()->ornaments[1].uid);
    EXPECT_EQ(store.ornamentCount(kHolly, kWinter), 2);
    EXPECT_EQ(store.ornamentCount(kHolly, "spring"), 0);
    watch();
    EXPECT_FALSE(store.hangOrnament(kHolly, kWinter, 0.5, 0.5, 2));
    // A position that is not a number is not hung.
    EXPECT_FALSE(store.hangOrnament(kStar, kWinter, NAN, 0.5, 2));
    EXPECT_FALSE(wrote());
    // The limit counts per collectible: holly is full at two, but the star may still be hung.
    EXPECT_TRUE(store.hangOrnament(kStar, kWinter, 0.3, 0.4, 2));
    EXPECT_EQ(store.ornamentCount(kStar, kWinter), 1);
}

TEST_F(StoreOps, MovingAndRemovingOrnaments) {
    own({kHolly});
    store.hangOrnament(kHolly, kWinter, 0.1, 0.1, 5);
    store.hangOrnament(kHolly, kWinter, 0.2, 0.2, 5);
    const Uuid first = tree()->ornaments[0].uid;
    const Uuid stranger = Uuid::random();

    // moveOrnament edits a PersistedState it is given, so it is called inside update(), which
    // saves and notifies. 0.98765 rounds to 0.988 and 7 is clamped to 1.
    store.update([&](PersistedState& s) { Store::moveOrnament(s, kWinter, first, 0.98765, 7); });
    EXPECT_EQ(tree()->ornaments[0].x, 0.988);
    EXPECT_EQ(tree()->ornaments[0].y, 1);
    EXPECT_EQ(tree()->ornaments[0].uid, first);

    watch();
    // An unknown ornament, or a season without a tree, is passed over without an error.
    store.update([&](PersistedState& s) { Store::moveOrnament(s, kWinter, stranger, 0.5, 0.5); });
    store.update([&](PersistedState& s) { Store::moveOrnament(s, "spring", first, 0.5, 0.5); });
    store.removeOrnament(stranger, kWinter);
    store.removeOrnament(first, "spring");
    store.clearOrnaments("spring");
    EXPECT_FALSE(wrote());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(store.state().centerpieces.count("spring"), 0u);  // never created by these

    store.removeOrnament(first, kWinter);
    ASSERT_EQ(tree()->ornaments.size(), 1u);
    EXPECT_EQ(tree()->ornaments[0].x, 0.2);
}

TEST_F(StoreOps, ClearingOrnamentsKeepsWhereTheTreeStands) {
    own({kHolly});
    store.update([](PersistedState& s) { Store::placeCenterpiece(s, kWinter, "display-1", 100, 30); });
    store.setCenterpieceScale(kWinter, 1.2, 0.6, 1.6);
    store.hangOrnament(kHolly, kWinter, 0.1, 0.1, 5);
    store.clearOrnaments(kWinter);
    // Only the ornaments go; screen, position and scale stay.
    EXPECT_EQ(*tree(), (SavedCenterpiece{std::string("display-1"), 100, 30.0, 1.2, {}}));
}

TEST_F(StoreOps, DecoratingReplacesTheWholeArrangement) {
    own({kHolly, kStar});
    store.hangOrnament(kStar, kWinter, 0.9, 0.9, 5);
    // The hat is skipped because it is not owned, and the third holly because the limit is 2. The
    // star's 1.5 becomes 1 and its 0.0004 becomes 0. The star hung before the call is gone, so
    // three ornaments remain, in the order given.
    store.decorate({{kHolly, 0.1, 0.2}, {kHat, 0.3, 0.3}, {kHolly, 0.2, 0.3}, {kStar, 1.5, 0.0004}, {kHolly, 0.3, 0.4}},
                   kWinter, 2);
    EXPECT_EQ(ornamentIds(), (std::vector<CollectibleID>{kHolly, kHolly, kStar}));
    EXPECT_EQ(tree()->ornaments[2].x, 1);
    EXPECT_EQ(tree()->ornaments[2].y, 0);

    // Even an empty arrangement creates the season's tree.
    store.decorate({}, "spring", 2);
    ASSERT_EQ(store.state().centerpieces.count("spring"), 1u);
    EXPECT_EQ(store.state().centerpieces.at("spring"), SavedCenterpiece{});
}

TEST_F(StoreOps, TrimmingDropsTheLaterOrnamentsBeyondTheLimit) {
    const CollectibleID a = "a", b = "b";
    store.update([&](PersistedState& s) {
        // Written directly into the state, so the ids need not be owned; trimming looks only at
        // how often each one hangs.
        s.centerpieces["winter"].ornaments = {{Uuid::random(), a, 0.1, 0}, {Uuid::random(), b, 0.2, 0},
                                              {Uuid::random(), a, 0.3, 0}, {Uuid::random(), a, 0.4, 0}};
    });
    watch();
    // There are exactly three of a, so a limit of 3 drops nothing. With a limit of 2 the last a,
    // at 0.4, goes while b keeps its place between the others.
    store.trimOrnaments(kWinter, 3);
    store.trimOrnaments("spring", 0);
    EXPECT_FALSE(wrote());
    store.trimOrnaments(kWinter, 2);
    EXPECT_EQ(ornamentIds(), (std::vector<CollectibleID>{a, b, a}));
    EXPECT_EQ(tree()->ornaments[2].x, 0.3);
    EXPECT_TRUE(wrote());
}

TEST_F(StoreOps, TheTreeSizeIsClampedAndKeptInHundredths) {
    struct Case {
        double scale;
        std::optional<double> stored;
    };
    // The rows run in order on one store, so the NaN row still shows the 1.24 of the row before
    // it. A size that rounds to 1, such as 1.004, is stored as absent, and the key leaves the
    // file.
    const Case cases[] = {{2.0, 1.6}, {1.004, std::nullopt}, {0.83333, 0.83}, {0.1, 0.6},
                          {1.0, std::nullopt}, {1.235, 1.24}, {NAN, 1.24} /* refused */};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        store.setCenterpieceScale(kWinter, c.scale, 0.6, 1.6);
        EXPECT_EQ(tree()->scale, c.stored);
        EXPECT_EQ(file()["centerpieces"]["winter"].contains("scale"), c.stored.has_value());
    }
}

TEST_F(StoreOps, PlacingTheTreeKeepsWholePoints) {
    struct Case {
        std::optional<std::string> screen;
        double x, y;
        double storedX;
        std::optional<double> storedY;
    };
    // A y of zero or less is stored as absent. This is decided before rounding: 0.4 is above zero,
    // so it is kept and then rounds to a stored 0. Halves go away from zero, -3.5 to -4 and 20.5
    // to 21.
    const Case cases[] = {
        {"display-1", 412.6, 0, 413, std::nullopt},
        {"display-2", -3.5, 20.5, -4, 21},
        {std::nullopt, 10, -8, 10, std::nullopt},
        {"display-1", 0, 0.4, 0, 0},  // above the bottom, rounded down to it
    };
    for (const auto& c : cases) {
        store.update([&](PersistedState& s) { Store::placeCenterpiece(s, kWinter, c.screen, c.x, c.y); });
        EXPECT_EQ(tree()->screen, c.screen);
        EXPECT_EQ(tree()->x, c.storedX);
        EXPECT_EQ(tree()->y, c.storedY);
        const auto saved = file()["centerpieces"]["winter"];
        EXPECT_EQ(saved.contains("y"), c.storedY.has_value());
        EXPECT_EQ(saved.contains("screen"), c.screen.has_value());
    }
    // The same place again changes nothing.
    watch();
    // 0.2 and 0.3 both round to 0, the place stored by the last row.
    store.update([&](PersistedState& s) { Store::placeCenterpiece(s, kWinter, "display-1", 0.2, 0.3); });
    EXPECT_FALSE(wrote());
}
