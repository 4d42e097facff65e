#pragma once
// Every interface of the desktop in one object, so that a feature receives one value. The real
// desktop (linux/X11Desktop) and the fake one of the tests fill it; whoever fills it keeps the
// objects alive for as long as the Desktop value is in use. Fields may be null where a backend has
// no such service.

#include "platform/desktop/CursorRegistry.h"
#include "platform/desktop/DesktopPictures.h"
#include "platform/desktop/DockWindow.h"
#include "platform/desktop/Panel.h"
#include "platform/desktop/Pointer.h"
#include "platform/desktop/RunningApplications.h"
#include "platform/desktop/Screens.h"
#include "platform/desktop/Tray.h"
#include "platform/desktop/WindowServer.h"
#include "platform/desktop/Workspace.h"

namespace tevra {

struct Desktop {
    Screens* screens = nullptr;
    WindowServer* windowServer = nullptr;
    Workspace* workspace = nullptr;
    RunningApplications* applications = nullptr;
    Pointer* pointer = nullptr;
    DockWindow* dockWindow = nullptr;
    PanelFactory* panels = nullptr;
    Tray* tray = nullptr;
    CursorRegistry* cursors = nullptr;
    DesktopPictures* pictures = nullptr;
};

}  // namespace tevra
