// GameManager's actions for moves, attack queries, tile upgrades, activated abilities and turn
// control. Every action returns its refusal text, changing nothing, or nothing on success.

#include "game/engine/game_manager.h"

#include "animation/game_animation_helper.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/core/systems/push_placement.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/number_format.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace zd {

namespace {

// How long an activated ability that paid mana shows its cast effect before its payoff.
constexpr int64_t kAbilityPayoffDelayMs = 750;

// A unit with an owner and no feral behaviour answers to its owner only; neutral and feral units
// move and fight for whoever acts for them.
bool answersToOwner(const UnitOnBoard& unit) { return unit.owner.has_value() && !unit.feralBehavior.has_value(); }

bool ownedByPlayer1(const UnitOnBoard& unit) { return unit.owner == Player::player1; }

// Whether the unit could strike now at all: it has not attacked, is not tapped and has an attack.
bool mayStrike(const UnitOnBoard& unit) { return !unit.hasAttacked && !unit.isTapped && unit.canDeclareAttacks(); }

// Shown after a pause of the match, unless the match was closed meanwhile.
QCoro::Task<void> showLater(LifeGuard match, int64_t ms, std::function<void()> show) {
    co_await pause(ms, match);
    if (match) {
        show();
    }
}

void addMessage(GameState& state, const std::string& line) { state.messages.push_back(line); }

// The one card chosen for an ability's discard cost, as the ability rules take it.
std::vector<CardModelPtr> discardsOf(CardModelPtr card) {
    std::vector<CardModelPtr> cards;
    if (card) {
        cards.push_back(std::move(card));
    }
    return cards;
}

} // namespace

std::optional<std::string> GameManager::_checkUnitOnBoard(const std::shared_ptr<UnitOnBoard>& unit) const {
    if (!gameState) {
        return "Game not initialized";
    }
    // A unit taken off the board, or a stale copy a peer names, must not act.
    const UnitOnBoardPtr* registered = unit ? gameState->unitsById.get(unit->instanceId) : nullptr;
    if (registered == nullptr || registered->get() != unit.get() || unit->currentHp < 1) {
        return "Unit is not on the board";
    }
    return std::nullopt;
}

// --- Phases and turn control ---

bool GameManager::isInSetup() const { return gameState && gameState->phase == GamePhase::setup; }

bool GameManager::isInMulliganPhase() const { return gameState && gameState->phase == GamePhase::mulligan; }

std::optional<CardActivationDisplayInfo> GameManager::getActivationDisplayInfo(Player viewer) const {
    if (!gameState) {
        return std::nullopt;
    }
    return activationManager->getDisplayInfo(*gameState, viewer);
}

std::optional<std::string> GameManager::demolishWall(std::shared_ptr<UnitOnBoard> wall) {
    if (auto refusal = _checkUnitOnBoard(wall)) {
        return refusal;
    }
    return gameState->demolishWall(std::move(wall), gameState->currentPlayer);
}

void GameManager::skipBattleAction() { turnManager->skipBattleAction(); }

void GameManager::completeBattleAction() { turnManager->completeBattleAction(); }

std::vector<std::shared_ptr<UnitOnBoard>> GameManager::battleOrder() const { return turnManager->battleOrder(); }

int64_t GameManager::currentBattleIndex() const { return turnManager->currentBattleIndex; }

void GameManager::endTurn() {
    if (!gameState || gameState->phase == GamePhase::gameOver || gameState->phase == GamePhase::setup) {
        return;
    }
    turnManager->endMainPhase();
}

// --- Moves ---

std::optional<std::string> GameManager::moveUnit(std::shared_ptr<UnitOnBoard> unit, const Position& target) {
    if (auto refusal = _checkUnitOnBoard(unit)) {
        return refusal;
    }
    GameState& state = *gameState;
    if (answersToOwner(*unit) && *unit->owner != state.currentPlayer) {
        return "Not your unit";
    }
    if (state.phase != GamePhase::battlePhase) {
        return "Can only move units during Battle Phase";
    }
    if (turnManager->currentBattleUnit.get() != unit.get()) {
        return "Not this unit's turn in battle phase";
    }
    if (unit->hasStatus("immobilized")) {
        return "Unit is immobilized";
    }
    if (!unit->canMove()) {
        return "Unit has already moved this turn";
    }
    // The board alone would take any free cell; a replayed move is held to the unit's reach.
    if (!Pathfinder(state).reachable(*unit)->contains(target)) {
        return "Cannot move unit there";
    }
    // The move is told to the log's side when it makes the unit out where it left or where it
    // arrives, each cell named only where it did.
    const std::optional<std::string> leftFrom = cellTextForLog(state, *unit);
    if (!state.moveUnit(unit, target)) {
        return "Cannot move unit there";
    }
    state.calculateVisionForBothSides();
    recalculateAuras();

    const std::optional<std::string> arrivedAt = cellTextForLog(state, *unit);
    if (leftFrom || arrivedAt) {
        const std::string& name = unit->card->name;
        addMessage(state, name + " moved to " + unit->position.toString());
        if (GameActionLog* log = state.structuredLog.data()) {
            log->logMovement(name, leftFrom, arrivedAt, ownedByPlayer1(*unit), unit->card);
        }
    }
    return std::nullopt;
}

std::optional<PathResult> GameManager::getPathTo(const std::shared_ptr<UnitOnBoard>& unit, const Position& target,
                                                 std::optional<Player> asSeenBy) const {
    if (_checkUnitOnBoard(unit) || !unit->canMove()) {
        return std::nullopt;
    }
    const Pathfinder search = asSeenBy ? Pathfinder(*gameState, *asSeenBy) : Pathfinder(*gameState);
    PathResult result = search.findPath(*unit, target);
    if (!result.found) {
        return std::nullopt;
    }
    return result;
}

std::vector<Position> GameManager::getValidMovePositions(const std::shared_ptr<UnitOnBoard>& unit,
                                                         std::optional<Player> asSeenBy) const {
    if (_checkUnitOnBoard(unit) || !unit->canMove() || gameState->phase != GamePhase::battlePhase ||
        turnManager->currentBattleUnit.get() != unit.get()) {
        return {};
    }
    // The same search answers the move that follows, as long as nothing on the board changes.
    const Pathfinder search = asSeenBy ? Pathfinder(*gameState, *asSeenBy) : Pathfinder(*gameState);
    return search.reachable(*unit)->cells();
}

// --- Attack queries ---

std::vector<std::shared_ptr<UnitOnBoard>>
GameManager::getValidAttackTargets(const std::shared_ptr<UnitOnBoard>& attacker) const {
    std::vector<std::shared_ptr<UnitOnBoard>> targets;
    if (_checkUnitOnBoard(attacker) || !mayStrike(*attacker) || gameState->phase != GamePhase::battlePhase ||
        turnManager->currentBattleUnit.get() != attacker.get()) {
        return targets;
    }
    const GameState& state = *gameState;
    // A neutral attacker sees with its own eyes; no recorded sight means it sees nothing. The
    // sight is looked up once, and the tests go from the cheapest to the walk of the attacker's
    // manifests; all of them only read, so the order changes no answer.
    const CellSet* ownSight = attacker->owner ? state.visiblePositions.get(*attacker->owner) : nullptr;
    const OrderedHashSet<Position>* neutralSight =
        attacker->owner ? nullptr : state.neutralVision.get(attacker->instanceId);
    const auto seen = [&](const Position& cell) {
        return ownSight != nullptr ? ownSight->contains(cell) : neutralSight != nullptr && neutralSight->contains(cell);
    };
    const bool sparesAllies = answersToOwner(*attacker);
    // A unit of the attacker's own side is its ally exactly when that side has a state
    // (GameState::unitsAllied), the same for every unit of the side: asked once.
    const bool ownSideAllied = sparesAllies && state.playerStateOrNull(attacker->owner) != nullptr;
    // No manifest reaches past the longest range (UnitOnBoard::canAttackUnit), so a one-cell unit
    // farther than that from a one-cell attacker is no target: it is passed over before any look
    // at its cell, its side or the attacker's manifests. An attacker without a manifest reaches none.
    if (attacker->basicAttackManifests.empty()) {
        return targets;
    }
    int64_t longestRange = 0;
    for (const std::string& manifest : attacker->basicAttackManifests) {
        longestRange = std::max(longestRange, attacker->getAttackRangeForManifest(manifest));
    }
    // Between two one-cell units the attack distance is their Manhattan distance
    // (Position::attackDistanceTo), worked out here in line.
    const bool oneCellAttacker = attacker->width <= 1 && attacker->height <= 1;
    const Position from = attacker->position;
    const auto outOfReach = [&](const UnitOnBoard& candidate) {
        return oneCellAttacker && candidate.width <= 1 && candidate.height <= 1 &&
               std::abs(candidate.position.row - from.row) + std::abs(candidate.position.col - from.col) > longestRange;
    };
    for (const auto& [id, candidate] : state.unitsById) {
        // The attacker is the unit kept under its id (checked above) and the ids are the keys of
        // the units, one unit an id: the attacker is told from the others by its address.
        if (!candidate || candidate.get() == attacker.get() || candidate->currentHp < 1 || outOfReach(*candidate)) {
            continue;
        }
        const bool ownSide = candidate->owner == attacker->owner;
        if ((sparesAllies && ownSide && ownSideAllied) || !seen(candidate->position)) {
            continue;
        }
        if (sparesAllies && !ownSide && state.unitsAllied(*attacker, *candidate)) {
            continue;
        }
        // A unit the attacker's side cannot make out on a seen cell (stealth, invisibility, a
        // bush) is no target either: the side would learn of it from the list.
        if (attacker->canAttackUnit(*candidate) && !state.isUnitConcealed(*candidate, attacker->owner)) {
            targets.push_back(candidate);
        }
    }
    return targets;
}

std::vector<Position> GameManager::getAttackableTileUpgradePositions(const std::shared_ptr<UnitOnBoard>& unit) const {
    std::vector<Position> cells;
    if (_checkUnitOnBoard(unit) || !mayStrike(*unit) || gameState->phase != GamePhase::battlePhase ||
        turnManager->currentBattleUnit.get() != unit.get() || !unit->owner) {
        return cells;
    }
    const GameState& state = *gameState;
    const CellSet* sight = state.visiblePositions.get(*unit->owner);
    if (sight == nullptr) {
        return cells; // a side that sees nothing has no upgrade in sight
    }
    const auto attackable = [&](const Position& cell, const Tile& tile) {
        return tile.upgrade && sight->contains(cell) && !state.unitsByCell.contains(cell) &&
               unit->canAttackPosition(cell);
    };
    const auto walkAllTiles = [&]() {
        cells.clear();
        for (const auto& [cell, tile] : state.tiles) {
            if (attackable(cell, tile)) {
                cells.push_back(cell);
            }
        }
    };
    // No manifest reaches past the longest range, so only the cells within that many steps of the
    // footprint can hold an answer: they are looked at instead of every tile when they are fewer.
    // The answer keeps the tiles' order, which only matters once two cells are found; then the
    // tiles are walked after all.
    if (unit->basicAttackManifests.empty()) {
        return cells;
    }
    int64_t reach = 0;
    for (const auto& manifest : unit->basicAttackManifests) {
        reach = std::max(reach, unit->getAttackRangeForManifest(manifest));
    }
    reach = std::min<int64_t>(reach, int64_t{1} << 16); // past any board: the tiles are walked

    const std::vector<Position> footprint = unit->getOccupiedPositions();
    const auto [minRow, maxRow] = std::minmax_element(
        footprint.begin(), footprint.end(), [](const Position& a, const Position& b) { return a.row < b.row; });
    const auto [minCol, maxCol] = std::minmax_element(
        footprint.begin(), footprint.end(), [](const Position& a, const Position& b) { return a.col < b.col; });
    const int64_t rows = int64_t{maxRow->row} - minRow->row + 1 + 2 * reach;
    const int64_t cols = int64_t{maxCol->col} - minCol->col + 1 + 2 * reach;
    if (rows * cols >= static_cast<int64_t>(state.tiles.size())) {
        walkAllTiles();
        return cells;
    }
    for (int64_t row = minRow->row - reach; row <= maxRow->row + reach; ++row) {
        for (int64_t col = minCol->col - reach; col <= maxCol->col + reach; ++col) {
            const Position cell(static_cast<int>(row), static_cast<int>(col));
            const Tile* tile = state.tiles.get(cell);
            if (tile != nullptr && attackable(cell, *tile)) {
                cells.push_back(cell);
            }
        }
    }
    if (cells.size() > 1) {
        walkAllTiles();
    }
    return cells;
}

// --- Tile upgrades ---

QCoro::Task<std::optional<std::string>> GameManager::attackTileUpgrade(std::shared_ptr<UnitOnBoard> unit,
                                                                       Position position) {
    // A replayed attack is held to the same turn rules as an attack on a unit.
    if (auto refusal = _checkUnitOnBoard(unit)) {
        co_return refusal;
    }
    GameState& state = *gameState;
    if (answersToOwner(*unit) && *unit->owner != state.currentPlayer) {
        co_return std::string("Not your unit");
    }
    if (state.phase != GamePhase::battlePhase) {
        co_return std::string("Can only attack during Battle Phase");
    }
    if (turnManager->currentBattleUnit.get() != unit.get()) {
        co_return std::string("Not this unit's turn in battle phase");
    }
    Tile* tile = state.getTile(position);
    if (tile == nullptr || !tile->upgrade) {
        co_return std::string("No tile upgrade at target");
    }
    if (!mayStrike(*unit)) {
        co_return std::string("Unit cannot attack");
    }
    if (!unit->canAttackPosition(position)) {
        co_return std::string("Target out of range");
    }
    const std::optional<std::string> manifest = unit->selectBestManifestForTarget(position);
    const int64_t power = manifest ? unit->getEffectiveManifestAtk(*manifest) : 0;
    if (power < 1) {
        co_return std::string("Unit has no attack power");
    }

    TileUpgrade& upgrade = *tile->upgrade;
    const bool destroyed = upgrade.takeDamage(power);
    unit->hasAttacked = true;
    if (m_hitsplatController) {
        const std::string targetId = "tile_upgrade_" + formatNumber(position.row) + "_" + formatNumber(position.col);
        m_hitsplatController->showDamage(power, position, targetId, manifest, unit->instanceId);
    }
    const std::string& name = unit->card->name;
    if (destroyed) {
        if (m_vfxController) {
            m_vfxController->play("unit_death", position);
        }
        addMessage(state, name + " destroyed the " + upgrade.displayName() + " at " + position.toString() + "!");
        tile->upgrade.reset();
        state.noteTerrainChange();
        state.calculateVisionForBothSides();
    } else {
        addMessage(state, name + " attacked " + upgrade.displayName() + " at " + position.toString() + " (" +
                              formatNumber(upgrade.hp) + "/" + formatNumber(upgrade.maxHp) + " HP remaining)");
    }
    co_return std::nullopt;
}

// --- Activated abilities ---

std::optional<std::string> GameManager::_checkAbilityUse(const std::shared_ptr<UnitOnBoard>& unit,
                                                         int64_t abilityIndex) const {
    if (auto refusal = _checkUnitOnBoard(unit)) {
        return refusal;
    }
    // The costs come out of the owner's hand, Flow and gold: only the owner may pay them.
    if (unit->owner && *unit->owner != gameState->currentPlayer) {
        return "Not your unit";
    }
    const AbilityCheckResult check =
        activatedAbilitySystem.canUseAbility(*unit, abilityIndex, *gameState, gameState->phase);
    if (!check.canUse) {
        return check.reason.value_or("Cannot use ability");
    }
    return std::nullopt;
}

std::vector<ActivatedAbility> GameManager::getUnitActivatedAbilities(const std::shared_ptr<UnitOnBoard>& unit) const {
    return unit ? ActivatedAbilitySystem::getActivatedAbilities(*unit) : std::vector<ActivatedAbility>{};
}

std::optional<std::string> GameManager::useActivatedAbility(std::shared_ptr<UnitOnBoard> unit, int64_t abilityIndex,
                                                            CardModelPtr cardToDiscard) {
    if (auto refusal = _checkAbilityUse(unit, abilityIndex)) {
        return refusal;
    }
    const AbilityUseResult result =
        activatedAbilitySystem.useAbility(*unit, abilityIndex, *gameState, discardsOf(std::move(cardToDiscard)));
    if (!result.success) {
        return result.message;
    }
    _showActivatedAbility(*unit, result);
    return std::nullopt;
}

void GameManager::_showActivatedAbility(const UnitOnBoard& unit, const AbilityUseResult& result) {
    GameState& state = *gameState;
    const CardModelPtr& card = unit.card;
    const std::string& name = card->name;
    const bool isPlayer1 = ownedByPlayer1(unit);
    GameActionLog* log = state.structuredLog.data();
    const Position cell = unit.position;
    const bool paidMana = result.manaSpent >= 1;

    // The ability's own line.
    addMessage(state, result.message);
    if (log) {
        log->logEffect(result.message, isPlayer1, card);
    }

    // Its visual effect: the card's own, else one for what it gave; an ability that paid mana
    // shows its cast effect first.
    std::string payoff;
    if (const auto named = card->activatedAbilityVfxId()) {
        payoff = *named;
    } else if (result.hpHealed >= 1) {
        payoff = "heal_burst";
    } else if (result.cardsDrawn >= 1) {
        payoff = "card_draw_gold";
    } else {
        payoff = "blood_sacrifice";
    }
    if (m_vfxController) {
        VfxController* vfx = m_vfxController.get();
        if (!paidMana) {
            vfx->play(payoff, cell);
        } else {
            vfx->play(card->activatedAbilityCastVfxId().value_or("holy_light"), cell);
            detach(showLater(m_context->guard(), kAbilityPayoffDelayMs,
                             [vfx, payoff, cell]() { vfx->play(payoff, cell); }),
                   "activatedAbilityPayoff");
        }
    }

    // Flow gained and cards drawn.
    if (result.flowGained > 0) {
        addMessage(state, name + " gained " + formatNumber(result.flowGained) + " flow");
        if (log) {
            log->logFlowChange(result.flowGained, isPlayer1, card);
        }
    }
    if (result.cardsDrawn > 0) {
        const std::string line = name + ": " + getPlayerName(unit.owner.value_or(Player::player2)) + " drew " +
                                 formatNumber(result.cardsDrawn) + " card" + (result.cardsDrawn == 1 ? "" : "s");
        addMessage(state, line);
        if (log) {
            log->logEffect(line, isPlayer1, card);
        }
    }

    // The hit points it cost, the mana it spent and what it healed, as floating numbers; the
    // heal after the cast effect when mana was paid.
    if (m_hitsplatController) {
        if (result.hpSacrificed > 0) {
            m_hitsplatController->showRawDamage(result.hpSacrificed, cell, unit.instanceId);
        }
        if (result.manaSpent > 0) {
            m_hitsplatController->showManaLoss(result.manaSpent, cell, unit.instanceId);
        }
        if (result.hpHealed > 0) {
            HitsplatController* hitsplats = m_hitsplatController.get();
            const int64_t healed = result.hpHealed;
            const std::string unitId = unit.instanceId;
            if (!paidMana) {
                hitsplats->showHealing(healed, cell, unitId);
            } else {
                detach(showLater(m_context->guard(), kAbilityPayoffDelayMs,
                                 [hitsplats, healed, cell, unitId]() { hitsplats->showHealing(healed, cell, unitId); }),
                       "activatedAbilityHeal");
            }
        }
    }
    if (result.hpHealed > 0) {
        const std::string line = name + " healed " + formatNumber(result.hpHealed) + " HP";
        addMessage(state, line);
        if (log) {
            log->logEffect(line, isPlayer1, card);
        }
    }
}

std::vector<Position> GameManager::getValidActivatedAbilityPlacements(const std::shared_ptr<UnitOnBoard>& unit,
                                                                      int64_t abilityIndex) const {
    if (_checkUnitOnBoard(unit)) {
        return {};
    }
    const auto abilities = ActivatedAbilitySystem::getActivatedAbilities(*unit);
    if (abilityIndex < 0 || abilityIndex >= static_cast<int64_t>(abilities.size()) ||
        abilities[static_cast<size_t>(abilityIndex)].effect != "summon_token") {
        return {};
    }
    return BattleAbilitySystem::getValidTokenPlacements(*unit, *gameState);
}

std::optional<std::string> GameManager::useActivatedAbilityWithPlacement(std::shared_ptr<UnitOnBoard> unit,
                                                                         int64_t abilityIndex, const Position& position,
                                                                         CardModelPtr cardToDiscard) {
    if (auto refusal = _checkAbilityUse(unit, abilityIndex)) {
        return refusal;
    }
    GameState& state = *gameState;
    // The cell, the token id and the token card, checked before anything is paid.
    const ActivatedAbility ability =
        ActivatedAbilitySystem::getActivatedAbilities(*unit)[static_cast<size_t>(abilityIndex)];
    const std::vector<Position> cells = BattleAbilitySystem::getValidTokenPlacements(*unit, state);
    if (std::find(cells.begin(), cells.end(), position) == cells.end()) {
        return "Invalid placement position";
    }
    const std::optional<std::string> tokenId = ability.tokenId();
    if (!tokenId) {
        return "No token ID specified in ability";
    }
    const CardModelPtr tokenCard = getTokenCardById(*tokenId);
    if (!tokenCard) {
        return "Token card not found: " + *tokenId;
    }
    // The free neighbour was tested for the anchor alone: a larger token must fit whole, or the
    // costs would be paid for a token that never arrives.
    auto token = std::make_shared<UnitOnBoard>(tokenCard, std::string(), unit->owner, position);
    if (!pushPlacementPredicate(state, *token)(position)) {
        return "Invalid placement position";
    }
    // The costs.
    const AbilityUseResult result =
        activatedAbilitySystem.useAbility(*unit, abilityIndex, state, discardsOf(std::move(cardToDiscard)));
    if (!result.success) {
        return result.message;
    }
    // The token on its cell, told in the messages and the action log, with its summon effect.
    const std::string ownerName = unit->owner ? std::string(toString(*unit->owner)) : std::string("neutral");
    token->instanceId = state.generateInstanceId(ownerName + "_token");
    token->applyCardPassives();
    state.placeUnit(token, position);
    const std::string line = unit->card->name + " summoned " + tokenCard->name + " at " + position.toString();
    addMessage(state, line);
    if (animationHelper) {
        detach(animationHelper->playSummonVfx(tokenCard, position), "tokenSummonVfx");
    }
    state.calculateVisionForBothSides();
    // After the sight is worked out again: the entry names the cell only to a side that sees
    // the token there.
    if (GameActionLog* log = state.structuredLog.data()) {
        log->logSummon(tokenCard->name, cellTextForLog(state, *token), ownedByPlayer1(*unit), tokenCard);
    }
    recalculateAuras();
    return std::nullopt;
}

} // namespace zd
