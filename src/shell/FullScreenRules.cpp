/*
 * Decides from rectangles which displays are taken by a full-screen application. A list of windows
 * goes through isFullScreen once per screen, which gathers the full-width frames into a buffer
 * shared between screens and, when one window alone does not settle it, hands them to
 * stackReachesTop. coveredScreens runs the same stacking test on one application's frames. The set
 * functions at the end combine those answers with the displays already shown, so that a caller can
 * keep, shrink or widen its set.
 */
#include "shell/FullScreenRules.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tevra {

namespace {

constexpr double slack = 2;  // pt a frame may differ from the screen's and still count

bool near(double a, double b) { return std::abs(a - b) < slack; }

bool spansWidth(const Rect& r, const Rect& frame) {
    return near(r.minX(), frame.minX()) && near(r.maxX(), frame.maxX());
}

// Stacks the full-width rectangles from the screen's bottom up; true when they reach the menu-bar
// strip. Sorts `rects` in place.
bool stackReachesTop(std::vector<Rect>& rects, const ScreenInfo& screen) {
    std::sort(rects.begin(), rects.end(),
              [](const Rect& a, const Rect& b) { return a.minY() < b.minY(); });
    // Sorted by lower edge, a rectangle extends the reach when it starts at most 2 pt above it.
    // With a screen from 0 to 900 and a strip from 875, frames 0–820 and 820–875 reach 875 and
    // pass; had the second started at 825, the reach would stay 820 and fail.
    double reach = screen.frame.minY();
    for (const Rect& r : rects)
        if (r.minY() <= reach + slack) reach = std::max(reach, r.maxY());
    return reach >= screen.overlayFrame.maxY() - slack;
}

// Windows on one screen, as the two tests see them. The front-to-back order plays no part in
// either, so the windows are not sorted by stacking.
bool isFullScreen(const std::vector<TrackedWindow>& windows, const ScreenInfo& screen, bool strict,
                  std::vector<Rect>& fullWidth) {
    const Rect& frame = screen.frame;
    const Rect grown = frame.insetBy(-slack, -slack);
    bool any = false, allInside = true, oneMatches = false;
    fullWidth.clear();
    for (const TrackedWindow& w : windows) {
        // Windows on other displays must not count, or they would break allInside for this screen.
        if (!w.frame.intersects(frame)) continue;
        any = true;
        if (!grown.contains(w.frame)) allInside = false;
        if (spansWidth(w.frame, frame)) {
            fullWidth.push_back(w.frame);
            if (near(w.frame.minY(), frame.minY()) && near(w.frame.maxY(), frame.maxY()))
                oneMatches = true;
        }
    }
    if (!any || !allInside) return false;
    if (oneMatches) return true;
    if (strict) return false;
    return stackReachesTop(fullWidth, screen);
}

}  // namespace

DisplaySet fullScreenScreens(const std::vector<TrackedWindow>& windows,
                             const std::vector<ScreenInfo>& screens, bool strict) {
    DisplaySet out;
    std::vector<Rect> fullWidth;
    for (const ScreenInfo& s : screens)
        if (isFullScreen(windows, s, strict, fullWidth)) out.insert(s.id);
    return out;
}

DisplaySet coveredScreens(const std::vector<Rect>& rects, const std::vector<ScreenInfo>& screens) {
    DisplaySet out;
    std::vector<Rect> fullWidth;
    for (const ScreenInfo& s : screens) {
        fullWidth.clear();
        for (const Rect& r : rects)
            if (spansWidth(r, s.frame)) fullWidth.push_back(r);
        if (stackReachesTop(fullWidth, s)) out.insert(s.id);
    }
    return out;
}

std::optional<Rect> appWindowRect(const WindowInfo& entry, int32_t pid) {
    if (entry.ownerPid != pid || entry.layer != WindowLayer::normal || entry.frame.isNull())
        return std::nullopt;
    return entry.frame;
}

std::vector<Rect> appWindowRects(const std::vector<WindowInfo>& entries, int32_t pid) {
    std::vector<Rect> out;
    for (const WindowInfo& e : entries)
        if (auto r = appWindowRect(e, pid)) out.push_back(*r);
    return out;
}

DisplaySet shownFullScreen(const DisplaySet& strict, const DisplaySet& shaped,
                           const DisplaySet& previouslyShown) {
    DisplaySet out = strict;
    // Strict {}, shaped {1, 2} and previously shown {2} give {2}: display 1 is held by the shaped
    // test but was not shown before.
    for (uint32_t id : shaped)
        if (previouslyShown.count(id)) out.insert(id);
    return out;
}

std::optional<DisplaySet> narrowedBySpaceSwitch(const DisplaySet& covered,
                                                const DisplaySet& shown) {
    DisplaySet narrowed;
    std::set_intersection(covered.begin(), covered.end(), shown.begin(), shown.end(),
                          std::inserter(narrowed, narrowed.end()));
    // Covered {1, 3} and shown {1} give {1}, which changes nothing, so no prediction is made;
    // covered {1} and shown {1, 2} give {1}.
    if (narrowed == shown) return std::nullopt;
    return narrowed;
}

std::optional<DisplaySet> widenedByActivation(const DisplaySet& covered, const DisplaySet& shown) {
    if (covered.empty()) return std::nullopt;
    DisplaySet widened = shown;
    widened.insert(covered.begin(), covered.end());
    return widened;
}

}  // namespace tevra
