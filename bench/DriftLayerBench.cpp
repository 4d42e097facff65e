// Drawing the snow piles of one 1920 × 1080 overlay at 2x: 20 window piles of 300 pt handed to
// DriftLayer::update and composited, every frame. Unchanged (the settling controller passes the same
// path objects), unchanged but as equal new objects (what an unchanged pile would cost without the
// identity check), and one pile with a new outline among 19 unchanged.

#include <benchmark/benchmark.h>

#include <cmath>
#include <unordered_map>

#include "platform/render/Compositor.h"
#include "snow/DriftLayer.h"
#include "snow/PileScene.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

constexpr int kPiles = 20;
constexpr Size kOverlay{1920, 1080};

// The outline of pile i, its snow `lift` pt deeper than the first of its shapes.
PilePaths pileOutline(int i, double lift) {
    ScreenInfo screen;
    screen.frame = screen.overlayFrame = {{0, 0}, kOverlay};
    SettlingSurface top = test::groundOf(40 + (i % 5) * 370, 300, 150 + (i / 5) * 220);
    top.corner = {10, 2};
    DriftHeightMap m(300, 12, 0.7);
    m.opensAtEnds = true;
    m.corner = top.corner;
    m.bed = m.makeBed(m.columnCount());
    for (int c = 0; c < m.columnCount(); ++c)
        m.heights[size_t(c)] = m.capacity[size_t(c)] * (0.5 + 0.3 * std::sin(c * 0.21 + i)) + lift;
    return *PilePaths::make(top, m, screen);
}

struct Overlay {
    test::VirtualMainLoop loop;
    std::shared_ptr<Layer> root = Layer::make();
    DriftLayer drifts;
    SettlingRule rule;
    std::unordered_map<SurfaceID, PilePaths> piles;
    Compositor compositor;

    Overlay() {
        rule.fill = Color::rgba(0.97, 0.98, 1, 1);
        rule.edge = Color::rgba(0.8, 0.86, 0.95, 1);
        root->setAnchorPoint({0, 0});
        root->setBounds({{0, 0}, kOverlay});
        drifts.resize(kOverlay.width, kOverlay.height, 2);
        root->addSublayer(drifts.layer());
        for (int i = 0; i < kPiles; ++i) piles[SurfaceID::window(uint32_t(i))] = pileOutline(i, 0);
        frame(piles, 0);
    }
    void frame(const std::unordered_map<SurfaceID, PilePaths>& given, double t) {
        drifts.update(given, rule);
        Image image = compositor.render(*root, t, kOverlay, 2);
        benchmark::DoNotOptimize(image.bytes());
    }
};

void BM_DriftPilesUnchanged(benchmark::State& state) {
    Overlay o;
    double t = 0;
    for (auto _ : state) o.frame(o.piles, t += 1 / 60.0);
    state.counters["rasterised"] = o.compositor.lastStats().rasterised;
}
BENCHMARK(BM_DriftPilesUnchanged)->Unit(benchmark::kMicrosecond);

void BM_DriftPilesEqualNewObjects(benchmark::State& state) {
    Overlay o;
    // Two sets of equal copies, made ahead: the cost is the piles comparing the outlines.
    std::unordered_map<SurfaceID, PilePaths> copies[2];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kPiles; ++i) copies[k][SurfaceID::window(uint32_t(i))] = pileOutline(i, 0);
    double t = 0;
    int n = 0;
    for (auto _ : state) {
        o.frame(copies[++n % 2], t += 1 / 60.0);
    }
    state.counters["rasterised"] = o.compositor.lastStats().rasterised;
}
BENCHMARK(BM_DriftPilesEqualNewObjects)->Unit(benchmark::kMicrosecond);

void BM_DriftOnePileNewPaths(benchmark::State& state) {
    Overlay o;
    const PilePaths shapes[2] = {pileOutline(7, 0), pileOutline(7, 1)};
    double t = 0;
    int n = 0;
    for (auto _ : state) {
        o.piles[SurfaceID::window(7)] = shapes[++n % 2];  // shares the paths: no allocation
        o.frame(o.piles, t += 1 / 60.0);
    }
    state.counters["rasterised"] = o.compositor.lastStats().rasterised;
}
BENCHMARK(BM_DriftOnePileNewPaths)->Unit(benchmark::kMicrosecond);

}  // namespace
