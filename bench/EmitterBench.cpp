// The emitter snowfall's frame on one 960 x 1080 pt screen at intensities 0.35 (the default) and
// 1.0, drawn by the compositor into a panel-sized bitmap at scale 1 (the particles worked out,
// their sprites copied, the damage redrawn); and one burst puff from its birth to its end at 30
// frames a second.

#include <benchmark/benchmark.h>

#include "platform/BitmapContext.h"
#include "platform/render/Compositor.h"
#include "platform/render/EmitterLayer.h"
#include "snow/ParticleField.h"
#include "snow/Puffs.h"
#include "state/SettlingRule.h"
#include "state/WinterContent.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

constexpr double width = 960, height = 1080;

void BM_EmitterSnowfallFrame(benchmark::State& state) {
    test::VirtualMainLoop loop;
    loop.advanceTo(100);
    auto root = Layer::make();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, width, height});
    ParticleField field(winterParticles());
    root->addSublayer(field.layer());
    field.resize(width, height, 1);
    field.setIntensity(double(state.range(0)) / 100, 1);
    field.prewarm();
    BitmapContext target(int(width), int(height), 1);
    Compositor compositor;
    double time = loop.time();
    for (int i = 0; i < 30; ++i) compositor.renderInto(*root, time += 1.0 / 30, target);  // warm caches
    for (auto _ : state) {
        compositor.renderInto(*root, time += 1.0 / 30, target);
        benchmark::ClobberMemory();
    }
    size_t live = 0;
    for (const auto& e : field.emitters()) live += e.emitter->particlesAt(time).size();
    state.counters["particles"] = double(live);
}
BENCHMARK(BM_EmitterSnowfallFrame)->Arg(35)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BurstPuffLifetime(benchmark::State& state) {
    test::VirtualMainLoop loop;
    loop.advanceTo(100);
    auto root = Layer::make();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, 400, 300});
    BitmapContext target(400, 300, 1);
    Compositor compositor;
    SettlingRule rule;
    rule.clumpTexture = "winter_drift_clump_01";
    int frames = 0;
    for (auto _ : state) {
        addBurstPuff(*root, rule, {200, 100}, {80, 40}, 60, loop.time());
        while (!root->sublayers().empty()) {
            loop.advance(1.0 / 30);
            compositor.renderInto(*root, loop.time(), target);
            ++frames;
        }
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BurstPuffLifetime)->Unit(benchmark::kMillisecond);

}  // namespace
