// Laying one frame's upload boxes on the server's bands, once per panel and frame: the snow's few
// hundred boxes on rows of tiles, with and without a toy's boxes at ragged rows among them; and
// looking again at the tiles the boxes touch, for the shape of a panel holding only decorations.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/linux/X11ShmImage.h"

namespace {

using tevra::DamageRect;

std::vector<DamageRect> frameBoxes(bool toy) {
    std::mt19937 random(989774);
    std::vector<DamageRect> boxes;
    for (int i = 0; i < 320; ++i)  // a flake's old and new box, whole tile rows
        boxes.push_back({int(random() % 1270), int(random() % 127) * 8, 4 + int(random() % 8), 8 * (1 + int(random() % 2))});
    if (toy)
        for (int i = 0; i < 60; ++i)  // twinkling lights over a tree
            boxes.push_back({1000 + int(random() % 160), 700 + int(random() % 260), 14, 14});
    return boxes;
}

void BM_LayOnServerBands(benchmark::State& state) {
    const std::vector<DamageRect> boxes = frameBoxes(state.range(0) != 0);
    tevra::ServerBanding banding;
    for (auto _ : state) {
        banding.lay(boxes, {0, 0, 1280, 1024}, 8, 16);
        benchmark::DoNotOptimize(banding.out.data());
    }
    state.counters["boxes out"] = double(banding.out.size());
}
BENCHMARK(BM_LayOnServerBands)->ArgName("tree")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Looking again at the tiles a frame's boxes touch, once per upload of a panel holding only
// decorations: a tree's twinkling lights on a clear 1280 x 1024 backdrop.
void BM_LookAtInkedTiles(benchmark::State& state) {
    const int width = 1280, height = 1024;
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    for (int y = 680; y < 1000; ++y)  // the tree
        for (int x = 980 + (1000 - y) / 4; x < 1200 - (1000 - y) / 4; ++x) pixels[size_t(y) * width + x] = 0xff1f6b2c;
    std::mt19937 random(989774);
    std::vector<tevra::DamageRect> lights;
    for (int i = 0; i < 60; ++i) lights.push_back({1000 + int(random() % 160), 700 + int(random() % 260), 14, 14});
    tevra::InkTiles ink;
    ink.reset(width, height);
    ink.look(reinterpret_cast<const uint8_t*>(pixels.data()), width * 4, std::vector<tevra::DamageRect>{{0, 0, width, height}});
    ink.show(true, 2);
    for (auto _ : state) {
        ink.look(reinterpret_cast<const uint8_t*>(pixels.data()), width * 4, lights);
        benchmark::DoNotOptimize(ink.missesInk() || ink.showsClear());
    }
}
BENCHMARK(BM_LookAtInkedTiles)->Unit(benchmark::kMicrosecond);

}  // namespace
