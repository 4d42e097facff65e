// The seasonal pointers: drawing the winter set (nine pointers, each at 1x, 2x and 10x, PNG-encoded)
// at pointer sizes 1 and 1.5, and one whole apply on a private Xvfb through the real registry: the
// first (originals read from the theme, backup written, 21 names registered) and a size change.
#include <benchmark/benchmark.h>

#include <memory>

#include "extras/CursorController.h"
#include "platform/linux/X11CursorRegistry.h"
#include "state/WinterContent.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

namespace {

using tevra::CursorController;

void BM_MakeImagesWinterSet(benchmark::State& state) {
    const double size = double(state.range(0)) / 100;
    for (auto _ : state) {
        for (const auto& pointer : tevra::winterCursors().pointers) {
            benchmark::DoNotOptimize(CursorController::makeImages(pointer, size));
        }
    }
}
BENCHMARK(BM_MakeImagesWinterSet)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

struct XvfbRegistry {
    XvfbRegistry() {
        std::string why;
        server = tevra::test::XvfbServer::start("1280x1024x24", &why);
        if (!server) return;
        registry = std::make_unique<tevra::X11CursorRegistry>(server->display().c_str());
        tevra::SystemCursorRegistry::install(registry.get());
    }
    ~XvfbRegistry() { tevra::SystemCursorRegistry::install(nullptr); }
    std::unique_ptr<tevra::test::XvfbServer> server;
    std::unique_ptr<tevra::X11CursorRegistry> registry;
};

void BM_ApplyOnXvfb(benchmark::State& state) {
    tevra::test::ScopedEnv theme("XCURSOR_THEME", "Adwaita");
    XvfbRegistry x;
    if (!x.registry || !x.registry->available()) {
        state.SkipWithError("no Xvfb with XFixes");
        return;
    }
    tevra::test::TempDir dir;
    auto controller = std::make_shared<CursorController>(dir.path() / "pointers-backup.json");
    const bool first = state.range(0) == 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) controller->restore();
        state.ResumeTiming();
        // A new size each time, so that the apply is never skipped as unchanged.
        controller->apply(tevra::winterCursors(), tevra::SeasonID{"winter"}, first ? 1.0 : 1.0 + 0.25 * (++n % 3));
    }
    controller->restore();
}
BENCHMARK(BM_ApplyOnXvfb)->ArgName("sizeChangeOnly")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
