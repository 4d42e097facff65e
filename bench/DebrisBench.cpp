// The debris' own work per frame on one 960 x 1080 pt screen with 3000 pieces (the most splashes
// can make): stepping them over a ground and ten window tops, and rasterising their discs into
// the pixel surface (clearing the last frame's discs first), at scale 1.

#include <benchmark/benchmark.h>

#include <vector>

#include "snow/DebrisSimulation.h"
#include "snow/DiscPainter.h"
#include "snow/FlatSurface.h"  // tests/snow

using namespace tevra;

namespace {

constexpr double width = 960, height = 1080;
constexpr int framesPerShower = 30;  // 0.5 s at 60 fps: most pieces are still falling

// A third lumps, a third powder with snow, a third weightless fragments that fade, spread over
// the upper screen.
DebrisSimulation shower() {
    // Built from the index alone, without random numbers, so every run and both benchmarks start
    // from identical pieces.
    DebrisSimulation sim;
    sim.width = width;
    sim.height = height;
    sim.pieces.reserve(DebrisSimulation::maxPieces);
    for (int i = 0; i < int(DebrisSimulation::maxPieces); ++i) {
        Debris d;
        // The remainders keep x within 10 to 949 and y within 500 to 1059, inside the 960 x 1080
        // screen; piece 30, for example, starts at x = 10 + 1110 % 940 = 180.
        d.x = 10 + (i * 37) % 940;
        d.y = 500 + (i * 53) % 560;
        d.vx = (i % 7) * 10 - 30;
        d.vy = (i % 11) * 10 - 50;
        const int kind = i % 3;
        d.lump = kind == 0;
        d.size = kind == 0 ? 7 : 2.5;
        d.volume = kind == 2 ? 0 : 3;
        d.alpha = 0.9;
        d.softness = 0.4;
        d.drag = kind == 0 ? 0.4 : 3;
        // Only the weightless third gets a lifetime; 5 is far longer than the half second a shower
        // runs before it is restored.
        if (kind == 2) d.life = d.lifetime = 5;
        sim.pieces.push_back(d);
    }
    return sim;
}

LandingField surfaces() {
    LandingField field;
    field.surfaces.push_back(test::flatSurface(SurfaceID::ground(1), 8, 0, width));
    // The tops climb in steps of 30 from 100 to 370 and shift right by 80, so the last spans 760
    // to 960 and ends at the screen's edge. All lie below the lowest starting height of 500.
    for (uint32_t w = 0; w < 10; ++w)
        field.surfaces.push_back(test::flatSurface(SurfaceID::window(w + 1), 100 + 30 * w, 40 + 80 * w, 240 + 80 * w));
    return field;
}

void BM_DebrisSimulationStep(benchmark::State& state) {
    const DebrisSimulation start = shower();
    DebrisSimulation sim = start;
    const LandingField field = surfaces();
    std::vector<Landing> landings;
    landings.reserve(DebrisSimulation::maxPieces);
    int frame = 0;
    size_t stepped = 0;
    for (auto _ : state) {
        // The first shower runs 29 steps before its restore; later ones run 30, since the
        // restoring iteration also steps. The copy back is kept out of the timing.
        if (++frame == framesPerShower) {
            state.PauseTiming();
            sim.pieces.assign(start.pieces.begin(), start.pieces.end());
            frame = 0;
            state.ResumeTiming();
        }
        // Clearing keeps the capacity reserved above, so the vector need not grow inside the timed
        // step.
        landings.clear();
        // Counted before the step, so the average reported is the number of pieces going into it.
        stepped += sim.pieces.size();
        sim.step(&field, 1.0 / 60, 0.3, landings);
        benchmark::DoNotOptimize(sim.pieces.data());
    }
    state.counters["pieces"] = benchmark::Counter(double(stepped), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DebrisSimulationStep);

void BM_RasteriseDebris(benchmark::State& state) {
    const DebrisSimulation start = shower();
    DebrisSimulation sim = start;
    // One painter and one pixel buffer serve all iterations, because each draw first clears the
    // discs of the frame before.
    DiscPainter painter;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    const PixelSurface surface{pixels.data(), int(width), int(height), int(width)};
    DiscUniforms uniforms;
    uniforms.viewWidth = float(width);
    uniforms.viewHeight = float(height);
    std::vector<Landing> landings;
    int frame = 0;
    int64_t touched = 0;
    size_t drawn = 0;
    for (auto _ : state) {
        // Restoring and stepping are untimed here; the time covers filling the instances and
        // drawing them.
        state.PauseTiming();
        if (++frame == framesPerShower) {
            sim.pieces.assign(start.pieces.begin(), start.pieces.end());
            frame = 0;
        }
        landings.clear();
        sim.step(nullptr, 1.0 / 60, 0.3, landings);
        state.ResumeTiming();
        const auto& pieces = sim.pieces;
        // The painter lends its own buffer, and every one of its pieces.size() entries is written
        // below before draw is given the same count.
        std::span<DiscInstance> discs = painter.instanceBuffer(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Debris& p = pieces[i];
            discs[i] = {float(p.x), float(p.y), float(p.vx), float(p.vy), float(p.size), float(p.alpha),
                        float(p.softness), 0};
        }
        drawn += pieces.size();
        // Sums the area of the region draw returns, which the counter below divides by the
        // iterations.
        touched += painter.draw(surface, uniforms, pieces.size()).area();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["discs"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
    state.counters["changedPixels"] = benchmark::Counter(double(touched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RasteriseDebris);

}  // namespace
