// Snowmen: one pointer sample of a 1000-pt Alt stroke (cut into 60 steps) across a full ground pile
// on a display with six snowmen and eight windows, and a rebuild of six saved figures on each of two
// displays (new nodes, balls and dressing).

#include <benchmark/benchmark.h>

#include <cmath>

#include "companions/PileFigureController.h"
#include "platform/Defaults.h"
#include "stage/OverlayWindow.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/TempDir.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using FigureAccess = PileFigureControllerTestAccess;

namespace {

// Sets up a figure controller on one or two fake displays and times one of its operations per
// benchmark. The controller reads overlays, pile depth and visible ground through callbacks into
// this struct, so a benchmark changes its surroundings by changing the fields here. Figures get in
// by two routes: written to the store and then rebuilt, or built as nodes and pushed straight into
// the controller's placed list, which needs the layer attached by hand. Setup stays outside the
// timed loop.
struct Desk {
    test::VirtualMainLoop loop;
    test::TempDir dir;
    Store store{dir.path()};
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    std::vector<double> ground = std::vector<double>(3840, 0);  // pile height per global pt
    // Declared last so that it is destroyed first, while the store it was given and the overlays
    // and ground its callbacks read still exist.
    PileFigureController figures{store};

    Desk(int displays) {
        for (int i = 0; i < displays; ++i) {
            const auto id = uint32_t(i + 1);
            // Displays stand side by side: display 1 covers global x 0 to 1920 and display 2
            // covers 1920 to 3840, which together match the length of ground.
            overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, {1920.0 * i, 0, 1920, 1080}),
                                                           winter.particles(), defaults);
        }
        // Gives a gently waved pile between 10 and 18 pt deep.
        for (size_t x = 0; x < ground.size(); ++x) ground[x] = 14 + 4 * std::sin(double(x) / 37);
        figures.overlays = [this]() -> const OverlayMap& { return overlays; };
        figures.pile = [this](SurfaceID s, double x) {
            // Only the ground carries snow; window tops report 0. The range test must come before
            // the index: x = 3839.5 truncates to the last entry, 3839, while 3840 returns 0.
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
    // The controller is disabled and rebuilt while the overlays are still up, since it reaches
    // them through its callback; only then are they torn down.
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
    // The store has to hold the figures before rebuild is called.
    desk.store.update([&](PersistedState& s) { s.figures["display-1"] = six; });
    desk.figures.rebuild();
    double t = 100;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the pointer at x 400 untimed, so that the timed sample below covers exactly 1400 -
        // 400 = 1000 pt.
        desk.figures.build({400, 12}, t);
        state.ResumeTiming();
        desk.figures.build({1400, 12}, t + 0.016);
        // The next starting sample comes 0.984 s after this iteration's last one.
        t += 1;
    }
    state.counters["figures"] = double(FigureAccess::placed(desk.figures).at(1).size());
}
BENCHMARK(BM_BuildSample)->Unit(benchmark::kMicrosecond);

void BM_RebuildSavedFigures(benchmark::State& state) {
    Desk desk(2);
    std::vector<SavedFigure> six;
    // Odd entries have three balls and even ones a single ball, so each display gets 3 * 3 + 3 * 1
    // = 12 balls.
    for (int i = 0; i < 6; ++i)
        six.push_back({"winter", 150.0 + 300 * i, i % 2 ? std::vector<double>{30, 20, 14} : std::vector<double>{18},
                       std::nullopt, std::nullopt});
    desk.store.update([&](PersistedState& s) {
        s.figures["display-1"] = six;
        s.figures["display-2"] = six;
    });
    for (auto _ : state) desk.figures.rebuild();
    state.counters["figures"] = double(FigureAccess::placed(desk.figures).at(1).size() + FigureAccess::placed(desk.figures).at(2).size());
}
BENCHMARK(BM_RebuildSavedFigures)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Thirty windows `step` pt apart from the left of the first display.
std::vector<TrackedWindow> thirtyWindows(double shift, double step = 125) {
    std::vector<TrackedWindow> windows;
    for (int i = 0; i < 30; ++i) {
        // At the default step the last window starts at 40 + 125 * 29 = 3665, so the row spans
        // both displays; at step 55 it ends at 1635 + 240 = 1875, inside the first.
        const double x = 40.0 + step * i + shift;
        windows.push_back(test::openWindow(uint32_t(10 + i), {x, 200.0 + 15 * (i % 10), 240, 300}, i));
    }
    return windows;
}

// The pass after a window update: six figures on each of two displays, half of them riding windows.
void BM_LayoutFigures(benchmark::State& state) {
    Desk desk(2);
    // The sets differ by a 1 pt shift, so every window has moved at each timed update.
    const std::vector<TrackedWindow> a = thirtyWindows(0), b = thirtyWindows(1);
    desk.figures.updateWindows(a, {});
    const PileFigure& spec = *desk.figures.figure;
    for (uint32_t display : {1u, 2u}) {
        const OverlayWindow& overlay = *desk.overlays.at(display);
        for (int i = 0; i < 6; ++i) {
            const std::vector<double> radii = i % 2 ? std::vector<double>{30, 20, 14} : std::vector<double>{18};
            // The riders take windows 0, 2 and 4 on display 1, and 15, 17 and 19 on display 2.
            const TrackedWindow& w = a[size_t((display - 1) * 15 + 2 * i)];
            const bool riding = i < 3;
            // Figure positions are local to their display. Window 15 starts at global 1915, so its
            // rider, 100 pt in, stands at 2015 - 1920 = 95 on display 2. The 100 must agree with
            // the offset given to onWindow below.
            const double x = riding ? w.frame.minX() + 100 - overlay.screenInfo().frame.minX() : 200.0 + 300 * i;
            auto node = std::make_shared<FigureNode>(spec, desk.figures.rule, 1);
            node->layout(radii, x, 0, spec.nest);
            // The root is attached first because the next statement moves the node away.
            overlay.interactive()->addSublayer(node->root);
            FigureAccess::placed(desk.figures)[display].push_back(
                {x, riding ? w.frame.maxY() : 0, radii, std::move(node),
                 riding ? PileFigureController::Rest::onWindow(w.id, 100) : PileFigureController::Rest::ground(),
                 false});
        }
    }
    bool flip = false;
    for (auto _ : state) {
        // Starts with b, as a was already set before the loop.
        desk.figures.updateWindows(flip ? a : b, {});
        flip = !flip;
    }
    state.counters["figures"] = double(FigureAccess::placed(desk.figures).at(1).size() + FigureAccess::placed(desk.figures).at(2).size());
}
BENCHMARK(BM_LayoutFigures)->Unit(benchmark::kMicrosecond);

// The longest flight: a thrown ball falling for the full 900 steps past thirty window tops, with
// five lone balls it could land on.
void BM_WorstFlight(benchmark::State& state) {
    Desk desk(1);
    desk.figures.updateWindows(thirtyWindows(0, 55), {});
    const PileFigure& spec = *desk.figures.figure;
    OverlayWindow& overlay = *desk.overlays.at(1);
    // Puts a lone ball in both the layer tree and the placed list. The node is copied into the
    // list, not moved, because the caller needs it to name the ball to fly.
    auto add = [&](double x, double y) {
        auto node = std::make_shared<FigureNode>(spec, desk.figures.rule, 1);
        node->layout({14}, x, y, spec.nest);
        overlay.interactive()->addSublayer(node->root);
        FigureAccess::placed(desk.figures)[1].push_back({x, y, {14}, node, PileFigureController::Rest::ground(), false});
        return node;
    };
    for (int i = 0; i < 5; ++i) add(200.0 + 350 * i, 0);
    // The highest window top is 335 + 300 = 635, so from a million points up the ball meets
    // nothing before its steps run out.
    const auto ball = add(960, 1e6);
    size_t steps = 0;
    for (auto _ : state) {
        // Every pass throws the same ball from the same point, and saving is skipped to keep store
        // writes out of the timing.
        desk.figures.fly(ball, overlay,
                         {.at = {960, 1e6},
                          .launch = PileFigureController::Launch::thrown,
                          .motion = PileFigureController::Motion::immediate,
                          .saving = PileFigureController::Saving::skip});
        // The path holds one point more than there are steps: 901 points mean 900 steps.
        steps = FigureAccess::lastFlight(desk.figures).path.size() - 1;
    }
    state.counters["steps"] = double(steps);
    // The supports are gathered once more after the loop, only to report their number.
    FigureFlight tops;
    state.counters["tops"] = double(
        tops.supports(overlay.screenInfo(), FigureAccess::windows(desk.figures), desk.figures.dockBar(), std::nullopt)
            .size());
}
BENCHMARK(BM_WorstFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
