// The plough and the sleigh on two 1920 × 1080 screens: one plough step in the middle of a run
// (the scrape, the heap's shape and paths, the emitter settings), planning a present over 30
// windows, and one frame of a flight along a path of 900 steps.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "BenchDesk.h"
#include "platform/render/Animation.h"
#include "platform/render/Transaction.h"
#include "state/WinterContent.h"
#include "support/FakeGroundScraper.h"
#include "support/FakeSceneServices.h"
#include "toys/GroundSweeperController.h"
#include "toys/SkyFlyerController.h"

using namespace tevra;

namespace {

void BM_PloughStep(benchmark::State& state) {
    bench::OverlayDesk desk;
    for (auto& [id, overlay] : desk.overlays) overlay->setActive(Active::Yes, DockShown::No);
    test::FakeSceneServices services;
    test::FakeGroundScraper scraper;
    services.overlaysFn = [&]() -> const OverlayMap& { return desk.overlays; };
    scraper.fullnessFn = [](uint32_t) { return std::optional<double>(0.5); };
    services.groundPileFn = [](uint32_t, double) { return 6.0; };
    // A ground pile 6 pt deep: each step takes what the blade's new reach passes over.
    scraper.scrapeFn = [](uint32_t, double x0, double x1) { return 6 * (x1 - x0); };
    GroundSweeperController plough(services, scraper);
    plough.configure({.sweeper = &winterGroundSweeper(), .rule = desk.winter.settling(), .enabled = true});
    plough.runNow(0);
    double now = 0;
    for (int i = 0; i < 200; ++i) plough.step(now += 0.05);  // a heap that spills
    for (auto _ : state) {
        now += 0.05;
        if (now > 30) {  // keep on the screen
            plough.endAllRuns();
            now = 0;
            plough.runNow(0);
            for (int i = 0; i < 200; ++i) plough.step(now += 0.05);
        }
        plough.step(now);
        Transaction::flush();
    }
    state.counters["heap"] = plough.runs().empty() ? 0 : plough.runs().begin()->second.drawn.height;
    plough.endAllRuns();
}
BENCHMARK(BM_PloughStep);

void BM_PlanPresentOverThirtyWindows(benchmark::State& state) {
    bench::OverlayDesk desk;
    std::vector<TrackedWindow> windows, own;
    for (uint32_t i = 0; i < 30; ++i) {
        TrackedWindow w;
        w.id = 0x400000 + i;
        w.zIndex = int(i);
        w.frame = {20.0 + 640 * (i % 6), 40.0 + 160 * (i / 6), 600, 120};
        w.visibleTop = IntervalSet({{w.frame.minX(), w.frame.maxX()}});
        windows.push_back(w);
    }
    test::FakeSceneServices services;
    services.overlaysFn = [&]() -> const OverlayMap& { return desk.overlays; };
    services.windowPileFn = [](uint32_t, double) { return 8.0; };
    services.ownWindowsFn = [&]() -> const std::vector<TrackedWindow>& { return own; };
    SkyFlyerController sleigh(services);
    std::mt19937_64 rng(7);
    sleigh.random = [&] { return rng(); };
    sleigh.updateWindows(windows);
    const ScreenInfo& s = desk.screens.front();
    const SkyFlyer& spec = winterSkyFlyer();
    const SkyFlyerController::FlightPlan plan{s.overlayFrame.minX() - 162, s.overlayFrame.maxX() + 162, 900, 28, 130};
    size_t planned = 0;
    for (auto _ : state) {
        const auto targets = sleigh.dropTargets(s, spec.dropWidth / 2 + 6);
        const auto obstacles = sleigh.obstacles(s);
        const auto drop = sleigh.planDrops(plan, targets, obstacles, -120, 16, 40, 40, s.overlayFrame);
        planned += drop.has_value();
        benchmark::DoNotOptimize(drop);
    }
    state.counters["planned"] = double(planned) / double(state.iterations());
}
BENCHMARK(BM_PlanPresentOverThirtyWindows);

// A present's fall or the sleigh's flight is one animation along hundreds of points: its value at
// one frame walks the path.
void BM_FlightFrameAlongPath(benchmark::State& state) {
    std::vector<Point> points;
    for (int i = 0; i <= 900; ++i) points.push_back({double(i), 300 - 0.001 * (i - 450) * (i - 450)});
    Path path;
    path.addLines(points);
    KeyframeAnimation flight("position");
    flight.path = path;
    int frame = 0;
    for (auto _ : state) benchmark::DoNotOptimize(flight.valueAt((frame++ % 121) / 120.0));
}
BENCHMARK(BM_FlightFrameAlongPath)->Unit(benchmark::kMicrosecond);

}  // namespace
