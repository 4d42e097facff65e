#pragma once
// Which displays show a full-screen application, decided from window frames alone.
//
// The strict test wants one window matching the screen's frame within 2 pt and nothing sticking
// out of it; the shaped test accepts full-width windows stacked from the bottom of the screen up
// to the menu-bar strip (what an application with its own toolbar window looks like). A display
// enters the shown set only through the strict test and stays in it while the shaped test holds.
// All rectangles are global points, y up. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/Geometry.h"
#include "platform/desktop/WindowServer.h"
#include "stage/DesktopLinks.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"

namespace tevra {

// Displays judged full screen by the strict test, or by either test when `strict` is off.
DisplaySet fullScreenScreens(const std::vector<TrackedWindow>& windows,
                             const std::vector<ScreenInfo>& screens, bool strict);

// Displays whose full width is covered from the bottom up to the menu-bar strip by the rectangles
// stacked on each other (no containment asked): where an application's windows would make a
// display full screen.
DisplaySet coveredScreens(const std::vector<Rect>& rects, const std::vector<ScreenInfo>& screens);

// An ordinary window of process `pid` gives its frame; any other entry gives none. Window-server
// frames are already global and y up.
std::optional<Rect> appWindowRect(const WindowInfo& entry, int32_t pid);
std::vector<Rect> appWindowRects(const std::vector<WindowInfo>& entries, int32_t pid);

// The shown set after a window update: the strict set, plus the displays already shown that the
// shaped test still holds.
DisplaySet shownFullScreen(const DisplaySet& strict, const DisplaySet& shaped,
                           const DisplaySet& previouslyShown);

// The prediction an application's covering windows give. A Space switch can only take displays
// out of the shown set (none when it takes none out); an application becoming active can only add
// displays (none when its windows cover no display).
std::optional<DisplaySet> narrowedBySpaceSwitch(const DisplaySet& covered, const DisplaySet& shown);
std::optional<DisplaySet> widenedByActivation(const DisplaySet& covered, const DisplaySet& shown);

}  // namespace tevra
