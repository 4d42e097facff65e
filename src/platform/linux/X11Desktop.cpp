#include "platform/linux/X11Desktop.h"

#include <QGuiApplication>

namespace tevra {

std::unique_ptr<X11Desktop> X11Desktop::open(const char* display) {
    auto main = X11Connection::open(display);
    if (!main) return nullptr;
    auto background = X11Connection::open(display);
    if (!background) return nullptr;
    // Points are Qt's device-independent pixels, so that panels and sensing agree.
    const double scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    main->setScale(scale);
    background->setScale(scale);

    std::unique_ptr<X11Desktop> d(new X11Desktop);
    d->m_main = main;
    d->m_background = background;
    d->m_events = std::make_unique<X11EventSource>(main);
    d->m_screens = std::make_unique<X11Screens>(main, d->m_events.get());
    d->m_windowServer = std::make_unique<X11WindowServer>(background);
    d->m_workspace = std::make_unique<X11Workspace>(main, *d->m_events);
    d->m_applications = std::make_unique<X11RunningApplications>(*d->m_windowServer);
    X11Screens* screens = d->m_screens.get();
    d->m_pointer = std::make_unique<X11Pointer>(main, d->m_events.get(), [screens] { return screens->space(); });
    d->m_dock = std::make_unique<X11DockWindow>(background, *d->m_windowServer);
    return d;
}

X11Desktop::~X11Desktop() {
    // Users of the event source go first.
    m_pointer.reset();
    m_workspace.reset();
    m_screens.reset();
    m_events.reset();
}

Desktop X11Desktop::desktop() {
    Desktop d;
    d.screens = m_screens.get();
    d.windowServer = m_windowServer.get();
    d.workspace = m_workspace.get();
    d.applications = m_applications.get();
    d.pointer = m_pointer.get();
    d.dockWindow = m_dock.get();
    return d;
}

}  // namespace tevra
