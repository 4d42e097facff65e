// The settling controller's own work on two 1920 × 1080 screens with a Dock and 20 window tops:
// the ambient tick with the grounds half full (melting and relaxing), a render with nothing changed
// and with one column moved 0.5 pt, one frame's flake landings at intensity 1.0 (winter snowfall),
// rebuilding the landing fields after one pile changed, the pointer flicking 500 pt through a
// full ground pile, the window update with 20 still windows, and a 1500-column pile shed as
// debris over both screens.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchDesk.h"
#include "platform/Defaults.h"
#include "stage/OverlayWindow.h"
#include "snow/DebrisRenderer.h"
#include "snow/SettlingController.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

using bench::screenAt;

// Everything a settling controller meets on a busy desktop, with real overlays to draw into.
struct Desk {
    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    SettlingController settling{winter.settling()};

    Desk() {
        settling.screens = {screenAt(1, 0), screenAt(2, 1920)};
        DockInfo dock;
        dock.screenID = 1;
        dock.bar = {660, 0, 600, 48};
        settling.dock = dock;
        settling.windowCorner = [](const TrackedWindow&) { return CornerShape{10, 2}; };
        std::vector<TrackedWindow> windows;
        for (uint32_t i = 0; i < 20; ++i) {
            TrackedWindow w;
            w.id = 100 + i;
            w.zIndex = int(i);
            w.frame = {80.0 + 180 * i, 200.0 + 30 * (i % 7), 600, 400};
            w.visibleTop = IntervalSet({{w.frame.minX(), w.frame.maxX()}});
            windows.push_back(w);
        }
        for (const ScreenInfo& s : settling.screens)
            overlays[s.id] = std::make_shared<OverlayWindow>(panels, s, winter.particles(), defaults);
        settling.overlays = [this]() -> const OverlayMap& { return overlays; };
        settling.updateWindows(windows, 1);
        for (auto id : {SurfaceID::ground(1), SurfaceID::ground(2)}) {
            DriftHeightMap& m = *settling.map(id);
            for (int i = 0; i < m.columnCount(); ++i)
                m.heights[size_t(i)] = m.capacity[size_t(i)] * (0.5 + 0.3 * std::sin(i * 1.7) * std::sin(i * 0.13));
        }
        settling.dirty = true;
        settling.render();
    }
};

void tickHalfFull(benchmark::State& state) {
    Desk desk;
    desk.settling.particlesLand = true;  // the disc snowfall: melt and relax only
    for (auto _ : state) desk.settling.tick(0.5);
}
BENCHMARK(tickHalfFull);

void tickWithRandomDrops(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) desk.settling.tick(0.5);
}
BENCHMARK(tickWithRandomDrops);

void renderUnchanged(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) desk.settling.render();
}
BENCHMARK(renderUnchanged);

// One column of a pile moves by `step` and back, alternately, with `work` after each move.
template <class Work>
void wiggle(benchmark::State& state, SurfaceID pile, size_t column, double step, Work work) {
    Desk desk;
    DriftHeightMap& map = *desk.settling.map(pile);
    for (auto _ : state) {
        map.heights[column] += step;
        step = -step;
        work(desk.settling);
    }
}

// Each render rebuilds one outline and one landing entry.
void renderOneColumnMoved(benchmark::State& state) {
    wiggle(state, SurfaceID::ground(2), 400, 0.5, [](SettlingController& settling) {
        settling.dirty = true;
        settling.render();
    });
}
BENCHMARK(renderOneColumnMoved);

// The flakes of one 1920 × 1080 screen at intensity 1.0 that reach a surface in one 30 Hz frame.
void absorbFrame(benchmark::State& state) {
    Desk desk;
    const FallModel& fall = *winterParticles().fall;
    const double meanDepth = 1 / (1 + fall.depthBias);
    const double speed = fall.speed.at(meanDepth) + 0.5 * fall.speedJitter;
    const double size = fall.size.at(meanDepth) + 0.5 * fall.sizeJitter;
    const int perFrame = int(std::ceil(double(fall.flakeCount(1.0, 1920, 1080)) * speed / 1080 / 30));
    std::vector<Landing> landings;
    for (int i = 0; i < perFrame; ++i)
        landings.push_back({i % 3 ? SurfaceID::ground(1) : SurfaceID::window(100 + uint32_t(i % 8)),
                            std::fmod(i * 617.3, 1900), size * size * fall.deposition, 0});
    const ScreenInfo screen = desk.settling.screens[0];
    for (auto _ : state) desk.settling.absorbLandings(landings, screen);
    state.counters["landings/frame"] = perFrame;
}
BENCHMARK(absorbFrame);

// One pile changed since the last build: its entry is rebuilt, the others handed on.
void rebuildLandingFields(benchmark::State& state) {
    wiggle(state, SurfaceID::ground(1), 10, 0.25, [](SettlingController& settling) { settling.rebuildLandingFields(); });
}
BENCHMARK(rebuildLandingFields);

// A 500-pt flick through the second screen's ground filled to capacity, 8 pt above its line: as
// pointer moves 1/120 s apart (range(0) moves; 1 is a jump: one scoop where it ends), with the
// redraws it asks for. The pile is refilled between flicks, outside the timing.
void sweepFlick(benchmark::State& state) {
    Desk desk;
    const int moves = int(state.range(0));
    DriftHeightMap& ground = *desk.settling.map(SurfaceID::ground(2));
    const std::vector<double> full = ground.capacity;
    double t = 10;
    for (auto _ : state) {
        state.PauseTiming();
        ground.heights = full;
        t += 1;  // a new stroke
        desk.loop.advanceTo(t);
        desk.settling.sweepCursor({2200, 15}, t);
        state.ResumeTiming();
        for (int i = 1; i <= moves; ++i)
            desk.settling.sweepCursor({2200 + 500.0 * i / moves, 15}, t + i / 120.0);
    }
}
BENCHMARK(sweepFlick)->Arg(10)->Arg(1);

// Nothing moved: the update only looks.
void updateWindowsStill(benchmark::State& state) {
    Desk desk;
    const std::vector<TrackedWindow> windows = desk.settling.windows();
    double now = 2;
    for (auto _ : state) desk.settling.updateWindows(windows, now += 0.1);
}
BENCHMARK(updateWindowsStill);

// A 3000-pt pile, 12 pt deep, falls across both screens into their debris simulations.
void shedWidePile(benchmark::State& state) {
    Desk desk;
    for (auto& [display, overlay] : desk.overlays) overlay->setActive(Active::Yes, DockShown::No);
    DriftHeightMap pile(3000, 28);
    std::fill(pile.heights.begin(), pile.heights.end(), 12.0);
    const std::vector<PileColumn> columns = SettlingController::pileColumns(pile, {}, 400, 600);
    for (auto _ : state) {
        desk.settling.releaseAsDebris(columns, std::nullopt, 0, 0, 0, 0);
        for (auto& [display, overlay] : desk.overlays) overlay->debris()->simulation().pieces.clear();
    }
    state.counters["columns"] = double(columns.size());
}
BENCHMARK(shedWidePile);

}  // namespace
