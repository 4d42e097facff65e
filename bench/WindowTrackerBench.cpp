// Cost of one window-list poll on the main thread: an idle desktop (nothing moved, nothing
// published) and a desktop where one window is dragged.

#include <benchmark/benchmark.h>

#include "stage/WindowTracker.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// Only window 0 takes the shift, so one window moves between two lists. Positions repeat every 36
// windows: window 13 stands at (40, 120), and window 36 is back at (0, 0) with window 0 when
// nothing is shifted.
std::vector<WindowListReader::RawWindow> desktopOf(int count, double shift) {
    std::vector<WindowListReader::RawWindow> out;
    for (int i = 0; i < count; ++i) {
        WindowListReader::RawWindow w;
        w.id = uint32_t(100 + i);
        w.pid = 1000 + i;
        w.frame = {40.0 * (i % 12) + (i == 0 ? shift : 0), 30.0 * (i % 9), 700, 500};
        out.push_back(w);
    }
    return out;
}

WindowTracker::Environment environment() {
    WindowTracker::Environment env;
    env.screens = [] {
        ScreenInfo s;
        s.id = 1;
        s.frame = {0, 0, 1920, 1080};
        s.overlayFrame = {0, 0, 1920, 1056};
        return std::vector<ScreenInfo>{s};
    };
    return env;
}

void BM_ProcessIdleDesktop(benchmark::State& state) {
    test::VirtualMainLoop loop;
    auto tracker = WindowTracker::make(environment());
    tracker->start();
    // Built once, before timing, and passed unchanged on each poll, so that building the list
    // isn't measured and no frame differs from the last poll.
    const auto windows = desktopOf(int(state.range(0)), 0);
    double now = 0;
    for (auto _ : state) {
        now += 0.5;
        tracker->process(windows, true, now);
    }
}
BENCHMARK(BM_ProcessIdleDesktop)->Arg(8)->Arg(30)->Arg(100);

void BM_ProcessDraggedWindow(benchmark::State& state) {
    test::VirtualMainLoop loop;
    auto tracker = WindowTracker::make(environment());
    int published = 0;
    tracker->onUpdate = [&](const std::vector<TrackedWindow>&) { ++published; };
    tracker->start();
    double now = 0;
    int step = 0;
    for (auto _ : state) {
        now += 1.0 / 30;
        // The list is built within the timed part, so its cost counts here, unlike in the idle
        // case. Window 0 moves 10 pt a poll up to 390, then jumps back to 0 on the 41st.
        tracker->process(desktopOf(int(state.range(0)), (step++ % 40) * 10.0), true, now);
    }
    // A total over the whole run, not an average per poll: it grows with the number of iterations.
    state.counters["published"] = published;
}
BENCHMARK(BM_ProcessDraggedWindow)->Arg(8)->Arg(30);

}  // namespace
