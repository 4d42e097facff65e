#include "platform/desktop/Tray.h"

#include <algorithm>

namespace tevra {

namespace {
constexpr double kGap = 4;  // points between the icon and the popup

double clampInto(double origin, double length, double lo, double hi) {
    // A popup larger than the screen keeps its top-left edge on screen.
    return std::max(lo, std::min(origin, hi - length));
}
}  // namespace

Rect Tray::popupFrame(Size size, std::optional<Rect> icon, Point fallback, const Rect& screen) {
    const Rect anchor = icon && !icon->isNull() ? *icon : Rect(fallback, Size{0, 0});
    double x = anchor.midX() - size.width / 2;
    // Icon in the lower half (a bottom tray): above it; otherwise below it.
    double y = anchor.midY() < screen.midY() ? anchor.maxY() + kGap
                                              : anchor.minY() - kGap - size.height;
    x = clampInto(x, size.width, screen.minX(), screen.maxX());
    // y up: keep the top edge inside when the popup is taller than the screen.
    y = std::min(screen.maxY() - size.height, std::max(y, screen.minY()));
    return {x, y, size.width, size.height};
}

}  // namespace tevra
