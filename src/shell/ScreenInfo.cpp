/*
 * Answers two questions about a list of screens: how high the primary one is, and which one holds
 * a point.
 */
#include "shell/ScreenInfo.h"

namespace tevra {

double ScreenInfo::primaryHeight(const std::vector<ScreenInfo>& screens) {
    for (const auto& s : screens)
        if (s.frame.origin.x == 0 && s.frame.origin.y == 0) return s.frame.height();
    // Without a screen at the origin, the first one stands in.
    return screens.empty() ? 0 : screens.front().frame.height();
}

std::optional<ScreenInfo> ScreenInfo::containing(const std::vector<ScreenInfo>& screens, Point p) {
    for (const auto& s : screens)
        if (s.frame.contains(p)) return s;
    return std::nullopt;
}

}  // namespace tevra
