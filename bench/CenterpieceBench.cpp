// The desktop tree: one frame of a 1920 x 1080 backdrop holding the built winter tree (66 glows,
// the topper, 24 ornaments) at a time mid-way through its twinkle, sway, swell and glint, against
// the same backdrop without it; frames at 60 Hz. And one "Random" arrangement of the winter set.

#include <benchmark/benchmark.h>

#include "events/CenterpieceController.h"
#include "events/CenterpieceViewModel.h"
#include "platform/desktop/Panel.h"
#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "support/FakeSceneServices.h"
#include "support/TempDir.h"
#include "support/TestAccess.h"
#include "BenchDesk.h"

using namespace tevra;

namespace {

uint64_t lcg(uint64_t& n) { return n = n * 6364136223846793005ull + 1442695040888963407ull; }

// The decorating window's rules over a store that owns every winter decoration.
CenterpieceViewModel ownAll(Store& store, uint64_t& seed) {
    const EventProgram& advent = EventProgram::winterAdvent();
    store.update([&](PersistedState& s) {
        for (const Collectible& c : advent.collectibles) s.collectibles.push_back({c.id, 0, {}});
    });
    CenterpieceViewModel model(winterCenterpiece(), "winter", "Christmas Tree", advent, store, 460, true);
    model.random = [&seed] { return lcg(seed); };
    return model;
}

void backdropFrames(benchmark::State& state, bool withTree) {
    bench::OverlayDesk desk;
    test::TempDir dir;
    Store store(dir.path());
    uint64_t hangSeed = 7;
    ownAll(store, hangSeed).randomize();  // every decoration hung once
    test::FakeSceneServices services;
    services.overlaysFn = [&]() -> const OverlayMap& { return desk.overlays; };
    CenterpieceController tree(services, store);
    uint64_t seed = 11;
    tree.random = [&] { return lcg(seed); };
    CenterpieceController::Config config{.season = "winter", .spec = &winterCenterpiece(), .enabled = withTree};
    for (const Collectible& c : EventProgram::winterAdvent().collectibles) config.catalog[c.id] = c;
    tree.configure(std::move(config));
    tree.rebuild();
    Layer& root = *desk.overlays.at(1)->backdrop().contentLayer();
    Compositor compositor;
    double t = 1.3;  // mid-twinkle
    compositor.render(root, t, {1920, 1080}, 1);
    for (auto _ : state) {
        Image frame = compositor.render(root, t += 1 / 60.0, {1920, 1080}, 1);
        benchmark::DoNotOptimize(frame.bytes());
    }
    state.counters["ornaments"] = double(CenterpieceControllerTestAccess::shownOrnaments(tree));
    tree.stop();
    for (auto& [_, o] : desk.overlays) o->teardown();
}

void BM_BackdropFrameWithTree(benchmark::State& state) { backdropFrames(state, true); }
BENCHMARK(BM_BackdropFrameWithTree)->Unit(benchmark::kMicrosecond);

void BM_BackdropFrameWithoutTree(benchmark::State& state) { backdropFrames(state, false); }
BENCHMARK(BM_BackdropFrameWithoutTree)->Unit(benchmark::kMicrosecond);

void BM_RandomizeWinterSet(benchmark::State& state) {
    test::TempDir dir;
    Store store(dir.path());
    uint64_t seed = 3;
    CenterpieceViewModel model = ownAll(store, seed);
    for (auto _ : state) model.randomize();
    state.counters["hung"] = double(model.hung().size());
}
BENCHMARK(BM_RandomizeWinterSet)->Unit(benchmark::kMillisecond);

}  // namespace
