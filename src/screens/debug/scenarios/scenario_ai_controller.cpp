/*
 * Plays one side of a battle from a list of script entries. The main phase and the units' battle
 * turns share one pointer and one finished flag, which currentAction() and _advance() keep in step
 * with the script. An entry passes through _runEntry: its condition is tested, a fallback takes
 * over if that fails, the delay is waited out, and a move or attack then looks up its unit and
 * target on the board and asks the game manager to act. Standing orders take a shorter way:
 * processBattleUnit attacks for them directly and leaves the pointer alone. The coroutines may
 * resume after this player has ended, so they test the life guard after a wait before going on.
 */
#include "screens/debug/scenarios/scenario_ai_controller.h"

#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "platform/async.h"
#include "platform/log.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace zd {

namespace {

// An unset target type counts as fixed. Callers dereference targetType only after this has
// returned true.
bool isDynamic(const ScenarioAction& entry) {
    return entry.targetType && *entry.targetType != ScenarioTargetType::fixed;
}

// Both ends are included, so with a last cell of 14 the script sees 15 rows and 15 columns: {14,
// 0} is in, {15, 0} is out.
bool withinScriptBoard(const Position& cell) {
    return cell.row >= 0 && cell.row <= ScenarioAIController::kLastScriptCell && cell.col >= 0 &&
           cell.col <= ScenarioAIController::kLastScriptCell;
}

// An attack or an ability spent the unit's battle turn.
bool hasActed(const UnitOnBoard& unit) { return unit.hasAttacked; }

// A card without AI tags or without a threat level scores 0, which still beats the starting bound
// of -1 in the highestThreatEnemy search.
int64_t threatOf(const UnitOnBoard& unit) {
    return unit.card->ai_tags ? unit.card->ai_tags->threat_level.value_or(0) : 0;
}

} // namespace

// The start index is taken unchecked; currentAction() and processBattleUnit() each deal with one
// that lies outside the script.
ScenarioAIController::ScenarioAIController(GameManager& manager, ScenarioAISettings scenarioSettings, Player side,
                                           int64_t actionIndex)
    : gameManager(manager), settings(std::move(scenarioSettings)), player(side), currentActionIndex(actionIndex) {}

// A coroutine still waiting then finds its guard false and returns without touching the destroyed
// object.
ScenarioAIController::~ScenarioAIController() { m_life.end(); }

// Virtual, so a subclass can decide how time passes. It also returns when the life ends, so
// callers must test their guard afterwards.
QCoro::Task<void> ScenarioAIController::waitFor(int64_t ms) { co_await pause(ms, m_life.guard()); }

// The reference points into the const settings, so it and pointers to its entries hold as long as
// the controller does.
const std::vector<ScenarioAction>& ScenarioAIController::_script() const {
    return player == Player::player1 ? settings.player1Actions : settings.player2Actions;
}

Player ScenarioAIController::_enemy() const { return player == Player::player1 ? Player::player2 : Player::player1; }

bool ScenarioAIController::_isOwn(const UnitOnBoard& unit) const { return unit.owner == player; }

bool ScenarioAIController::_isEnemy(const UnitOnBoard& unit) const { return unit.owner == _enemy(); }

void ScenarioAIController::_say(const std::string& line) const {
    if (settings.verboseLogging) {
        logLine("[ScenarioAI] " + std::string(toString(player)) + " " + line);
    }
}

// --- The pointer ---

const ScenarioAction* ScenarioAIController::currentAction() {
    const std::vector<ScenarioAction>& script = _script();
    if (finished || script.empty()) {
        return nullptr;
    }
    // A negative index would turn into a huge one in the cast to size_t below.
    if (currentActionIndex < 0) {
        currentActionIndex = 0;
    }
    // _advance() wraps or finishes by itself, so this catches an index that was set from outside,
    // such as a start index of 3 for a script of three entries.
    if (currentActionIndex >= static_cast<int64_t>(script.size())) {
        if (!settings.loopActions) {
            finished = true;
            return nullptr;
        }
        currentActionIndex = 0;
    }
    return &script[static_cast<std::size_t>(currentActionIndex)];
}

// Settles the end of the script at once, not at the next read. With three entries, stepping on
// from index 2 gives 3, which becomes 0 in a looping script; otherwise it stays 3 and finished is
// set, which also stops the search in processBattleUnit.
void ScenarioAIController::_advance() {
    ++currentActionIndex;
    if (currentActionIndex >= static_cast<int64_t>(_script().size())) {
        if (settings.loopActions) {
            currentActionIndex = 0;
        } else {
            finished = true;
        }
    }
}

// --- The main phase ---

void ScenarioAIController::stop() { m_life.end(); }

QCoro::Task<void> ScenarioAIController::processMainPhase() {
    const LifeGuard life = m_life.guard();
    if (!life) {
        co_return;
    }
    // A looping script without "pass" or "endPhase" would never end the phase: one walk past
    // every entry ends it instead.
    const std::size_t walkLimit = _script().size();
    // Counts entries looked at, skipped ones included. A looping script of two moves has a limit
    // of 2: both are skipped, the pointer wraps to 0, and the third look breaks out.
    std::size_t walked = 0;
    while (const ScenarioAction* entry = currentAction()) {
        if (walked++ >= walkLimit) {
            break;
        }
        // The entry is stepped over before leaving; otherwise the next main phase would stop at it
        // again.
        if (entry->type == ScenarioActionType::endPhase) {
            _advance();
            break;
        }
        // Skipping moves the shared pointer, and a battle turn searches from the pointer on.
        // Orders for named units in the coming battle turns therefore belong after the pass or
        // endPhase that closes this phase.
        if (entry->type == ScenarioActionType::move || entry->type == ScenarioActionType::attack) {
            // Unit actions run only in their units' battle turns.
            _advance();
            continue;
        }
        const ScenarioAction current = *entry;
        co_await _runEntry(current, life);
        // Must come before _advance(), which touches members that may be gone once the life has
        // ended.
        if (!life) {
            co_return;
        }
        // The result of the entry is not looked at: one that was skipped or refused is stepped
        // over like any other, so the script cannot get stuck on it.
        _advance();
        // This looks at the entry as written in the script, so a pass that ran as another entry's
        // fallback does not end the phase.
        if (current.type == ScenarioActionType::pass) {
            break;
        }
    }
    co_return;
}

// --- Running one entry ---

QCoro::Task<bool> ScenarioAIController::_runEntry(ScenarioAction entry, LifeGuard life) {
    // The fallback goes through this same function, so its own condition and its own fallback are
    // honoured in turn. The delay comes after this test, so an entry that gives way to its second
    // fallback waits once, not three times.
    if (entry.condition && !conditionHolds(*entry.condition)) {
        if (!entry.fallbackAction) {
            _say("skips " + entry.toString() + ": condition not met");
            co_return false;
        }
        co_return co_await _runEntry(*entry.fallbackAction, life);
    }
    if (settings.actionDelayMs > 0) {
        co_await waitFor(settings.actionDelayMs);
        // The match may have gone away during the delay. The condition is not tested again, but
        // units and targets are looked up below, so they reflect the board as it is after the
        // wait.
        if (!life || !gameManager.gameState) {
            co_return false;
        }
    }
    bool done = false;
    switch (entry.type) {
    case ScenarioActionType::move:
        done = _move(entry);
        break;
    case ScenarioActionType::attack:
        done = _attack(entry);
        break;
    // This wait comes on top of the action delay: a delay of 500 and a waitMs of 1000 make 1500
    // ms. Without waitMs the entry is done at once.
    case ScenarioActionType::wait:
        if (entry.waitMs) {
            co_await waitFor(*entry.waitMs);
            if (!life) {
                co_return false;
            }
        }
        done = true;
        break;
    // Nothing to do here: ending the phase is the work of processMainPhase.
    case ScenarioActionType::pass:
    case ScenarioActionType::endPhase:
        done = true;
        break;
    case ScenarioActionType::castCard:
    case ScenarioActionType::equipItem:
    case ScenarioActionType::useItem:
    case ScenarioActionType::socketCard:
    case ScenarioActionType::castFromSocket:
        // Part of the format, but the script plays no card.
        done = false;
        break;
    }
    _say((done ? "ran " : "could not run ") + entry.toString());
    co_return done;
}

bool ScenarioAIController::conditionHolds(const ScenarioCondition& condition) const {
    // Without a game state even a condition with no parts set fails.
    const GameState* state = gameManager.gameState.get();
    if (!state) {
        return false;
    }
    // Compared with the phase's name as text, so a misspelt phase in a scenario matches nothing.
    if (condition.requiredPhase && *condition.requiredPhase != toString(state->phase)) {
        return false;
    }
    // The bound is inclusive: a minFlow of 3 holds with a current flow of 3. A side without a
    // player state fails.
    if (condition.minFlow) {
        const PlayerState* side = state->playerStateOrNull(player);
        if (!side || side->currentFlow < *condition.minFlow) {
            return false;
        }
    }
    // The hit point bounds speak of the unit on this cell, so they are read only when the cell is
    // set. Both are inclusive: minHp 5 with maxHp 10 accepts 5 and 10.
    if (condition.unitAtPosition) {
        const UnitPtr unit = _unitAt(*condition.unitAtPosition);
        if (!unit || !_isOwn(*unit)) {
            return false;
        }
        if (condition.minHp && unit->currentHp < *condition.minHp) {
            return false;
        }
        if (condition.maxHp && unit->currentHp > *condition.maxHp) {
            return false;
        }
    }
    // The owner is not tested, so a unit of either side will do.
    if (condition.targetExists && !_unitAt(*condition.targetExists)) {
        return false;
    }
    return true;
}

// --- Units and targets ---

ScenarioAIController::UnitPtr ScenarioAIController::_unitAt(const Position& cell) const {
    const GameState* state = gameManager.gameState.get();
    if (!state) {
        return nullptr;
    }
    // The lookup gives a pointer into the index; returning a copy of the shared pointer keeps the
    // unit alive for the caller even if an action takes it off the board.
    const UnitPtr* unit = state->unitsByCell.get(cell);
    return unit ? *unit : nullptr;
}

// The first part that is set decides alone, in the order instance id, cell, card id: an instance
// id that matches nothing is not followed by a try at the cell. _namesUnit uses the same order,
// and the two must stay alike.
ScenarioAIController::UnitPtr ScenarioAIController::_findActingUnit(const ScenarioAction& entry) const {
    const GameState* state = gameManager.gameState.get();
    if (!state) {
        return nullptr;
    }
    if (entry.unitInstanceId) {
        for (const auto& [id, unit] : state->unitsById) {
            if (id == *entry.unitInstanceId && _isOwn(*unit)) {
                return unit;
            }
        }
        return nullptr;
    }
    if (entry.unitAtPosition) {
        UnitPtr unit = _unitAt(*entry.unitAtPosition);
        return unit && _isOwn(*unit) ? unit : nullptr;
    }
    // Several units can share a card id; the first own one met in unitsById is taken.
    if (entry.unitId) {
        for (const auto& [id, unit] : state->unitsById) {
            if (unit->card->id == *entry.unitId && _isOwn(*unit)) {
                return unit;
            }
        }
    }
    return nullptr;
}

std::optional<Position> ScenarioAIController::_targetFor(const ScenarioAction& entry, const UnitOnBoard& unit) const {
    // A dynamic entry ignores any targetPosition written beside its target type.
    if (!isDynamic(entry)) {
        return entry.targetPosition;
    }
    return dynamicTarget(unit, *entry.targetType);
}

// The straight part of the way counts one a cell and each diagonal step two. From {0, 0} to row 2,
// column 3: dc is 3, dr is 2, diagonal is 2, so 1 + 0 + 4 = 5, the same as 3 + 2.
int ScenarioAIController::attackDistance(const Position& from, const Position& to) {
    const int dc = std::abs(from.col - to.col);
    const int dr = std::abs(from.row - to.row);
    const int diagonal = std::min(dc, dr);
    return (dc - diagonal) + (dr - diagonal) + 2 * diagonal;
}

std::optional<Position> ScenarioAIController::dynamicTarget(const UnitOnBoard& unit, ScenarioTargetType type) const {
    const GameState* state = gameManager.gameState.get();
    if (!state) {
        return std::nullopt;
    }
    const Position anchor = unit.position;
    // Gives the cell under which the unit is indexed, not the unit's own position field.
    const auto firstCell = [&](auto&& qualifies) -> std::optional<Position> {
        for (const auto& [cell, other] : state->unitsByCell) {
            if (qualifies(*other)) {
                return cell;
            }
        }
        return std::nullopt;
    };
    // The cell whose score is strictly best, starting from the bound; the first met wins ties.
    const auto bestCell = [&](auto&& qualifies, int64_t bound, auto&& better, auto&& score) -> std::optional<Position> {
        // Stays empty unless a score beats the bound. With bound 999 and scores 4, 2, 2 the second
        // cell wins: 4 beats 999, 2 beats 4, and the last 2 does not beat 2.
        std::optional<Position> chosen;
        int64_t best = bound;
        for (const auto& [cell, other] : state->unitsByCell) {
            if (!qualifies(*other)) {
                continue;
            }
            const int64_t value = score(cell, *other);
            if (better(value, best)) {
                best = value;
                chosen = cell;
            }
        }
        return chosen;
    };
    // This only ranks the candidates; whether the chosen one can be hit is settled by the callers
    // with attackDistance.
    const auto distance = [&](const Position& cell, const UnitOnBoard&) -> int64_t { return anchor.distanceTo(cell); };
    const auto lower = [](int64_t value, int64_t best) { return value < best; };
    const auto enemy = [this](const UnitOnBoard& other) { return _isEnemy(other); };

    switch (type) {
    case ScenarioTargetType::fixed:
        return std::nullopt;
    case ScenarioTargetType::enemyChampion: {
        const PlayerState* side = state->playerStateOrNull(_enemy());
        if (!side || !side->championCard) {
            return std::nullopt;
        }
        const std::string& championId = side->championCard->id;
        return firstCell([&](const UnitOnBoard& other) { return _isEnemy(other) && other.card->id == championId; });
    }
    case ScenarioTargetType::adjacentEnemy: {
        // The order is the priority: the first enemy met wins, straight neighbours before diagonal
        // ones. A diagonal neighbour has attack distance 2, so a unit with range 1 can pick it but
        // not hit it.
        const std::array<Position, 8> neighbours{{
            {anchor.row, anchor.col - 1},
            {anchor.row, anchor.col + 1},
            {anchor.row - 1, anchor.col},
            {anchor.row + 1, anchor.col},
            {anchor.row - 1, anchor.col - 1},
            {anchor.row - 1, anchor.col + 1},
            {anchor.row + 1, anchor.col - 1},
            {anchor.row + 1, anchor.col + 1},
        }};
        for (const Position& cell : neighbours) {
            if (!withinScriptBoard(cell)) {
                continue;
            }
            const UnitPtr other = _unitAt(cell);
            if (other && _isEnemy(*other)) {
                return cell;
            }
        }
        return std::nullopt;
    }
    case ScenarioTargetType::closestEnemy:
        return bestCell(enemy, 999, lower, distance);
    case ScenarioTargetType::enemyCastle:
        return firstCell([&](const UnitOnBoard& other) { return _isEnemy(other) && other.isCastle(); });
    case ScenarioTargetType::closestAlly:
        // The unit itself must be left out, or it would win as its own closest ally.
        return bestCell([&](const UnitOnBoard& other) { return _isOwn(other) && &other != &unit; }, 999, lower,
                        distance);
    case ScenarioTargetType::myChampion: {
        const PlayerState* side = state->playerStateOrNull(player);
        if (!side || !side->championCard) {
            return std::nullopt;
        }
        const std::string& championId = side->championCard->id;
        return firstCell([&](const UnitOnBoard& other) { return _isOwn(other) && other.card->id == championId; });
    }
    case ScenarioTargetType::lowestHpEnemy:
        return bestCell(enemy, 99999, lower,
                        [](const Position&, const UnitOnBoard& other) -> int64_t { return other.currentHp; });
    case ScenarioTargetType::highestThreatEnemy:
        // The bound lies below 0 so that enemies without a threat level can be chosen when there
        // is nothing better.
        return bestCell(
            enemy, -1, [](int64_t value, int64_t best) { return value > best; },
            [](const Position&, const UnitOnBoard& other) { return threatOf(other); });
    }
    // Every case above returns, so only a value outside the enumeration gets here.
    return std::nullopt;
}

std::optional<std::string> ScenarioAIController::_manifestFor(const ScenarioAction& entry, const UnitOnBoard& unit) {
    if (entry.manifest) {
        return entry.manifest;
    }
    if (!unit.basicAttackManifests.empty()) {
        return unit.basicAttackManifests.front();
    }
    return std::nullopt;
}

// --- Moving and attacking ---

bool ScenarioAIController::_move(const ScenarioAction& entry) {
    const GameState* state = gameManager.gameState.get();
    const UnitPtr unit = _findActingUnit(entry);
    if (!state || !unit) {
        return false;
    }
    const std::optional<Position> target = _targetFor(entry, *unit);
    if (!target) {
        return false;
    }
    Position destination = *target;
    // A fixed cell goes to moveUnit as written. A dynamic target is normally a cell another unit
    // stands on, so a free cell on the way to it is searched for.
    if (isDynamic(entry)) {
        // The reachable-looking cell nearest the target; the move itself decides whether it is.
        const int reach = static_cast<int>(unit->effectiveMoveWithItems());
        const Position anchor = unit->position;
        // Starting from the present distance means only a cell that brings the unit nearer is
        // taken. If there is none, destination remains the target's own cell.
        int best = anchor.distanceTo(*target);
        for (int dc = -reach; dc <= reach; ++dc) {
            for (int dr = -reach; dr <= reach; ++dr) {
                // Keeps the search to a diamond: with a reach of 2, one column and one row away is
                // in, two columns and one row is out.
                if (std::abs(dr) + std::abs(dc) > reach) {
                    continue;
                }
                const Position candidate{anchor.row + dr, anchor.col + dc};
                if (!withinScriptBoard(candidate)) {
                    continue;
                }
                // The unit's own cell is let through, but it cannot win, as its distance is no
                // less than the starting best.
                if (candidate != anchor && state->unitsByCell.contains(candidate)) {
                    continue;
                }
                const int candidateDistance = candidate.distanceTo(*target);
                if (candidateDistance < best) {
                    best = candidateDistance;
                    destination = candidate;
                }
            }
        }
    }
    // An empty result from the game manager means the action was carried out, hence the negation
    // here and in the attacks.
    return !gameManager.moveUnit(unit, destination);
}

bool ScenarioAIController::_attack(const ScenarioAction& entry) {
    const UnitPtr unit = _findActingUnit(entry);
    // Covers an entry that names no unit as well as one whose named unit is not found.
    if (!unit) {
        return isDynamic(entry) && _attackWithAnyUnit(entry);
    }
    const std::optional<Position> target = _targetFor(entry, *unit);
    if (!target) {
        return false;
    }
    const UnitPtr defender = _unitAt(*target);
    if (!defender || attackDistance(unit->position, *target) > unit->attackRange) {
        return false;
    }
    return !gameManager.attackWithUnit(unit, defender, _manifestFor(entry, *unit));
}

bool ScenarioAIController::_attackWithAnyUnit(const ScenarioAction& entry) {
    const GameState* state = gameManager.gameState.get();
    if (!state) {
        return false;
    }
    // A refused attack changes nothing, but the walk must not depend on that.
    std::vector<UnitPtr> byCell;
    byCell.reserve(state->unitsByCell.size());
    for (const auto& [cell, unit] : state->unitsByCell) {
        byCell.push_back(unit);
    }
    for (const UnitPtr& unit : byCell) {
        // Units that have spent their battle turn are passed over, so the entry goes to one that
        // can still attack.
        if (!_isOwn(*unit) || hasActed(*unit)) {
            continue;
        }
        // Worked out afresh for each unit, since the closest or adjacent enemy depends on where
        // that unit stands.
        const std::optional<Position> target = _targetFor(entry, *unit);
        if (!target) {
            continue;
        }
        const UnitPtr defender = _unitAt(*target);
        // The owner test matters because closestAlly and myChampion pick units of the acting side.
        if (!defender || !_isEnemy(*defender) || attackDistance(unit->position, *target) > unit->attackRange) {
            continue;
        }
        // A refusal lets the next unit try; the first success ends the walk, so one entry makes at
        // most one attack.
        if (!gameManager.attackWithUnit(unit, defender, _manifestFor(entry, *unit))) {
            return true;
        }
    }
    return false;
}

// --- A unit's battle turn ---

bool ScenarioAIController::_isStandingOrder(const ScenarioAction& entry) {
    // The dynamic target is part of the definition: processBattleUnit dereferences targetType on
    // the strength of this test.
    const bool unitAction = entry.type == ScenarioActionType::move || entry.type == ScenarioActionType::attack;
    const bool namesNoUnit = !entry.unitId && !entry.unitInstanceId && !entry.unitAtPosition;
    return unitAction && namesNoUnit && isDynamic(entry);
}

bool ScenarioAIController::_namesUnit(const ScenarioAction& entry, const UnitOnBoard& unit) {
    if (entry.unitInstanceId) {
        return *entry.unitInstanceId == unit.instanceId;
    }
    // Compared with where the unit stands now, so after a move to {2, 3} a later entry must name
    // {2, 3} to reach the same unit.
    if (entry.unitAtPosition) {
        return *entry.unitAtPosition == unit.position;
    }
    return entry.unitId && *entry.unitId == unit.card->id;
}

QCoro::Task<bool> ScenarioAIController::processBattleUnit(UnitPtr unit) {
    const LifeGuard life = m_life.guard();
    if (!life || !unit || !gameManager.gameState) {
        co_return true;
    }
    const std::vector<ScenarioAction>& script = _script();

    // Standing orders: every unit of the side answers them, wherever the pointer is. A standing
    // move picks its target but makes no move.
    for (const ScenarioAction& entry : script) {
        // A unit that has already attacked passes over the standing orders but still goes on to
        // the named ones below.
        if (!_isStandingOrder(entry) || hasActed(*unit)) {
            continue;
        }
        const std::optional<Position> target = dynamicTarget(*unit, *entry.targetType);
        if (!target || entry.type != ScenarioActionType::attack) {
            continue;
        }
        const UnitPtr defender = _unitAt(*target);
        if (!defender || attackDistance(unit->position, *target) > unit->attackRange) {
            continue;
        }
        // A refusal moves on to the next standing order. Success ends the turn with the pointer
        // untouched, so the same order also serves the side's other units and later turns.
        if (!gameManager.attackWithUnit(unit, defender, _manifestFor(entry, *unit))) {
            _say("ran standing order " + entry.toString());
            co_return true;
        }
    }

    // Named orders, from the pointer on, at most one walk through the script.
    const auto size = static_cast<int64_t>(script.size());
    // The search uses its own index, so passing over entries for other units leaves the shared
    // pointer where it was.
    int64_t index = currentActionIndex;
    // With four entries, the pointer at 2 and looping on, the entries looked at are 2, 3, 0 and 1.
    // _advance() may set finished on the way, which ends the search early.
    for (int64_t looked = 0; looked < size && !finished; ++looked) {
        if (index >= size || index < 0) {
            if (!settings.loopActions) {
                break;
            }
            index = 0;
        }
        const ScenarioAction& entry = script[static_cast<std::size_t>(index)];
        const bool unitAction = entry.type == ScenarioActionType::move || entry.type == ScenarioActionType::attack;
        if (!unitAction || !_namesUnit(entry, *unit)) {
            ++index;
            continue;
        }
        // The pointer jumps to the entry being run, leaving behind those passed over on the way,
        // so that _advance() then steps on from here.
        currentActionIndex = index;
        const ScenarioAction current = entry;
        co_await _runEntry(current, life);
        if (!life) {
            co_return true;
        }
        _advance();
        // An attack entry ends the turn whether or not it succeeded; a move does not, so a move
        // followed by an attack for the same unit plays out in one turn.
        if (current.type == ScenarioActionType::attack) {
            co_return true;
        }
        // Keeps the search level with the pointer; where _advance() has wrapped to 0, the check at
        // the top of the loop does the same for the index.
        ++index;
    }
    co_return true;
}

} // namespace zd
