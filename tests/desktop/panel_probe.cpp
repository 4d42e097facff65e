// tevra_panel_probe: shows real panels on the X display for the end-to-end tests and obeys one
// command a line on standard input; reports on standard output, one event a line.
//   start: a backdrop over the primary monitor (translucent red) and a Dock strip over the bottom
//          320 pt of the last monitor (translucent green) that takes the mouse; both shown.
//   prints "ready backdrop=<window> strip=<window>"
//   commands: "front|out|take|ignore backdrop|strip", "quit"; each answered "done <command>"
//   events:   "press|drag|release strip <x> <y>" (panel-local points, y up)

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/linux/QtCoordinates.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11PanelFactory.h"
#include "platform/render/Layer.h"

using namespace tevra;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QtMainLoop loop;
    MainLoop::setMain(&loop);
    auto desktop = X11Desktop::open();
    X11PanelFactory factory(desktop.get());

    const auto screens = QGuiApplication::screens();
    const Rect primary = qt::fromQt(QRectF(QGuiApplication::primaryScreen()->geometry()));
    const Rect last = qt::fromQt(QRectF(screens.back()->geometry()));
    std::map<std::string, std::shared_ptr<Panel>> panels;
    panels["backdrop"] = factory.makePanel(PanelLevel::BelowWindows, primary, "Tevra backdrop");
    panels["backdrop"]->contentLayer()->setBackgroundColor(Color::rgba(0.9, 0.1, 0.1, 0.5));
    const Rect strip{last.minX(), last.minY(), last.width(), std::min(last.height(), 320.0)};
    panels["strip"] = factory.makePanel(PanelLevel::AboveWindows, strip, "Tevra dock strip");
    panels["strip"]->contentLayer()->setBackgroundColor(Color::rgba(0.1, 0.9, 0.1, 0.3));
    PanelMouseHandlers handlers;
    auto report = [](const char* what) {
        return [what](Point p, double) { std::cout << what << " strip " << p.x << " " << p.y << std::endl; };
    };
    handlers.down = report("press");
    handlers.dragged = report("drag");
    handlers.up = report("release");
    panels["strip"]->setMouseHandlers(handlers);
    panels["strip"]->setIgnoresMouse(false);
    for (auto& [name, panel] : panels) panel->orderFront();
    std::cout << "ready backdrop=" << panels["backdrop"]->windowNumber()
              << " strip=" << panels["strip"]->windowNumber() << std::endl;

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "quit") {
                app.quit();
                return;
            }
            const auto space = line.find(' ');
            const std::string verb = line.substr(0, space);
            const auto it = space == std::string::npos ? panels.end() : panels.find(line.substr(space + 1));
            if (it == panels.end()) {
                std::cout << "unknown " << line << std::endl;
                continue;
            }
            Panel& panel = *it->second;
            if (verb == "front") panel.orderFront();
            else if (verb == "out") panel.orderOut();
            else if (verb == "take") panel.setIgnoresMouse(false);
            else if (verb == "ignore") panel.setIgnoresMouse(true);
            else {
                std::cout << "unknown " << line << std::endl;
                continue;
            }
            std::cout << "done " << line << std::endl;
        }
    });
    const int code = app.exec();
    for (auto& [name, panel] : panels) panel->close();
    MainLoop::setMain(nullptr);
    return code;
}
