#pragma once
// Where the elf can stand, and the plans that move it between such places. Global points, y up.

#include <cstdint>
#include <ostream>

#include "stage/IntervalSet.h"

namespace tevra {

// A surface the elf stands on: the top of a window (window number), the bottom of a screen or the
// top of the Dock bar (display number).
struct CompanionPlace {
    enum class Kind : uint8_t { window, ground, dock };
    Kind kind = Kind::ground;
    uint32_t number = 0;

    static constexpr CompanionPlace window(uint32_t id) { return {Kind::window, id}; }
    static constexpr CompanionPlace ground(uint32_t display) { return {Kind::ground, display}; }
    static constexpr CompanionPlace dock(uint32_t display) { return {Kind::dock, display}; }
    bool isWindow() const { return kind == Kind::window; }

    friend constexpr bool operator==(const CompanionPlace&, const CompanionPlace&) = default;
};

std::ostream& operator<<(std::ostream& os, const CompanionPlace& place);

// One surface with the x ranges where the elf's feet may stand (already inset by half the body).
struct CompanionLedge {
    CompanionPlace place;
    uint32_t screen = 0;
    double y = 0;  // the bare surface, snow not included
    IntervalSet ranges;

    friend bool operator==(const CompanionLedge&, const CompanionLedge&) = default;
};

struct CompanionClimb {
    uint32_t window = 0;
    double x = 0;      // beside the wall, where the climb starts
    double side = 0;   // -1: the window's left edge, +1: its right edge
    double top = 0;    // the window's top when planned
    double landX = 0;  // where the elf arrives on the top
    friend bool operator==(const CompanionClimb&, const CompanionClimb&) = default;
};

struct CompanionRopeClimb {
    uint32_t window = 0;
    double x = 0;    // where the elf throws the rope straight up
    double top = 0;  // the target ledge's y
    friend bool operator==(const CompanionRopeClimb&, const CompanionRopeClimb&) = default;
};

struct CompanionSwing {
    uint32_t window = 0;
    double standX = 0;
    double hookX = 0;
    double top = 0;
    friend bool operator==(const CompanionSwing&, const CompanionSwing&) = default;
};

// One planned action. `seconds` belongs to idle and sit, `x` to run (its target) and leap (its
// landing x), `place` to leap; climb, rope and swing carry their records.
struct Step {
    enum class Kind : uint8_t { idle, run, sit, leap, climb, rope, swing, turn, wave, land, relocate };
    Kind kind = Kind::idle;
    double seconds = 0;
    double x = 0;
    CompanionPlace place;
    CompanionClimb climb;
    CompanionRopeClimb rope;
    CompanionSwing swing;

    static Step idle(double s) { return with(Kind::idle, [&](Step& t) { t.seconds = s; }); }
    static Step run(double toX) { return with(Kind::run, [&](Step& t) { t.x = toX; }); }
    static Step sit(double s) { return with(Kind::sit, [&](Step& t) { t.seconds = s; }); }
    static Step leap(CompanionPlace p, double x) {
        return with(Kind::leap, [&](Step& t) {
            t.place = p;
            t.x = x;
        });
    }
    static Step climbing(CompanionClimb c) { return with(Kind::climb, [&](Step& t) { t.climb = c; }); }
    static Step roping(CompanionRopeClimb r) { return with(Kind::rope, [&](Step& t) { t.rope = r; }); }
    static Step swinging(CompanionSwing s) { return with(Kind::swing, [&](Step& t) { t.swing = s; }); }
    static Step of(Kind k) { return with(k, [](Step&) {}); }

    friend bool operator==(const Step&, const Step&) = default;

private:
    template <class F>
    static Step with(Kind k, F&& fill) {
        Step t;
        t.kind = k;
        fill(t);
        return t;
    }
};

std::ostream& operator<<(std::ostream& os, const Step& step);

}  // namespace tevra
