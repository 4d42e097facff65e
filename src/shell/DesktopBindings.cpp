#include "shell/DesktopBindings.h"

#include "platform/desktop/Desktop.h"

namespace tevra {

WindowTracker::Environment windowTrackerEnvironment(const Desktop& desktop) {
    WindowTracker::Environment env;
    WindowServer* server = desktop.windowServer;
    env.ownPid = server ? server->ownPid() : 0;
    DockWindow* dockWindow = desktop.dockWindow;
    env.read = [server, dockWindow](int32_t ownPid) {
        if (!server) return WindowListReader::Snapshot{};
        WindowListReader::Snapshot snap = WindowListReader::read(*server, ownPid);
        // A panel the window manager does not list (i3bar, icewm's taskbar, fluxbox's toolbar) is
        // a shown dock bar too.
        if (!snap.dockBarShown && dockWindow)
            if (const auto dock = dockWindow->dock(); dock && dock->onScreen) snap.dockBarShown = true;
        return snap;
    };
    env.pause = [server] {
        if (server) server->pause();
    };
    Screens* screens = desktop.screens;
    env.screens = [screens] { return screens ? ScreenInfo::all(*screens) : std::vector<ScreenInfo>{}; };
    // The window server puts only real desktop widgets (desktop-type windows smaller than a
    // monitor) in the widget layers, so whoever owns one hosts widgets.
    env.hostsWidgets = [](int32_t) { return true; };
    Pointer* pointer = desktop.pointer;
    env.monitorLeftButton = [pointer](std::function<void(bool)> changed) -> std::shared_ptr<void> {
        if (!pointer) return nullptr;
        auto token = pointer->addGlobalMonitor(PointerEventMask::leftMouseDown | PointerEventMask::leftMouseUp,
                                               [changed](const PointerEvent& e) {
                                                   changed(e.type == PointerEventType::LeftMouseDown);
                                               });
        return std::make_shared<Subscription>(std::move(token));
    };
    env.monitorWindowChanges = [server](std::function<void()> changed) -> std::shared_ptr<void> {
        if (!server) return nullptr;
        return std::make_shared<Subscription>(server->onWindowsChanged(std::move(changed)));
    };
    return env;
}

DockInfo::Environment dockInfoEnvironment(const Desktop& desktop, Defaults* defaults) {
    DockInfo::Environment env;
    DockWindow* dockWindow = desktop.dockWindow;
    // The dock window stands for the dock's preferences; it has no tile lists to read.
    env.preferences = [dockWindow]() -> std::optional<DockInfo::Preferences> {
        const auto dock = dockWindow ? dockWindow->dock() : std::nullopt;
        if (!dock) return std::nullopt;
        DockInfo::Preferences p;
        switch (dock->edge) {
        case ScreenEdge::Bottom: p.orientation = "bottom"; break;
        case ScreenEdge::Top: p.orientation = "top"; break;
        case ScreenEdge::Left: p.orientation = "left"; break;
        case ScreenEdge::Right: p.orientation = "right"; break;
        }
        p.autohide = !dock->reservesSpace;
        const bool horizontal = dock->edge == ScreenEdge::Bottom || dock->edge == ScreenEdge::Top;
        p.tilesize = horizontal ? dock->frame.height() : dock->frame.width();
        return p;
    };
    Screens* screens = desktop.screens;
    env.screens = [screens] {
        std::vector<DockInfo::SystemScreen> out;
        if (screens)
            for (const auto& s : screens->screens()) out.push_back({s.number, s.frame, s.visibleFrame});
        return out;
    };
    // Running programs carry no dock identifiers here.
    env.dockApplications = [] { return std::vector<std::optional<std::string>>{}; };
    env.systemAtLeast26 = [] { return false; };
    env.defaults = defaults;
    // A panel such as tint2 reserves exactly its own thickness: the bar fills the gap.
    env.barInset = 0;
    // The panel tells whether it hides (it reserves no space): a thin one is still the dock.
    env.minimumGap = 0;
    env.barShowsContent = true;
    // Without tile lists a count of tiles would make a stub of any panel: its window is its bar.
    env.barExtent = [dockWindow]() -> std::optional<Rect> {
        const auto dock = dockWindow ? dockWindow->dock() : std::nullopt;
        if (!dock || !dock->onScreen) return std::nullopt;
        return dock->frame;
    };
    return env;
}

DockAXWatcher::Environment dockWatcherEnvironment(const Desktop& desktop) {
    DockAXWatcher::Environment env;
    env.isTrusted = [] { return true; };
    RunningApplications* apps = desktop.applications;
    env.processExists = [apps](int32_t pid) { return apps && apps->application(pid).has_value(); };
    DockWindow* dockWindow = desktop.dockWindow;
    env.findDock = [dockWindow]() -> std::optional<int32_t> {
        const auto dock = dockWindow ? dockWindow->dock() : std::nullopt;
        if (!dock || dock->pid <= 0) return std::nullopt;
        return dock->pid;
    };
    return env;
}

std::optional<DockAccessibility::Element> DockWindowAccessibility::findList(int32_t pid) {
    const auto dock = m_dock.dock();
    if (!dock || dock->pid != pid) return std::nullopt;
    return Element(dock->window);
}

std::optional<Rect> DockWindowAccessibility::listFrame(Element list) {
    const auto dock = m_dock.dock();
    if (!dock || Element(dock->window) != list || !dock->onScreen) return std::nullopt;
    return dock->frame;
}

}  // namespace tevra
