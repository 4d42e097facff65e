#pragma once
// The physical snowfall of a season: flake density by intensity and per-depth looks. Depth 0 is
// the farthest flake, 1 the nearest. Lengths in points, speeds in pt/s, rates in rad/s.

#include <cstdint>
#include <vector>

#include "platform/ClosedRange.h"

namespace tevra {

// A value interpolated over a flake's depth.
struct DepthRange {
    double far = 0;   // at depth 0
    double near = 0;  // at depth 1

    constexpr double at(double depth) const { return far + (near - far) * depth; }

    friend constexpr bool operator==(const DepthRange&, const DepthRange&) = default;
};

struct FallModel {
    // Flakes per 10^6 pt² at evenly spaced intensities 0 (first) ... 1 (last); fewer than two
    // entries means no flakes.
    std::vector<double> perMegapoint;
    double depthBias = 1;  // a background flake's depth is u^depthBias
    DepthRange size;       // diameter (pt)
    double sizeJitter = 0;
    DepthRange speed;      // fall speed (pt/s)
    double speedJitter = 0;
    DepthRange alpha;
    DepthRange softness;   // 0 hard disc, 1 fully soft
    DepthRange sway;       // sideways sway amplitude (pt/s)
    double swayJitter = 0;
    ClosedRange<double> swayRate;  // rad/s
    DepthRange windResponse;
    double windSpeed = 0;  // pt/s that a wind of 1 gives a flake of response 1
    double foregroundShare = 0;
    ClosedRange<double> foregroundSize;
    ClosedRange<double> foregroundSpeed;
    double foregroundAlpha = 0;
    double foregroundSoftness = 0;
    ClosedRange<double> foregroundSway;
    double deposition = 0;  // a landing flake of diameter s brings s² × deposition pt²

    // How many flakes a width × height pt screen should hold at this intensity (clamped to 0...1).
    int64_t flakeCount(double intensity, double width, double height) const;

    friend bool operator==(const FallModel&, const FallModel&) = default;
};

}  // namespace tevra
