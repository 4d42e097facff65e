// A frame of the fireworks: three bursts at their peak (about 80 stars each, blended additively)
// over a 1920 × 1080 overlay, composited into a panel-sized bitmap at scale 1 at 30 frames a
// second; and the crackle's late sparks of the same three bursts.

#include <benchmark/benchmark.h>

#include <random>

#include "platform/BitmapContext.h"
#include "platform/Defaults.h"
#include "platform/render/Compositor.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/WinterContent.h"
#include "support/DesktopValues.h"
#include "support/FakeSceneServices.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"
#include "state/WinterSeason.h"
#include "toys/SkyShowController.h"

using namespace tevra;

namespace {

// state.range(0): seconds after the bursts: 0.3 for the stars' peak, 1.2 for the crackle.
void BM_FireworksFrame(benchmark::State& state) {
    test::VirtualMainLoop loop;
    loop.advanceTo(100);
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    auto overlay = std::make_shared<OverlayWindow>(panels, test::screenInfo(1, {0, 0, 1920, 1104}),
                                                   winter.particles(), defaults);
    test::FakeSceneServices services;
    SkyShowController sky(services, nullptr);
    std::mt19937_64 rng(11);
    sky.random = [&] { return rng(); };
    const auto& colors = winterSkyShow().colors;
    sky.burst({colors[0]}, overlay, 500, 700, 1);
    sky.burst({colors[1], colors[2]}, overlay, 1000, 800, 1);
    sky.burst({colors[3]}, overlay, 1500, 650, 1);
    loop.advance(double(state.range(0)) / 10);
    const auto& root = overlay->interactive();
    BitmapContext target(1920, 1080, 1);
    Compositor compositor;
    const double base = loop.time();
    double time = base;
    int frame = 0;
    for (auto _ : state) {
        // Two frames 1/30 s apart, over and over: each one redraws, all near the same moment.
        time = base + (++frame % 2) / 30.0;
        compositor.renderInto(*root, time, target);
        benchmark::ClobberMemory();
    }
    size_t live = 0;
    for (const auto& layer : sky.live())
        live += static_cast<const EmitterLayer&>(*layer).particlesAt(time).size();
    state.counters["particles"] = double(live);
    sky.stop();
}
BENCHMARK(BM_FireworksFrame)->Arg(3)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
