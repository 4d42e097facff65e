// Cost of the garlands: a Dock garland's layout and bitmap (tails, or wraps, along a 1000-pt bar of
// 56-pt icons) and the menu-bar garland's (a 1920 × 1080 screen with its side strands), at backing
// scales 1 and 2; and an update whose key has not changed, which is all a Dock refresh costs.

#include <benchmark/benchmark.h>

#include "decorations/DockDrapeLayer.h"
#include "decorations/MenuBarDrapeLayer.h"
#include "platform/render/Layer.h"
#include "stage/ScreenInfo.h"
#include "state/WinterContent.h"

using namespace tevra;

namespace {

const Rect kBar{460, 0, 1000, 64};
const CornerShape kCorner{10, 4};

void dockDrape(benchmark::State& state, bool wraps) {
    const double scale = double(state.range(0));
    auto layer = Layer::make();
    for (auto _ : state) {
        const auto pieces =
            DockDrapeLayer::layout(winterDockDrape(), wraps, !wraps, kBar, 56, kCorner, &DockDrapeLayer::aspect);
        DockDrapeLayer::render(pieces, *layer, scale);
        benchmark::DoNotOptimize(layer->contents().identity());
    }
}
void BM_DockDrapeTails(benchmark::State& state) { dockDrape(state, false); }
void BM_DockDrapeWraps(benchmark::State& state) { dockDrape(state, true); }
BENCHMARK(BM_DockDrapeTails)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DockDrapeWraps)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MenuBarDrape(benchmark::State& state) {
    const double scale = double(state.range(0));
    ScreenInfo screen;
    screen.frame = {0, 0, 1920, 1080};
    screen.overlayFrame = {0, 0, 1920, 1056};
    screen.scale = scale;
    for (auto _ : state) {
        MenuBarDrapeLayer drape;  // a new layer each time: always a new key
        drape.update(winterMenuBarDrape(), screen, true, false);
        benchmark::DoNotOptimize(drape.top()->contents().identity());
    }
}
BENCHMARK(BM_MenuBarDrape)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DockDrapeUnchangedKey(benchmark::State& state) {
    DockDrapeLayer drape;
    drape.update(winterDockDrape(), false, true, kBar, 56, kCorner, 1);
    for (auto _ : state) {
        drape.update(winterDockDrape(), false, true, kBar, 56, kCorner, 1);
        benchmark::DoNotOptimize(drape.layer()->isHidden());
    }
}
BENCHMARK(BM_DockDrapeUnchangedKey);

void BM_MenuBarDrapeUnchangedKey(benchmark::State& state) {
    ScreenInfo screen;
    screen.frame = {0, 0, 1920, 1080};
    screen.overlayFrame = {0, 0, 1920, 1056};
    MenuBarDrapeLayer drape;
    drape.update(winterMenuBarDrape(), screen, true, false);
    for (auto _ : state) {
        drape.update(winterMenuBarDrape(), screen, true, false);
        benchmark::DoNotOptimize(drape.layer()->isHidden());
    }
}
BENCHMARK(BM_MenuBarDrapeUnchangedKey);

}  // namespace
