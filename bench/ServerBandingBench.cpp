// Laying one frame's upload boxes on the server's bands, once per panel and frame: the snow's few
// hundred boxes on rows of tiles, with and without a toy's boxes at ragged rows among them.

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
