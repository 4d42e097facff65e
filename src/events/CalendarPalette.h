#pragma once
// The printed-paper colours of the Advent calendar: the cream page, the darker paper inside an
// opened door, brown ink, the red title, the gold "TODAY" badge and five door colours (sRGB).

#include <array>

#include "platform/Color.h"

namespace tevra {

struct CalendarPalette {
    static constexpr Color cream = Color::rgba(0.953, 0.918, 0.851);
    static constexpr Color paper = Color::rgba(0.902, 0.851, 0.761);
    static constexpr Color ink = Color::rgba(0.231, 0.165, 0.125);
    static constexpr Color red = Color::rgba(0.612, 0.184, 0.153);
    static constexpr Color gold = Color::rgba(0.776, 0.584, 0.231);
    static constexpr std::array<Color, 5> doors = {
        Color::rgba(0.612, 0.184, 0.153), Color::rgba(0.184, 0.322, 0.251), Color::rgba(0.722, 0.525, 0.184),
        Color::rgba(0.243, 0.314, 0.408), Color::rgba(0.42, 0.235, 0.18),
    };

    // The colour of the door at `index` (from 0) of a six-column grid: each row starts one colour
    // later, so no two neighbours above each other match.
    static constexpr size_t doorColorIndex(int index) { return size_t((index + index / 6) % int(doors.size())); }
};

}  // namespace tevra
