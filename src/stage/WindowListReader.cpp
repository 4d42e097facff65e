#include "stage/WindowListReader.h"

#include "platform/desktop/WindowServer.h"

namespace tevra::WindowListReader {

bool isDockBar(const WindowInfo& info, const std::vector<WindowInfo>& all) {
    if (info.layer != WindowLayer::dock || !info.onScreen) return false;
    // An X11 dock panel stays mapped when an application goes full screen over its monitor, where
    // the dock of the other platform vanishes: a full-screen window covering the bar hides it here.
    const Point mid = info.frame.center();
    for (const auto& w : all)
        if (w.fullScreen && w.onScreen && w.frame.contains(mid)) return false;
    return true;
}

std::optional<RawWindow> rawWindow(const WindowInfo& info, int32_t ownPid) {
    const bool normal = info.layer == WindowLayer::normal;
    if (!normal && (info.layer < WindowLayer::widgetMin || info.layer > WindowLayer::widgetMax)) return std::nullopt;
    if (!(info.alpha > 0.01)) return std::nullopt;
    if (info.frame.width() < 80 || info.frame.height() < 40) return std::nullopt;
    RawWindow raw;
    raw.id = info.number;
    // X11 windows need not name their process (_NET_WM_PID); such a window is still a window.
    raw.pid = info.ownerPid;
    raw.frame = info.frame.standardized();
    raw.alpha = info.alpha;
    raw.own = info.ownerPid != 0 && info.ownerPid == ownPid;
    raw.desktopLevel = !normal;
    return raw;
}

Snapshot read(WindowServer& server, int32_t ownPid) {
    const auto list = server.windowList({.onScreenOnly = true, .excludeDesktopElements = true});
    if (!list) return {{}, true};
    Snapshot snap;
    snap.dockBarShown = false;
    for (const auto& w : *list) {
        if (!snap.dockBarShown && isDockBar(w, *list)) snap.dockBarShown = true;
        if (auto raw = rawWindow(w, ownPid)) snap.windows.push_back(*raw);
    }
    return snap;
}

}  // namespace tevra::WindowListReader
