// Compositing one 1920 x 1080 panel: a full-screen surface layer (the snowfall's pixels) under 50
// shape layers (piles and decorations), unchanged between frames, with the surface repainted every
// frame, with the shapes moving, with one small layer moving and with a few hundred flakes repainted.

#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/render/Compositor.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/SurfaceLayer.h"

using namespace tevra;

namespace {

struct Panel {
    std::shared_ptr<Layer> root = Layer::make();
    std::shared_ptr<SurfaceLayer> surface = SurfaceLayer::make();
    std::vector<std::shared_ptr<ShapeLayer>> shapes;

    explicit Panel(double scale) {
        root->setAnchorPoint({0, 0});
        root->setBounds({0, 0, 1920, 1080});
        surface->setFrame({0, 0, 1920, 1080});
        surface->setDrawableScale(scale);
        root->addSublayer(surface);
        for (int i = 0; i < 50; ++i) {
            auto s = ShapeLayer::make();
            Path p;  // a pile-like mound with a crest
            const double x = (i % 10) * 190.0, y = (i / 10) * 200.0 + 20;
            p.moveTo({x, y});
            p.cubicTo({x + 40, y + 30}, {x + 120, y + 30}, {x + 160, y});
            p.close();
            s->setPath(p);
            s->setFillColor(Color::rgba(0.95, 0.97, 1, 0.95));
            s->setStrokeColor(Color::white(1, 0.85));
            s->setLineWidth(0.8);
            s->setLineCap(LineCap::Round);
            s->setShadowPath(p);
            s->setShadowOpacity(0.25);
            s->setShadowRadius(1.5);
            s->setShadowOffset({0, -1});
            root->addSublayer(s);
            shapes.push_back(s);
        }
        paint(0);
    }

    // Clears the surface and puts a few hundred small flakes on it, as a frame of snowfall does.
    void paint(int frame) {
        BitmapContext& d = surface->drawable();
        std::memset(d.mutableBytes(), 0, size_t(d.bytesPerRow()) * d.pixelHeight());
        d.setFillColor(Color::white(1, 0.9));
        for (int i = 0; i < 400; ++i) {
            const double x = (i * 97 + frame * 3) % 1920, y = (i * 53 + frame * 5) % 1080;
            d.fillEllipse({x, y, 4, 4});
        }
        surface->drawableChanged();
    }
};

void BM_CompositeUnchanged(benchmark::State& state) {
    const double scale = double(state.range(0));
    Panel panel(scale);
    Compositor compositor;
    compositor.render(*panel.root, 0, {1920, 1080}, scale);
    double t = 0;
    for (auto _ : state) {
        Image frame = compositor.render(*panel.root, t += 1 / 60.0, {1920, 1080}, scale);
        benchmark::DoNotOptimize(frame.bytes());
    }
    state.counters["rasterised"] = compositor.lastStats().rasterised;
}
BENCHMARK(BM_CompositeUnchanged)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Nothing that shows changes, but a commit forces the frame: every layer is composited again from
// its cached raster (what a frame costs when, say, an empty layer toggles).
void BM_CompositeUnchangedRecomposited(benchmark::State& state) {
    const double scale = double(state.range(0));
    Panel panel(scale);
    auto toggle = Layer::make();
    panel.root->addSublayer(toggle);
    Compositor compositor;
    compositor.render(*panel.root, 0, {1920, 1080}, scale);
    double t = 0;
    bool hidden = false;
    for (auto _ : state) {
        toggle->setHidden(hidden = !hidden);
        Image frame = compositor.render(*panel.root, t += 1 / 60.0, {1920, 1080}, scale);
        benchmark::DoNotOptimize(frame.bytes());
    }
    state.counters["rasterised"] = compositor.lastStats().rasterised;
    state.counters["cacheHits"] = compositor.lastStats().cacheHits;
}
BENCHMARK(BM_CompositeUnchangedRecomposited)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CompositeSurfaceChangedEveryFrame(benchmark::State& state) {
    const double scale = double(state.range(0));
    Panel panel(scale);
    Compositor compositor;
    compositor.render(*panel.root, 0, {1920, 1080}, scale);
    double t = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();  // painting the flakes is the disc painter's cost, not compositing
        panel.paint(++n);
        state.ResumeTiming();
        Image frame = compositor.render(*panel.root, t += 1 / 60.0, {1920, 1080}, scale);
        benchmark::DoNotOptimize(frame.bytes());
    }
    state.counters["rasterised"] = compositor.lastStats().rasterised;
}
BENCHMARK(BM_CompositeSurfaceChangedEveryFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Frames at 60 Hz of a 1x panel, each after `change(frame number)`.
template <class F>
void renderFrames(benchmark::State& state, Panel& panel, Compositor& compositor, F change) {
    compositor.render(*panel.root, 0, {1920, 1080}, 1);
    double t = 0;
    int n = 0;
    for (auto _ : state) {
        change(++n);
        Image frame = compositor.render(*panel.root, t += 1 / 60.0, {1920, 1080}, 1);
        benchmark::DoNotOptimize(frame.bytes());
    }
}

void BM_CompositeShapesMoving(benchmark::State& state) {
    Panel panel(1);
    Compositor compositor;
    renderFrames(state, panel, compositor, [&](int n) {
        for (auto& s : panel.shapes) s->setPosition({double(n % 7), double(n % 5)});
    });
    state.counters["rasterised"] = compositor.lastStats().rasterised;
}
BENCHMARK(BM_CompositeShapesMoving)->Unit(benchmark::kMillisecond);

// One 32-pt layer moving over the still panel: a toy crossing the screen.
void BM_CompositeOneSmallLayerMoving(benchmark::State& state) {
    Panel panel(1);
    auto toy = Layer::make();
    toy->setBounds({0, 0, 32, 32});
    toy->setBackgroundColor(Color::rgba(0.8, 0.2, 0.2, 1));
    toy->setCornerRadius(6);
    panel.root->addSublayer(toy);
    Compositor compositor;
    renderFrames(state, panel, compositor, [&](int n) { toy->setPosition({100.0 + n % 1700, 500.0 + n % 13}); });
}
BENCHMARK(BM_CompositeOneSmallLayerMoving)->Unit(benchmark::kMillisecond);

// 200 small discs erased and drawn a little lower on the full-screen surface, as snowfall does.
void BM_CompositeSmallDiscsRepainted(benchmark::State& state) {
    Panel panel(1);
    BitmapContext& d = panel.surface->drawable();
    std::memset(d.mutableBytes(), 0, size_t(d.bytesPerRow()) * d.pixelHeight());
    panel.surface->drawableChanged();
    Compositor compositor;
    renderFrames(state, panel, compositor, [&](int n) {
        state.PauseTiming();  // painting is the disc painter's cost
        d.setFillColor(Color::white(1, 0.9));
        for (int i = 0; i < 200; ++i) {
            const double x = (i * 97) % 1900;
            const Rect old{x, 1070.0 - (i * 53 + (n - 1) * 2) % 1060, 5, 5};
            const Rect now{x, 1070.0 - (i * 53 + n * 2) % 1060, 5, 5};
            d.clearRect(old);
            d.fillEllipse(now);
            panel.surface->drawableChanged(old.united(now));
        }
        state.ResumeTiming();
    });
}
BENCHMARK(BM_CompositeSmallDiscsRepainted)->Unit(benchmark::kMillisecond);

}  // namespace
