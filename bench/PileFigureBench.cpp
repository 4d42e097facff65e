// Snowmen: one pointer sample of a 1000-pt Alt stroke (cut into 60 steps) across a full ground pile
// on a display with six snowmen and eight windows, and a rebuild of six saved figures on each of two
// displays (new nodes, balls and dressing).

#include <benchmark/benchmark.h>

#include <cmath>

#include "companions/PileFigureController.h"
#include "platform/Defaults.h"
#include "shell/OverlayWindow.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

struct Desk {
    test::VirtualMainLoop loop;
    test::TempDir dir;
    Store store{dir.path()};
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    std::vector<double> ground = std::vector<double>(3840, 0);  // pile height per global pt
    PileFigureController figures{store};

    Desk(int displays) {
        for (int i = 0; i < displays; ++i) {
            const auto id = uint32_t(i + 1);
            overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, {1920.0 * i, 0, 1920, 1080}),
                                                           winter.particles(), defaults);
        }
        for (size_t x = 0; x < ground.size(); ++x) ground[x] = 14 + 4 * std::sin(double(x) / 37);
        figures.overlays = [this]() -> const OverlayMap& { return overlays; };
        figures.pile = [this](SurfaceID s, double x) {
            if (s.kind != SurfaceID::Kind::ground || x < 0 || x >= double(ground.size())) return 0.0;
            return ground[size_t(x)];
        };
        figures.visible = [this](uint32_t d) {
            const Rect& f = overlays.at(d)->screenInfo().frame;
            return std::optional<PileFigureController::Ranges>({{f.minX(), f.maxX()}});
        };
        figures.isLive = [](const OverlayWindow&) { return true; };
        figures.playSound = [](const AssetName&) {};
        figures.seasonID = winter.id().rawValue;
        figures.rule = winter.settling();
        figures.figure = winter.pileFigure();
        figures.enabled = true;
    }
    ~Desk() {
        figures.enabled = false;
        figures.rebuild();
        for (auto& [id, overlay] : overlays) overlay->teardown();
    }
};

void BM_BuildSample(benchmark::State& state) {
    Desk desk(1);
    std::vector<TrackedWindow> windows;
    for (int i = 0; i < 8; ++i)
        windows.push_back(test::openWindow(uint32_t(10 + i), {60.0 + 220 * i, 300.0 + 40 * i, 200, 300}, i));
    desk.figures.updateWindows(windows, {});
    // Six snowmen along the ground: the stroke meets them all but has no lone ball to push or melt.
    std::vector<SavedFigure> six;
    for (int i = 0; i < 6; ++i) six.push_back({"winter", 150.0 + 300 * i, {30, 20, 14}, std::nullopt, std::nullopt});
    desk.store.update([&](PersistedState& s) { s.figures["display-1"] = six; });
    desk.figures.rebuild();
    double t = 100;
    for (auto _ : state) {
        state.PauseTiming();
        desk.figures.build({400, 12}, t);
        state.ResumeTiming();
        desk.figures.build({1400, 12}, t + 0.016);
        t += 1;
    }
    state.counters["figures"] = double(desk.figures.placed().at(1).size());
}
BENCHMARK(BM_BuildSample)->Unit(benchmark::kMicrosecond);

void BM_RebuildSavedFigures(benchmark::State& state) {
    Desk desk(2);
    std::vector<SavedFigure> six;
    for (int i = 0; i < 6; ++i)
        six.push_back({"winter", 150.0 + 300 * i, i % 2 ? std::vector<double>{30, 20, 14} : std::vector<double>{18},
                       std::nullopt, std::nullopt});
    desk.store.update([&](PersistedState& s) {
        s.figures["display-1"] = six;
        s.figures["display-2"] = six;
    });
    for (auto _ : state) desk.figures.rebuild();
    state.counters["figures"] = double(desk.figures.placed().at(1).size() + desk.figures.placed().at(2).size());
}
BENCHMARK(BM_RebuildSavedFigures)->Unit(benchmark::kMicrosecond);

}  // namespace
