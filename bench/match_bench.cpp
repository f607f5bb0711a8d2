// Whole headless matches per second, with every pause of the engine at time scale 0.

#include "game/engine/game_manager.h"
#include "game/sim/headless_match.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "vfx/unit_overlay_controller.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const zd::HeadlessCardSet& cardSet() {
    static const zd::HeadlessCardSet cards = [] {
        std::string error;
        auto loaded = zd::HeadlessCardSet::load(zd::AssetBundle::instance(), &error);
        if (!loaded) {
            std::fprintf(stderr, "cannot read the card set: %s\n", error.c_str());
            std::abort();
        }
        return *loaded;
    }();
    return cards;
}

void BM_HeadlessMatch(benchmark::State& state) {
    zd::setTimeScale(0.0);
    const auto& cards = cardSet();
    uint32_t seed = 1;
    int64_t unfinished = 0;
    int64_t turns = 0;
    for (auto _ : state) {
        zd::LogSilence quiet;
        zd::HeadlessMatchOptions options;
        options.seed = seed++;
        const auto result = zd::runHeadlessMatch(cards, options);
        unfinished += result.finished ? 0 : 1;
        turns += result.turns;
        benchmark::DoNotOptimize(result.actionsTaken);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["unfinished"] = static_cast<double>(unfinished);
    state.counters["turns_per_match"] =
        benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
}
// A fixed run of seeds, so that figures of two builds compare the same matches.
BENCHMARK(BM_HeadlessMatch)->Unit(benchmark::kMillisecond)->Iterations(300);

// The same matches with a unit overlay controller attached, as on the board, which the engine
// keeps up to date with every buff, debuff, shield and kill stack.
void BM_HeadlessMatchWithOverlays(benchmark::State& state) {
    zd::setTimeScale(0.0);
    const auto& cards = cardSet();
    uint32_t seed = 1;
    int64_t overlayChanges = 0;
    for (auto _ : state) {
        zd::LogSilence quiet;
        zd::UnitOverlayController overlays;
        QObject::connect(&overlays, &zd::UnitOverlayController::changed, [&overlayChanges]() { ++overlayChanges; });
        zd::GameManager manager;
        manager.unitOverlayController = &overlays;
        zd::HeadlessMatchOptions options;
        options.seed = seed++;
        const auto result = zd::runHeadlessMatch(manager, cards, options);
        benchmark::DoNotOptimize(result.actionsTaken);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["overlay_changes_per_match"] =
        benchmark::Counter(static_cast<double>(overlayChanges), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HeadlessMatchWithOverlays)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
