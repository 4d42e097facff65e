#pragma once
// The calendar's page: cream with a faint speckle, one 1 x 1 pt speck per 90 square points, in
// ink or white. The specks are not stored: every draw generates them again from a fixed seed,
// so a page of a given size always shows the same pattern. Plain rules; the view paints them.

#include <cstdint>

#include "platform/Color.h"

namespace tevra {

struct PaperBackground {
    struct Speckle {
        double fx = 0, fy = 0;  // fractions of the page's width and height, 0 ..< 1
        bool ink = false;       // ink at 0.06, else white at 0.35
    };
    static constexpr uint64_t seed = 0x538454127b096493ULL;
    static constexpr double areaPerSpeckle = 90;  // square points

    static uint64_t speckleCount(double width, double height);
    static Color color(const Speckle& speckle);

    // Calls f(Speckle) for each speck of a page of width x height points, in order.
    template <class F>
    static void forEachSpeckle(double width, double height, F&& f) {
        const uint64_t n = speckleCount(width, height);
        uint64_t s = seed;
        auto fraction = [&s] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return double(s % 1'000'000) / 1'000'000.0;
        };
        for (uint64_t i = 0; i < n; ++i) {
            Speckle speck;
            speck.fx = fraction();
            speck.fy = fraction();
            speck.ink = fraction() < 0.5;
            f(speck);
        }
    }
};

}  // namespace tevra
