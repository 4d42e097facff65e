// Tevra's entry: builds the real platform on Qt and X11 and starts the program.

#include "platform/linux/X11Desktop.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <cmath>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/render/ShapeLayer.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/linux/QtAudioOut.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/QtTray.h"
#include "platform/linux/X11PanelFactory.h"
#include "platform/linux/LinuxPowerNotices.h"
#include "platform/linux/LinuxPresenceProbe.h"
#include "shell/DebugOutlines.h"
#include "shell/DesktopBindings.h"
#include "shell/ScreenInfo.h"
#include "state/AppState.h"
#include "state/PowerManager.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int sig) {
    const char c = char(sig);
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// Quits the event loop cleanly on SIGTERM and SIGINT (a signal handler may only write a byte).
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
}

// A plain six-armed snowflake for the tray until the real menu-bar icon arrives.
tevra::Image snowflakeIcon() {
    QImage img(44, 44, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(235, 245, 255), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.translate(22, 22);
    for (int i = 0; i < 6; ++i) {
        p.drawLine(QPointF(0, 0), QPointF(0, -17));
        p.drawLine(QPointF(0, -10), QPointF(-5, -15));
        p.drawLine(QPointF(0, -10), QPointF(5, -15));
        p.rotate(60);
    }
    p.end();
    return tevra::Image::fromPixels(img.width(), img.height(),
                                    reinterpret_cast<const uint32_t*>(img.constBits()), 2,
                                    int(img.bytesPerLine() / 4));
}

// The debug drawing of an overlay: a faint blue tint and a bright frame along the screen's edges,
// so that a screenshot shows where each overlay lies. Redrawn for a new size.
void setDebugDrawing(tevra::Layer& root) {
    const tevra::Rect bounds = root.bounds();
    root.setBackgroundColor(tevra::Color::rgba(0.0, 0.48, 1.0, 0.08));
    root.removeAllSublayers();
    auto frame = tevra::ShapeLayer::make();
    frame->setName("debug frame");
    frame->setPath(tevra::Path::rect(bounds.insetBy(3, 3)));
    frame->setFillColor(tevra::Color::clear());
    frame->setStrokeColor(tevra::Color::rgba(1.0, 0.55, 0.1, 0.9));
    frame->setLineWidth(6);
    root.addSublayer(frame);
}

// One overlay panel per screen of the desktop backend, following the screens as they come, go and
// change. The overlay manager takes this over once it exists; until then the overlays carry the
// debug drawing and, with "debug.outlines", the outlines of the tracked windows.
class Overlays {
public:
    Overlays(tevra::Screens& screens, tevra::PanelFactory& factory, bool debugDrawing)
        : m_screens(screens), m_factory(factory), m_debug(debugDrawing) {
        m_subscription = screens.onChange([this] { sync(); });
        sync();
    }
    ~Overlays() {
        for (auto& [number, overlay] : m_overlays) overlay.panel->close();
    }

    // Hands a new window list to every overlay's outlines.
    void windowsChanged(const std::vector<tevra::TrackedWindow>& windows) {
        m_windows = windows;
        for (auto& [number, overlay] : m_overlays)
            if (overlay.outlines) overlay.outlines->update(m_windows, overlay.screen);
    }

private:
    struct Overlay {
        std::shared_ptr<tevra::Panel> panel;
        std::unique_ptr<tevra::DebugOutlines> outlines;
        tevra::ScreenInfo screen;
    };

    void sync() {
        std::map<uint32_t, Overlay> kept;
        for (const tevra::ScreenInfo& screen : tevra::ScreenInfo::all(m_screens)) {
            auto it = m_overlays.find(screen.id);
            Overlay overlay;
            if (it != m_overlays.end()) {
                overlay = std::move(it->second);
                m_overlays.erase(it);
                overlay.panel->setFrame(screen.frame);
            } else {
                overlay.panel = m_factory.makePanel(tevra::PanelLevel::AboveWindows, screen.frame, "Tevra overlay");
            }
            overlay.screen = screen;
            tevra::Layer& root = *overlay.panel->contentLayer();
            if (m_debug) {
                setDebugDrawing(root);
                overlay.outlines = std::make_unique<tevra::DebugOutlines>();
                overlay.outlines->resize(screen.overlayFrame.width(), screen.overlayFrame.height());
                overlay.outlines->layer()->setHidden(false);
                root.addSublayer(overlay.outlines->layer());
                overlay.outlines->update(m_windows, screen);
            }
            overlay.panel->orderFront();
            kept[screen.id] = std::move(overlay);
        }
        for (auto& [number, overlay] : m_overlays) overlay.panel->close();
        m_overlays = std::move(kept);
        tevra::Log::info("Tevra: " + std::to_string(m_overlays.size()) + " overlay panel(s)");
    }

    tevra::Screens& m_screens;
    tevra::PanelFactory& m_factory;
    bool m_debug;
    std::map<uint32_t, Overlay> m_overlays;  // by display number
    std::vector<tevra::TrackedWindow> m_windows;
    tevra::Subscription m_subscription;
};

bool debugDrawingWanted() {
    return qEnvironmentVariable("TEVRA_DEBUG_DRAWING") == "1" || tevra::AppState::shared().debugOutlines();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tevra");
    QApplication::setQuitOnLastWindowClosed(false);
    tevra::Log::setEchoToStderr(qEnvironmentVariableIsSet("TEVRA_LOG_STDERR"));
    tevra::DataFolders::setResourcesFallback(TEVRA_SOURCE_ASSETS);

    tevra::QtMainLoop loop;
    tevra::MainLoop::setMain(&loop);
    tevra::QtAudioOut audio;
    tevra::AudioOut::setShared(&audio);
    installSignalHandlers(app);

    tevra::QtTray tray;
    tray.setImage(snowflakeIcon());
    tray.setToolTip("Tevra");
    tray.setMenu({{"Quit Tevra", [&app] { app.quit(); }}});

    auto x11 = tevra::X11Desktop::open();
    tevra::X11PanelFactory panels;
    tevra::Desktop desktop = x11 ? x11->desktop() : tevra::Desktop{};
    desktop.panels = &panels;
    desktop.tray = &tray;
    std::optional<Overlays> overlays;
    if (desktop.screens) overlays.emplace(*desktop.screens, *desktop.panels, debugDrawingWanted());

    // The machine's state: sleep, lock, low power, screen sharing, calls.
    auto power = tevra::PowerManager::make(std::make_shared<tevra::LinuxPowerNotices>(),
                                           std::make_shared<tevra::LinuxPresenceProbe>());
    power->start();

    // The windows on screen, for the outlines until the overlay manager takes them.
    std::shared_ptr<tevra::WindowTracker> tracker;
    if (desktop.windowServer && overlays) {
        tracker = tevra::WindowTracker::make(tevra::windowTrackerEnvironment(desktop));
        tracker->onUpdate = [&overlays](const std::vector<tevra::TrackedWindow>& windows) {
            if (overlays) overlays->windowsChanged(windows);
        };
        tracker->start();
    }

    tevra::Log::info("Tevra: started");
    const int code = app.exec();
    if (tracker) tracker->stop();
    tracker.reset();
    // Its background reads hand their answers to the main loop: finish them while it is installed.
    power.reset();
    overlays.reset();
    tevra::AudioOut::setShared(nullptr);
    tevra::MainLoop::setMain(nullptr);
    tevra::Log::info("Tevra: stopped");
    return code;
}
