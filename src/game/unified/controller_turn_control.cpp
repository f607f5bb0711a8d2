// The match-level commands of the local player: the start of turn processing, the mulligan, the
// end of the turn, the pause, the developer shortcuts and the unit and item commands of the
// selection popups.

#include "config/app_mode_config.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/core/systems/mulligan_seed.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "platform/random.h"
#include "screens/debug/debug_gameplay_state.h"

#include <string>
#include <utility>

namespace zd {

namespace {

std::string turnFlagText(bool value) { return value ? "true" : "false"; }

// The row comes first: row 2, column 5 prints as "(2, 5)".
std::string positionText(const Position& position) {
    return "(" + std::to_string(position.row) + ", " + std::to_string(position.col) + ")";
}

} // namespace

// Shows the relic activation and then starts the turn loop, unless a scenario battle is pending.
// The relic wait ends at once when neither player has a relic card.
QCoro::Task<void> UnifiedGameController::startTurnProcessing() {
    if (turnProcessingStarted) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    // Set before the first wait, so a second call made while the relic is showing returns without
    // starting another loop.
    turnProcessingStarted = true;
    // A scenario's own battle phase comes first, a moment from now and beside the relic's
    // showing; the turns start when it ends.
    if (m_scenarioBattlePending) {
        detach(_startScenarioBattlePhase(), "scenarioBattlePhase");
    }
    co_await showRelicActivation();
    if (!life) {
        co_return;
    }
    // Read again because the flag can change during the relic's showing. While it is still set,
    // the start of the turns is left to the scenario's path, so the loop is not started twice.
    if (m_scenarioBattlePending) {
        co_return;
    }
    // Detached, so this task ends now and does not last as long as the turn loop.
    detach(gameManager->startTurnProcessing(), "turnProcessing");
}

PlayerState* UnifiedGameController::_getLocalPlayerState() const {
    GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return nullptr;
    }
    // In a networked match only localPlayerNumber decides; the human flags are not consulted.
    if (config.isNetworked()) {
        return config.localPlayerNumber == 1 ? &gameState->player1 : &gameState->player2;
    }
    // Offline this gives player1 unless player2 is the only human. With player1 false and player2
    // true both halves are false, giving player2; with both or neither human it is player1.
    return (!config.player2IsHuman || config.player1IsHuman) ? &gameState->player1 : &gameState->player2;
}

// Ends the mulligan with the hand kept. A press during a phase banner or after the phase is over
// does nothing, so a repeated press does not send a second answer.
void UnifiedGameController::endMulliganPhase() {
    if (announcingPhase || !gameManager->isInMulliganPhase()) {
        return;
    }
    if (PlayerState* local = _getLocalPlayerState()) {
        // Keeping the hand uses up the choice just as an exchange would.
        local->hasUsedMulligan = true;
    }
    // cardIndex is the answer here, not a card: 0 for a kept hand, 1 from doMulligan for an
    // exchanged one. It is sent before the phase ends locally, so it goes ahead of anything the
    // next phase sends.
    broadcastLocalAction(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
    gameManager->endMulliganPhase();
    notifyListeners();
}

void UnifiedGameController::doMulligan() {
    PlayerState* local = _getLocalPlayerState();
    if (announcingPhase || !local) {
        return;
    }
    std::optional<std::string> refusal;
    // With a game seed the random numbers depend only on that seed and the player's number, not on
    // how many the match's own generator has already given out.
    if (gameSeed) {
        // The peer replays the mulligan with the same formula and the mulligan player's number.
        SeededRandom random(mulliganSeed(*gameSeed, config.localPlayerNumber));
        refusal = local->mulligan(random);
    } else {
        refusal = local->mulligan(*gameManager->gameState->random);
    }
    // A refusal sends nothing and leaves the phase open, so the player can still keep the hand
    // through endMulliganPhase.
    if (refusal) {
        _showMessage(*refusal);
        return;
    }
    broadcastLocalAction(GameActionMessage({.action = "mulligan_done", .cardIndex = 1}));
    gameManager->endMulliganPhase();
    notifyListeners();
}

// The effects the local human may answer with now. The list is empty without an open window or
// while the other side has priority, and the two methods below use that as their gate.
std::vector<ActivatableEffectPtr> UnifiedGameController::offeredResponseEffects() const {
    const TurnManager* turns = gameManager ? gameManager->turnManager.get() : nullptr;
    if (turns == nullptr || !state) {
        return {};
    }
    const ResponseWindowPtr window = turns->responseManager.chainManager.currentWindow;
    if (!window || window->priorityPlayer != state->humanPlayer) {
        return {};
    }
    return turns->offeredResponseEffects();
}

// The offer is worked out again at the press, so one that arrives after the window closed or
// priority moved on is dropped.
void UnifiedGameController::activateResponseEffect(const ActivatableEffectPtr& effect) {
    if (offeredResponseEffects().empty()) {
        return;
    }
    gameManager->turnManager->activateResponseEffect(effect);
    notifyListeners();
}

// Uses the same gate as activating, so a late press cannot pass a window that is waiting for the
// other player.
void UnifiedGameController::passResponseWindow() {
    if (offeredResponseEffects().empty()) {
        return;
    }
    gameManager->turnManager->passResponseWindow();
    notifyListeners();
}

// Ends the turn at once when nothing is animating; otherwise one request is queued until the
// overlays are over. Further presses while it waits are ignored.
void UnifiedGameController::endTurn() {
    if (endTurnQueued) {
        logLine("[TurnControl] endTurn: already queued, ignoring");
        return;
    }
    if (!isAnyAnimationActive()) {
        _executeEndTurn();
        return;
    }
    logLine(
        "[TurnControl] endTurn: animations active, queueing (announcing=" + turnFlagText(announcingPhase.has_value()) +
        ", overlay=" + turnFlagText(showActivationOverlay) + ", shift=" + turnFlagText(showingZerithShift.has_value()) +
        ", intro=" + turnFlagText(showingPreBattleIntro) +
        ", drawNotif=" + turnFlagText(activeDrawNotification.has_value()) + ")");
    // Set before the task starts, because the task gives up if it finds the flag cleared after its
    // wait.
    endTurnQueued = true;
    notifyListeners();
    detach(_runQueuedEndTurn(m_life.guard()), "queuedEndTurn");
}

QCoro::Task<void> UnifiedGameController::_runQueuedEndTurn(LifeGuard life) {
    co_await waitForAllAnimationsAndOverlays();
    // Clearing endTurnQueued during the wait is enough to cancel the queued end.
    if (!life || !endTurnQueued) {
        co_return;
    }
    // Cleared before the outcome is known, so the player can ask again even if this request is
    // dropped below.
    endTurnQueued = false;
    const bool abilityPlacement = state && state->activatedAbilityPlacementUnit;
    // The turn may have reached a summon placement, an ability placement or a discard question
    // during the wait. Ending it then would cut that choice off, so the request is dropped and not
    // queued again.
    if (!pendingSummonCard && !abilityPlacement && !pendingDiscardRequest) {
        _executeEndTurn();
        co_return;
    }
    logLine("[TurnControl] Queued end-turn cancelled: pending interaction still active (placement=" +
            (pendingSummonCard ? pendingSummonCard->name : std::string("null")) + ", abilityPlacement=" +
            turnFlagText(abilityPlacement) + ", discard=" + turnFlagText(pendingDiscardRequest != nullptr) + ")");
    notifyListeners();
}

// Decides whether the peer hears of the end, then ends the turn locally and clears the selection.
// The decision reads the phase, the current player and the waiting flags, so it must be made
// before gameManager->endTurn can change them.
void UnifiedGameController::_executeEndTurn() {
    GameState* gameState = gameManager->gameState.get();
    TurnManager& turns = *gameManager->turnManager;
    logLine("[TurnControl] _executeEndTurn: currentPlayer=" +
            (gameState ? std::string(toString(gameState->currentPlayer)) : std::string("none")) +
            ", phase=" + (gameState ? std::string(toString(gameState->phase)) : std::string("none")) +
            ", isWaitingForPlayerAction=" + turnFlagText(turns.isWaitingForPlayerAction) + ", hasActionCompleter=" +
            turnFlagText(turns.hasActionCompleter()) + ", onLocalAction=" + (onLocalAction ? "SET" : "NULL"));
    // Only an end that actually ends the local side's main phase goes to the peer: a stray one
    // would end the peer's next main phase for us at once.
    const bool endsLocalMainPhase = gameState && gameState->phase == GamePhase::mainPhase &&
                                    gameState->currentPlayer == localPlayer() && turns.isWaitingForPlayerAction &&
                                    turns.hasActionCompleter();
    // Over the hand limit the person is asked which cards to discard; the peer hears the
    // discard first and the end of the phase after it (see _askHandLimitDiscard).
    m_endPhaseAfterDiscard =
        endsLocalMainPhase && turns.onHandLimitDiscard &&
        static_cast<int64_t>(gameState->getCurrentPlayerState().hand.size()) > PlayerState::handLimit;
    // Exactly handLimit cards send the message now, as the comparison is strict. One card more,
    // with a discard hook set, leaves it to _askHandLimitDiscard.
    if (endsLocalMainPhase && !m_endPhaseAfterDiscard) {
        broadcastLocalAction(GameActionMessage::endPhase());
    }
    // Runs whether or not a message was sent: a stray end is kept from the peer but still goes to
    // the local game manager.
    gameManager->endTurn();
    if (state) {
        state->clearSelection(true);
    }
    selectionPopupRect.reset();
    notifyListeners();
}

// Puts the discard question to the player and holds the caller until it is answered. The result
// says whether the cards were discarded.
QCoro::Task<bool> UnifiedGameController::_askHandLimitDiscard(PlayerState& playerState) {
    const LifeGuard life = m_life.guard();
    Completer<bool> answer;
    // The field and the local variable share one completer. Completing it through the field ends
    // the wait below, and the local copy stays usable if the field is replaced.
    discardCompleter = answer;
    // A plain pointer to the caller's player state, not owned here. While it is set, a queued
    // end-turn is cancelled instead of run.
    pendingDiscardRequest = &playerState;
    notifyListeners();
    const bool discarded = co_await answer.future();
    // With the controller gone its members cannot be read, so only the answer is handed back.
    if (!life) {
        co_return discarded;
    }
    // Taken and cleared together, whatever the answer, so a later discard that no local end-turn
    // caused does not send an end of phase.
    const bool tellPeer = m_endPhaseAfterDiscard;
    m_endPhaseAfterDiscard = false;
    // Not discarded: the person is back in the main phase and its next end-turn tells the peer.
    if (discarded && tellPeer && !isDisposed) {
        broadcastLocalAction(GameActionMessage::endPhase());
    }
    co_return discarded;
}

void UnifiedGameController::togglePause() {
    isPaused = !isPaused;
    notifyListeners();
}

void UnifiedGameController::debugAddFlow() {
    // The peer would not see the change, so the two programs would diverge.
    if (AppModeConfig::current() != AppMode::debug || config.isNetworked() || !state) {
        return;
    }
    PlayerState* human = state->humanPlayerState();
    if (!human) {
        return;
    }
    human->currentFlow += 1;
    logLine("[Debug] Added 1 flow. Current: " + std::to_string(human->currentFlow));
    notifyListeners();
}

// Kept out of networked matches for the same reason as debugAddFlow. An empty deck is answered
// with a message before drawCard is tried.
void UnifiedGameController::debugDrawCard() {
    if (AppModeConfig::current() != AppMode::debug || config.isNetworked() || !state) {
        return;
    }
    PlayerState* human = state->humanPlayerState();
    if (!human) {
        return;
    }
    if (human->deck.empty()) {
        _showMessage("Deck is empty!");
        return;
    }
    if (CardModelPtr card = human->drawCard()) {
        logLine("[Debug] Drew card: " + card->name);
    }
    notifyListeners();
}

// Follows the order shared by the unit and item commands below: the game manager applies the
// command or returns a refusal text, and only an applied one is broadcast.
void UnifiedGameController::onDemolishWall(UnitPtr wall) {
    if (!wall) {
        return;
    }
    const GameState* gameState = gameManager->gameState.get();
    logLine("[DemolishWall] Called for " + wall->card->id + " at " + positionText(wall->position) +
            ", owner=" + (wall->owner ? std::string(toString(*wall->owner)) : std::string("none")) +
            ", currentPlayer=" + (gameState ? std::string(toString(gameState->currentPlayer)) : std::string("none")) +
            ", phase=" + (gameState ? std::string(toString(gameState->phase)) : std::string("none")));
    if (auto refusal = gameManager->demolishWall(wall)) {
        logLine("[DemolishWall] ERROR: " + *refusal);
        _showMessage(*refusal);
        return;
    }
    logLine("[DemolishWall] Success - wall removed");
    // Names the wall by its cell and by its instanceId. Both are read through the pointer held
    // here, after the wall has left the board.
    broadcastLocalAction(GameActionMessage({.action = "demolish_wall",
                                            .position = messagePosition(wall->position.row, wall->position.col),
                                            .unitId = wall->instanceId}));
    if (state) {
        state->clearSelection();
    }
    notifyListeners();
}

// Uses the ability at the given place in the unit's ability list. A "summon_token" ability needs a
// cell first, so it only enters targeting here and is finished by
// executeActivatedAbilityPlacement.
void UnifiedGameController::onUseUnitAbility(UnitPtr unit, int64_t index, CardModelPtr discardCard) {
    if (!unit) {
        return;
    }
    const std::vector<ActivatedAbility> abilities = gameManager->getUnitActivatedAbilities(unit);
    // The range test guards the lookup. An index outside the list skips this branch and goes on to
    // useActivatedAbility.
    if (index >= 0 && index < static_cast<int64_t>(abilities.size()) &&
        abilities[static_cast<std::size_t>(index)].effect == "summon_token") {
        // Nothing goes to the peer until the token is placed.
        std::vector<Position> cells = gameManager->getValidActivatedAbilityPlacements(unit, index);
        // Without a free cell the targeting is not started, as the player would have no way to
        // complete it.
        if (cells.empty()) {
            _showMessage("No valid placement positions");
            return;
        }
        state->startActivatedAbilityPlacementTargeting(unit, index, std::move(cells));
        notifyListeners();
        return;
    }
    if (auto refusal = gameManager->useActivatedAbility(unit, index, discardCard)) {
        _showMessage(*refusal);
        return;
    }
    // The ability's index travels in slotIndex. cardId is filled only when a card was given up for
    // the ability.
    GameActionFields fields{.action = "activate_ability", .unitId = unit->instanceId, .slotIndex = index};
    if (discardCard) {
        fields.cardId = discardCard->id;
    }
    broadcastLocalAction(GameActionMessage(std::move(fields)));
    state->clearSelection(true);
    selectionPopupRect.reset();
    notifyListeners();
}

// Second half of a token ability, run with the chosen cell. It does nothing unless
// onUseUnitAbility has left both a unit and an index in the state.
void UnifiedGameController::executeActivatedAbilityPlacement(Position position) {
    if (!state || !state->activatedAbilityPlacementUnit || !state->activatedAbilityIndex) {
        return;
    }
    // Unit and index are copied out before the cancel below, which ends the targeting they belong
    // to.
    const UnitPtr unit = state->activatedAbilityPlacementUnit;
    const int64_t index = *state->activatedAbilityIndex;
    // Targeting ends before the ability is tried, so after a refusal the player starts again from
    // the ability and not from the cell.
    state->cancelActivatedAbilityPlacementTargeting();
    if (auto refusal = gameManager->useActivatedAbilityWithPlacement(unit, index, position)) {
        _showMessage(*refusal);
        return;
    }
    // The action name is the same as for an ability without placement; the added position tells
    // the two apart.
    broadcastLocalAction(GameActionMessage({.action = "activate_ability",
                                            .position = messagePosition(position.row, position.col),
                                            .unitId = unit->instanceId,
                                            .slotIndex = index}));
    state->clearSelection(true);
    selectionPopupRect.reset();
    notifyListeners();
}

// Refused while the activation overlay is up. The slot is one of the unit's item slots, not a
// socket, though the message carries it in the same slotIndex field.
void UnifiedGameController::onUnequipItem(UnitPtr unit, int64_t slot) {
    if (showActivationOverlay || !unit) {
        return;
    }
    if (auto refusal = gameManager->unequipItemFromUnit(unit, slot)) {
        _showMessage(*refusal);
        return;
    }
    broadcastLocalAction(GameActionMessage({.action = "unequip_item", .unitId = unit->instanceId, .slotIndex = slot}));
    notifyListeners();
}

// Keeps the order of onUnequipItem: the item is used locally first, and a refusal ends with a
// message on this side alone. The selection is left as it was.
void UnifiedGameController::onUseItem(UnitPtr unit, int64_t slot) {
    if (showActivationOverlay || !unit) {
        return;
    }
    if (auto refusal = gameManager->useItemAbility(unit, slot)) {
        _showMessage(*refusal);
        return;
    }
    broadcastLocalAction(GameActionMessage({.action = "use_item", .unitId = unit->instanceId, .slotIndex = slot}));
    notifyListeners();
}

} // namespace zd
