/*
 * Builds the X11 desktop from two connections and takes it down in a fixed order. open wires the
 * event source to the window model, then builds the screens, pointer and workspace on that side
 * and the window server, with the dock and applications that use it, on the background connection.
 * Events reach their listeners one by one, and the end of a batch flushes the model and passes on
 * at most one window change. Several callbacks hold plain pointers to these objects, so the
 * destructor must cancel them before the objects go.
 */
#include "platform/linux/X11Desktop.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QStringList>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/linux/QtCoordinates.h"
#include "platform/linux/GSettingsPictures.h"
#include "platform/linux/X11RootPicture.h"
#include "platform/linux/XfconfPictures.h"

namespace tevra {

namespace {

// Xfce and GNOME keep the picture in their own settings (their desktop window hides the root);
// everything else shows the root picture.
std::unique_ptr<DesktopPictures> chooseDesktopPictures(const std::string& display) {
    // The variable is a list split by colons, and whole entries are compared: "ubuntu:GNOME" gives
    // UBUNTU and GNOME.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(':');
    if (desktops.contains("XFCE")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // When xfconf does not answer, the choice goes on below and can end at the root picture.
        if (XfconfPictures::answers(bus)) {
            Log::write(LogLevel::Info, "Wallpapers", "desktop pictures through xfconf");
            return std::make_unique<XfconfPictures>(bus);
        }
    }
    for (const char* gnomeLike : {"GNOME", "UNITY", "BUDGIE", "PANTHEON"}) {
        if (!desktops.contains(gnomeLike)) continue;
        if (auto gsettings = GSettingsPictures::make()) {
            Log::write(LogLevel::Info, "Wallpapers", "desktop pictures through GSettings (one for all monitors)");
            return gsettings;
        }
    }
    return std::make_unique<X11RootPicture>(display, DataFolders::appData() / "PreviousDesktop");
}

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::open(const char* display) {
    auto main = X11Connection::open(display);
    if (!main) return nullptr;
    auto background = X11Connection::open(display);
    if (!background) return nullptr;
    // Points are Qt's device-independent pixels, so that panels and sensing agree. A plain
    // QCoreApplication (tools, tests) has no screens: one pixel a point.
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const double scale = gui ? gui->devicePixelRatio() : 1.0;
    main->setScale(scale);
    background->setScale(scale);

    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<X11Desktop> d(new X11Desktop);
    d->m_main = main;
    d->m_background = background;
    d->m_events = std::make_unique<X11EventSource>(main);
    d->m_model = std::make_unique<X11WindowModel>(main);
    X11WindowModel* model = d->m_model.get();
    // Subscribed before start(), so that the model is already listening when it begins. Both
    // callbacks hold the plain model pointer and must be cancelled before m_model is reset.
    d->m_feed = d->m_events->listen([model](const xcb_generic_event_t* e) { model->handle(e); });
    d->m_flush = d->m_events->onBatchEnd([model] { model->flushChanges(); });
    model->start(X11WindowModel::Wait::Yes);
    d->m_screens = std::make_unique<X11Screens>(main, *d->m_events, *model);
    d->m_windowServer = std::make_unique<X11WindowServer>(background);
    d->m_workspace = std::make_unique<X11Workspace>(*model);
    d->m_applications = std::make_unique<X11RunningApplications>(*d->m_windowServer);
    X11Screens* screens = d->m_screens.get();
    d->m_pointer = std::make_unique<X11Pointer>(main, d->m_events.get(), [screens] { return screens->space(); });
    d->m_dock = std::make_unique<X11DockWindow>(*d->m_windowServer);
    // Gets the display's name, not a connection, because it opens an Xlib one of its own.
    d->m_cursors = std::make_unique<X11CursorRegistry>(display, scale);
    // A std::string cannot be made from null, so the default display is passed as an empty name.
    d->m_pictures = chooseDesktopPictures(display ? display : "");
    // This callback is stored outside the object and uses m_screens, hence its removal first thing
    // in the destructor.
    qt::setSpaceSource([screens] { return screens->space(); });

    // A managed window moved or was restacked: the window list is worth reading now. Override-
    // redirect windows (menus, our own panels) do not count.
    X11Desktop* self = d.get();
    const xcb_window_t root = main->root();
    const xcb_atom_t stacking = main->atom(X11Atom::NetClientListStacking);
    d->m_activity = d->m_events->listen([self, root, stacking](const xcb_generic_event_t* e) {
        // The top bit marks events sent by another client: a ConfigureNotify (22) then arrives as
        // 150, and the mask gives 22 again.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_CONFIGURE_NOTIFY) {
            auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
            // Takes only notices reported through the root about other windows; a resize of the
            // root itself is left out.
            if (n->event == root && n->window != root && !n->override_redirect) self->m_windowsMoved = true;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window == root && p->atom == stacking) self->m_windowsMoved = true;
        }
    });
    d->m_activityFlush = d->m_events->onBatchEnd([self] {
        // Reads and clears the flag in one step, so forty moves in one batch cause a single
        // windowsChanged call.
        if (!std::exchange(self->m_windowsMoved, false)) return;
        self->m_windowServer->windowsChanged();
    });
    // Comes last, when the listeners above are all in place.
    d->m_events->drainSoon();
    return d;
}

X11Desktop::~X11Desktop() {
    qt::setSpaceSource(nullptr);
    // Users of the event source go first.
    m_activity.cancel();
    m_activityFlush.cancel();
    // The pointer uses both the event source and the screens, so it goes before either.
    m_pointer.reset();
    m_workspace.reset();
    m_screens.reset();
    m_feed.cancel();
    m_flush.cancel();
    // Goes after the screens and workspace built on it and after its two subscriptions. The dock
    // and applications are left to member destruction, which in reverse order of declaration ends
    // them before the window server.
    m_model.reset();
    m_events.reset();
}

// The pointers are borrowed: ownership stays with the members, and repeated calls give the same
// objects.
Desktop X11Desktop::desktop() {
    Desktop d;
    d.screens = m_screens.get();
    d.windowServer = m_windowServer.get();
    d.workspace = m_workspace.get();
    d.applications = m_applications.get();
    d.pointer = m_pointer.get();
    d.dockWindow = m_dock.get();
    d.cursors = m_cursors.get();
    d.pictures = m_pictures.get();
    return d;
}

}  // namespace tevra
