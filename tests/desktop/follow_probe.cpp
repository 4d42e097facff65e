// tevra_follow_probe <window>: runs the real window tracker on the real X desktop (Qt's loop, the
// tracker's own queue) and reports, as JSON lines, how soon a move of <window> reaches it:
//   {"ready":true}                                      once the tracker lists the window
//   {"frame":[x,y,w,h],"latencyMs":t}                   each time the tracked frame changes; t from the
//                                                       first ConfigureNotify of its top-level since
//   {"mainRoundTrips":n,"trackerRoundTrips":m,"seconds":s}  at the end of standard input, counted
//                                                       from "ready" on
// Exit status 2 when the display cannot be opened.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/linux/QtMainLoop.h"
#include "platform/linux/X11Desktop.h"
#include "shell/DesktopBindings.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tevra_follow_probe <window>\n");
        return 1;
    }
    const auto window = uint32_t(std::stoul(argv[1], nullptr, 0));
    tevra::QtMainLoop loop;
    tevra::MainLoop::setMain(&loop);
    auto x11 = tevra::X11Desktop::open();
    if (!x11) {
        std::fprintf(stderr, "tevra_follow_probe: cannot open the X display\n");
        return 2;
    }
    tevra::X11Desktop& desktop = *x11;

    // The moment the window's top-level moved, seen on the same main connection the tracker's
    // notices come from.
    std::optional<Clock::time_point> movedAt;
    auto listening = desktop.events().listen([&](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return;
        auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (n->event == desktop.mainConnection()->root() && n->window == desktop.model().topLevelOf(window) && !movedAt)
            movedAt = Clock::now();
    });

    auto tracker = tevra::WindowTracker::make(tevra::windowTrackerEnvironment(desktop.desktop()));
    std::optional<tevra::Rect> last;
    uint64_t mainStart = 0, trackerStart = 0;
    Clock::time_point readyAt;
    tracker->onUpdate = [&](const std::vector<tevra::TrackedWindow>& list) {
        for (const auto& w : list) {
            if (w.id != window) continue;
            if (!last) {
                mainStart = desktop.mainConnection()->roundTrips();
                trackerStart = desktop.windowServer().roundTrips();
                readyAt = Clock::now();
                std::cout << nlohmann::json{{"ready", true}}.dump() << std::endl;
            } else if (!(w.frame == *last)) {
                nlohmann::json line{{"frame", {w.frame.minX(), w.frame.minY(), w.frame.width(), w.frame.height()}}};
                line["latencyMs"] = movedAt ? nlohmann::json(msSince(*movedAt)) : nlohmann::json(nullptr);
                std::cout << line.dump() << std::endl;
            } else {
                continue;  // another window changed: this one's move may still be on its way
            }
            last = w.frame;
            movedAt.reset();
        }
    };
    tracker->start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
        input.setEnabled(false);
        std::cout << nlohmann::json{{"mainRoundTrips", desktop.mainConnection()->roundTrips() - mainStart},
                                    {"trackerRoundTrips", desktop.windowServer().roundTrips() - trackerStart},
                                    {"seconds", msSince(readyAt) / 1000}}
                         .dump()
                  << std::endl;
        app.quit();
    });
    app.exec();
    tracker->stop();
    tevra::MainLoop::setMain(nullptr);
    return 0;
}
