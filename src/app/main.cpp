// Tevra's entry: builds the real platform on Qt and X11 and starts the program.

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <cmath>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/linux/QtAudioOut.h"
#include "platform/linux/QtMainLoop.h"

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
QIcon snowflakeIcon() {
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
    return QIcon(QPixmap::fromImage(img));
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

    QSystemTrayIcon tray(snowflakeIcon());
    tray.setToolTip("Tevra");
    QMenu menu;
    QObject::connect(menu.addAction("Quit Tevra"), &QAction::triggered, &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray.show();
    else tevra::Log::info("Tevra: no system tray on this desktop; running without the menu");

    tevra::Log::info("Tevra: started");
    const int code = app.exec();
    tevra::AudioOut::setShared(nullptr);
    tevra::MainLoop::setMain(nullptr);
    tevra::Log::info("Tevra: stopped");
    return code;
}
