// The snowfall's own work per frame on one 960 x 1080 pt screen at intensities 0.35 (the default)
// and 1.0: stepping the flakes, and rasterising their discs into the pixel surface (clearing the
// last frame's discs first), at scale 1. Then a whole frame's way to the screen: compositing the
// panel after the discs were drawn, and that plus the upload into a window of a private Xvfb
// (skipped without one), each with the surface marked changed only where discs were cleared or
// drawn (compositing also with the renderer's hold: flakes that moved less than a pixel keep their
// pixels), and, for comparison, marked changed whole. Last, compositing a screen-wide pile whose
// outline changes in one place every frame, as landing snow changes it: drawn as shape layers
// (redrawn whole), and as the overlay draws its piles (only the columns under the change).

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "AllocationCount.h"
#include "platform/linux/X11ShmImage.h"
#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"
#include "snow/DiscPainter.h"
#include "snow/FlakeSimulation.h"
#include "snow/OnDemandSurface.h"
#include "snow/PileLayers.h"
#include "snow/PileScene.h"
#include "snow/PileSurface.h"
#include "state/SettlingRule.h"
#include "state/WinterContent.h"
#include "support/VirtualMainLoop.h"
#include "support/XvfbServer.h"

using namespace tevra;
using tevra::bench::AllocationScope;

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

// The discs of the flakes, as the renderer writes them.
void fillInstances(DiscPainter& painter, const FlakeSimulation& sim) {
    std::span<DiscInstance> discs = painter.instanceBuffer(sim.flakes.size());
    for (size_t i = 0; i < sim.flakes.size(); ++i) {
        const Flake& f = sim.flakes[i];
        const Point v = f.shownVelocity();
        discs[i] = {float(f.x), float(f.y), float(v.x), float(v.y), float(f.size), float(f.alpha), float(f.softness), 0};
    }
}

double intensityOf(const benchmark::State& state) { return double(state.range(0)) / 100; }

void BM_FlakeSimulationStep(benchmark::State& state) {
    FlakeSimulation sim = prewarmed(intensityOf(state));
    for (int i = 0; i < 30; ++i) sim.step(std::nullopt, 1.0 / 30, 0.2);  // warm
    const AllocationScope allocations;
    for (auto _ : state) {
        sim.step(std::nullopt, 1.0 / 30, 0.2);
        benchmark::DoNotOptimize(sim.flakes.data());
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations.count()), benchmark::Counter::kAvgIterations);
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
        fillInstances(painter, sim);
        touched += painter.draw(surface, uniforms, sim.flakes.size()).area();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["flakes"] = double(sim.flakes.size());
    state.counters["changedPixels"] = benchmark::Counter(double(touched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RasteriseFlakes)->Arg(35)->Arg(100);

// One overlay as the flake renderer builds it: its layer in the panel's root, the on-demand surface
// inside, the simulation drawn into it each frame.
struct SnowPanel {
    test::VirtualMainLoop loop;
    FlakeSimulation sim;
    DiscPainter painter;
    std::shared_ptr<Layer> root = Layer::make();
    std::shared_ptr<Layer> flakes = Layer::make();
    OnDemandSurface surface{painter, flakes, 1};
    bool markWhole;

    // `hold`: device pixels a flake may move before it is drawn again, as the renderer sets it.
    SnowPanel(double intensity, bool whole, float hold = 0) : sim(prewarmed(intensity)), markWhole(whole) {
        painter.setHoldWithin(hold);
        root->setAnchorPoint({0, 0});
        root->setBounds({0, 0, width, height});
        flakes->setFrame({0, 0, width, height});
        root->addSublayer(flakes);
        surface.resize(width, height, 1);
    }

    // Steps, draws the discs and shows them: the renderer's frame up to compositing.
    void draw() {
        sim.step(std::nullopt, 1.0 / 30, 0.2);
        const auto drawable = surface.nextDrawable();
        fillInstances(painter, sim);
        const PixelBox changed = painter.draw(drawable->pixels, drawable->uniforms, sim.flakes.size());
        if (markWhole) surface.present({0, 0, drawable->pixels.width, drawable->pixels.height});
        else surface.present(changed, painter.changedRects().rects());
    }
};

bool marksWhole(const benchmark::State& state) { return state.range(1) != 0; }

void BM_CompositeSnowFrame(benchmark::State& state) {
    SnowPanel panel(intensityOf(state), marksWhole(state), float(state.range(2)));
    Compositor compositor;
    BitmapContext target(int(width), int(height), 1);
    double t = 0, damaged = 0;
    for (int i = 0; i < 30; ++i) {  // warm
        panel.draw();
        compositor.renderInto(*panel.root, t += 1.0 / 30, target);
    }
    const AllocationScope allocations;  // stepping and drawing included
    for (auto _ : state) {
        state.PauseTiming();
        panel.draw();
        state.ResumeTiming();
        damaged += double(compositor.renderInto(*panel.root, t += 1.0 / 30, target).area());
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations.count()), benchmark::Counter::kAvgIterations);
    state.counters["damagedShare"] =
        benchmark::Counter(damaged / (width * height), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompositeSnowFrame)
    ->ArgNames({"intensity", "whole", "hold"})
    ->Args({35, 0, 0})->Args({35, 0, 1})->Args({100, 0, 0})->Args({100, 0, 1})->Args({35, 1, 0})->Args({100, 1, 0})
    ->Unit(benchmark::kMicrosecond);

// Compositing into the window's shared-memory picture, one upload request, and a round trip: the
// server has copied the pixels when the answer comes.
void BM_CompositeAndUploadSnowFrame(benchmark::State& state) {
    std::string why;
    auto server = test::XvfbServer::start("1920x1080x24", &why, 600);
    if (!server) {
        state.SkipWithError(("no X server: " + why).c_str());
        return;
    }
    xcb_connection_t* c = xcb_connect(server->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, window);
    {
        X11ShmImage picture(c, window);
        SnowPanel panel(intensityOf(state), marksWhole(state));
        Compositor compositor;
        double t = 0, requests = 0;
        std::array<DamageRect, Damage::capacity> boxes;
        auto frame = [&] {
            panel.draw();
            BitmapContext* target = picture.bitmap(int(width), int(height), 1);
            picture.upload(std::span(boxes).first(size_t(compositor.renderInto(*panel.root, t += 1.0 / 30, *target).uploadBoxes(boxes))));
        };
        for (int i = 0; i < 30; ++i) frame();  // warm
        const uint64_t bytes0 = X11ShmImage::uploadedBytes();
        const AllocationScope allocations;  // stepping, drawing and uploading; not the round trip
        uint64_t roundTrips = 0;
        for (auto _ : state) {
            state.PauseTiming();
            panel.draw();
            state.ResumeTiming();
            BitmapContext* target = picture.bitmap(int(width), int(height), 1);
            const Damage& damage = compositor.renderInto(*panel.root, t += 1.0 / 30, *target);
            const int n = damage.uploadBoxes(boxes);
            picture.upload(std::span(boxes).first(size_t(n)));
            requests += n;
            const uint64_t before = tevra::bench::allocationsOnThisThread();
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            roundTrips += tevra::bench::allocationsOnThisThread() - before;
        }
        state.counters["allocations"] =
            benchmark::Counter(double(allocations.count() - roundTrips), benchmark::Counter::kAvgIterations);
        state.counters["requests"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
        // Of the 4 x 960 x 1080 bytes of the whole panel.
        state.counters["uploadedBytes"] =
            benchmark::Counter(double(X11ShmImage::uploadedBytes() - bytes0), benchmark::Counter::kAvgIterations);
        state.counters["sharedMemory"] = picture.usesSharedMemory();
    }
    xcb_disconnect(c);
}
BENCHMARK(BM_CompositeAndUploadSnowFrame)->ArgsProduct({{35, 100}, {0, 1}})->ArgNames({"intensity", "whole"})
    ->Unit(benchmark::kMicrosecond);

// The overlay's root for a pile benchmark, and the ground's look.
std::shared_ptr<Layer> pileRoot(double w, double h) {
    auto root = Layer::make();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, w, h});
    return root;
}

SettlingRule pileRule() {
    SettlingRule rule;
    rule.fill = Color::rgba(0.96, 0.98, 1, 1);
    rule.edge = Color::rgba(0.8, 0.86, 0.95, 1);
    return rule;
}

// A ground pile along a 1280-pt screen (2-pt columns, a curve each) whose outline grows in one
// column a frame: the pile's body, shadow and shaded mask are drawn again each time its outline
// changes.
void BM_CompositePileGrowing(benchmark::State& state) {
    constexpr double w = 1280, h = 200;
    const auto root = pileRoot(w, h);
    PileLayers pile(pileRule(), *root);
    std::vector<double> heights(size_t(w / 2) + 1);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = 12 + 4 * std::sin(double(i) * 0.3);
    auto outline = [&] {
        auto p = std::make_shared<Path>();
        p->moveTo({0, 0});
        p->lineTo({0, heights[0]});
        for (size_t i = 1; i < heights.size(); ++i)
            p->quadTo({double(i) * 2 - 1, (heights[i - 1] + heights[i]) / 2}, {double(i) * 2, heights[i]});
        p->lineTo({w, 0});
        p->close();
        return std::shared_ptr<const Path>(p);
    };
    Compositor compositor;
    BitmapContext target(int(w), int(h), 1);
    double t = 0;
    size_t n = 0;
    pile.setPaths(outline(), nullptr);
    compositor.renderInto(*root, t, target);
    for (auto _ : state) {
        state.PauseTiming();
        heights[(n++ * 37) % heights.size()] += 0.2;
        pile.setPaths(outline(), nullptr);
        state.ResumeTiming();
        benchmark::DoNotOptimize(compositor.renderInto(*root, t += 1.0 / 30, target).area());
    }
    state.counters["rasterised"] = compositor.lastStats().rasterised;
}
BENCHMARK(BM_CompositePileGrowing)->Unit(benchmark::kMicrosecond);

// A ground pile along the same screen drawn as the overlay draws its piles: one column at a time
// moves half a point, the outline is made anew (not timed, as above) and says where it changed,
// and only the pixel columns there are repainted and composited again.
void BM_CompositePileSurfaceGrowing(benchmark::State& state) {
    constexpr double w = 1280, h = 200;
    const auto root = pileRoot(w, h);
    PileSurface pile(pileRule(), *root, nullptr, 1);
    ScreenInfo screen;
    screen.frame = screen.overlayFrame = {0, 0, w, h};
    const SettlingSurface ground = test::groundOf(0, w, 0);
    DriftHeightMap map(w, 40, 0.3);
    map.bed = map.makeBed(map.columnCount());
    for (int i = 0; i < map.columnCount(); ++i) map.heights[size_t(i)] = 12 + 4 * std::sin(i * 0.3);
    PilePaths paths = *PilePaths::make(ground, map, screen);
    Compositor compositor;
    BitmapContext target(int(w), int(h), 1);
    double t = 0;
    size_t n = 0;
    pile.setPaths(paths);
    compositor.renderInto(*root, t, target);
    const int64_t painted = pile.paintedColumns();
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int i = int((n++ * 37) % size_t(map.columnCount()));
        map.heights[size_t(i)] += 0.5;
        PilePaths next = *PilePaths::make(ground, map, screen);
        // The column's samples reach their neighbours' curves, 2 pt to either side.
        next.since = paths.fill;
        next.changed[0] = {i * 2.0 - 2, i * 2.0 + 4};
        next.changedCount = 1;
        paths = std::move(next);
        state.ResumeTiming();
        const AllocationScope repaint;  // the repaint's, not the outline's making
        pile.setPaths(paths);
        benchmark::DoNotOptimize(compositor.renderInto(*root, t += 1.0 / 30, target).area());
        allocations += repaint.count();
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["columns"] = double(pile.paintedColumns() - painted) / double(n);
}
BENCHMARK(BM_CompositePileSurfaceGrowing)->Unit(benchmark::kMicrosecond);

}  // namespace
