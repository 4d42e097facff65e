// Settings writes on the main thread: a slider dragged at 60 changes a second assigns 60 times a
// second. With a main loop the file is written once per turn; without one (tools, and how every
// assignment was written before) each assignment is its own flushed atomic write.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/Defaults.h"
#include "state/AppState.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

namespace {

void BM_SixtyAssignmentsInOneTurn(benchmark::State& state) {
    tevra::test::TempDir dir;
    tevra::test::VirtualMainLoop loop;
    tevra::AppState settings(std::make_shared<tevra::JsonFileDefaults>(dir.path() / "settings.json"));
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) settings.setIntensity(double(++n % 100) / 100);
        loop.runPending();
    }
}
BENCHMARK(BM_SixtyAssignmentsInOneTurn)->Unit(benchmark::kMillisecond);

void BM_SixtyAssignmentsEachWritten(benchmark::State& state) {
    tevra::test::TempDir dir;
    tevra::AppState settings(std::make_shared<tevra::JsonFileDefaults>(dir.path() / "settings.json"));
    int n = 0;
    for (auto _ : state)
        for (int i = 0; i < 60; ++i) settings.setIntensity(double(++n % 100) / 100);
}
BENCHMARK(BM_SixtyAssignmentsEachWritten)->Unit(benchmark::kMillisecond);

}  // namespace
