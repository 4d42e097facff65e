/*
 * Turns starting conditions into finished point lists and picks the images to go with them,
 * keeping no state between calls. jumpArc knows both ends and solves the parabola directly, while
 * fallPath steps the motion forward until a ledge or the floor stops it. fallPath also returns the
 * place it landed on, or none for the bare floor. frames sees only times, so its duration and apex
 * time must describe the same flight as the path.
 */
#include "companions/CompanionFlight.h"

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {

constexpr double gravity = 1500;  // pt/s² of a leap

long roundedSamples(double seconds) { return std::lround(60 * seconds); }

}  // namespace

std::vector<Point> CompanionFlight::jumpArc(Point from, Point to, double lift) {
    const double apex = std::max(from.y, to.y) + lift;
    // Each half of the leap lasts sqrt(2h / gravity). A level leap with lift 120 takes 0.4 s up
    // and 0.4 s down: 48 intervals, 49 points, take-off speed 600.
    const double t1 = std::sqrt(2 * (apex - from.y) / gravity);
    const double t2 = std::sqrt(2 * (apex - to.y) / gravity);
    const double total = std::max(0.2, t1 + t2);
    long n = roundedSamples(total);
    if (n < 3) n = 2;
    const double v = gravity * t1;
    std::vector<Point> path;
    path.reserve(size_t(n) + 1);
    for (long i = 0; i <= n; ++i) {
        const double t = total * double(i) / double(n);
        const double x = from.x + double(i) * (to.x - from.x) / double(n);
        const double y = i == n ? to.y : from.y + v * t - gravity * t * t / 2;
        path.push_back({x, y});
    }
    return path;
}

std::pair<std::vector<Point>, std::optional<CompanionPlace>> CompanionFlight::fallPath(
    const std::vector<CompanionLedge>& ledges, const ScreenInfo& screen, Point from, double vx, double vy,
    std::optional<ClosedRange<double>> hidden) {
    std::vector<Point> path{from};
    path.reserve(256);
    const double floor = screen.overlayFrame.minY();
    const double minX = screen.frame.minX() + 12, maxX = screen.frame.maxX() - 12;
    auto overHidden = [&](double x) { return hidden && hidden->lower < x && x < hidden->upper; };
    // The Dock's ledge catches a fall over the whole bar, its feet set on the nearest stretch it has.
    auto nearest = [](const IntervalSet& set, double x) {
        double best = x, distance = INFINITY;
        for (const auto& r : set.ranges) {
            const double c = std::clamp(x, r.lower, r.upper);
            if (std::abs(c - x) < distance) {
                distance = std::abs(c - x);
                best = c;
            }
        }
        return best;
    };
    for (int step = 0; step < 1200; ++step) {
        const Point last = path.back();
        vy -= 25;
        double x = last.x + vx / 60;
        x = std::max(x, minX);
        x = std::min(x, maxX);
        // The ceiling holds the height but leaves vy alone, so a hard throw slides along it until
        // gravity has used up the speed: 600 takes 24 steps.
        const double y = std::min(last.y + vy / 60, screen.overlayFrame.maxY() - 40);
        if (vy < 0) {
            const CompanionLedge* best = nullptr;
            for (const CompanionLedge& l : ledges) {
                // Tests the whole drop of this step, not just its end: at vy -1500 a step covers
                // 25 points and would otherwise jump past a ledge.
                if (l.screen != screen.id || l.y > last.y || l.y < y || l.ranges.isEmpty()) continue;
                const bool over = std::any_of(l.ranges.ranges.begin(), l.ranges.ranges.end(),
                                              [&](const auto& r) { return r.lower <= x && x <= r.upper; }) ||
                                  (l.place.kind == CompanionPlace::Kind::dock && overHidden(x));
                // The highest ledge crossed is the one met first.
                if (over && (!best || l.y > best->y)) best = &l;
            }
            if (best) {
                path.push_back({nearest(best->ranges, x), best->y});
                return {std::move(path), best->place};
            }
            if (y <= floor) {
                // Behind the bar nobody would see it: down beside the bar's nearer end that is on the screen.
                if (overHidden(x)) {
                    // An end off the screen is no choice, and a tie goes left. With 300 to 900
                    // hidden, x 500 moves to 300.
                    const bool left = hidden->lower >= minX, right = hidden->upper <= maxX;
                    if (left && (!right || x - hidden->lower <= hidden->upper - x)) x = hidden->lower;
                    else if (right) x = hidden->upper;
                }
                path.push_back({x, floor});
                return {std::move(path), std::nullopt};
            }
        }
        path.push_back({x, y});
    }
    return {std::move(path), std::nullopt};
}

std::vector<Image> CompanionFlight::frames(const std::vector<Image>& rise, const std::vector<Image>& fall,
                                           double duration, double apexTime, double fps) {
    std::vector<Image> collected;
    for (long k = 0;; ++k) {
        const double t = double(k) / fps;
        if (!(t < duration)) break;
        // k runs on when the clips change, so the fall clip need not begin at its first image: an
        // apex at 0.25 s and 12 fps enters a four-image clip at index 3.
        const auto& list = t < apexTime && !rise.empty() ? rise : fall;
        if (!list.empty()) collected.push_back(list[size_t(k) % list.size()]);
    }
    return collected;
}

}  // namespace tevra
