// The hats' work on two 1920 × 1080 screens with 30 windows all wearing hats: one window update
// (placements, covered tests, moving the worn hats) and one pointer event that jumps 1000 pt past
// every hat (64 sweep steps tested against each hit rectangle, none hit).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchDesk.h"
#include "decorations/WindowCapController.h"
#include "state/WinterContent.h"
#include "support/FakeSceneServices.h"

using namespace tevra;

namespace {

// 30 windows in six columns and five rows, each one in front of the next, none over a corner.
struct CapDesk : bench::OverlayDesk {
    std::vector<TrackedWindow> windows;
    std::vector<TrackedWindow> own;
    test::FakeSceneServices services;
    WindowCapController caps{services};

    CapDesk() {
        windows = bench::windowGrid();
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.windowPileFn = [](uint32_t, double) { return 10.0; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        caps.configure({.cap = &winterWindowCap(), .enabled = true});
        caps.update(windows);
    }
};

void BM_CapUpdate30Worn(benchmark::State& state) {
    CapDesk desk;
    bool shifted = false;
    for (auto _ : state) {
        // Every window one point left and back: every hat moves.
        shifted = !shifted;
        for (TrackedWindow& w : desk.windows) {
            w.frame.origin.x += shifted ? -1 : 1;
            w.visibleTop = IntervalSet({{w.frame.minX(), w.frame.maxX()}});
        }
        state.PauseTiming();
        const std::vector<TrackedWindow> list = desk.windows;
        state.ResumeTiming();
        desk.caps.update(list);
    }
    state.counters["worn"] = double(desk.caps.worn().size());
}
BENCHMARK(BM_CapUpdate30Worn);

void BM_CapPointerJump1000(benchmark::State& state) {
    CapDesk desk;
    bool back = false;
    for (auto _ : state) {
        // Along the screens' top band, above every hat.
        back = !back;
        desk.loop.advance(0.01);
        desk.caps.pointerMoved(back ? Point{100, 1060} : Point{1100, 1060});
    }
    state.counters["worn"] = double(desk.caps.worn().size());
}
BENCHMARK(BM_CapPointerJump1000);

}  // namespace
