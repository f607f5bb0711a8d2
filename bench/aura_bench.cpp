// One aura recalculation over a full board: several aura sources of both sides (a castle's war
// banner, attack, defence, healing and weakening auras) among units that each gets a few aura
// records, as after every move or summon of a match. A second figure is a board without any
// source, which has nothing to do.

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/aura_system.h"
#include "game/game_state.h"
#include "models/card_model.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using zd::CardEffect;
using zd::CardModel;
using zd::Player;
using zd::Position;
using zd::UnitOnBoard;

// Builds one passive effect for a card. The value is JSON because it may be a plain number, such
// as 2, or an object with one entry per stat, as the marshal's aura uses.
CardEffect passive(const std::string& name, nlohmann::ordered_json value, std::optional<std::string> target = {},
                   std::optional<int64_t> radius = {}) {
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = name;
    effect.value = std::move(value);
    effect.target = std::move(target);
    // Written only when the caller gives a radius, so an effect without one keeps whatever
    // CardEffect starts with.
    if (radius) {
        effect.radius = *radius;
    }
    return effect;
}

std::shared_ptr<CardModel> unitCard(const std::string& id, std::vector<CardEffect> effects = {}) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = "unit";
    card->karma = "neutral";
    card->stats = zd::CardStats{};
    card->stats->hp = 10;
    card->effects = std::move(effects);
    return card;
}

// Six sources a side and twenty plain units a side, spread over a 15 x 15 board.
std::vector<UnitOnBoard> fullBoard(bool withSources) {
    // Five cards here; the sixth source of a side is its castle, added below. Both sides' units
    // share these card objects.
    std::vector<std::shared_ptr<CardModel>> sources = {
        unitCard("captain", {passive("aura_atk", 2, "allies_in_range", 2)}),
        unitCard("warden", {passive("aura_def_boost", 1, "adjacent_allies", 3)}),
        unitCard("cleric", {passive("aura_heal", 1, "all_allies")}),
        unitCard("hexer", {passive("enemy_def_reduction", 1, "adjacent_enemies")}),
        unitCard("marshal", {passive("aura_buff_all", nlohmann::ordered_json{{"atk", 1}, {"def", 1}}, "all_allies")}),
    };
    std::vector<UnitOnBoard> units;
    for (const Player side : {Player::player1, Player::player2}) {
        // Player 1 lives around row 12 and player 2 around row 2. The castle stands at column 7 of
        // that row and the other sources at columns 2, 4, 6, 8 and 10, so they never share its
        // cell.
        const int home = side == Player::player1 ? 12 : 2;
        if (withSources) {
            units.emplace_back(zd::GameState::createDefaultCastleCard(side),
                               "castle_" + std::string(zd::toString(side)), side, Position(home, 7));
            for (std::size_t i = 0; i < sources.size(); ++i) {
                units.emplace_back(sources[i], sources[i]->id + "_" + std::string(zd::toString(side)), side,
                                   Position(home, static_cast<int>(2 + 2 * i)));
            }
        }
        const auto soldier = unitCard("soldier");
        for (int i = 0; i < 20; ++i) {
            // Even soldiers stand one row above home and odd ones one row below. The column wraps
            // at 15, but soldiers 0 and 15 still get different cells, because 15 is odd and falls
            // in the other row.
            units.emplace_back(soldier, "soldier_" + std::string(zd::toString(side)) + "_" + std::to_string(i), side,
                               Position(home + (i % 2 == 0 ? -1 : 1), i % 15));
        }
    }
    return units;
}

// The pointers lead into the vector's own elements, so the vector must not grow or be moved from
// while they are in use.
std::vector<UnitOnBoard*> pointersTo(std::vector<UnitOnBoard>& units) {
    std::vector<UnitOnBoard*> pointers;
    for (auto& unit : units) {
        pointers.push_back(&unit);
    }
    return pointers;
}

void runPass(benchmark::State& state, bool withSources) {
    auto units = fullBoard(withSources);
    const auto pointers = pointersTo(units);
    zd::AuraSystem system;
    // One untimed pass comes first, so the records can be counted outside the loop and the timed
    // passes start from a board that already went through one.
    system.recalculateAuras(pointers, 1, 1);
    int64_t records = 0;
    for (const auto& unit : units) {
        records += static_cast<int64_t>(unit.buffs.size() + unit.debuffs.size());
    }
    for (auto _ : state) {
        system.recalculateAuras(pointers, 1, 1);
        benchmark::DoNotOptimize(units.front().buffs.data());
    }
    // 52 with sources, 2 × (6 + 20), and 40 without.
    state.counters["units"] = static_cast<double>(units.size());
    state.counters["aura_records"] = static_cast<double>(records);
}

void BM_AuraPass(benchmark::State& state) { runPass(state, true); }
BENCHMARK(BM_AuraPass)->Unit(benchmark::kMicrosecond);

void BM_AuraPassWithoutSources(benchmark::State& state) { runPass(state, false); }
BENCHMARK(BM_AuraPassWithoutSources)->Unit(benchmark::kMicrosecond);

} // namespace

// This program brings its own main, so it must not be linked with bench_main.cpp.
BENCHMARK_MAIN();
