#include "events/DoorAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/Animation.h"

namespace tevra {

namespace {

constexpr double pi = std::numbers::pi;

// The platform's spring for a response (seconds) and damping fraction, at unit mass.
SpringAnimation spring(double response, double dampingFraction) {
    SpringAnimation s("progress");
    s.mass = 1;
    s.stiffness = std::pow(2 * pi / response, 2);
    s.damping = 4 * pi * dampingFraction / response;
    return s;
}

const SpringAnimation& openSpring() {
    static const SpringAnimation s = spring(0.85, 0.68);
    return s;
}

// A keyframe segment eased in and out, from a at t0 to b at t1.
double cubic(double t, double t0, double t1, double a, double b) {
    const double u = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
    return a + (b - a) * u * u * (3 - 2 * u);
}

// A spring keyframe from a at t0 towards b. The pop's springs have a duration of 0.5 s and bounces
// of 0.15 and 0.3: response 0.5, damping fraction 1 - bounce.
double springTo(double t, double t0, double a, double b, double bounce) {
    static const SpringAnimation grow = spring(0.5, 1 - 0.15);
    static const SpringAnimation settle = spring(0.5, 1 - 0.3);
    const SpringAnimation& s = bounce < 0.2 ? grow : settle;
    return a + (b - a) * s.fraction(std::max(0.0, t - t0));
}

}  // namespace

double OpenSpring::progress(double seconds) { return seconds <= 0 ? 0 : openSpring().fraction(seconds); }

bool OpenSpring::isSettled(double seconds) { return seconds >= openSpring().settlingDuration(); }

FlipCard::Pose FlipCard::at(double p) {
    Pose pose;
    pose.angle = 180 * p;
    pose.backShows = pose.angle > 90;
    pose.frontAngle = pose.angle;
    pose.backAngle = pose.angle - 180;
    pose.lift = p > 0 ? std::sin(pi * std::min(p, 1.0)) : 0;
    const double m = pose.lift;
    pose.scale = 1 + 0.12 * m;
    pose.raise = 8 * m;
    pose.shadowOpacity = 0.18 + 0.3 * m;
    pose.shadowRadius = 2 + 10 * m;
    pose.shadowOffset = 2 + 10 * m;
    pose.sheenOffset = 1.6 * p - 0.6;
    pose.sheenOpacity = 0.55 * m;
    return pose;
}

double Shake::offset(double amount) { return 5 * std::sin(6 * pi * amount); }

RevealPop RevealPop::at(double t) {
    RevealPop v;
    // Scale: small while the card turns, then a pop past full size and back.
    if (t < 0.32) v.scale = 0.2;
    else if (t < 0.54) v.scale = springTo(t, 0.32, 0.2, 1.25, 0.15);
    else if (t < 1.04) v.scale = springTo(t, 0.54, springTo(0.54, 0.32, 0.2, 1.25, 0.15), 1.0, 0.3);
    else v.scale = 1;
    // Tilt: a wobble once the reward has grown.
    if (t < 0.42) v.tilt = 0;
    else if (t < 0.54) v.tilt = cubic(t, 0.42, 0.54, 0, -12);
    else if (t < 0.68) v.tilt = cubic(t, 0.54, 0.68, -12, 9);
    else if (t < 0.80) v.tilt = cubic(t, 0.68, 0.80, 9, -4);
    else v.tilt = cubic(t, 0.80, 0.94, -4, 0);
    // Burst: the sparks spread once, then stay spread (and invisible).
    v.burst = t < 0.4 ? 0 : cubic(t, 0.4, 1.1, 0, 1);
    return v;
}

Sparkles::Spark Sparkles::spark(int n, double b) {
    Spark s;
    s.sparkle = n % 3 == 0;
    s.white = n % 2 == 1;
    const double distance = s.white ? 28 : 38;
    const double a = 2 * pi * n / count + (s.white ? 0.25 : 0);
    const double scale = 1.2 - 0.6 * b;
    s.dx = std::cos(a) * distance * b * scale;
    s.dy = std::sin(a) * distance * b * scale;
    s.size = (s.sparkle ? 9 : 4) * scale;
    return s;
}

double Sparkles::opacity(double b) { return b > 0 && b < 1 ? 1 - b * b : 0; }

}  // namespace tevra
