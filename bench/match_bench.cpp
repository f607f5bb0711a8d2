// Whole headless matches per second, with every pause of the engine at time scale 0: the random
// driver on the bare engine, and two computer players through the match controller, with the
// computer's decision time per main phase and per unit battle turn, and the same computer
// matches with a story game bridge and a story controller attached.

#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/sim/headless_match.h"
#include "game/story/story_controller.h"
#include "game/story/story_episode.h"
#include "game/story/story_game_bridge.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "vfx/unit_overlay_controller.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// The value below which the share of the sorted samples lies (nearest rank), in milliseconds.
double percentileMs(std::vector<int64_t> micros, double share) {
    if (micros.empty()) {
        return 0.0;
    }
    std::sort(micros.begin(), micros.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(micros.size()) + 0.999999);
    const std::size_t index = std::min(micros.size(), std::max<std::size_t>(rank, 1)) - 1;
    return static_cast<double>(micros[index]) / 1000.0;
}

// Two computer players through the match controller, each seed with the pair it draws. The
// decision times are taken around every computer main phase and unit battle turn at time scale
// 0, so they hold the computer's thinking and the engine work of its actions, not its pauses.
void BM_ComputerMatch(benchmark::State& state) {
    zd::setTimeScale(0.0);
    const auto& cards = cardSet();
    uint32_t seed = 1;
    int64_t unfinished = 0;
    int64_t turns = 0;
    std::vector<int64_t> mainPhases;
    std::vector<int64_t> battleUnits;
    for (auto _ : state) {
        zd::LogSilence quiet;
        zd::HeadlessMatchOptions options = zd::HeadlessMatchOptions::computer(seed++);
        options.keepLogs = false;
        options.timeDecisions = true;
        const auto result = zd::runHeadlessMatch(cards, options);
        unfinished += result.finished ? 0 : 1;
        turns += result.turns;
        mainPhases.insert(mainPhases.end(), result.mainPhaseMicros.begin(), result.mainPhaseMicros.end());
        battleUnits.insert(battleUnits.end(), result.battleUnitMicros.begin(), result.battleUnitMicros.end());
        benchmark::DoNotOptimize(result.turns);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["matches_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["unfinished"] = static_cast<double>(unfinished);
    state.counters["turns_per_match"] =
        benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
    state.counters["main_phase_p50_ms"] = percentileMs(mainPhases, 0.50);
    state.counters["main_phase_p95_ms"] = percentileMs(mainPhases, 0.95);
    state.counters["battle_unit_p50_ms"] = percentileMs(battleUnits, 0.50);
    state.counters["battle_unit_p95_ms"] = percentileMs(battleUnits, 0.95);
}
// A fixed run of seeds, so that figures of two builds compare the same matches.
BENCHMARK(BM_ComputerMatch)->Unit(benchmark::kMillisecond)->Iterations(200);

// A battle scene with one battle beat for every kind of event the bridge raises, each firing on
// every event of its kind and playing one beat that only changes the story's background; or,
// without beats, a battle scene that takes in the events and plays nothing.
std::shared_ptr<const zd::StoryEpisode> everyEventEpisode(bool withBeats) {
    std::string beats;
    for (const char* kind : {"turnStart", "phaseChange", "sunPhaseStart", "moonPhaseStart", "unitSummoned", "spellCast",
                             "attackDeclared", "unitDeath", "unitKill", "unitCount", "championHpBelow", "unitHpBelow",
                             "setupChampion", "setupCastle", "firstBlood"}) {
        const std::string name(kind);
        beats += std::string(beats.empty() ? "" : ",") + R"({"id":"on_)" + name +
                 R"(","oneShot":false,"pausesGameFlow":false,"trigger":{"type":")" + name +
                 R"("},"beats":[{"type":"sceneTransition","background":")" + name + R"("}]})";
    }
    if (!withBeats) {
        beats.clear();
    }
    const std::string text =
        R"({"id":"bench","title":"Bench","scenes":[{"id":"duel","type":"battle","battleBeats":[)" + beats + "]}]}";
    return std::make_shared<const zd::StoryEpisode>(zd::StoryEpisode::fromJsonText(text, "bench"));
}

// The matches of BM_ComputerMatch, each with a story game bridge attached to a story controller
// as a story battle's host attaches it: with argument 0 the story takes in every event and plays
// nothing (what the wrappers and the events cost), with 1 every event also fires a beat; with 2
// the bridge is detached at once, so its wrappers only forward (what the wrappers alone cost).
void BM_ComputerMatchWithStoryBridge(benchmark::State& state) {
    zd::setTimeScale(0.0);
    const auto& cards = cardSet();
    const std::shared_ptr<const zd::StoryEpisode> episode = everyEventEpisode(state.range(0) != 0);
    uint32_t seed = 1;
    int64_t unfinished = 0;
    int64_t beatsPlayed = 0;
    for (auto _ : state) {
        zd::LogSilence quiet;
        zd::StoryController story;
        story.onBackgroundChanged = [&beatsPlayed](const std::string&) { ++beatsPlayed; };
        story.loadEpisode(episode);
        story.markBattleUiReady();
        std::unique_ptr<zd::StoryGameBridge> bridge;
        zd::HeadlessMatchOptions options = zd::HeadlessMatchOptions::computer(seed++);
        options.keepLogs = false;
        options.timeDecisions = true;
        options.onMatchInitialized = [&](zd::GameManager& manager) {
            bridge = std::make_unique<zd::StoryGameBridge>(manager, *manager.turnManager);
            bridge->attach(story);
            if (state.range(0) == 2) {
                bridge->detach();
            }
            bridge->emitSetupChampionEvent();
        };
        const auto result = zd::runHeadlessMatch(cards, options);
        unfinished += result.finished ? 0 : 1;
        bridge.reset();
        story.dispose();
        benchmark::DoNotOptimize(result.turns);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["matches_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["unfinished"] = static_cast<double>(unfinished);
    state.counters["beats_per_match"] =
        benchmark::Counter(static_cast<double>(beatsPlayed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ComputerMatchWithStoryBridge)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
