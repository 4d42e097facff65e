// Tevra's entry: builds the real platform on Qt and X11 and starts the program.

// Before any Qt header: the desktop backend has a member named like Qt's "emit" macro.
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
// change. The overlay manager takes this over once it exists; until then the overlays carry only
// the debug drawing.
class Overlays {
public:
    Overlays(tevra::Screens& screens, tevra::PanelFactory& factory, bool debugDrawing)
        : m_screens(screens), m_factory(factory), m_debug(debugDrawing) {
        m_subscription = screens.onChange([this] { sync(); });
        sync();
    }
    ~Overlays() {
        for (auto& [number, panel] : m_panels) panel->close();
    }

private:
    void sync() {
        std::map<uint32_t, std::shared_ptr<tevra::Panel>> kept;
        for (const tevra::Screen& screen : m_screens.screens()) {
            auto it = m_panels.find(screen.number);
            std::shared_ptr<tevra::Panel> panel;
            if (it != m_panels.end()) {
                panel = std::move(it->second);
                m_panels.erase(it);
                panel->setFrame(screen.frame);
            } else {
                panel = m_factory.makePanel(tevra::PanelLevel::AboveWindows, screen.frame, "Tevra overlay");
            }
            if (m_debug) setDebugDrawing(*panel->contentLayer());
            panel->orderFront();
            kept[screen.number] = std::move(panel);
        }
        for (auto& [number, panel] : m_panels) panel->close();
        m_panels = std::move(kept);
        tevra::Log::info("Tevra: " + std::to_string(m_panels.size()) + " overlay panel(s)");
    }

    tevra::Screens& m_screens;
    tevra::PanelFactory& m_factory;
    bool m_debug;
    std::map<uint32_t, std::shared_ptr<tevra::Panel>> m_panels;  // by display number
    tevra::Subscription m_subscription;
};

bool debugDrawingWanted() {
    if (qEnvironmentVariable("TEVRA_DEBUG_DRAWING") == "1") return true;
    tevra::JsonFileDefaults settings(tevra::JsonFileDefaults::standardFile());
    return settings.boolValue("debug.outlines");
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

    tevra::Log::info("Tevra: started");
    const int code = app.exec();
    overlays.reset();
    tevra::AudioOut::setShared(nullptr);
    tevra::MainLoop::setMain(nullptr);
    tevra::Log::info("Tevra: stopped");
    return code;
}
