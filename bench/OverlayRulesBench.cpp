// Cost of what the overlay manager decides at every window update: the strict and shaped
// full-screen tests and the filtered window list, on two screens with 20 windows, without and with
// a full-screen display.

#include <benchmark/benchmark.h>

#include "shell/FullScreenRules.h"
#include "shell/OverlayRules.h"

using namespace tevra;

namespace {

// Lays out two side-by-side screens and twenty windows once, then times the pass that turns them
// into a visible list. Each pass runs the full-screen test in both modes, combines the answers
// with the set the previous pass settled on, and filters the windows by the result. The two
// benchmarks differ only in whether the first window fills the second screen.
std::vector<ScreenInfo> twoScreens() {
    ScreenInfo a, b;
    a.id = 1;
    a.frame = {0, 0, 1920, 1080};
    a.overlayFrame = {0, 0, 1920, 1056};
    b.id = 2;
    b.frame = {1920, 0, 2560, 1440};
    b.overlayFrame = {1920, 0, 2560, 1416};
    return {a, b};
}

std::vector<TrackedWindow> windows(bool fullScreenOnSecond) {
    std::vector<TrackedWindow> out;
    for (int i = 0; i < 20; ++i) {
        TrackedWindow w;
        w.id = uint32_t(100 + i);
        w.zIndex = i;
        // Odd windows go to the second screen: window 13 lands at x 40 * 1 + 1920 = 1960, y 30 * 4
        // = 120.
        w.frame = {40.0 * (i % 12) + (i % 2 ? 1920 : 0), 30.0 * (i % 9), 700, 500};
        w.visibleTop = IntervalSet({{w.frame.minX(), w.frame.maxX()}});
        out.push_back(w);
    }
    // Equals the second screen's whole frame, not its overlayFrame, which is 24 pt shorter.
    if (fullScreenOnSecond) out.front().frame = {1920, 0, 2560, 1440};
    return out;
}

void windowUpdate(benchmark::State& state, bool fullScreen) {
    const auto screens = twoScreens();
    const auto list = windows(fullScreen);
    std::vector<TrackedWindow> scratch;
    // Kept outside the loop because each pass hands its result to the next.
    DisplaySet shown;
    for (auto _ : state) {
        const DisplaySet strict = fullScreenScreens(list, screens, true);
        const DisplaySet shaped = fullScreenScreens(list, screens, false);
        shown = shownFullScreen(strict, shaped, shown);
        const auto& visible = visibleWindows(list, true, shown, screens, scratch);
        benchmark::DoNotOptimize(visible.data());
    }
}

void BM_WindowUpdateRules(benchmark::State& state) { windowUpdate(state, false); }
void BM_WindowUpdateRulesFullScreen(benchmark::State& state) { windowUpdate(state, true); }

BENCHMARK(BM_WindowUpdateRules);
BENCHMARK(BM_WindowUpdateRulesFullScreen);

}  // namespace
