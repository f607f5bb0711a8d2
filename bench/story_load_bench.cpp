// What a story screen waits on before it shows anything: every shipped episode read cold (the
// manifest and each file, as the episode list does at its first opening), one long generated
// episode of 5,000 beats through the episode reader, and one load of the computer deck catalogue.

#include "game/story/ai_deck.h"
#include "game/story/story_episode.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "services/story_loader_service.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoroTask>

#include <string>

namespace {

template <typename T> T finish(QCoro::Task<T> task) { return QCoro::waitFor(task); }

void useShippedAssets() { zd::AssetBundle::setInstanceRoot(zd::executableFolder()); }

void BM_ShippedEpisodesCold(benchmark::State& state) {
    useShippedAssets();
    const zd::LogSilence quiet;
    std::size_t episodes = 0;
    for (auto _ : state) {
        zd::StoryLoaderService::resetForTesting();
        episodes = finish(zd::StoryLoaderService::instance().getAllEpisodes())->size();
        benchmark::DoNotOptimize(episodes);
    }
    state.counters["episodes"] = static_cast<double>(episodes);
}
BENCHMARK(BM_ShippedEpisodesCold)->Unit(benchmark::kMillisecond);

// Ten dialogue scenes of 500 beats, with a choice every fiftieth beat.
std::string generatedEpisode(int beats) {
    zd::Json scenes = zd::Json::array();
    const int perScene = 500;
    for (int scene = 0; scene * perScene < beats; ++scene) {
        zd::Json list = zd::Json::array();
        for (int i = 0; i < perScene && scene * perScene + i < beats; ++i) {
            if (i % 50 == 49) {
                list.push_back({{"type", "choice"},
                                {"choices",
                                 {{{"text", "Stay with {name}"}, {"setVar", "trust += 1"}},
                                  {{"text", "Walk away"}, {"condition", "var:trust >= 2"}}}}});
            } else {
                list.push_back({{"type", "dialogue"},
                                {"speaker", "Mira"},
                                {"text", "Line " + std::to_string(i) + " of the long night, {name}."},
                                {"autoAdvanceMs", 1500}});
            }
        }
        scenes.push_back({{"id", "scene_" + std::to_string(scene)}, {"background", "bg_night"}, {"beats", list}});
    }
    return zd::Json{{"id", "ep_long"}, {"title", "The Long Night"}, {"order", 9}, {"scenes", scenes}}.dump();
}

void BM_GeneratedEpisode5000Beats(benchmark::State& state) {
    const std::string text = generatedEpisode(5000);
    const zd::LogSilence quiet;
    for (auto _ : state) {
        const zd::StoryEpisode episode = zd::StoryEpisode::fromJsonText(text, "ep_long.json");
        benchmark::DoNotOptimize(episode.scenes.size());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_GeneratedEpisode5000Beats)->Unit(benchmark::kMillisecond);

void BM_AiDeckCatalog(benchmark::State& state) {
    useShippedAssets();
    std::size_t decks = 0;
    for (auto _ : state) {
        decks = finish(zd::loadAiDeckCatalog()).size();
        benchmark::DoNotOptimize(decks);
    }
    state.counters["decks"] = static_cast<double>(decks);
}
BENCHMARK(BM_AiDeckCatalog)->Unit(benchmark::kMicrosecond);

} // namespace
