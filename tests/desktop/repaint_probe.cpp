// tevra_repaint_probe: what a snowfall costs the program and the X server. Shows one overlay panel
// per monitor, each holding a surface layer as large as the monitor, and repaints those surfaces
// 30 times a second the way the snowfall does: a few hundred small flakes erased where they were
// and drawn a little lower. Runs for the seconds given (default 20), then prints
// "cpu <seconds> wall <seconds>" for itself and quits.
//
//   tevra_repaint_probe [seconds] [flakes per monitor]

#include <QGuiApplication>
#include <QScreen>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/linux/QtCoordinates.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/X11PanelFactory.h"
#include "platform/render/SurfaceLayer.h"

using namespace tevra;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Flake {
    double x, y, size, speed;
};

struct Snowfall {
    std::shared_ptr<Panel> panel;
    std::shared_ptr<SurfaceLayer> surface;
    std::vector<Flake> flakes;

    void step(uint32_t& seed) {
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24);
        };
        BitmapContext& d = surface->drawable();
        const Size size = surface->bounds().size;
        d.setFillColor(Color::white(1, 0.9));
        for (Flake& f : flakes) {
            const Rect old{f.x, f.y, f.size, f.size};
            d.clearRect(old);
            f.y -= f.speed;
            f.x += std::sin(f.y * 0.05) * 0.6;
            if (f.y + f.size < 0) {
                f.y = size.height;
                f.x = next() * size.width;
            }
            const Rect now{f.x, f.y, f.size, f.size};
            d.fillEllipse(now);
        }
        surface->drawableChanged();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QtMainLoop loop;
    MainLoop::setMain(&loop);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    const int count = argc > 2 ? std::atoi(argv[2]) : 300;

    X11PanelFactory factory;
    std::vector<Snowfall> falls;
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        const Rect frame = qt::fromQt(QRectF(screen->geometry()));
        Snowfall fall;
        fall.panel = factory.makePanel(PanelLevel::AboveWindows, frame, "Tevra repaint probe");
        fall.surface = SurfaceLayer::make();
        fall.surface->setFrame({0, 0, frame.width(), frame.height()});
        fall.panel->contentLayer()->addSublayer(fall.surface);
        for (int i = 0; i < count; ++i)
            fall.flakes.push_back({next() * frame.width(), next() * frame.height(), 3 + 4 * next(), 1 + 2 * next()});
        fall.panel->orderFront();
        falls.push_back(std::move(fall));
    }

    const double cpu0 = cpuSeconds(), wall0 = Clock::current().media();
    TimerHandle paint = loop.every(1.0 / 30, 0, [&] {
        for (Snowfall& fall : falls) fall.step(seed);
    });
    loop.after(seconds, [&] { app.quit(); });
    const int code = app.exec();
    paint.cancel();
    std::printf("cpu %.3f wall %.3f\n", cpuSeconds() - cpu0, Clock::current().media() - wall0);
    std::fflush(stdout);
    for (Snowfall& fall : falls) fall.panel->close();
    MainLoop::setMain(nullptr);
    return code;
}
