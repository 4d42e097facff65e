/*
 * Supplies shared empty collections, built on first call and kept until the program ends, so the
 * returned references stay valid.
 */
#include "shell/DesktopLinks.h"

#include "shell/TrackedWindow.h"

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
