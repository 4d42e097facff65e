// The icicles' work on two 1920 × 1080 screens with 30 windows carrying full winter rows: one tick
// with its redraw when nothing changed (no path is built), one when every row regrew (every row's
// paths rebuilt), and laying out the row of a 2000-pt window.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchDesk.h"
#include "decorations/EaveController.h"
#include "state/WinterContent.h"
#include "support/FakeSceneServices.h"
#include "support/TestAccess.h"

using namespace tevra;

namespace {

// 30 windows side by side in six columns and five rows, none covering another's top.
struct EaveDesk : bench::OverlayDesk {
    std::vector<TrackedWindow> windows;
    std::vector<TrackedWindow> own;
    double depth = 10;
    test::FakeSceneServices services;
    EaveController eaves{services};

    EaveDesk() {
        windows = bench::windowGrid();
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.windowPileFn = [this](uint32_t, double) { return depth; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        eaves.configure({.hangers = winter.eaveHangers(), .enabled = true});
        eaves.update(windows);
        eaves.tick(8);  // makes the rows
        setGrowth(1);
        eaves.tick(8);  // draws them full
    }
    size_t spots() const {
        size_t n = 0;
        for (const auto& [number, eave] : eaves.eaves()) n += eave.drawn.size() / 2;
        return n;
    }
    void setGrowth(double g) {
        for (auto& [number, eave] : EaveControllerTestAccess::eaves(eaves))
            for (EaveSpot& spot : eave.spots) spot.growth = g;
    }
};

void BM_EaveTickUnchanged(benchmark::State& state) {
    EaveDesk desk;
    for (auto _ : state) desk.eaves.tick(8);  // full rows on a deep pile stay full
    state.counters["rows"] = double(desk.eaves.eaves().size());
    state.counters["spots"] = double(desk.spots());
}
BENCHMARK(BM_EaveTickUnchanged);

void BM_EaveTickEveryRowRegrown(benchmark::State& state) {
    EaveDesk desk;
    bool half = false;
    for (auto _ : state) {
        half = !half;
        desk.setGrowth(half ? 0.5 : 1);  // a new length for every icicle: every path rebuilt
        desk.eaves.tick(8);
    }
    state.counters["rows"] = double(desk.eaves.eaves().size());
}
BENCHMARK(BM_EaveTickEveryRowRegrown);

void BM_EaveLayoutSpots2000(benchmark::State& state) {
    const EaveHangers& spec = winterEaveHangers();
    size_t spots = 0;
    for (auto _ : state) {
        auto row = EaveController::layoutSpots(0x400001, spec, 2000);
        spots = row.size();
        benchmark::DoNotOptimize(row);
    }
    state.counters["spots"] = double(spots);
}
BENCHMARK(BM_EaveLayoutSpots2000);

}  // namespace
