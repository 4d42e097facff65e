/*
 * Derives a door's art names and texts from its number: an advent event's own day, or for a
 * holiday the position counted from 1.
 */
#include "events/DoorModel.h"

#include <cstdio>

#include "events/CalendarPalette.h"

namespace tevra {

int DoorModel::number() const {
    if (const auto* advent = std::get_if<CalendarEvent::Advent>(&event.kind)) return advent->day;
    return index + 1;
}

AssetName DoorModel::doorArt() const {
    char suffix[24];
    // Padding turns day 5 into "_door_05"; six fixed characters, an int of up to eleven and the
    // terminator fit in 24.
    std::snprintf(suffix, sizeof suffix, "_door_%02d", number());
    return artPrefix + suffix;
}

size_t DoorModel::colorIndex() const { return CalendarPalette::doorColorIndex(index); }

std::string DoorModel::helpText() const {
    const std::string n = std::to_string(number());
    switch (status) {
    case Status::Locked: return "Door " + n + " opens on " + dateLabel;
    case Status::Openable: return "Open door " + n;
    case Status::Opened: return "Door " + n + ": " + (reward ? reward->title : std::string());
    }
    return {};
}

std::string DoorModel::detailLine() const { return "Door " + std::to_string(number()) + " \u00B7 " + dateLabel; }

std::string DoorModel::rewardKindText() const {
    // Without a reward the text is "Decorations" as well.
    return reward && std::holds_alternative<Collectible::Wallpaper>(reward->kind) ? "Wallpapers" : "Decorations";
}

}  // namespace tevra
