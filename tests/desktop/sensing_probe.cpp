// tevra_sensing_probe: what the window tracker and the dock geometry make of the real X desktop,
// as JSON lines, for the end-to-end tests and for debugging:
//   {"tracked":[{"id","pid","frame":[x,y,w,h],"zIndex","motion","visibleTop":[[lo,hi]...]}...],
//    "own":[...], "widgets":[...], "dockBarShown":b}
//   {"dockInfo":{"screen","bar":[x,y,w,h],"tile","corner":[extent,exponent]}} or {"dockInfo":null}
// Frames are global points (origin bottom left of the primary monitor, y up). The tracker runs on
// a virtual main loop here, so one poll is one snapshot of the real window list.
// Exit status 2 when the display cannot be opened.

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/Defaults.h"
#include "platform/linux/X11Desktop.h"
#include "shell/DesktopBindings.h"
#include "support/VirtualMainLoop.h"

namespace {

using nlohmann::json;

json rect(const tevra::Rect& r) { return json::array({r.minX(), r.minY(), r.width(), r.height()}); }

json windows(const std::vector<tevra::TrackedWindow>& list) {
    json out = json::array();
    for (const auto& w : list) {
        json top = json::array();
        for (const auto& r : w.visibleTop.ranges) top.push_back(json::array({r.lower, r.upper}));
        out.push_back({{"id", w.id}, {"pid", w.pid}, {"frame", rect(w.frame)}, {"zIndex", w.zIndex},
                       {"motion", tevra::toString(w.motion)}, {"visibleTop", top}});
    }
    return out;
}

}  // namespace

int main() {
    auto x11 = tevra::X11Desktop::open();
    if (!x11) {
        std::fprintf(stderr, "tevra_sensing_probe: cannot open the X display\n");
        return 2;
    }
    tevra::test::VirtualMainLoop loop;
    tevra::SerialQueue::setFactory(
        [](const std::string& n) { return std::make_unique<tevra::InlineSerialQueue>(n); });
    const tevra::Desktop desktop = x11->desktop();

    auto tracker = tevra::WindowTracker::make(tevra::windowTrackerEnvironment(desktop));
    tracker->start();
    loop.runPending();
    std::cout << json{{"tracked", windows(tracker->windows())},
                      {"own", windows(tracker->ownWindows())},
                      {"widgets", windows(tracker->widgets())},
                      {"dockBarShown", tracker->dockBarShown()}}
                     .dump()
              << "\n";

    tevra::MemoryDefaults defaults;
    tevra::DockInfo::setEnvironment(tevra::dockInfoEnvironment(desktop, &defaults));
    auto watcher = tevra::DockAXWatcher::make(
        tevra::dockWatcherEnvironment(desktop), std::make_shared<tevra::DockWindowAccessibility>(x11->dockWindow()));
    watcher->setOn(true);
    loop.runPending();
    std::optional<tevra::Rect> reading;
    if (watcher->reading()) reading = watcher->reading()->bar;
    const auto info = tevra::DockInfo::current(tevra::ScreenInfo::all(*desktop.screens), tracker->dockBarShown(), reading);
    json dock = nullptr;
    if (info)
        dock = {{"screen", info->screenID}, {"bar", rect(info->bar)}, {"tile", info->tile},
                {"corner", json::array({info->corner.extent, info->corner.exponent})}, {"read", reading.has_value()}};
    std::cout << json{{"dockInfo", dock}}.dump() << "\n";
    tracker->stop();
    return 0;
}
