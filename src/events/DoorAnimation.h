#pragma once
// Every moving value of a calendar door as a pure function of its input: the opening spring, the
// card's flip with its lift, shadow and sheen, the early-tap shake, and the reward's reveal (pop,
// wobble and spark burst) at a time after the door opened. The door view evaluates them from its
// own timer while something moves. Screen coordinates here grow downwards, as in the views.

#include <array>

namespace tevra {

// The spring every opening runs on (response 0.85 s, damping fraction 0.68): the progress from 0
// to 1 after `seconds`, overshooting 1 on the way.
struct OpenSpring {
    static double progress(double seconds);
    // True once the motion stays within 0.1 % of its end.
    static bool isSettled(double seconds);
};

struct FlipCard {
    struct Pose {
        double angle = 0;         // degrees about the vertical axis, 180 = back up
        bool backShows = false;   // past 90 degrees
        double frontAngle = 0;    // each face's own rotation
        double backAngle = -180;
        double lift = 0;          // 0 at both ends, 1 half-way
        double scale = 1;
        double raise = 0;         // points up
        double shadowOpacity = 0.18;
        double shadowRadius = 2;
        double shadowOffset = 2;  // points down
        double sheenOffset = -0.6;   // the band's leading edge, in face widths from the leading edge
        double sheenOpacity = 0;     // of the band's bright middle
    };
    static constexpr double sheenWidth = 0.6;  // face widths

    static Pose at(double progress);
};

// Early taps: the door swings three times by up to 5 pt and comes back where it was.
struct Shake {
    static constexpr double duration = 0.4;  // seconds per tap
    static double offset(double amount);
};

// The reward's pop after its door opened: three tracks that start together.
struct RevealPop {
    double scale = 1;
    double tilt = 0;    // degrees
    double burst = 0;   // 0 gathered, 1 spread

    static constexpr double duration = 1.1;  // the longest track
    static RevealPop at(double seconds);
};

struct Sparkles {
    struct Spark {
        double dx = 0, dy = 0;  // points from the burst's centre
        double size = 4;        // points, already scaled
        bool sparkle = false;   // the "sparkle" symbol, else a dot
        bool white = false;     // else yellow
    };
    static constexpr int count = 10;
    static Spark spark(int n, double burst);
    // Invisible at rest and once spread.
    static double opacity(double burst);
};

}  // namespace tevra
