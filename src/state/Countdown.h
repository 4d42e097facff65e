#pragma once
// The countdown card's spec: the day it counts down to, its texts, art and colours, and the
// reading of how much time is left, counted on the calendar (so a day across a daylight-saving
// change is still one day).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Color.h"
#include "state/AssetName.h"
#include "state/Calendar.h"

namespace tevra {

struct Countdown {
    std::string title;
    int month = 1;  // 1...12
    int day = 1;
    std::string greeting;  // shown on the day itself
    std::optional<AssetName> image;
    double imageWidth = 0;  // points
    std::optional<AssetName> titleArt;
    double titleArtHeight = 0;  // points
    std::vector<Color> tint;
    std::vector<Color> digits;

    // Time left before the day begins.
    struct Remaining {
        int days = 0;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        friend bool operator==(const Remaining&, const Remaining&) = default;
    };
    // The day has come (all of it).
    struct Today {
        friend bool operator==(const Today&, const Today&) = default;
    };
    using Reading = std::variant<Remaining, Today>;

    // The start of the next day with this month and day, today included; none when the calendar
    // cannot build one this year or next. A day that does not exist in a year (29 February) is
    // the day the calendar rolls it over to.
    std::optional<Date> nextDate(Date now, const Calendar& calendar = Calendar::current()) const;
    Reading reading(Date now, const Calendar& calendar = Calendar::current()) const;

    // The card is rebuilt only when its spec differs.
    friend bool operator==(const Countdown&, const Countdown&) = default;
};

}  // namespace tevra
