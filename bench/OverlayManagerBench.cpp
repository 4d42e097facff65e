// The overlay manager's recurring work with nothing to do: one ambient tick, and an apply that
// changes nothing, on two screens with 20 windows, the controllers as they stand.

#include <benchmark/benchmark.h>

#include "platform/Defaults.h"
#include "shell/OverlayManager.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/FakeDesktop.h"
#include "support/SharedLaunch.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

struct Desk {
    Desk() {
        desk.addScreen(1, {0, 0, 1920, 1080});
        desk.addScreen(2, {1920, 0, 2560, 1440});
        for (int i = 0; i < 20; ++i)
            desk.windowServer.add({40.0 * (i % 12) + (i % 2 ? 1920 : 0), 30.0 * (i % 9), 700, 500});
        loop.runPending();
        manager = OverlayManager::make(AppState::shared(), SeasonEngine::shared(), nullptr, desk.desktop());
        manager->start();
        loop.advance(2);
    }
    ~Desk() {
        manager.reset();
    }
    test::VirtualMainLoop loop;
    test::SharedLaunch shared;
    test::FakeDesktop desk;
    std::shared_ptr<OverlayManager> manager;
};

void BM_AmbientTick(benchmark::State& state) {
    Desk d;
    for (auto _ : state) d.manager->tick();
}
BENCHMARK(BM_AmbientTick);

void BM_ApplyChangingNothing(benchmark::State& state) {
    Desk d;
    for (auto _ : state) d.manager->apply();
}
BENCHMARK(BM_ApplyChangingNothing);

}  // namespace
