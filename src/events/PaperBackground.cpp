/*
 * Gives the number of specks for a page and their colours; an area under 90 square points or a
 * non-finite one gets none.
 */
#include "events/PaperBackground.h"

#include <cmath>

#include "events/CalendarPalette.h"

namespace tevra {

uint64_t PaperBackground::speckleCount(double width, double height) {
    const double n = std::floor(width * height / areaPerSpeckle);
    return std::isfinite(n) && n > 0 ? uint64_t(n) : 0;
}

Color PaperBackground::color(const Speckle& speckle) {
    if (speckle.ink) return CalendarPalette::ink.withAlpha(0.06);
    return Color::white(1, 0.35);
}

}  // namespace tevra
