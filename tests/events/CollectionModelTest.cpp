/*
 * Checks the texts, groups and buttons of the collection, which are worked out from a program and
 * the store. The functions under test are called without an object, and a tile is a snapshot, so
 * the tests change the store and then ask for a new tile. Placing and taking down write to the
 * store, and the next tile shows the result. Hints and sections need just the program, so their
 * tests build a small one by hand.
 */
#include <gtest/gtest.h>

#include "AdventFixture.h"
#include "events/CollectionModel.h"

using namespace tevra;
using namespace tevra::test;

namespace {

// Without a width a decoration can be owned but not placed, which the card below relies on.
Collectible decoration(const std::string& id, std::optional<double> placeWidth = 30.0) {
    return {id, "Title " + id, Collectible::Decoration{}, "star.fill", placeWidth};
}
Collectible wallpaper(const std::string& id) { return {id, "Title " + id, Collectible::Wallpaper{id}, "photo", {}}; }

TEST_F(AdventFixture, WinterStartsAtNoneFoundWithDoorHints) {
    EXPECT_EQ(CollectionModel::countText(winter, store), "0 of 24");
    const auto sections = CollectionModel::sections(winter);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Decorations");
    const Collectible& seventh = *winter.collectible(door(7).reward);
    const auto tile = CollectionModel::tile(winter, store, seventh);
    EXPECT_FALSE(tile.owned);
    EXPECT_EQ(tile.hint, "Door 7");
    EXPECT_EQ(tile.title(), "???");
    EXPECT_EQ(tile.tooltip(), "Locked \u2014 Door 7");
    EXPECT_FALSE(tile.buttonTitle());
    // The tile above keeps its locked state, so the tooltip is asked for again afterwards.
    openStored({7}, 2025);
    EXPECT_EQ(CollectionModel::countText(winter, store), "1 of 24");
    EXPECT_EQ(CollectionModel::tile(winter, store, seventh).tooltip(), seventh.title);
}

// Decorations come before wallpapers whatever the program's order; empty groups give no section.
TEST(CollectionSections, GroupedByKindInProgramOrder) {
    EventProgram program;
    program.collectibles = {wallpaper("w1"), decoration("d1"), wallpaper("w2"), decoration("d2")};
    auto sections = CollectionModel::sections(program);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Decorations");
    EXPECT_EQ(sections[0].items[0].id, "d1");
    EXPECT_EQ(sections[0].items[1].id, "d2");
    EXPECT_EQ(sections[1].title, "Wallpapers");
    EXPECT_EQ(sections[1].items[1].id, "w2");
    program.collectibles = {wallpaper("w1")};
    sections = CollectionModel::sections(program);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Wallpapers");
}

TEST(CollectionHints, FirstGrantingEventDecides) {
    EventProgram program;
    // Two events grant "a". The one listed first decides, not the earlier date: the holiday of
    // 12/31 comes before door 4 in the list.
    program.events = {{"eve", CalendarEvent::Holiday{"New Year's Eve"}, 12, 31, "a"},
                      {"d3", CalendarEvent::Advent{3}, 12, 3, "b"},
                      {"d4", CalendarEvent::Advent{4}, 12, 4, "a"}};
    EXPECT_EQ(CollectionModel::hint(program, "a"), "Event 12/31");
    EXPECT_EQ(CollectionModel::hint(program, "b"), "Door 3");
    EXPECT_EQ(CollectionModel::hint(program, "c"), "Not found yet");
}

// Place, Take Down and Take All Down, with a keepsake of another program left alone.
TEST_F(AdventFixture, KeepsakeButtonsFollowTheStore) {
    EventProgram program;
    program.collectibles = {decoration("star"), decoration("bell"), decoration("card", std::nullopt)};
    store.update([](PersistedState& s) {
        // Owned in advance, as a tile has no button before its item is found. "other" belongs to
        // no collectible of this program.
        for (const char* id : {"star", "bell", "card", "other"}) s.collectibles.push_back({id, 1, std::nullopt});
    });
    store.addKeepsake("other");
    EXPECT_TRUE(CollectionModel::showsKeepsakeRow(program));
    // A keepsake is already up, but not one of this program, so the button stays away.
    EXPECT_FALSE(CollectionModel::showsTakeAllDown(program, store));
    EXPECT_EQ(CollectionModel::tile(program, store, program.collectibles[0]).buttonTitle(), "Place");
    EXPECT_FALSE(CollectionModel::tile(program, store, program.collectibles[2]).buttonTitle());

    CollectionModel::togglePlaced(store, "star");
    CollectionModel::togglePlaced(store, "bell");
    EXPECT_EQ(CollectionModel::tile(program, store, program.collectibles[0]).buttonTitle(), "Take Down");
    EXPECT_TRUE(CollectionModel::showsTakeAllDown(program, store));
    // The second toggle takes the bell down again; the star stays up for the next step.
    CollectionModel::togglePlaced(store, "bell");
    EXPECT_FALSE(store.hasKeepsake("bell"));

    CollectionModel::takeAllDown(program, store);
    EXPECT_FALSE(CollectionModel::showsTakeAllDown(program, store));
    EXPECT_EQ(CollectionModel::tile(program, store, program.collectibles[0]).buttonTitle(), "Place");
    EXPECT_TRUE(store.hasKeepsake("other"));

    // The card has no width and the other item is a wallpaper, so nothing is left that could be
    // placed.
    program.collectibles = {decoration("card", std::nullopt), wallpaper("w")};
    EXPECT_FALSE(CollectionModel::showsKeepsakeRow(program));
}

}  // namespace
