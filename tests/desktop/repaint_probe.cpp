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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/linux/QtCoordinates.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/X11Desktop.h"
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
    double x, y, speed;
};

// Flakes are stamped as pixels, as the disc painter does, so that the figures show what showing
// them costs rather than path filling.
constexpr int kFlake = 6;

struct Snowfall {
    std::shared_ptr<Panel> panel;
    std::shared_ptr<SurfaceLayer> surface;
    std::vector<Flake> flakes;
    std::array<uint32_t, kFlake * kFlake> sprite{};

    Snowfall() {
        for (int y = 0; y < kFlake; ++y)
            for (int x = 0; x < kFlake; ++x) {
                const double dx = x + 0.5 - kFlake / 2.0, dy = y + 0.5 - kFlake / 2.0;
                const double a = std::clamp(kFlake / 2.0 - std::hypot(dx, dy), 0.0, 1.0) * 0.9;
                const auto c = uint32_t(std::lround(a * 255));
                sprite[size_t(y * kFlake + x)] = c << 24 | c << 16 | c << 8 | c;
            }
    }

    void step(uint32_t& seed) {
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24);
        };
        BitmapContext& d = surface->drawable();
        uint8_t* bytes = d.mutableBytes();
        if (!bytes) return;
        const int w = d.pixelWidth(), h = d.pixelHeight(), row = d.bytesPerRow();
        // Top-left pixel of a flake at (x, y) in points, y up, kept inside the surface.
        auto at = [&](const Flake& f) {
            return std::pair{std::clamp(int(f.x), 0, w - kFlake), std::clamp(h - int(f.y) - kFlake, 0, h - kFlake)};
        };
        for (Flake& f : flakes) {
            const auto [ox, oy] = at(f);
            for (int i = 0; i < kFlake; ++i) std::memset(bytes + size_t(oy + i) * row + size_t(ox) * 4, 0, kFlake * 4);
            f.y -= f.speed;
            f.x += std::sin(f.y * 0.05) * 0.6;
            if (f.y < 0) {
                f.y = h - kFlake;
                f.x = next() * (w - kFlake);
            }
            const auto [nx, ny] = at(f);
            for (int i = 0; i < kFlake; ++i)
                std::memcpy(bytes + size_t(ny + i) * row + size_t(nx) * 4, &sprite[size_t(i * kFlake)], kFlake * 4);
            const Rect old{double(ox), double(h - oy - kFlake), kFlake, kFlake};
            const Rect now{double(nx), double(h - ny - kFlake), kFlake, kFlake};
            surface->drawableChanged(old.united(now));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QtMainLoop loop;
    MainLoop::setMain(&loop);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    const int count = argc > 2 ? std::atoi(argv[2]) : 300;

    auto desktop = X11Desktop::open();
    X11PanelFactory factory(desktop.get());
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
            fall.flakes.push_back({next() * frame.width(), next() * frame.height(), 1 + 2 * next()});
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
