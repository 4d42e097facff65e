#pragma once
// The sleigh that crosses the sky and drops presents. Lengths in points, speeds in pt/s, times in
// seconds; points and rectangles given as fractions are fractions of the sleigh image (y up).

#include <optional>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/ClosedRange.h"
#include "state/AssetName.h"

namespace tevra {

// An animated piece drawn in the sleigh's frame.
struct FlyerPart {
    std::vector<AssetName> frames{};  // the loop
    Rect rect;                      // fractions of the sleigh image, origin bottom left
    double cycle = 0;               // s per loop; 0 = still
    double phase = 0;               // fraction of a cycle to advance
    double bob = 0;                 // 0 = none
    std::vector<AssetName> action{};  // a one-time sequence
    int actionAfter = 0;            // loop frame index after which the action starts
    double actionAt = 0;            // fraction of the flight before which it does not start

    friend bool operator==(const FlyerPart&, const FlyerPart&) = default;
};

// Glitter trailing the sleigh.
struct FlyerTrail {
    Point from;          // fractions of the sleigh image
    double spread = 0;   // height of the emission rectangle
    Color color;
    Color glint;
    float rate = 0;      // glints per second
    float life = 0;      // seconds a glint lives

    friend bool operator==(const FlyerTrail&, const FlyerTrail&) = default;
};

struct SkyFlyer {
    AssetName image;          // the body; its aspect sets the body height
    double width = 0;
    double speed = 0;
    double arc = 0;           // height of the flight's arc
    double bob = 0;           // 0 = none
    double tilt = 0;          // factor on the path's slope angle
    AssetName drop;           // the present
    double dropWidth = 0;
    Point dropFrom;           // fractions of the image
    ClosedRange<double> interval;    // between flights
    ClosedRange<double> firstDelay;  // before the first flight
    double stay = 0;          // a present on a window
    double groundStay = 0;    // a present on the Dock or the ground
    int maxDrops = 0;         // presents on the desktop at most
    std::vector<FlyerPart> parts;
    std::optional<AssetName> sound;  // looping bells
    float soundLevel = 0;
    std::optional<FlyerTrail> trail;

    friend bool operator==(const SkyFlyer&, const SkyFlyer&) = default;
};

}  // namespace tevra
