// The story deck builder as a player meets it: with 300 owned cards at 1920 x 1080, one card added
// from the browser (the draft changes, the count and the band follow, every tile is handed its
// card again, the side panel is refreshed) up to the painted frame. Each add is taken back outside
// the timing, so every iteration adds to the same deck. The faces of the cards in view are painted
// once before, as after the page's first frame.

#include "bench_card_pool.h"
#include "bench_data_folder.h"

#include "data/database_helper.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "screens/story/story_deck_builder_screen.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using zd::CardModelPtr;

void BM_StoryDeckBuilderAddToFrame(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    // 400 cards known, 300 of them owned.
    const zd::DeckCardPool pool = zd::bench::makeBenchCardPool(400);
    std::set<std::string> owned;
    for (size_t i = 0; i < pool->size(); ++i) {
        if (i % 4 != 3) {
            owned.insert((*pool)[i]->id);
        }
    }
    zd::StoryDeckBuilderScreen screen(*pool, owned);
    screen.resize(1920, 1080);
    screen.show();
    QCoro::waitFor(screen.initialized());
    QCoreApplication::processEvents();
    // A deck of some eighty cards, so the panel has rows and tiles carry badges.
    for (size_t i = 0; i < screen.browsed().size(); i += 7) {
        screen.add(screen.browsed()[i]);
        screen.add(screen.browsed()[i]);
    }
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    screen.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    const CardModelPtr added = screen.browsed()[3];
    for (auto _ : state) {
        screen.add(added);
        screen.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        screen.remove(added->id);
        state.ResumeTiming();
    }
    state.counters["owned"] = static_cast<double>(screen.owned().size());
    state.counters["tiles"] = static_cast<double>(screen.tiles().size());
    state.counters["cards"] = static_cast<double>(screen.draft().totalCards());
}
BENCHMARK(BM_StoryDeckBuilderAddToFrame)->Unit(benchmark::kMillisecond);

} // namespace
