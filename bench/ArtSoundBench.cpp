// First-use costs of the synthesized sounds and drawn pictures: each is made once per run, on
// the main thread, so these bound the hitch the first play or lookup can cause.
#include <benchmark/benchmark.h>

#include "state/ArtMask.h"
#include "state/FallbackArt.h"
#include "state/SoundPlayer.h"
#include "state/SymbolImages.h"

namespace {

// Calls the static generator by asset name on each pass; DoNotOptimize keeps the otherwise unused
// sound from letting the compiler drop the call.
void BM_PlaceholderSound(benchmark::State& state, const char* name) {
    for (auto _ : state) benchmark::DoNotOptimize(tevra::SoundPlayer::placeholderSound(name));
}
// The second macro argument is only the label, giving BM_PlaceholderSound/whoosh in the report;
// the string after it is what arrives as name.
BENCHMARK_CAPTURE(BM_PlaceholderSound, whoosh, "sfx_toy_fireworks_launch")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlaceholderSound, burst, "sfx_toy_fireworks_burst_01")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlaceholderSound, chime, "sfx_winter_snowman_chime")->Unit(benchmark::kMillisecond);

void BM_FallbackImage(benchmark::State& state, const char* name) {
    for (auto _ : state) benchmark::DoNotOptimize(tevra::fallbackImage(name));
}
BENCHMARK_CAPTURE(BM_FallbackImage, tree, "winter_tree_main")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FallbackImage, snowball, "winter_snowman_ball")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FallbackImage, flake, "winter_particle_flake_01")->Unit(benchmark::kMicrosecond);

void BM_SymbolImage96(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tevra::symbolImage("gift.fill", tevra::Color::rgba(0.82, 0.17, 0.2), 96));
}
BENCHMARK(BM_SymbolImage96)->Unit(benchmark::kMicrosecond);

void BM_ArtMaskOfTree(benchmark::State& state) {
    // Drawn once before the loop, so the tree's own drawing cost, measured by
    // BM_FallbackImage/tree, stays out of the mask's time.
    const tevra::Image tree = tevra::fallbackImage("winter_tree_main");
    for (auto _ : state) benchmark::DoNotOptimize(tevra::ArtMask(tree, int(state.range(0))));
}
// Each Arg is a separate run and reaches the mask's constructor through state.range(0), first 48,
// then 120.
BENCHMARK(BM_ArtMaskOfTree)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace
