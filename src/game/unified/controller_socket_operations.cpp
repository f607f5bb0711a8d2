// Socket slots: socketing a hand card, casting a socketed card, switching a trigger on or off,
// looking at a socketed card, and the face-up activation of continuous cards (the computer
// players play it too).

#include "animation/animation_config.h"
#include "animation/animation_orchestrator.h"
#include "game/chain/chain_controller.h"
#include "game/chain/continuous_socket_system.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/socket_ignition.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/unified/unified_game_controller.h"

#include <algorithm>
#include <utility>

namespace zd {

namespace {

// A continuous socket card goes in face up and works while it sits in its slot.
bool isContinuousSocketCard(const CardModel& card) { return card.socket_config && !card.socket_config->one_shot; }

// Slots count from 0 and the upper bound is exclusive. The test has to come before a cast to
// size_t, which would turn -1 into a huge index.
bool isValidSlot(int64_t slot) { return slot >= 0 && slot < PlayerState::socketSlotCount; }

} // namespace

// Turns a tap into a slot code: a continuous card gets kFaceUpSlotCode added, another card keeps
// the plain slot. onSocketCard takes the code apart and checks phase and turn.
void UnifiedGameController::onSocketSlotTap(int64_t slot) {
    if (_cardPlayBlocked()) {
        return;
    }
    const CardModelPtr card = state->selectedCard();
    if (!card) {
        _showMessage("Select a card from your hand first");
        return;
    }
    onSocketCard(isContinuousSocketCard(*card) ? slot + kFaceUpSlotCode : slot);
}

// Sockets the selected hand card locally, then tells the peer, then starts the activation of a
// face-up continuous card. A refusal at any check returns before the broadcast, so the peer hears
// only of a card that went in.
void UnifiedGameController::onSocketCard(int64_t slotCode) {
    if (_cardPlayBlocked()) {
        return;
    }
    const CardModelPtr card = state->selectedCard();
    GameState* gameState = gameManager->gameState.get();
    if (!card || !gameState) {
        _showMessage("No card selected");
        return;
    }
    if (gameState->phase != GamePhase::mainPhase) {
        _showMessage("Can only socket cards during Main Phase");
        return;
    }
    if (state->humanPlayer != gameState->currentPlayer) {
        _showMessage("Not your turn");
        return;
    }
    // Codes from kFaceUpSlotCode upward mean face up: kFaceUpSlotCode + 2 is slot 2 face up, a
    // plain 2 is slot 2 face down. A negative code stays negative and fails isValidSlot below.
    const bool faceUp = slotCode >= kFaceUpSlotCode;
    const int64_t slot = faceUp ? slotCode - kFaceUpSlotCode : slotCode;
    PlayerState* side = state->humanPlayerState();
    if (!side) {
        return;
    }
    // The place in the hand is noted before socketCard changes the side, because the message
    // reports where the card was. The third card gives 2; a card not found gives -1.
    const auto found = std::find(side->hand.begin(), side->hand.end(), card);
    const int64_t handIndex = found == side->hand.end() ? -1 : static_cast<int64_t>(found - side->hand.begin());
    // isValidSlot stands first, so a number out of range does not reach socketCard.
    if (!isValidSlot(slot) || !side->socketCard(card, slot, gameState->turnNumber, faceUp)) {
        _showMessage("Failed to socket card");
        return;
    }
    // Must come before the activation below, in the same step: for a face-up card
    // broadcastLocalAction posts its "applied" report to the loop and relies on the activation
    // having started by then.
    broadcastLocalAction(GameActionMessage::socket(card->id, handIndex, slot, faceUp));
    if (gameState->structuredLog) {
        gameState->structuredLog->logSocket(card->name, faceUp, state->humanPlayer == Player::player1, card);
    }
    // Both tests are needed: a one-shot card that comes with a face-up code is socketed without an
    // activation.
    if (faceUp && isContinuousSocketCard(*card)) {
        detach(playFaceUpContinuousSocketActivation(card, state->humanPlayer), "playFaceUpContinuousSocketActivation");
    }
    state->clearSelection(true);
    selectionPopupRect.reset();
    notifyListeners();
}

// Only marks the socketed card as the one to cast. Phase, turn and Flow are checked in
// onCastFromSocket.
void UnifiedGameController::onSelectSocketForCast(int64_t slot) {
    if (_cardPlayBlocked()) {
        return;
    }
    state->selectSocketedCardForCast(slot);
    notifyListeners();
}

// A one-shot card is cast like a spell, at once or after a target tap, while a continuous card is
// turned face up where it lies. The checks up to the Flow test hold for both.
void UnifiedGameController::onCastFromSocket(int64_t slot) {
    if (_cardPlayBlocked()) {
        return;
    }
    GameState* gameState = gameManager->gameState.get();
    PlayerState* side = state->humanPlayerState();
    // The range test guards the array access, and the empty-slot test guards the dereference
    // further down.
    if (!gameState || !side || !isValidSlot(slot) || !side->socketSlots[static_cast<std::size_t>(slot)]) {
        _showMessage("No card in that socket");
        return;
    }
    if (gameState->phase != GamePhase::mainPhase) {
        _showMessage("Can only cast from socket during Main Phase");
        return;
    }
    if (state->humanPlayer != gameState->currentPlayer) {
        _showMessage("Not your turn");
        return;
    }
    SocketedCard& socketed = *side->socketSlots[static_cast<std::size_t>(slot)];
    const CardModelPtr card = socketed.card;
    const int64_t cost = gameState->getEffectiveCost(*card, state->humanPlayer);
    // The cost is the effective one for this player, and having exactly that much is enough: at
    // cost 3, a Flow of 3 passes and 2 is refused.
    if (side->currentFlow < cost) {
        _showMessage("Not enough Flow (need " + std::to_string(cost) + ")");
        return;
    }

    if (!isContinuousSocketCard(*card)) {
        // Cast like a spell. The card stays in its slot until the activation takes it out, so a
        // cast that ends without one leaves the slot (and both programs' piles) as they were.
        pendingSocketSlotIndex = slot;
        if (card->requiresUnitTarget()) {
            std::vector<UnitPtr> targets = getValidSpellTargets(*card);
            if (targets.empty()) {
                // No target tap will follow, so the mark is taken back; left set, it could tie a
                // later cast to this slot.
                pendingSocketSlotIndex.reset();
                _showMessage("No valid targets for " + card->name);
                state->clearSelection(true);
            } else {
                // The target tap goes on with the cast, still from this slot.
                state->startSpellTargeting(card, std::move(targets));
            }
        } else {
            StartActivationOptions options;
            options.fromSocket = true;
            // A returned text is the reason for a refusal; an empty result means there is nothing
            // to show.
            if (std::optional<std::string> error = _startActivation(card, std::move(options))) {
                _showMessage(*error);
            }
            state->clearSelection(true);
        }
    } else {
        // A face-up card already works. Going on would send the peer a second socket message and
        // play the activation again.
        if (socketed.isFaceUp) {
            _showMessage(card->name + " is already active");
            return;
        }
        if (std::optional<std::string> refusal = gameManager->turnSocketFaceUp(state->humanPlayer, slot)) {
            _showMessage(*refusal);
            return;
        }
        // The same message as for a hand card, with -1 as the hand index because the card was
        // already in its slot.
        broadcastLocalAction(GameActionMessage::socket(card->id, -1, slot, true));
        detach(playFaceUpContinuousSocketActivation(card, state->humanPlayer), "playFaceUpContinuousSocketActivation");
        state->clearSelection(true);
    }
    selectionPopupRect.reset();
    notifyListeners();
}

// Applies the ignition straight to the local game state and sends nothing, so a networked match
// has to be turned away before SocketIgnitions::use runs.
void UnifiedGameController::onUseSocketIgnition(int64_t slot, UnitPtr target) {
    GameState* gameState = gameManager->gameState.get();
    if (showActivationOverlay || !gameState || isDisposed) {
        return;
    }
    if (config.isNetworked()) {
        _showMessage("Ignitions are not played in networked matches");
        return;
    }
    const std::optional<std::string> refusal = SocketIgnitions::use(
        *gameState, gameManager->chainController().effectResolver, state->humanPlayer, slot, target);
    if (refusal) {
        _showMessage(*refusal);
    }
    notifyListeners();
}

// Listeners hear only of a switch that took place; a pending summon or a slot out of range changes
// nothing.
void UnifiedGameController::onToggleSocketEnabled(int64_t slot) {
    // No message carries the switch: in a networked match the two programs would differ by it.
    if (pendingSummonCard || config.isNetworked()) {
        return;
    }
    PlayerState* side = state->humanPlayerState();
    if (side && isValidSlot(slot) && side->toggleSocketEnabled(slot)) {
        notifyListeners();
    }
}

// Changes only what is being viewed, not the match, so it needs no phase or turn check and no
// message.
void UnifiedGameController::onSocketCardTap(CardModelPtr card, std::string ownerName) {
    state->setViewingCard(std::move(card), std::move(ownerName));
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::showFaceUpSocketBanner(CardModelPtr card, Player player) {
    gameManager->activationManager->startActivation(player, std::move(card), CardActivationType::socket);
}

// Shows the banner, applies the passive modifiers at once, and plays the animation after the
// banner's display time. Callers detach it, so card and player are held by value across the pause.
QCoro::Task<void> UnifiedGameController::playFaceUpContinuousSocketActivation(CardModelPtr card, Player player) {
    const LifeGuard life = m_life.guard();
    GameState* gameState = gameManager->gameState.get();
    if (!card || !gameState || isDisposed) {
        co_return;
    }
    showFaceUpSocketBanner(card, player);
    std::optional<Position> source;
    // The animation starts from the champion, or from the castle when there is no champion. With
    // neither, source stays empty and is passed on that way.
    if (const PlayerState* side = gameState->playerStateOrNull(player)) {
        if (side->championUnit) {
            source = side->championUnit->position;
        } else if (side->castleUnit) {
            source = side->castleUnit->position;
        }
    }
    std::vector<Position> affected;
    if (ContinuousSocketSystem* sockets = gameManager->continuousSocketSystem.get()) {
        // Positions are copied before the pause, so the animation marks the cells where the units
        // stood when the card took effect, even if they move meanwhile.
        for (const auto& unit : sockets->getAffectedUnitsForCard(*card, player)) {
            affected.push_back(unit->position);
        }
        // Applied before the pause: the card works while its banner is still up, and a controller
        // disposed during the pause loses only the animation.
        sockets->applyPassiveModifiers();
    }
    co_await presentationPause(AnimationConfig::instance().activationDisplayDuration());
    if (!life || isDisposed) {
        co_return;
    }
    if (AnimationOrchestrator* orchestrator = gameManager->animationOrchestrator()) {
        detach(orchestrator->playSocketActivation(card, source, std::move(affected)), "playSocketActivation");
    }
}

} // namespace zd
