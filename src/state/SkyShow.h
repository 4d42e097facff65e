#pragma once
// The yearly fireworks. Times in seconds; the start is local time.

#include <optional>
#include <vector>

#include "platform/Color.h"
#include "platform/ClosedRange.h"
#include "state/AssetName.h"

namespace tevra {

struct SkyShow {
    int month = 1;
    int day = 1;
    int hour = 0;
    double duration = 0;       // the yearly show
    double shortDuration = 0;  // a show on request
    double lateStart = 0;      // after the start, within which the yearly show still starts
    ClosedRange<double> interval;  // between two launches
    std::vector<Color> colors;     // burst colours
    std::optional<AssetName> launchSound;
    std::vector<AssetName> burstSounds;
    float soundLevel = 0;      // a burst; launches play at 0.6 of it

    friend bool operator==(const SkyShow&, const SkyShow&) = default;
};

}  // namespace tevra
