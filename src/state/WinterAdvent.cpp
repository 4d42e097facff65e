// The winter Advent program: 24 doors in December, each granting a decoration, and the season's
// desktop pictures.

#include <array>
#include <cstdio>

#include "state/EventProgram.h"

namespace tevra {

namespace {

// One row describes both a door and the decoration behind it. Each symbol used below is a name in
// the table of SymbolImages.cpp.
struct Door {
    const char* reward;
    const char* title;
    const char* symbol;
    double placeWidth;
};

// Row n is the door of 1 December + (n - 1).
constexpr std::array<Door, 24> kDoors = {{
    {"winter_collectible_ornament_star", "Star Ornament", "star.fill", 34},
    {"winter_collectible_knit_hat", "Knit Hat", "crown.fill", 40},
    {"winter_collectible_snowman", "Little Snowman", "figure.stand", 36},
    {"winter_collectible_mitten", "Red Mitten", "hand.raised.fill", 32},
    {"winter_collectible_candy_cane", "Candy Cane", "staroflife.fill", 30},
    {"winter_collectible_wool_scarf", "Wool Scarf", "scribble.variable", 46},
    {"winter_collectible_gingerbread", "Gingerbread Cookie", "birthday.cake.fill", 34},
    {"winter_collectible_ice_skates", "Ice Skates", "figure.skating", 40},
    {"winter_collectible_pinecone", "Pinecone", "leaf.fill", 26},
    {"winter_collectible_earmuffs", "Earmuffs", "headphones", 38},
    {"winter_collectible_snow_globe", "Snow Globe", "snowflake.circle.fill", 36},
    {"winter_collectible_holly", "Holly Sprig", "leaf.circle.fill", 32},
    {"winter_collectible_hot_cocoa", "Hot Cocoa", "cup.and.saucer.fill", 32},
    {"winter_collectible_sleigh_bell", "Sleigh Bell", "bell.fill", 28},
    {"winter_collectible_bauble_red", "Red Bauble", "circle.circle.fill", 28},
    {"winter_collectible_nutcracker", "Nutcracker", "figure.wave", 30},
    {"winter_collectible_sled", "Wooden Sled", "figure.skiing.downhill", 56},
    {"winter_collectible_felt_reindeer", "Felt Reindeer", "hare.fill", 42},
    {"winter_collectible_lantern", "Lantern", "lightbulb.fill", 30},
    {"winter_collectible_candle", "Candle", "flame.fill", 24},
    {"winter_collectible_star_garland", "Star Garland", "sparkles", 60},
    {"winter_collectible_santa_hat", "Santa Hat", "party.popper.fill", 40},
    {"winter_collectible_present", "Wrapped Present", "gift.fill", 36},
    {"winter_collectible_fir_tree", "Little Fir Tree", "tree.fill", 40},
}};

// The position gives the id: "Frozen Lake", third, becomes winter_wallpaper_03. The array size is
// fixed, so removing a title without lowering the 8 leaves a null pointer at the end.
constexpr std::array<const char*, 8> kWallpaperTitles = {
    "Alpine Village", "Moonlit Forest", "Frozen Lake",     "Cabin Lights",
    "Pine Forest",    "Northern Lights", "Village at Dusk", "Christmas Eve",
};

// Pads with a zero, 3 to "03", so ids sort as text in the order of their numbers. snprintf cuts
// anything longer than 7 characters rather than overrun the buffer.
std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

EventProgram makeWinterAdvent() {
    EventProgram program;
    program.id = "winter_advent";
    program.title = "Advent Calendar";
    program.seasonStartMonth = 10;
    program.artPrefix = "event_advent";
    for (int n = 1; n <= int(kDoors.size()); ++n) {
        // Doors count from 1 and rows from 0: door 3 reads row 2 and becomes "winter_advent_03" on
        // day 3 of month 12. Because ids follow row positions and Store looks doors up by event
        // id, reordering rows changes which reward an already opened door stands for.
        const Door& door = kDoors[size_t(n - 1)];
        program.events.push_back(
            {"winter_advent_" + twoDigits(n), CalendarEvent::Advent{n}, 12, n, CollectibleID(door.reward)});
        // Uses the same reward id as the event above, which is what links a door to its
        // decoration.
        program.collectibles.push_back(
            {CollectibleID(door.reward), door.title, Collectible::Decoration{}, door.symbol, door.placeWidth});
    }
    for (int n = 1; n <= int(kWallpaperTitles.size()); ++n)
        program.wallpapers.push_back(
            {WallpaperID("winter_wallpaper_" + twoDigits(n)), kWallpaperTitles[size_t(n - 1)], std::nullopt});
    return program;
}

}  // namespace

// Built on the first call, once even when threads race for it; the reference stays valid until
// static objects are destroyed at exit.
const EventProgram& EventProgram::winterAdvent() {
    static const EventProgram program = makeWinterAdvent();
    return program;
}

}  // namespace tevra
