// The countdown card's pictures at the backing scales of ordinary and HiDPI monitors: the redraw
// of a new second (the counter over the kept base), as the card does at most once a second, and
// the whole card (background, texts, gradients, pictures), as on the first show and a new day.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "extras/CountdownCardController.h"
#include "extras/CountdownCardView.h"
#include "platform/BitmapContext.h"
#include "state/WinterSeason.h"

namespace {

// Fonts need a GUI application; the offscreen platform serves them without a display.
void ensureFonts() {
    if (qGuiApp) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tevra_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

void BM_CountdownCardRedraw(benchmark::State& state) {
    ensureFonts();
    tevra::CountdownCardModel model(*tevra::WinterSeason().countdown());
    model.setDateText("Thursday, December 25");
    const tevra::CountdownCardView view(model);
    int seconds = 0;
    for (auto _ : state) {
        // A new second each time, as the ticks bring.
        model.setReading(tevra::Countdown::Remaining{8, 11, 4, seconds = (seconds + 1) % 60});
        benchmark::DoNotOptimize(view.render(double(state.range(0))));
    }
}
BENCHMARK(BM_CountdownCardRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CountdownCardWhole(benchmark::State& state) {
    ensureFonts();
    tevra::CountdownCardModel model(*tevra::WinterSeason().countdown());
    model.setReading(tevra::Countdown::Remaining{8, 11, 4, 9});
    model.setDateText("Thursday, December 25");
    for (auto _ : state) {
        tevra::BitmapContext context = tevra::BitmapContext::withSize(tevra::CountdownCardView::size, double(state.range(0)));
        tevra::CountdownCardView(model).draw(context);
        benchmark::DoNotOptimize(context.makeImage());
    }
}
BENCHMARK(BM_CountdownCardWhole)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
