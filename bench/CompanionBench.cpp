// One frame of a 1920 x 1080 overlay with the elf standing on a window top and playing its idle clip,
// masked by three windows in front of it, against the same overlay without the elf. Frames at 60 Hz;
// the 12-fps clip changes the picture every fifth frame. Then the elf carried: one pointer event
// (the elf follows, tilted) and one frame, and the router's hit test of a poll.

#include <benchmark/benchmark.h>

#include "companions/CompanionController.h"
#include "platform/Defaults.h"
#include "platform/SerialQueue.h"
#include "platform/desktop/Panel.h"
#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using ElfAccess = CompanionControllerTestAccess;

namespace {

enum class Mode { Frames, CarriedFrames, HitTests };

void overlayFrames(benchmark::State& state, bool withElf, bool masked = true, Mode mode = Mode::Frames) {
    test::VirtualMainLoop loop;
    SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    ScreenInfo screen;
    screen.id = 1;
    screen.frame = {0, 0, 1920, 1080};
    screen.overlayFrame = {0, 0, 1920, 1056};
    OverlayMap overlays{{1, std::make_shared<OverlayWindow>(panels, screen, winter.particles(), defaults)}};
    // The elf's window, and three in front of it near the elf.
    std::vector<TrackedWindow> windows{test::openWindow(5, {600, 300, 700, 400}, 3), test::openWindow(6, {500, 650, 140, 300}, 0),
                                       test::openWindow(7, {1200, 640, 200, 200}, 1), test::openWindow(8, {880, 720, 120, 200}, 2)};
    if (!masked) windows.resize(1);
    CompanionController elf;
    elf.overlays = [&]() -> const OverlayMap& { return overlays; };
    elf.random = [n = uint64_t(1)]() mutable { return n = n * 6364136223846793005ull + 1442695040888963407ull; };
    elf.companion = winter.companion();
    elf.enabled = withElf;
    elf.updateWindows(windows);
    loop.runPending();
    if (withElf) {
        elf.standOn(CompanionPlace::window(5), 900);
        ElfAccess::setPlan(elf, {Step::idle(1e9)});
        elf.advance();
    }
    Layer& root = *overlays.at(1)->panel().contentLayer();
    Compositor compositor;
    double t = 0;
    compositor.render(root, t, {1920, 1080}, 1);
    if (mode == Mode::HitTests) {
        const Point feet = *elf.currentPosition();
        bool hit = false;
        for (auto _ : state) {
            hit = elf.hitTest(feet + Point{0, 30});
            benchmark::DoNotOptimize(hit);
        }
        state.counters["hit"] = hit ? 1 : 0;
    } else if (mode == Mode::CarriedFrames) {
        // Picked up, then dragged to and fro, 6 pt per 1/60 s.
        Point at = *elf.currentPosition() + Point{0, 30};
        elf.mouseDown(at, loop.media());
        elf.mouseDragged(at = at + Point{0, 10}, loop.media());
        int i = 0;
        for (auto _ : state) {
            loop.advance(1 / 60.0);
            elf.mouseDragged(at = at + Point{(i++ / 30) % 2 ? -6.0 : 6.0, 0}, loop.media());
            Image frame = compositor.render(root, loop.media(), {1920, 1080}, 1);
            benchmark::DoNotOptimize(frame.bytes());
        }
        state.counters["carried"] = ElfAccess::isCarried(elf) ? 1 : 0;
    } else {
        for (auto _ : state) {
            Image frame = compositor.render(root, t += 1 / 60.0, {1920, 1080}, 1);
            benchmark::DoNotOptimize(frame.bytes());
        }
    }
    state.counters["masked"] = ElfAccess::carrier(elf) && ElfAccess::carrier(elf)->mask() ? 1 : 0;
    elf.stop();
    overlays.at(1)->teardown();
    SerialQueue::setFactory({});
}

void BM_OverlayFrameWithElf(benchmark::State& state) { overlayFrames(state, true); }
BENCHMARK(BM_OverlayFrameWithElf)->Unit(benchmark::kMicrosecond);

void BM_OverlayFrameElfUnmasked(benchmark::State& state) { overlayFrames(state, true, false); }
BENCHMARK(BM_OverlayFrameElfUnmasked)->Unit(benchmark::kMicrosecond);

void BM_OverlayFrameWithoutElf(benchmark::State& state) { overlayFrames(state, false); }
BENCHMARK(BM_OverlayFrameWithoutElf)->Unit(benchmark::kMicrosecond);

void BM_OverlayFrameElfCarried(benchmark::State& state) { overlayFrames(state, true, true, Mode::CarriedFrames); }
BENCHMARK(BM_OverlayFrameElfCarried)->Unit(benchmark::kMicrosecond);

void BM_ElfHitTest(benchmark::State& state) { overlayFrames(state, true, false, Mode::HitTests); }
BENCHMARK(BM_ElfHitTest)->Unit(benchmark::kNanosecond);

}  // namespace
