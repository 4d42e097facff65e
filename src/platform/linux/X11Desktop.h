#pragma once
// The real desktop on X11: opens two connections (one for the main thread's notices, screens,
// pointer and panel stacking; one for the window list and dock, read from background queues) and
// builds every desktop interface on them. On the main connection one event-fed window model serves
// the screens, the workspace and the panels, so the main thread never waits on the server after
// start-up. Create and destroy it on the main thread, after the Qt application.
//
// Limits of X11: no monitor has a camera housing (topSafeInset 0); override-redirect windows
// (menus, tooltips, our own overlays) are not in an EWMH manager's list; a window that does not set
// _NET_WM_PID has pid 0 and is named by its class; applications are known by their windows, so
// launch and termination follow a process's first and last window; one backing scale (Qt's device
// pixel ratio) serves every monitor.

#include <memory>

#include "platform/desktop/Desktop.h"
#include "platform/linux/X11CursorRegistry.h"
#include "platform/linux/X11DockWindow.h"
#include "platform/linux/X11EventSource.h"
#include "platform/linux/X11Pointer.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11Screens.h"
#include "platform/linux/X11WindowServer.h"
#include "platform/linux/X11Workspace.h"

namespace tevra {

class X11Desktop {
public:
    // nullptr when the display cannot be opened (logged once). `display`: null for $DISPLAY.
    static std::unique_ptr<X11Desktop> open(const char* display = nullptr);
    ~X11Desktop();

    // The interfaces, alive as long as this object.
    Desktop desktop();

    X11Screens& screens() { return *m_screens; }
    X11WindowServer& windowServer() { return *m_windowServer; }
    X11Workspace& workspace() { return *m_workspace; }
    X11RunningApplications& applications() { return *m_applications; }
    X11Pointer& pointer() { return *m_pointer; }
    X11DockWindow& dockWindow() { return *m_dock; }
    X11CursorRegistry& cursors() { return *m_cursors; }
    X11EventSource& events() { return *m_events; }
    X11WindowModel& model() { return *m_model; }
    const std::shared_ptr<X11Connection>& mainConnection() const { return m_main; }

private:
    X11Desktop() = default;
    std::shared_ptr<X11Connection> m_main, m_background;
    std::unique_ptr<X11EventSource> m_events;
    std::unique_ptr<X11WindowModel> m_model;
    Subscription m_feed, m_flush, m_activity, m_activityFlush;
    bool m_windowsMoved = false;
    std::unique_ptr<X11Screens> m_screens;
    std::unique_ptr<X11WindowServer> m_windowServer;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<X11RunningApplications> m_applications;
    std::unique_ptr<X11Pointer> m_pointer;
    std::unique_ptr<X11DockWindow> m_dock;
    std::unique_ptr<X11CursorRegistry> m_cursors;
    std::unique_ptr<DesktopPictures> m_pictures;
};

}  // namespace tevra
