// The snowfall's own work per frame on one 960 x 1080 pt screen at intensities 0.35 (the default)
// and 1.0: stepping the flakes, and rasterising their discs into the pixel surface (clearing the
// last frame's discs first), at scale 1.

#include <benchmark/benchmark.h>

#include <vector>

#include "snow/DiscPainter.h"
#include "snow/FlakeSimulation.h"
#include "state/WinterContent.h"

using namespace tevra;

namespace {

constexpr double width = 960, height = 1080;

FlakeSimulation prewarmed(double intensity) {
    FlakeSimulation sim(*winterParticles().fall);
    sim.width = width;
    sim.height = height;
    sim.setIntensity(intensity, 1);
    sim.reset();
    return sim;
}

double intensityOf(const benchmark::State& state) { return double(state.range(0)) / 100; }

void BM_FlakeSimulationStep(benchmark::State& state) {
    FlakeSimulation sim = prewarmed(intensityOf(state));
    for (auto _ : state) {
        sim.step(std::nullopt, 1.0 / 30, 0.2);
        benchmark::DoNotOptimize(sim.flakes.data());
    }
    state.counters["flakes"] = double(sim.flakes.size());
}
BENCHMARK(BM_FlakeSimulationStep)->Arg(35)->Arg(100);

void BM_RasteriseFlakes(benchmark::State& state) {
    FlakeSimulation sim = prewarmed(intensityOf(state));
    DiscPainter painter;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    const PixelSurface surface{pixels.data(), int(width), int(height), int(width)};
    DiscUniforms uniforms;
    uniforms.viewWidth = float(width);
    uniforms.viewHeight = float(height);
    int64_t touched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.step(std::nullopt, 1.0 / 30, 0.2);
        state.ResumeTiming();
        const auto& flakes = sim.flakes;
        std::span<DiscInstance> discs = painter.instanceBuffer(flakes.size());
        for (size_t i = 0; i < flakes.size(); ++i) {
            const Point v = flakes[i].shownVelocity();
            discs[i] = {float(flakes[i].x), float(flakes[i].y), float(v.x), float(v.y), float(flakes[i].size),
                        float(flakes[i].alpha), float(flakes[i].softness), 0};
        }
        touched += painter.draw(surface, uniforms, flakes.size()).area();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["flakes"] = double(sim.flakes.size());
    state.counters["changedPixels"] = benchmark::Counter(double(touched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RasteriseFlakes)->Arg(35)->Arg(100);

}  // namespace
