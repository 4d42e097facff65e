#pragma once
// A season's Advent program: doors that unlock one a day, the collectibles they grant and the
// season's desktop pictures, with the calendar rules every user of the program shares (season
// year, unlocking, today's door). Plain values and pure functions; usable from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "state/Calendar.h"
#include "state/Identifiers.h"

namespace tevra {

struct CalendarEvent {
    struct Advent {
        int day = 0;
        friend bool operator==(const Advent&, const Advent&) = default;
    };
    struct Holiday {
        std::string name;
        friend bool operator==(const Holiday&, const Holiday&) = default;
    };
    using Kind = std::variant<Advent, Holiday>;

    std::string id;
    Kind kind;
    int month = 1;
    int day = 1;
    CollectibleID reward;

    // Whether now falls on the event's month and day, in any year.
    bool isToday(Date now, const Calendar& calendar = Calendar::current()) const;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

struct Collectible {
    struct Wallpaper {
        WallpaperID id;
        friend bool operator==(const Wallpaper&, const Wallpaper&) = default;
    };
    struct Decoration {
        friend bool operator==(const Decoration&, const Decoration&) = default;
    };
    using Kind = std::variant<Wallpaper, Decoration>;

    CollectibleID id;
    std::string title;
    Kind kind;
    std::string symbol;                 // name of the symbol image shown for it
    std::optional<double> placeWidth;   // points, when placed on the desktop or the tree

    friend bool operator==(const Collectible&, const Collectible&) = default;
};

// Collectibles by id: what the keepsakes and the tree may show.
using CollectibleCatalog = std::unordered_map<CollectibleID, Collectible>;

struct WallpaperInfo {
    WallpaperID id;
    std::string title;
    std::optional<CollectibleID> unlockedBy;  // none: always available

    friend bool operator==(const WallpaperInfo&, const WallpaperInfo&) = default;
};

struct EventProgram {
    std::string id;
    std::string title;             // of the calendar window
    int seasonStartMonth = 1;      // first month of the season year
    std::vector<CalendarEvent> events;       // calendar order
    std::vector<Collectible> collectibles;   // collection order
    std::string artPrefix;
    std::vector<WallpaperInfo> wallpapers;

    // The winter program, built once on first use.
    static const EventProgram& winterAdvent();

    // The calendar year of now, one less before the season's start month: with a start in October,
    // 5 December 2025 and 3 January 2026 both belong to 2025.
    int64_t seasonYear(Date now, const Calendar& calendar = Calendar::current()) const;
    // The start of the event's day in now's season year (a month before the start month falls in
    // the next calendar year); none when the calendar cannot build it.
    std::optional<Date> unlockDate(const CalendarEvent& event, Date now,
                                   const Calendar& calendar = Calendar::current()) const;
    // Open from midnight of its day until the season year ends.
    bool isUnlocked(const CalendarEvent& event, Date now, const Calendar& calendar = Calendar::current()) const;
    std::vector<CalendarEvent> unlockedEvents(Date now, const Calendar& calendar = Calendar::current()) const;
    // The first collectible with that id; nullptr when there is none. Points into the program.
    const Collectible* collectible(const CollectibleID& id) const;

    friend bool operator==(const EventProgram&, const EventProgram&) = default;
};

}  // namespace tevra

template <>
struct std::hash<tevra::CalendarEvent> {
    size_t operator()(const tevra::CalendarEvent& e) const noexcept;
};

template <>
struct std::hash<tevra::Collectible> {
    size_t operator()(const tevra::Collectible& c) const noexcept;
};
