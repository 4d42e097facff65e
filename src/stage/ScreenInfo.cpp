#include "stage/ScreenInfo.h"

#include <cmath>

#include "platform/desktop/Screens.h"

namespace tevra {

std::vector<ScreenInfo> ScreenInfo::all(const Screens& source) {
    std::vector<ScreenInfo> out;
    for (const auto& s : source.screens()) {
        ScreenInfo info;
        info.id = s.number;
        info.frame = s.frame;
        info.scale = s.scale;
        // The strip a top panel reserves plays the menu bar's part.
        double strip = s.frame.maxY() - s.visibleFrame.maxY();
        if (!(strip > 0)) strip = 0;
        info.overlayFrame = {s.frame.minX(), s.frame.minY(), s.frame.width(), s.frame.height() - strip};
        const double top = s.topSafeInset;
        info.menuBarHeight = strip > 0 ? strip : top > 0 ? top : 24;
        // No X11 monitor reports a camera housing, so there is never a notch.
        out.push_back(info);
    }
    return out;
}

std::optional<ScreenInfo> ScreenInfo::containing(const std::vector<ScreenInfo>& screens, Point p) {
    for (const auto& s : screens)
        if (s.frame.contains(p)) return s;
    return std::nullopt;
}

}  // namespace tevra
