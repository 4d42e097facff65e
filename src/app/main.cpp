// Tevra's entry: builds the real platform on Qt and X11 and starts the program.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <cmath>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/render/ShapeLayer.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/linux/QtAudioOut.h"
#include "platform/linux/QtCoordinates.h"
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
// so that a screenshot shows where each overlay lies.
void addDebugDrawing(tevra::Layer& root) {
    const tevra::Rect bounds = root.bounds();
    root.setBackgroundColor(tevra::Color::rgba(0.0, 0.48, 1.0, 0.08));
    auto frame = tevra::ShapeLayer::make();
    frame->setName("debug frame");
    frame->setPath(tevra::Path::rect(bounds.insetBy(3, 3)));
    frame->setFillColor(tevra::Color::clear());
    frame->setStrokeColor(tevra::Color::rgba(1.0, 0.55, 0.1, 0.9));
    frame->setLineWidth(6);
    root.addSublayer(frame);
}

// One overlay panel per monitor, rebuilt when the monitors change. The overlay manager takes this
// over once it exists; until then the overlays carry only the debug drawing.
class Overlays {
public:
    explicit Overlays(bool debugDrawing) : m_debug(debugDrawing) {
        auto resync = [this] { scheduleSync(); };
        QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [this, resync](QScreen* s) {
            QObject::connect(s, &QScreen::geometryChanged, qApp, resync);
            scheduleSync();
        });
        QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, resync);
        QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, resync);
        for (QScreen* s : QGuiApplication::screens())
            QObject::connect(s, &QScreen::geometryChanged, qApp, resync);
        sync();
    }
    ~Overlays() {
        for (auto& p : m_panels) p->close();
    }

private:
    void scheduleSync() {
        if (m_syncScheduled) return;
        m_syncScheduled = true;
        tevra::MainLoop::main().post(tevra::weakly(m_alive, [this](int&) {
            m_syncScheduled = false;
            sync();
        }));
    }
    void sync() {
        for (auto& p : m_panels) p->close();
        m_panels.clear();
        for (QScreen* s : QGuiApplication::screens()) {
            const tevra::Rect frame = tevra::qt::fromQt(QRectF(s->geometry()));
            auto panel = m_factory.makePanel(tevra::PanelLevel::AboveWindows, frame, "Tevra overlay");
            if (m_debug) addDebugDrawing(*panel->contentLayer());
            panel->orderFront();
            m_panels.push_back(std::move(panel));
        }
        tevra::Log::info("Tevra: " + std::to_string(m_panels.size()) + " overlay panel(s)");
    }

    bool m_debug;
    tevra::X11PanelFactory m_factory;
    std::vector<std::shared_ptr<tevra::Panel>> m_panels;
    bool m_syncScheduled = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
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

    Overlays overlays(debugDrawingWanted());

    tevra::Log::info("Tevra: started");
    const int code = app.exec();
    tevra::AudioOut::setShared(nullptr);
    tevra::MainLoop::setMain(nullptr);
    tevra::Log::info("Tevra: stopped");
    return code;
}
