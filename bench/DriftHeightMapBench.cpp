// The height-map operations the settling controller runs on every tick and landing, on the widest
// window top (3000 pt, 1500 columns) half full: relaxation (12 passes, smoothing 0.12), one frame's
// flake deposits at intensity 1.0 with the winter snowfall, a pointer sweeping a disc along it, and
// rebuilding its outline once it moved.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "stage/ScreenInfo.h"
#include "snow/DriftHeightMap.h"
#include "snow/PilePaths.h"
#include "snow/SettlingSurface.h"
#include "state/WinterContent.h"

using namespace tevra;

namespace {

// Half full on average, with bumps that leave steps steeper than maxStep for the relaxation to slide.
DriftHeightMap halfFullTop() {
    DriftHeightMap m(3000, 12, 0.7);
    m.opensAtEnds = true;
    m.corner = {10, 2};
    m.bed = m.makeBed(m.columnCount());
    for (int i = 0; i < m.columnCount(); ++i)
        m.heights[size_t(i)] = m.capacity[size_t(i)] * (0.5 + 0.3 * std::sin(i * 1.7) * std::sin(i * 0.13));
    return m;
}

// A settled pile: relaxation does one pass that moves nothing, then smooths.
void relaxSettled(benchmark::State& state) {
    DriftHeightMap m = halfFullTop();
    for (int i = 0; i < 50; ++i) m.relax(12, std::nullopt, 0.12);
    for (auto _ : state) benchmark::DoNotOptimize(m.relax(12, std::nullopt, 0.12));
}
BENCHMARK(relaxSettled);

// A rough pile: every iteration restores the bumps (a copy into the same buffer, included in the
// time) and relaxes up to 12 full passes.
void relaxRough(benchmark::State& state) {
    DriftHeightMap m = halfFullTop();
    const std::vector<double> rough = m.heights;
    for (auto _ : state) {
        std::copy(rough.begin(), rough.end(), m.heights.begin());
        benchmark::DoNotOptimize(m.relax(12, std::nullopt, 0.12));
    }
}
BENCHMARK(relaxRough);

// The flakes of a 1920 × 1080 screen at intensity 1.0 that reach the bottom in one 60 Hz frame, all
// landing on this pile: count × mean fall speed / height / 60, each bringing s² × deposition.
void depositFrame(benchmark::State& state) {
    const FallModel& fall = *winterParticles().fall;
    const double meanDepth = 1 / (1 + fall.depthBias);  // E[u^bias]
    const double speed = fall.speed.at(meanDepth) + 0.5 * fall.speedJitter;
    const double size = fall.size.at(meanDepth) + 0.5 * fall.sizeJitter;
    const int perFrame = int(std::ceil(double(fall.flakeCount(1.0, 1920, 1080)) * speed / 1080 / 60));
    const double volume = size * size * fall.deposition;
    DriftHeightMap m = halfFullTop();
    const std::vector<double> start = m.heights;
    double x = 0;
    for (auto _ : state) {
        for (int i = 0; i < perFrame; ++i) {
            x = std::fmod(x + 617.3, 3000);
            benchmark::DoNotOptimize(m.deposit(volume, x));
        }
        if (x < 617.3) std::copy(start.begin(), start.end(), m.heights.begin());  // stay half full
    }
    state.counters["deposits/frame"] = perFrame;
}
BENCHMARK(depositFrame);

// A pointer disc of radius 14 resting in the pile, swept end to end in 4-pt steps (750 scoops).
void scoopSweep(benchmark::State& state) {
    DriftHeightMap m = halfFullTop();
    const std::vector<double> start = m.heights;
    std::vector<DriftHeightMap::Piece> pieces;
    pieces.reserve(32);
    for (auto _ : state) {
        std::copy(start.begin(), start.end(), m.heights.begin());
        for (double x = 0; x < 3000; x += 4) benchmark::DoNotOptimize(m.scoop(x, 8, 14, 6, pieces));
    }
    state.SetItemsProcessed(state.iterations() * 750);
}
BENCHMARK(scoopSweep);

// The outline of the whole pile on a 3000-pt screen, with its rounded ends.
void outline(benchmark::State& state) {
    const DriftHeightMap m = halfFullTop();
    SettlingSurface surface;
    surface.width = 3000;
    surface.baseline = 600;
    surface.visible = {{0, 3000}};
    surface.corner = m.corner;
    ScreenInfo screen;
    screen.frame = screen.overlayFrame = {0, 0, 3000, 1000};
    for (auto _ : state) benchmark::DoNotOptimize(PilePaths::make(surface, m, screen));
}
BENCHMARK(outline);

}  // namespace
