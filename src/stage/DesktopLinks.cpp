/*
 * Finds the height at which something stands on the Dock bar, and supplies empty collections as
 * neutral answers. Those are function statics because callers receive references.
 */
#include "stage/DesktopLinks.h"

#include "stage/TrackedWindow.h"

namespace tevra {

std::optional<double> deckUnder(const std::optional<Rect>& bar, const Rect& screen, double x, double width) {
    if (!bar || !screen.contains(bar->center())) return std::nullopt;
    // Touching is not overlapping: with the bar starting at 100, x = 60 and width 40 give none.
    if (x + width <= bar->minX() || x >= bar->maxX()) return std::nullopt;
    return bar->maxY();
}

}  // namespace tevra

namespace tevra::neutral {

const std::vector<TrackedWindow>& windows() {
    static const std::vector<TrackedWindow> none;
    return none;
}

const OverlayMap& overlays() {
    static const OverlayMap none;
    return none;
}

const DisplaySet& displays() {
    static const DisplaySet none;
    return none;
}

}  // namespace tevra::neutral
