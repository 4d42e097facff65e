// The drawn wallpaper: made once per id off the main thread (a desktop picture) and per tile (a
// thumbnail), then written as PNG. These bound the wait between "Apply" and the picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "events/WallpaperManager.h"

namespace {

void BM_WallpaperPlaceholder(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(tevra::WallpaperManager::placeholderImage(tevra::WallpaperID("winter_wallpaper_01"), w, h));
}
BENCHMARK(BM_WallpaperPlaceholder)->Args({3840, 2160})->Args({480, 270})->Unit(benchmark::kMillisecond);

void BM_WallpaperWritePNG(benchmark::State& state) {
    const auto picture = *tevra::WallpaperManager::placeholderImage(tevra::WallpaperID("winter_wallpaper_01"), 3840, 2160);
    const auto file = std::filesystem::temp_directory_path() / "tevra-bench-wallpaper.png";
    for (auto _ : state)
        benchmark::DoNotOptimize(tevra::WallpaperManager::writeImage(picture, file, tevra::WallpaperManager::ImageType::PNG));
    std::filesystem::remove(file);
}
BENCHMARK(BM_WallpaperWritePNG)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
