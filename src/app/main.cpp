// Tevra's entry (TevraApp): builds the real platform on Qt and X11, shows the tray icon with its
// popup menu, and lets the application delegate start the desktop machinery. Every way of
// quitting (the menu, Ctrl-Q, SIGTERM, SIGINT, SIGHUP) leaves the event loop and then runs the delegate's
// applicationWillTerminate.

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QScreen>
#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "app/CommandLine.h"
#include "events/EventsWindowController.h"
#include "events/views/EventWindows.h"
#include "extras/views/SettingsWindowController.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/BackgroundSaves.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "platform/linux/LinuxPowerNotices.h"
#include "platform/linux/LinuxPresenceProbe.h"
#include "platform/linux/QtAudioOut.h"
#include "platform/linux/QtCoordinates.h"
#include "platform/linux/QtDateFormatter.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/QtTray.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11PanelFactory.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchAtLoginToggle.h"
#include "shell/MenuBarIcon.h"
#include "stage/ScreenInfo.h"
#include "shell/views/MenuBarView.h"
#include "state/AppState.h"
#include "state/AssetName.h"
#include "state/PowerManager.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int sig) {
    const char c = char(sig);
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// Quits the event loop cleanly on SIGTERM, SIGINT and SIGHUP (sent when the session or terminal
// ends); a signal handler may only write a byte.
void installSignalHandlers(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c = 0;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        tevra::Log::info("Tevra: signal " + std::to_string(int(c)) + ", quitting");
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Started with SIGHUP ignored (nohup, a detached launcher): the end of the terminal must not end us.
    struct sigaction hup {};
    if (sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
}

// The tray's popup menu, made on first use and kept; its "Settings…" opens the settings window.
class MenuBarExtra {
public:
    MenuBarExtra(tevra::Desktop desktop, tevra::Tray& tray, tevra::AppState& state, tevra::SeasonEngine& seasons)
        : m_desktop(desktop), m_tray(tray), m_state(state), m_seasons(seasons),
          m_login(tevra::LaunchAtLoginToggle::defaultFolder(), QApplication::applicationFilePath().toStdString()) {
        m_icon = tevra::MenuBarIcon::show(state, seasons, tray);
        tray.setClickHandler([this] { toggle(); });
        tray.setMenu({{"Quit Tevra", [] { QApplication::quit(); }}});
    }

    void toggle() {
        if (m_view && (m_view->isVisible() || m_view->justClosed())) {
            m_view->hide();
            return;
        }
        if (!m_view) {
            m_view = new tevra::MenuBarView(m_state, m_seasons, m_login,
                                            {[this] { openSettings(); }, [] { QApplication::quit(); }});
        }
        m_view->adjustSize();
        const QSize size = m_view->sizeHint().expandedTo(m_view->minimumSizeHint());
        const tevra::Point pointer = m_desktop.pointer ? m_desktop.pointer->location() : tevra::Point{};
        tevra::Rect screen{0, 0, 1e6, 1e6};
        if (m_desktop.screens) {
            const auto screens = tevra::ScreenInfo::all(*m_desktop.screens);
            if (auto s = tevra::ScreenInfo::containing(screens, pointer)) screen = s->frame;
            else if (!screens.empty()) screen = screens.front().frame;
        }
        const tevra::Rect frame = tevra::Tray::popupFrame(
            {double(tevra::MenuBarView::popupWidth), double(size.height())}, m_tray.iconFrame(), pointer, screen);
        m_view->setGeometry(tevra::qt::toQt(frame));
        m_view->show();
        m_view->activateWindow();
    }

    void openSettings() {
        if (m_view) m_view->hide();
        tevra::SettingsWindowController::shared().show();
    }

    ~MenuBarExtra() {
        delete m_view;
        tevra::SettingsWindowController::shared().releaseWindow();
    }

private:
    tevra::Desktop m_desktop;
    tevra::Tray& m_tray;
    tevra::AppState& m_state;
    tevra::SeasonEngine& m_seasons;
    tevra::LaunchAtLoginToggle m_login;
    std::shared_ptr<tevra::MenuBarIcon> m_icon;
    QPointer<tevra::MenuBarView> m_view;
};

// The termination step while the event loop runs (set once the delegate exists).
std::function<void()> g_terminate;

// Qt ends the process when the X connection breaks, without leaving the event loop: run the
// termination step and save first.
void saveWhenTheDisplayGoes() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (previous) previous(type, context, message);
        else std::fprintf(stderr, "%s\n", qPrintable(message));
        static bool saved = false;
        if (saved || !message.startsWith(QLatin1String("The X11 connection broke"))) return;
        saved = true;
        if (g_terminate) g_terminate();
        tevra::AppState::shared().defaults().flush();
        tevra::Store::shared().flush();
        tevra::Log::error("Tevra: the X display went away; saved and quitting");
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures come and go with the toys (a sleigh's frames are 8 MB): with glibc's sliding
    // threshold a freed picture raised it, the next ones came from the heap and their pages stayed
    // ours after they went. Fixed, every block of a picture's size is mapped and given back when
    // freed; and two arenas, not one per thread that ever decoded one.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
    tevra::DataFolders::setResourcesFallback(TEVRA_BUILD_RESOURCES);
    // Before anything logs: the lock's messages belong on the terminal too.
    tevra::Log::setEchoToStderr(std::getenv("TEVRA_LOG_STDERR") != nullptr);
    // --help and --version, and a missing display, need no X server and no lock.
    if (const auto code = tevra::app::answerCommandLine(argc, argv, stdout, stderr)) return *code;
    if (const std::string why = tevra::app::unreachableDisplay(argc, argv); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // One Tevra per user and display: a second start says so and leaves every file alone.
    const tevra::SingleInstance instance(tevra::SingleInstance::displayFromEnvironment());
    if (!instance.isFirst()) {
        std::fputs("Tevra is already running.\n", stderr);
        tevra::Log::info("Tevra is already running.");
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tevra");
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt spreads a large fill over its pool, a thread a core: the card's text each second and a
    // pile's repaint woke every core many times a second for little work. One helper does it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The figures' frames are kept at the largest scale a screen shows (a quarter of the pixels
    // where every screen shows one pixel a point); a screen added later raises it for frames
    // loaded from then on.
    auto largestScale = [] {
        double scale = 1;
        for (const QScreen* screen : QGuiApplication::screens()) scale = std::max(scale, screen->devicePixelRatio());
        tevra::AssetName::setLargestScreenScale(scale);
    };
    largestScale();
    QObject::connect(&app, &QGuiApplication::screenAdded, &app, [largestScale](QScreen*) { largestScale(); });

    tevra::QtMainLoop loop;
    tevra::MainLoop::setMain(&loop);
    tevra::QtAudioOut audio;
    tevra::AudioOut::setShared(&audio);
    installSignalHandlers(app);
    saveWhenTheDisplayGoes();
    tevra::QtDateFormatter dates;
    tevra::DateFormatter::setShared(&dates);
    // Settings and saved state are read at start, also while disabled: each store clears what an
    // interrupted save left behind in its folder. Saves are written off the main thread.
    tevra::setSavesInBackground(true);
    tevra::AppState& state = tevra::AppState::shared();
    tevra::Store::shared();
    tevra::SeasonEngine& seasons = tevra::SeasonEngine::shared();
    // The debug drawing (tint, frame, window outlines) for the developer and the desktop tests.
    if (qEnvironmentVariable("TEVRA_DEBUG_DRAWING") == "1") state.setDebugOutlines(true);
    if (state.debugOutlines()) state.setDebugTint(true);

    auto x11 = tevra::X11Desktop::open();
    tevra::X11PanelFactory panels(x11.get());
    tevra::QtTray tray;
    tevra::Desktop desktop = x11 ? x11->desktop() : tevra::Desktop{};
    desktop.panels = &panels;
    desktop.tray = &tray;

    // The calendar, collection and later event windows: ordinary windows of their own.
    tevra::QtEventWindowMaker eventWindows(state.defaults());
    tevra::EventsWindowController::shared().setWindowMaker(&eventWindows);
    tevra::EventsWindowController::shared().setDesktop(desktop.screens, desktop.pictures);

    std::optional<MenuBarExtra> menuBar;
    menuBar.emplace(desktop, tray, state, seasons);

    auto delegate = std::make_unique<tevra::AppDelegate>(tevra::AppDelegate::Environment{
        desktop, [] {
            return tevra::PowerManager::make(std::make_shared<tevra::LinuxPowerNotices>(),
                                             std::make_shared<tevra::LinuxPresenceProbe>());
        }});
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &app, [&delegate] { delegate->applicationDidFinishLaunching(); });

    g_terminate = [&delegate] { delegate->applicationWillTerminate(); };
    tevra::Log::info("Tevra: started");
    const int code = app.exec();
    g_terminate = nullptr;
    delegate->applicationWillTerminate();
    // Background reads hand their answers to the main loop: finish them while it is installed.
    delegate.reset();
    menuBar.reset();
    tevra::EventsWindowController::shared().setWindowMaker(nullptr);
    tevra::EventsWindowController::shared().setDesktop(nullptr, nullptr);
    tevra::AudioOut::setShared(nullptr);
    tevra::DateFormatter::setShared(nullptr);
    // Settings changed in the last turn of the loop are still waiting to be written.
    tevra::AppState::shared().defaults().flush();
    tevra::Store::shared().flush();
    tevra::MainLoop::setMain(nullptr);
    tevra::Log::info("Tevra: stopped");
    return code;
}
