// The battle phase on the screen: the start of each unit's battle turn, and the local player's
// battle commands that are not board taps (wait, the attack type, the battle ability with its
// cost chooser and targeting).

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"

#include <algorithm>
#include <utility>

namespace zd {

namespace {

// Tracks the unit whose battle turn it is in waitingBattleUnit, mirrored in the state as
// activeBattleUnit, and turns the person's commands into engine calls. handleBattlePhaseUnitTurn
// sets both, then handleWaitingForBattleAction runs once the engine wants an action and passes for
// a unit that has none. An ability is either used at once or goes through a cost choice, a
// targeting step or both, ending in executeBattleAbility. A finished action is broadcast, reported
// to the engine and followed by clearing the selection, both unit references and the popup anchor.
// Coroutines and posted callbacks take a LifeGuard, because the controller may be gone when they
// resume.
constexpr const char* kTag = "[UnifiedGameController] ";

// Builds the keyed form a network message carries: row 2, column 5 becomes row=2, col=5.
MessagePosition messagePosition(const Position& position) {
    return MessagePosition{{"row", position.row}, {"col", position.col}};
}

} // namespace

// Does not wait for the person: it records the unit, prepares what the screen shows and returns.
// Passing a unit with no action is left to handleWaitingForBattleAction.
void UnifiedGameController::handleBattlePhaseUnitTurn(UnitPtr unit) {
    if (!unit || isDisposed) {
        return;
    }
    waitingBattleUnit = unit;
    state->activeBattleUnit = unit;
    // A person plays the unit here (a remote player's unit is the peer's to select).
    const bool localHuman = _isHumanSide(unit->owner) && !config.isPlayerRemote(playerNumber(unit->owner));
    // A unit with nothing to do gets no popup: it passes once the engine waits for it.
    const bool offersActions = localHuman && _hasPossibleBattleAction(unit);
    if (offersActions) {
        // The old anchor is dropped before the selection changes, so the popup cannot appear where
        // the previous unit's stood. The empty value is also what the posted callback below tests.
        selectionPopupRect.reset();
        state->selectUnit(unit, false);
    } else if (const GameState* gameState = gameManager->gameState.get()) {
        // The acting unit's card is shown only to a viewer who makes the unit out, and to a person
        // only for a unit of its own: an enemy's turn does not replace what the person chose.
        const bool followed =
            state->isSpectatorMode || (_isHumanSide(unit->owner) && !config.isPlayerRemote(playerNumber(unit->owner)));
        // Being followed is not enough: the unit must also be visible to the player whose vision
        // the screen uses, so a spectator's card view does not reveal a hidden unit.
        if (followed && gameState->isUnitSeenBy(*unit, state->visionPlayer())) {
            const std::string owner = unit->owner ? gameManager->getPlayerName(*unit->owner) : "Neutral";
            state->setViewingCard(unit->card, owner);
        }
    }
    notifyListeners();
    if (offersActions) {
        // Once the frame is drawn, the popup may anchor on the selected unit.
        const LifeGuard life = m_life.guard();
        postToLoop([this, life, unit]() {
            // Redraws only if the anchor is still unset and this unit is still the selected one. A
            // selection changed in the meantime, or an anchor already found, makes the extra frame
            // pointless.
            if (life && !isDisposed && !selectionPopupRect && state->selectedUnit() == unit) {
                notifyListeners();
            }
        });
    }
}

// A yes keeps the turn open for the person and a no lets it be passed automatically, so cases that
// cannot be judged here lean towards yes. The exception is a match without a game state, which
// answers no.
bool UnifiedGameController::_hasPossibleBattleAction(const UnitPtr& unit) const {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return false;
    }
    // The rules answer only for the acting unit of a battle phase; anything else is left to the
    // person.
    if (gameState->phase != GamePhase::battlePhase || gameManager->turnManager->currentBattleUnit != unit) {
        return true;
    }
    // Movement needs both the unit's ability to move and at least one reachable cell; a mobile
    // unit that is boxed in falls through to the check for other actions.
    if (unit->canMove() && !gameManager->getValidMovePositions(unit).empty()) {
        return true;
    }
    return _canStillAct(unit);
}

// Acts only for a unit of a person at this program. Computer and remote units return early, since
// their actions come from elsewhere.
void UnifiedGameController::handleWaitingForBattleAction() {
    const UnitPtr unit = waitingBattleUnit;
    if (!unit || isDisposed || !_isHumanSide(unit->owner) || config.isPlayerRemote(playerNumber(unit->owner))) {
        return;
    }
    if (_hasPossibleBattleAction(unit)) {
        // The turn's start hooks may have given it something to do after all.
        if (state->selectedUnit() != unit) {
            state->selectUnit(unit, false);
            notifyListeners();
        }
        return;
    }
    // The engine starts listening for the action right after this hook: wait as WAIT does, one
    // loop step later.
    const LifeGuard life = m_life.guard();
    postToLoop([this, life, unit]() {
        // By the time this runs the turn may have ended or moved to another unit. Comparing with
        // the captured unit keeps a late callback from passing someone else's turn.
        if (life && !isDisposed && waitingBattleUnit == unit) {
            logLine(std::string(kTag) + unit->card->name + " has no possible action, passing");
            _passBattleTurn();
        }
    });
}

// The WAIT command is ignored while a phase announcement or the activation overlay is up, and when
// no unit is waiting. The automatic pass calls _passBattleTurn directly and skips the first two
// checks.
void UnifiedGameController::onWaitBattleAction() {
    if (announcingPhase || showActivationOverlay || !waitingBattleUnit) {
        return;
    }
    _passBattleTurn();
}

void UnifiedGameController::_passBattleTurn() {
    // Sent before the engine is told to move on, so the pass precedes any message that follows
    // from the next step.
    broadcastLocalAction(GameActionMessage({.action = "skip_battle"}));
    gameManager->skipBattleAction();
    state->clearSelection(true);
    waitingBattleUnit.reset();
    state->activeBattleUnit.reset();
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::onAttackTypeSelected(const std::string& attackType) {
    state->selectAttackType(attackType);
    notifyListeners();
}

// Checks the turn, then the engine's permission, then the ability itself, and picks one branch by
// its kind. Only the last branch uses the ability here; the others open a chooser or targeting and
// leave the unit's turn open.
QCoro::Task<void> UnifiedGameController::onUseBattleAbility(UnitPtr unit) {
    const LifeGuard life = m_life.guard();
    if (announcingPhase || !unit) {
        co_return;
    }
    if (unit != waitingBattleUnit) {
        _showMessage("Not this unit's turn");
        co_return;
    }
    const BattleAbilityCheckResult check = gameManager->canUseBattleAbility(*unit);
    if (!check.canUse) {
        _showMessage(check.reason.value_or("Cannot use battle ability"));
        co_return;
    }
    const std::optional<BattleAbility> ability = gameManager->getUnitBattleAbility(*unit);
    if (!ability) {
        _showMessage("Unit has no battle ability");
        co_return;
    }
    // Tested first, so an ability with a variable cost that also needs a target asks for the
    // amount now and gets its targeting from onAbilityCostSelected.
    if (ability->isVariableCost) {
        state->showingAbilityCostSelection = true;
        state->battleAbilityUnit = unit;
        logLine(std::string(kTag) + "Variable-cost ability - showing cost selection popup");
    } else if (ability->requiresTargeting()) {
        std::vector<UnitPtr> targets = gameManager->getBattleAbilityTargets(*unit);
        if (targets.empty()) {
            _showMessage("No valid targets in range");
            co_return;
        }
        // Counted before the list is moved into the state, since a moved-from vector can no longer
        // be relied on for its size.
        const std::size_t count = targets.size();
        state->startBattleAbilityUnitTargeting(unit, std::move(targets));
        logLine(std::string(kTag) + "Battle ability unit targeting started - " + std::to_string(count) +
                " valid targets");
    } else if (ability->requiresDirectionSelection()) {
        std::vector<Position> cells = gameManager->getBattleAbilityLinePositions(*unit);
        if (cells.empty()) {
            _showMessage("No valid directions for ability");
            co_return;
        }
        const std::size_t count = cells.size();
        state->startBattleAbilityTargeting(unit, std::move(cells));
        logLine(std::string(kTag) + "Line AOE direction targeting started - " + std::to_string(count) + " tiles");
    } else if (ability->requiresPlacement()) {
        std::vector<Position> cells = gameManager->getBattleAbilityPlacements(*unit);
        if (cells.empty()) {
            _showMessage("No valid placement positions");
            co_return;
        }
        const std::size_t count = cells.size();
        state->startBattleAbilityTargeting(unit, std::move(cells));
        logLine(std::string(kTag) + "Battle ability tile targeting started - " + std::to_string(count) +
                " valid positions");
    } else {
        // A named task: no temporary of the call lives across the wait.
        QCoro::Task<std::optional<std::string>> usingAbility = gameManager->useBattleAbility(unit);
        const std::optional<std::string> error = co_await std::move(usingAbility);
        // The guard is tested before isDisposed, because that flag is a member and may not be read
        // once the controller is gone.
        if (!life || isDisposed) {
            co_return;
        }
        // A refusal leaves waitingBattleUnit set and broadcasts nothing, so the unit can still
        // take another action and the peer never hears of the attempt.
        if (error) {
            _showMessage(*error);
            notifyListeners();
            co_return;
        }
        broadcastLocalAction(GameActionMessage({.action = "battle_ability", .unitId = unit->instanceId}));
        gameManager->completeBattleAction();
        state->clearSelection(true);
        waitingBattleUnit.reset();
        state->activeBattleUnit.reset();
        selectionPopupRect.reset();
        logLine(std::string(kTag) + "Self-only battle ability executed successfully");
    }
    notifyListeners();
}

// Second step of a variable-cost ability: stores the amount, then branches by kind as
// onUseBattleAbility does. The unit comes from battleAbilityUnit, set when the chooser opened.
void UnifiedGameController::onAbilityCostSelected(int64_t amount) {
    state->showingAbilityCostSelection = false;
    state->selectedAbilityCost = amount;
    const UnitPtr unit = state->battleAbilityUnit;
    const std::optional<BattleAbility> ability = unit ? gameManager->getUnitBattleAbility(*unit) : std::nullopt;
    if (!ability) {
        return;
    }
    // Drops the amount and the unit together, so a choice that leads nowhere does not leave a
    // stale cost for the next ability.
    const auto noTargets = [this](const std::string& text) {
        _showMessage(text);
        state->selectedAbilityCost.reset();
        state->battleAbilityUnit = nullptr;
    };
    if (ability->requiresTargeting()) {
        std::vector<UnitPtr> targets = gameManager->getBattleAbilityTargets(*unit);
        if (targets.empty()) {
            noTargets("No valid targets in range");
        } else {
            const std::size_t count = targets.size();
            state->startBattleAbilityUnitTargeting(unit, std::move(targets));
            logLine(std::string(kTag) + "Variable-cost ability (" + std::to_string(amount) + " Flow) - targeting " +
                    std::to_string(count) + " valid targets");
        }
    } else if (ability->requiresDirectionSelection() || ability->requiresPlacement()) {
        // The chosen amount stays in selectedAbilityCost until the targeting tap uses it.
        const bool line = ability->requiresDirectionSelection();
        std::vector<Position> cells =
            line ? gameManager->getBattleAbilityLinePositions(*unit) : gameManager->getBattleAbilityPlacements(*unit);
        if (cells.empty()) {
            noTargets(line ? "No valid directions for ability" : "No valid placement positions");
        } else {
            const std::size_t count = cells.size();
            state->startBattleAbilityTargeting(unit, std::move(cells));
            logLine(std::string(kTag) + "Variable-cost ability (" + std::to_string(amount) + " Flow) - " +
                    (line ? "direction" : "tile") + " targeting " + std::to_string(count) + " tiles");
        }
    } else {
        // An ability on the unit itself: used at its own cell with the chosen amount.
        state->startBattleAbilityTargeting(unit, {unit->position});
        detach(executeBattleAbility(unit->position), "executeBattleAbility");
    }
    notifyListeners();
}

// Nothing has been paid or sent at this point, so forgetting the choice is enough.
// waitingBattleUnit is untouched and the unit's turn goes on.
void UnifiedGameController::onAbilityCostCancelled() {
    state->showingAbilityCostSelection = false;
    state->selectedAbilityCost.reset();
    state->battleAbilityUnit = nullptr;
    notifyListeners();
}

// Checks the tapped cell, settles the discard cost, closes the targeting and then waits for the
// engine. The turn is completed only if the engine reports no error.
QCoro::Task<void> UnifiedGameController::executeBattleAbility(Position position) {
    const LifeGuard life = m_life.guard();
    const UnitPtr unit = state->battleAbilityUnit;
    if (!unit) {
        state->cancelBattleAbilityTargeting();
        co_return;
    }
    if (state->isBattleAbilityUnitTargeting) {
        const GameState* gameState = gameManager->gameState.get();
        const UnitPtr* standing = gameState ? gameState->unitsByCell.get(position) : nullptr;
        // An empty cell yields a null pointer and is refused before the dereference. Targeting
        // stays open after a wrong tap, so the person can try another cell.
        if (!standing || !state->isValidBattleAbilityTarget(**standing)) {
            _showMessage("Invalid target");
            notifyListeners();
            co_return;
        }
    } else if (!state->isValidBattleAbilityPosition(position)) {
        _showMessage("Invalid position");
        notifyListeners();
        co_return;
    }
    const std::optional<BattleAbility> ability = gameManager->getUnitBattleAbility(*unit);
    CardModelPtr discard;
    if (ability && ability->costType == "discard_card") {
        const GameState* gameState = gameManager->gameState.get();
        const PlayerState* owner = gameState ? gameState->playerStateOrNull(unit->owner) : nullptr;
        // A unit with no player state behind it is treated like an empty hand: the cost cannot be
        // met and targeting ends.
        if (!owner || owner->hand.empty()) {
            _showMessage("No cards to discard");
            state->cancelBattleAbilityTargeting();
            notifyListeners();
            co_return;
        }
        // The first card in hand pays the cost; the person is not asked to choose. It is handed to
        // the engine rather than removed here.
        discard = owner->hand.front();
    }
    // Copied out before the targeting is cancelled, so the engine call does not depend on what the
    // cancel leaves in the state.
    const std::optional<int64_t> amount = state->selectedAbilityCost;
    state->cancelBattleAbilityTargeting();
    notifyListeners();
    QCoro::Task<std::optional<std::string>> usingAbility =
        gameManager->useBattleAbility(unit, discard, position, amount);
    const std::optional<std::string> error = co_await std::move(usingAbility);
    if (!life || isDisposed) {
        co_return;
    }
    // The chosen Flow amount travels in cardIndex: 3 Flow spent on row 2, column 4 goes out as
    // cardIndex 3 with that position. Without a chosen amount cardIndex stays empty, and cardId is
    // filled only when a card was discarded.
    if (!error) {
        // The discarded card travels by id, so the peer discards that very card.
        broadcastLocalAction(
            GameActionMessage({.action = "battle_ability",
                               .cardIndex = amount,
                               .position = messagePosition(position),
                               .unitId = unit->instanceId,
                               .cardId = discard ? std::optional<std::string>(discard->id) : std::nullopt}));
        gameManager->completeBattleAction();
        state->cancelBattleAbilityTargeting();
        state->clearSelection(true);
        waitingBattleUnit.reset();
        state->activeBattleUnit.reset();
        selectionPopupRect.reset();
        logLine(std::string(kTag) + "Battle ability executed successfully at " + position.toString());
    } else {
        // The targeting closes but waitingBattleUnit remains, so the person may start the ability
        // again or choose another action.
        _showMessage(*error);
        state->cancelBattleAbilityTargeting();
    }
    notifyListeners();
}

} // namespace zd
