/*
 * Works out board judgements for the computer opponent: its overall stance, whether a card serves
 * allies only, and where builders allow a placement. The functions keep no state of their own and
 * read the GameState they are given. The stance compares health ratios of champions and castles,
 * taking the enemy's from what the player sees or remembers rather than from the true board.
 * Placement starts from the player's own builders and filters the cells beside them.
 */
#include "game/ai/ai_tactics.h"

#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace zd {

namespace {

// Whether one of the unit's builder passives lists the material.
bool buildsWith(const UnitOnBoard& unit, const std::string& material) {
    // The unit must have a card, as it is read without a check.
    for (const auto& effect : unit.card->effects) {
        if (effect.trigger != "passive" || effect.effect != "builder") {
            continue;
        }
        const auto value = effect.effectiveValue();
        // A passive builder effect with no value, or one that does not hold JSON, is passed over;
        // a later effect of the same card may still list the material.
        if (!value || !std::holds_alternative<Json>(*value)) {
            continue;
        }
        const Json* materials = entryOf(std::get<Json>(*value), "materials");
        if (!materials || !materials->is_array()) {
            continue;
        }
        for (const auto& entry : *materials) {
            if (entry.is_string() && entry.get<std::string>() == material) {
                return true;
            }
        }
    }
    return false;
}

bool tileFits(const Tile& tile, const std::optional<std::vector<std::string>>& placementTerrain) {
    // Without a list the three water types are refused and upgrades do not matter. With a list
    // only the named types pass, so an empty list refuses every tile.
    if (!placementTerrain) {
        return tile.type != TileType::river && tile.type != TileType::ocean && tile.type != TileType::riverOcean;
    }
    const std::string typeName(toString(tile.type));
    if (std::find(placementTerrain->begin(), placementTerrain->end(), typeName) == placementTerrain->end()) {
        return false;
    }
    // A terrain list can admit water, so a tile of a listed type that already carries a wood
    // bridge is ruled out here.
    return !(tile.upgrade && tile.upgrade->type == "wood_bridge");
}

// Current hit points over the card's; a card without hit points counts as the given default.
double healthRatio(const UnitOnBoard& unit, int64_t defaultHp) {
    // Printed hit points of zero or less are treated like missing ones, which keeps the divisor
    // above zero as long as the default is. A unit at 5 whose card prints 20 gives 0.25; with no
    // printed value and a default of 10 it gives 0.5.
    const int64_t printed =
        unit.card && unit.card->stats && unit.card->stats->hp > 0 ? unit.card->stats->hp : defaultHp;
    return static_cast<double>(unit.currentHp) / static_cast<double>(printed);
}

// These serve only as divisors for leaders whose card gives no hit points.
constexpr int64_t kDefaultCastleHp = 20;
constexpr int64_t kDefaultChampionHp = 10;

// The unit's ratio, 1 when it is unknown.
double healthOrFull(const UnitOnBoardPtr& unit, int64_t defaultHp) {
    // A full ratio for an unknown unit keeps it from winning the std::min against a damaged one,
    // so missing knowledge never makes a side look weak.
    return unit ? healthRatio(*unit, defaultHp) : 1.0;
}

// The enemy's champion or castle (leader) as the player knows it: the one in sight (visible, and
// seen set), else its remembered copy.
UnitOnBoardPtr knownEnemyLeader(Player player, const GameState& state, UnitOnBoardPtr visible,
                                UnitOnBoardPtr PlayerState::*leader, bool& seen) {
    seen = visible != nullptr;
    if (seen) {
        return visible;
    }
    const PlayerState* enemy = state.playerStateOrNull(player == Player::player1 ? Player::player2 : Player::player1);
    // Only the instance id is taken from the enemy's real unit; position and health must come from
    // the remembered copy, or the computer would act on things its player cannot see. Null when
    // the enemy state or that leader is missing.
    return enemy && enemy->*leader ? state.getLastKnownUnitState((enemy->*leader)->instanceId) : nullptr;
}

} // namespace

UnitOnBoardPtr AITactics::knownEnemyChampion(Player player, const GameState& state, bool& seen) {
    return knownEnemyLeader(player, state, state.getVisibleEnemyChampion(player), &PlayerState::championUnit, seen);
}

UnitOnBoardPtr AITactics::knownEnemyCastle(Player player, const GameState& state, bool& seen) {
    return knownEnemyLeader(player, state, state.getVisibleEnemyCastle(player), &PlayerState::castleUnit, seen);
}

StrategicStance AITactics::evaluateStrategicStance(Player player, const AIPersonality* personality,
                                                   const GameState& state) {
    try {
        // A null personality is replaced before anything is read, so the rest needs no further
        // checks for it.
        const StrategyConfig& strategy = (personality ? *personality : AIPersonality::sharedDefault()).strategy;
        if (!strategy.adaptiveStance) {
            return strategy.preferredStanceEnum();
        }
        const PlayerState* own = state.playerStateOrNull(player);
        // The weaker of the two decides: a castle at 6 of 20 and a champion at 8 of 10 give 0.3. A
        // missing player state counts as full health.
        const double ownHealth = own ? std::min(healthOrFull(own->castleUnit, kDefaultCastleHp),
                                                healthOrFull(own->championUnit, kDefaultChampionHp))
                                     : 1.0;
        // The lookups require this flag, but its value is not used: a remembered leader weighs as
        // much as one in sight.
        bool seen = false;
        const UnitOnBoardPtr enemyCastle = knownEnemyCastle(player, state, seen);
        const UnitOnBoardPtr enemyChampion = knownEnemyChampion(player, state, seen);
        const double enemyHealth =
            std::min(healthOrFull(enemyCastle, kDefaultCastleHp), healthOrFull(enemyChampion, kDefaultChampionHp));
        // The own side is tested first, so when both sides are weak the stance is defensive. With
        // a threshold of 0.4, the 0.3 from a castle at 6 of 20 is enough.
        if (ownHealth < strategy.structureHealthThreshold) {
            return StrategicStance::defensive;
        }
        // The comparison is strict: an enemy castle at 5 of 20 (0.25) triggers the attack, one at
        // 6 of 20 (0.3) does not.
        if (enemyHealth < 0.3) {
            return StrategicStance::aggressive;
        }
        return StrategicStance::advancing;
    } catch (const std::exception& error) {
        AIDecisionLogger::logError("Exception evaluating stance", error);
        return StrategicStance::advancing;
    } catch (...) {
        AIDecisionLogger::logError("Exception evaluating stance", "unknown error");
        return StrategicStance::advancing;
    }
}

namespace {

// The card's target preferences name an allied unit or champion and none of the enemy kinds.
bool prefersAlliesOnly(const CardModel& card) {
    const auto preferences = AICardEvaluator::getTargetPreferences(card);
    const auto prefers = [&preferences](AITargetPreference preference) {
        return std::find(preferences.begin(), preferences.end(), preference) != preferences.end();
    };
    // One enemy kind among the preferences is enough to disqualify the card, and a card without
    // preferences fails the first half.
    return (prefers(AITargetPreference::allyUnit) || prefers(AITargetPreference::allyChampion)) &&
           !prefers(AITargetPreference::champion) && !prefers(AITargetPreference::castle) &&
           !prefers(AITargetPreference::unit) && !prefers(AITargetPreference::building);
}

} // namespace

bool AITactics::isAllyFocusedSupport(const CardModel& card) {
    // The role is settled first, so target preferences are only worked out for support cards.
    if (AICardEvaluator::getRole(card) != AIRole::support) {
        return false;
    }
    return prefersAlliesOnly(card);
}

bool AITactics::isAllyFocusedSupport(const CardModelPtr& card) {
    if (AICardEvaluator::getRole(card) != AIRole::support) {
        return false;
    }
    return prefersAlliesOnly(*card);
}


OrderedHashSet<Position>
AITactics::getBuilderPlacementPositions(Player player, const GameState& state,
                                        const std::optional<std::string>& material,
                                        const std::optional<std::vector<std::string>>& placementTerrain) {
    // Being a set, it holds a cell that lies beside two builders only once.
    OrderedHashSet<Position> cells;
    if (!material) {
        return cells;
    }
    const int bound = state.boardSquareSize();
    for (const auto& unit : state.getPlayerUnits(player)) {
        if (!buildsWith(*unit, *material)) {
            continue;
        }
        for (const Position& cell : unit->position.orthogonalNeighbors()) {
            // Valid rows and columns run from 0 to bound - 1. A builder in row 0 has a neighbour
            // in row -1, which is dropped here before the board is asked about it.
            if (cell.row < 0 || cell.col < 0 || cell.row >= bound || cell.col >= bound) {
                continue;
            }
            // Cells the player cannot see are left out, so the result does not reveal what lies
            // there.
            if (state.unitsByCell.contains(cell) || !state.isVisibleTo(cell, player)) {
                continue;
            }
            const Tile* tile = state.getTile(cell);
            // A cell inside the square may hold no tile; it is skipped before the terrain is
            // examined.
            if (tile && tileFits(*tile, placementTerrain)) {
                cells.insert(cell);
            }
        }
    }
    return cells;
}

} // namespace zd
