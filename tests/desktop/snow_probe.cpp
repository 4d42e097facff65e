// tevra_snow_probe: lets it snow on the X display for the end-to-end tests: one overlay panel per
// monitor with the winter flake renderer at the intensity given as the only argument (default
// 0.35), prewarmed and running. Prints "ready <panels>" once shown; quits on "quit" or at the end
// of standard input.

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/linux/QtCoordinates.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11PanelFactory.h"
#include "platform/render/Layer.h"
#include "snow/FlakeRenderer.h"
#include "state/WinterContent.h"

using namespace tevra;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QtMainLoop loop;
    MainLoop::setMain(&loop);
    auto desktop = X11Desktop::open();
    X11PanelFactory factory(desktop.get());
    const double intensity = argc > 1 ? std::atof(argv[1]) : 0.35;

    struct Overlay {
        std::shared_ptr<Panel> panel;
        std::shared_ptr<FlakeRenderer> snow;
    };
    std::vector<Overlay> overlays;
    for (QScreen* screen : QGuiApplication::screens()) {
        const Rect frame = qt::fromQt(QRectF(screen->geometry()));
        Overlay o{factory.makePanel(PanelLevel::AboveWindows, frame, "Tevra overlay"),
                  FlakeRenderer::make(*winterParticles().fall)};
        if (!o.snow) {
            std::cerr << "no disc painter" << std::endl;
            return 1;
        }
        o.panel->contentLayer()->addSublayer(o.snow->layer());
        o.snow->connect(*o.panel);
        o.snow->resize(frame.width(), frame.height(), screen->devicePixelRatio());
        o.snow->setIntensity(intensity, 1);
        o.snow->prewarm();
        o.snow->setActive(true);
        o.panel->orderFront();
        overlays.push_back(std::move(o));
    }
    std::cout << "ready " << overlays.size() << std::endl;

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        pending.append(buffer, size_t(std::max<ssize_t>(n, 0)));
        if (n <= 0 || pending.find("quit") != std::string::npos) {
            input.setEnabled(false);
            app.quit();
        }
    });
    return app.exec();
}
