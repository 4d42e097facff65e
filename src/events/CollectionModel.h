#pragma once
// What the collection shows, as plain values: the program's collectibles grouped into sections
// (decorations before wallpapers), the found count, where each unfound one is to be found, each
// tile's texts and button, and the keepsake actions. Everything is read from the Store when
// asked, so a view that asks inside change tracking follows every change of the saved state.
// Main thread.

#include <optional>
#include <string>
#include <vector>

#include "state/EventProgram.h"

namespace tevra {

class Store;

struct CollectionModel {
    struct Section {
        std::string title;  // "Decorations" or "Wallpapers"
        std::vector<Collectible> items;
    };

    // One tile (CollectibleTile): a found collectible in colour, an unfound one grey behind "???".
    struct Tile {
        Collectible item;
        bool owned = false;
        std::string hint;
        bool placed = false;

        std::string title() const { return owned ? item.title : "???"; }
        std::string tooltip() const { return owned ? item.title : "Locked \u2014 " + hint; }
        // "Place" or "Take Down" for a found collectible that can stand on the desktop.
        std::optional<std::string> buttonTitle() const;
    };

    static constexpr double tileWidth = 104;  // points, also the grid's minimum column width

    static std::vector<Section> sections(const EventProgram& program);
    // "Door 7", "Event 12/31" or "Not found yet": the first event granting the collectible.
    static std::string hint(const EventProgram& program, const CollectibleID& id);
    // "6 of 24"
    static std::string countText(const EventProgram& program, const Store& store);
    static Tile tile(const EventProgram& program, const Store& store, const Collectible& item);

    // The keepsake row shows when any collectible can be placed; its "Take All Down" while one is.
    static bool showsKeepsakeRow(const EventProgram& program);
    static bool showsTakeAllDown(const EventProgram& program, const Store& store);
    // Takes down this program's keepsakes in one change; other programs' stay.
    static void takeAllDown(const EventProgram& program, Store& store);
    static void togglePlaced(Store& store, const CollectibleID& id);
};

}  // namespace tevra
