#pragma once
// The physical snowflakes of one overlay: keeps their number near a target from the season's fall
// model, lets each fall with its own speed, sway and wind response, lets the pointer push them and
// leave swirling gusts behind a fast stroke, and turns flakes that reach a landing surface into
// landings. A plain value: every field, the generator's state included, can be read and set.
// Main thread only. Overlay-local points (origin bottom left, y up), pt/s, seconds.
//
// Repeatable: the generator's draws are taken in a fixed order, so one seed gives one snowfall.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "state/FallModel.h"
#include "snow/Landing.h"
#include "snow/LandingField.h"
#include "platform/SplitMix64.h"

namespace tevra {

struct Flake {
    double x = 0, y = 0;    // centre
    double vx = 0, vy = 0;  // vy < 0 while falling
    double depth = 0;       // 0 far ... 1 near; foreground flakes 1
    double size = 0;        // diameter, size factor applied
    double alpha = 0;
    double softness = 0;
    double fallSpeed = 0;  // the speed it settles to (positive)
    double windResponse = 0;
    double phase = 0;  // sway phase (rad) in [0, 20π]
    double swayRate = 0;
    double swayAmount = 0;  // sway velocity amplitude
    bool lands = true;      // false for foreground flakes

    // The velocity the flake moves with (and is drawn streaked along): its own plus the sway.
    Point shownVelocity() const;

    friend bool operator==(const Flake&, const Flake&) = default;
};

// The pointer as a step sees it: where it is and how fast it moves (pt/s).
struct PointerInput {
    Point point;
    Point velocity;
};

struct FlakeSimulation {
    static constexpr uint64_t seed = 989774;
    static constexpr size_t maxGusts = 8;

    struct Gust {
        Point point;     // drifts with the velocity
        Point velocity;  // damped over its life
        double age = 0;
        double spin = 1;  // +1 or -1; successive gusts alternate

        friend bool operator==(const Gust&, const Gust&) = default;
    };

    FallModel model;
    std::vector<Flake> flakes;  // order is not meaningful
    double width = 0, height = 0;
    int64_t target = 0;
    double intensity = 0.35;
    double multiplier = 1;
    double sizeScale = 1;  // for new flakes; the renderer rescales existing ones
    SplitMix64 random{seed};
    double time = 0;  // simulated seconds; drives the slow wind variation
    std::vector<Gust> gusts;  // oldest first, at most maxGusts

    explicit FlakeSimulation(FallModel model);

    // Stores both, recomputes the target and thins surplus flakes that are still above the top.
    void setIntensity(double intensity, double multiplier);
    void updateTarget();
    // Prewarm: `target` new flakes spread over the screen and a bit above it.
    void reset();
    void step(const std::optional<PointerInput>& pointer, double dt, double wind);
    // The same step; flakes that reach one of the field's surfaces are appended to `landings`.
    void stepLanding(const std::optional<PointerInput>& pointer, double dt, double wind,
                     const LandingField& field, std::vector<Landing>& landings);
    Flake spawn(double y);
    // A flake that left the screen or landed: dropped when there are too many, else respawned.
    void recycle(size_t index);
    void updateGusts(const std::optional<PointerInput>& pointer, double dt);

private:
    void advance(const std::optional<PointerInput>& pointer, double dt, double wind,
                 const LandingField* field, std::vector<Landing>* landings);
};

}  // namespace tevra
