/*
 * Plans stealth approaches for one computer side, as a map from unit instance id to goal. An
 * update makes three passes over that map: it drops goals whose unit or target is no longer fit,
 * ages the rest, then looks for units without a goal. A unit that can still become stealthed gets
 * a long plan against the best enemy in reach, and one that is stealthed already gets a short goal
 * to strike nearby. The board is only read here, and none of the three passes moves a goal to its
 * next phase: that happens through advanceStealthPhase.
 */
#include "game/ai/ai_unit_goals.h"

#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_personality.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

#include <string>
#include <algorithm>
#include <vector>

namespace zd {

std::string_view toString(AIGoalType type) {
    switch (type) {
    case AIGoalType::stealthApproach:
        break;
    }
    return "stealthApproach";
}

std::string_view toString(StealthApproachPhase phase) {
    switch (phase) {
    case StealthApproachPhase::activateStealth:
        return "activateStealth";
    case StealthApproachPhase::advancing:
        return "advancing";
    case StealthApproachPhase::readyToStrike:
        break;
    }
    return "readyToStrike";
}

// The else matters: one call moves one step, so a new approach needs two calls to get from
// activateStealth to readyToStrike.
void AIUnitGoal::advanceStealthPhase() {
    if (stealthPhase == StealthApproachPhase::activateStealth) {
        stealthPhase = StealthApproachPhase::advancing;
    } else if (stealthPhase == StealthApproachPhase::advancing) {
        stealthPhase = StealthApproachPhase::readyToStrike;
    }
}

} // namespace zd

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

Player opponentOfSide(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

// The living units of the side as the board lists them, each once (a large unit stands on
// several cells), in board order.
std::vector<UnitPtr> livingUnitsOf(const GameState& state, Player side) {
    std::vector<UnitPtr> units;
    // Whether a unit not kept under its id in unitsById was listed: until one is, no listed unit
    // shares an id with a unit that is kept under its own.
    bool strayListed = false;
    // Board order carries through to the callers: it decides which unit gets its goal first and
    // which of two equally good targets is taken.
    for (const auto& [cell, unit] : state.unitsByCell) {
        if (!unit || unit->owner != side || unit->currentHp <= 0) {
            continue;
        }
        // A side has a few dozen units at most: the list itself tells the cells of one unit by
        // their shared record.
        if (std::any_of(units.begin(), units.end(), [&unit](const UnitPtr& taken) { return taken == unit; })) {
            continue;
        }
        // unitsById keeps one unit an id: two units kept under their own ids never share one, so
        // ids are compared only around a unit that is not kept so.
        const UnitPtr* kept = state.unitsById.get(unit->instanceId);
        const bool stray = kept == nullptr || *kept != unit;
        // Of two different records with one id, the one the board lists first stays, so a caller
        // never meets the same id twice.
        if ((stray || strayListed) && std::any_of(units.begin(), units.end(), [&unit](const UnitPtr& taken) {
                return taken->instanceId == unit->instanceId;
            })) {
            continue;
        }
        strayListed = strayListed || stray;
        units.push_back(unit);
    }
    return units;
}

// The unit on the board with the instance id, alive or not; null when it is not on the board.
UnitPtr unitOnBoard(const GameState& state, const std::string& instanceId) {
    // This goes by the cells and not by unitsById, so a unit that has left the board is not found
    // even if its id is still kept there.
    for (const auto& [cell, unit] : state.unitsByCell) {
        if (unit && unit->instanceId == instanceId) {
            return unit;
        }
    }
    return nullptr;
}

std::string goalUnitName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

// The unit's first battle ability that makes it stealthed or invisible.
const CardEffect* stealthAbilityOf(const UnitOnBoard& unit) {
    if (!unit.card) {
        return nullptr;
    }
    for (const CardEffect& effect : unit.card->effects) {
        if (effect.trigger != "battle_ability") {
            continue;
        }
        // The order of the checks matters: looking up a key needs a hint that is present, is an
        // object and has that key.
        const bool hinted = effect.ai_hint && effect.ai_hint->is_object() && effect.ai_hint->contains("intent") &&
                            (*effect.ai_hint)["intent"] == "stealth";
        // The effect text is searched even when the hint names another intent, so a hint can add
        // an ability here but never rule one out.
        if (hinted || containsAnyLowered(effect.effect, {"stealth", "invisible"})) {
            return &effect;
        }
    }
    return nullptr;
}

} // namespace

double AIGoalManager::targetValue(const UnitOnBoard& target) {
    if (target.category == UnitCategory::champion) {
        return kChampionValue;
    }
    if (target.isCastle()) {
        return kCastleValue;
    }
    return kUnitValue;
}

// Assigning comes last so that a new goal is not aged in the update that makes it. A strike goal
// made with 2 turns has 1 after the next update and is dropped in the one after that, where its
// unit may at once be given a new goal.
void AIGoalManager::updateGoals(Player player, const AIPersonality& personality, const GameState& state) {
    _pruneStaleGoals(state, player);
    _tickGoals();
    _assignNewGoals(state, player, personality);
}

void AIGoalManager::_pruneStaleGoals(const GameState& state, Player player) {
    // The ids are gathered first and erased afterwards, because erasing from the map while looping
    // over it would disturb the loop.
    std::vector<std::string> stale;
    for (const auto& [unitId, goal] : goals) {
        const UnitPtr unit = unitOnBoard(state, unitId);
        const UnitPtr target = unitOnBoard(state, goal.targetUnitId);
        const bool unitFit = unit && unit->owner == player && unit->currentHp > 0;
        const bool targetFit = target && target->currentHp > 0;
        if (!unitFit || !targetFit || goal.turnsRemaining <= 0) {
            stale.push_back(unitId);
        }
    }
    for (const std::string& unitId : stale) {
        // The log line reads the goal, so it has to come before the erase.
        AIDecisionLogger::logVerbose(
            [&] { return "Goal pruned for unit " + unitId + ": " + std::string(toString(goals.at(unitId).type)); });
        goals.erase(unitId);
    }
}

void AIGoalManager::_tickGoals() {
    std::vector<std::string> expired;
    for (auto& [unitId, goal] : goals) {
        goal.age += 1;
        goal.turnsRemaining -= 1;
        // Goals that run out here are erased in the same update, which frees their units for the
        // assignment that follows.
        if (goal.turnsRemaining <= 0) {
            expired.push_back(unitId);
        }
    }
    for (const std::string& unitId : expired) {
        AIDecisionLogger::logVerbose([&] {
            return "Goal expired for unit " + unitId + " after " + std::to_string(goals.at(unitId).age) + " turns";
        });
        goals.erase(unitId);
    }
}

void AIGoalManager::_assignNewGoals(const GameState& state, Player player, const AIPersonality& personality) {
    // This stops new goals only: a personality with a weight of 0.1 or less still has its existing
    // goals pruned and aged.
    if (personality.strategy.stealthPlanningWeight <= 0.1) {
        return;
    }
    const Player opponent = opponentOfSide(player);
    for (const UnitPtr& unit : livingUnitsOf(state, player)) {
        // A unit keeps its target until the goal ends, even if a better one comes into reach
        // meanwhile.
        if (goals.contains(unit->instanceId)) {
            continue;
        }
        if (_canStealthApproach(*unit, state, player)) {
            if (const UnitPtr target = _findBestStealthTarget(*unit, state, opponent, personality)) {
                const int64_t turns = personality.strategy.goalMaxTurns;
                setGoal(unit->instanceId, AIUnitGoal{AIGoalType::stealthApproach, StealthApproachPhase::activateStealth,
                                                     target->instanceId, target->position, turns, 0});
                AIDecisionLogger::logVerbose([&] {
                    return goalUnitName(*unit) + " assigned stealth approach goal \u2192 " + goalUnitName(*target) +
                           " (dist: " + std::to_string(unit->position.chebyshevDistanceTo(target->position)) +
                           ", turns: " + std::to_string(turns) + ")";
                });
            }
        }
        const bool stealthed =
            (unit->card && unit->card->stats && unit->card->stats->stealth) || unit->hasStatus("Stealthed");
        // The map is asked again because the branch above may just have given this unit a goal,
        // which setGoal would replace.
        if (stealthed && !goals.contains(unit->instanceId)) {
            if (const UnitPtr target = _findNearbyStealthTarget(*unit, state, opponent)) {
                // The unit is hidden already, so the goal starts at the last phase and needs
                // neither an ability nor Flow.
                setGoal(unit->instanceId, AIUnitGoal{AIGoalType::stealthApproach, StealthApproachPhase::readyToStrike,
                                                     target->instanceId, target->position, kStrikeGoalTurns, 0});
                AIDecisionLogger::logVerbose([&] {
                    return goalUnitName(*unit) + " already stealthed near " + goalUnitName(*target) +
                           " \u2192 assigned readyToStrike (dist: " +
                           std::to_string(unit->position.chebyshevDistanceTo(target->position)) + ")";
                });
            }
        }
    }
}

bool AIGoalManager::_canStealthApproach(const UnitOnBoard& unit, const GameState& state, Player player) {
    if (unit.hasStealth()) {
        return false;
    }
    const CardEffect* ability = stealthAbilityOf(unit);
    if (ability == nullptr) {
        return false;
    }
    // An ability without a cost entry counts as free, whatever Flow the side has.
    if (!ability->cost_config) {
        return true;
    }
    const PlayerState& side = player == Player::player1 ? state.player1 : state.player2;
    // With a cost of 3 the side needs 4 Flow; exactly 3 is not enough.
    return side.currentFlow >= ability->cost_config->amount + 1;
}

UnitPtr AIGoalManager::_findBestStealthTarget(const UnitOnBoard& unit, const GameState& state, Player opponent,
                                              const AIPersonality& personality) {
    const int64_t speed = unit.card && unit.card->stats ? unit.card->stats->speed.value_or(2) : 2;
    // The cells the unit could cover during the whole goal: speed 2 over 3 turns gives 6. A unit
    // whose card, stats or speed is missing is planned with speed 2.
    const int64_t reach = speed * personality.strategy.goalMaxTurns;
    UnitPtr best;
    double bestValue = 0.0;
    for (const UnitPtr& target : livingUnitsOf(state, opponent)) {
        const int64_t distance = unit.position.chebyshevDistanceTo(target->position);
        if (distance > reach) {
            continue;
        }
        // Each cell nearer adds 2. With a reach of 6, a plain unit 1 cell away scores 30 + 5 x 2 =
        // 40 and a castle 6 cells away scores 120, so distance mostly decides between targets of
        // the same kind.
        const double value = targetValue(*target) + static_cast<double>(reach - distance) * 2.0;
        // Every target in reach scores at least 30, so null means that none was in reach. An equal
        // score does not replace the earlier target.
        if (value > bestValue) {
            bestValue = value;
            best = target;
        }
    }
    return best;
}

UnitPtr AIGoalManager::_findNearbyStealthTarget(const UnitOnBoard& unit, const GameState& state, Player opponent) {
    UnitPtr best;
    double bestValue = 0.0;
    for (const UnitPtr& target : livingUnitsOf(state, opponent)) {
        const int distance = unit.position.chebyshevDistanceTo(target->position);
        // Enemies nearer than 2 cells are passed over as well as those farther than 3.
        if (distance < kStrikeRangeMin || distance > kStrikeRangeMax) {
            continue;
        }
        // Distance inside the range does not count: a champion 3 cells away beats a castle 2 cells
        // away.
        const double value = targetValue(*target);
        if (value > bestValue) {
            bestValue = value;
            best = target;
        }
    }
    return best;
}

} // namespace zd
