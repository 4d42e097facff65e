#pragma once
// What one door of the calendar shows, as plain values: its number, art names, colour, texts and
// whether it wears the "TODAY" badge. The grid makes one per event; DoorView paints it.

#include <optional>
#include <string>

#include "events/AdventCalendarModel.h"
#include "state/AssetName.h"
#include "state/EventProgram.h"

namespace tevra {

struct DoorModel {
    using Status = AdventCalendarModel::DoorStatus;

    CalendarEvent event{{}, CalendarEvent::Advent{1}, 12, 1, {}};
    int index = 0;  // position in the program's events, from 0
    Status status = Status::Locked;
    bool isToday = false;
    std::optional<Collectible> reward;
    std::string artPrefix;
    std::string dateLabel;
    bool embedded = false;

    // An advent event's own day; a holiday's position from 1.
    int number() const;
    // "event_advent_door_05", then "event_advent_door_closed", "event_advent_door_open".
    AssetName doorArt() const;
    AssetName closedArt() const { return artPrefix + "_door_closed"; }
    AssetName openArt() const { return artPrefix + "_door_open"; }
    size_t colorIndex() const;
    bool showsTodayBadge() const { return isToday && status != Status::Opened; }
    // Tooltip and accessible name.
    std::string helpText() const;
    // The popover's last line: "Door 5 · Dec 5".
    std::string detailLine() const;
    // The popover's caption under the reward: its section.
    std::string rewardKindText() const;
};

}  // namespace tevra
