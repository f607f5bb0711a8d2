// The world save of a large world (500 items, 1,000 flags, 300 cards, 50 recipes, with materials,
// wallet and variables beside): the snapshot alone, the snapshot and its text, and the whole save
// as the timer runs it on the interface thread two seconds after the last change — snapshot,
// text and the preferences store's atomic write of its file. The store lives in a temporary
// folder.

#include "platform/files.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/world/world_map_save.h"
#include "screens/world/world_save_service.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <string>

namespace {

std::string worldBenchId(const char* prefix, int n) { return std::string(prefix) + std::to_string(n); }

zd::WorldProgress largeWorld() {
    zd::WorldProgress progress;
    progress.world = zd::WorldState::fresh();
    for (int i = 0; i < 500; ++i) {
        progress.world.addItem(worldBenchId("item_", i), 1 + i % 7);
    }
    for (int i = 0; i < 1000; ++i) {
        progress.world.flags.insert(worldBenchId("event.story_event_", i));
    }
    for (int i = 0; i < 40; ++i) {
        progress.world.vars.get()[worldBenchId("link.confidant_", i)] = i % 10;
    }
    for (int i = 0; i < 300; ++i) {
        progress.cards.setCount(worldBenchId("unit_black_", 100 + i), 1 + i % 4);
    }
    for (int i = 0; i < 50; ++i) {
        progress.recipes.insert(worldBenchId("recipe_", i));
        progress.materials.set(worldBenchId("material_", i), 3 + i);
    }
    progress.wallet.set("gold", 1234.5);
    progress.activeDeck = "Tide Deck";
    return progress;
}

struct WorldBenchStore {
    WorldBenchStore() {
        zd::setLocalDataFolderOverride(dir.path().toStdString());
        zd::Preferences::resetInstance();
        zd::Preferences::instance().setBool(zd::WorldSaveService::kPersistKey, true);
    }
    ~WorldBenchStore() {
        zd::Preferences::resetInstance();
        zd::setLocalDataFolderOverride(std::nullopt);
    }
    QTemporaryDir dir;
};

void BM_WorldCollectSave(benchmark::State& state) {
    zd::WorldProgress progress = largeWorld();
    zd::WorldSaveRuntime runtime(progress);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime.collectSave());
    }
}
BENCHMARK(BM_WorldCollectSave)->Unit(benchmark::kMicrosecond);

void BM_WorldCollectAndEncode(benchmark::State& state) {
    zd::WorldProgress progress = largeWorld();
    zd::WorldSaveRuntime runtime(progress);
    for (auto _ : state) {
        const std::string text = zd::WorldSaveService::encode(runtime.collectSave());
        benchmark::DoNotOptimize(text.data());
        state.counters["bytes"] = static_cast<double>(text.size());
    }
}
BENCHMARK(BM_WorldCollectAndEncode)->Unit(benchmark::kMicrosecond);

// What the save timer's tick costs the interface thread.
void BM_WorldSaveNow(benchmark::State& state) {
    WorldBenchStore store;
    const zd::LogSilence quiet;
    zd::WorldProgress progress = largeWorld();
    zd::WorldSaveRuntime runtime(progress);
    runtime.setPersistFlag(true);
    for (auto _ : state) {
        runtime.saveNow();
    }
}
BENCHMARK(BM_WorldSaveNow)->Unit(benchmark::kMillisecond);

// Reading the same save back, as the map does when it opens.
void BM_WorldLoad(benchmark::State& state) {
    WorldBenchStore store;
    zd::WorldProgress progress = largeWorld();
    zd::WorldSaveRuntime runtime(progress);
    runtime.setPersistFlag(true);
    runtime.saveNow();
    const std::string text = *zd::Preferences::instance().getString(zd::WorldSaveService::kSaveKey);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zd::WorldSaveService::decode(text));
    }
}
BENCHMARK(BM_WorldLoad)->Unit(benchmark::kMicrosecond);

} // namespace
