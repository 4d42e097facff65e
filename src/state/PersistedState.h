#pragma once
// The saved state ("state.json") as plain values, and its JSON form.
//
// Writing: pretty printed, keys of every object sorted, dates as "2025-12-01T08:30:00Z", UUIDs in
// upper case, absent optional fields left out, every slash in a string written as "\/". A number
// that is not finite or a date the form cannot hold makes encoding fail: JSON cannot hold it, and a
// file that held it would not read back.
// Reading is strict: a required key that is missing or a value of the wrong JSON type anywhere
// rejects the whole file; unknown keys are ignored; an optional key holding null counts as absent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/Calendar.h"
#include "state/Identifiers.h"
#include "state/Uuid.h"

namespace tevra {

// One Advent door opened.
struct OpenedEvent {
    std::string eventID;   // the CalendarEvent id
    int64_t seasonYear = 0;
    Date openedAt = 0;
    friend bool operator==(const OpenedEvent&, const OpenedEvent&) = default;
};

// One collectible owned; at most one per id.
struct OwnedCollectible {
    CollectibleID id;
    Date obtainedAt = 0;
    std::optional<std::string> source;  // id of the event whose door granted it
    friend bool operator==(const OwnedCollectible&, const OwnedCollectible&) = default;
};

// A screen's desktop picture as it was before the program replaced it.
struct SavedWallpaper {
    std::string url;  // absolute URL string; outside input, check before use as a path
    std::optional<uint64_t> scaling;
    std::optional<bool> allowClipping;
    bool noPicture = false;  // the screen showed no picture, only its background colour (url empty)
    friend bool operator==(const SavedWallpaper&, const SavedWallpaper&) = default;
};

// One snowman.
struct SavedFigure {
    std::string season;          // season id
    double x = 0;                // points
    std::vector<double> radii;   // points, one per ball
    std::optional<double> y;     // points
    std::optional<std::string> rest;  // "window" or "dock"; absent on the ground
    friend bool operator==(const SavedFigure&, const SavedFigure&) = default;
};

// One keepsake placed on the desktop.
struct SavedKeepsake {
    CollectibleID id;
    std::optional<std::string> screen;  // screen key; absent until it first lands
    double x = 0;                       // points from the screen's left edge, steps of 0.5
    bool onWindow = false;
    friend bool operator==(const SavedKeepsake&, const SavedKeepsake&) = default;
};

// One ornament hung on a tree.
struct SavedOrnament {
    Uuid uid;          // this hanging's own identity
    CollectibleID id;  // which decoration
    double x = 0;      // fraction 0...1 of the tree image's width, steps of 0.001
    double y = 0;      // fraction 0...1 of the tree image's height, steps of 0.001
    friend bool operator==(const SavedOrnament&, const SavedOrnament&) = default;
};

// One season's tree. The default value is the tree that was never placed.
struct SavedCenterpiece {
    std::optional<std::string> screen;  // screen key
    double x = 0;                       // whole points from the screen's left edge
    std::optional<double> y;            // whole points above the screen's bottom; absent on the bottom
    std::optional<double> scale;        // steps of 0.01; absent means 1
    std::vector<SavedOrnament> ornaments;  // in the order hung
    friend bool operator==(const SavedCenterpiece&, const SavedCenterpiece&) = default;
};

// The version alone, read before the rest so that a newer format is recognised as such.
struct PersistedHeader {
    std::optional<int64_t> schemaVersion;

    // None when the bytes are not a JSON object or "schemaVersion" is not an integer (`error`
    // says why).
    static std::optional<PersistedHeader> decode(std::string_view bytes, std::string* error = nullptr);
};

// The root of the file. The default value is the empty state of the current version.
struct PersistedState {
    int64_t schemaVersion = 1;
    std::vector<OpenedEvent> openedEvents;              // in the order opened
    std::vector<OwnedCollectible> collectibles;         // in the order granted
    std::map<std::string, SavedWallpaper> savedWallpapers;     // screen key → picture before ours
    std::map<std::string, WallpaperID> appliedWallpapers;      // screen key → our picture set there
    std::map<std::string, std::vector<SavedFigure>> figures;   // screen key → snowmen
    std::vector<SavedKeepsake> keepsakes;               // in the order placed
    std::map<std::string, SavedCenterpiece> centerpieces;      // season id → tree

    friend bool operator==(const PersistedState&, const PersistedState&) = default;

    // UTF-8 JSON text; none when a value cannot be written (`error` names it).
    std::optional<std::string> encode(std::string* error = nullptr) const;
    // None when the file is unreadable (`error` says why and where).
    static std::optional<PersistedState> decode(std::string_view bytes, std::string* error = nullptr);

    // Two runs' changes since `base` together: records that only grow (opened doors, owned
    // collectibles) keep what either added and drop what either removed; per-screen, per-season
    // and per-keepsake records take `mine` where it changed them since `base` (the newer change),
    // else `theirs`. Order: `theirs`, then what only `mine` added.
    static PersistedState merge(const PersistedState& base, const PersistedState& mine, const PersistedState& theirs);
};

}  // namespace tevra
