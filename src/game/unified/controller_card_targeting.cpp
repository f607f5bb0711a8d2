// Playing cards from the local hand: what each card needs before it can be played, the targeting
// modes that gather it, the confirmations that start the activation, the valid-target queries,
// and the controller's side of the activation on display (it hosts the activation hooks).

#include "animation/animation_config.h"
#include "game/ai/ai_tactics.h"
#include "game/core/board/board_queries.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/unified/unified_game_controller.h"
#include "game/utils/open_ground.h"
#include "platform/log.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zd {

namespace {

// A spell aimed at one unit: besides the card's own unit-target kinds, a cast effect on
// "target_unit" or "any_unit" takes the one unit the player picks, so it never goes ahead without it.
bool aimsAtOneUnit(const CardModel& card) {
    // A unit-target effect counts only with the trigger "on_play": a card whose "target_unit"
    // effect has another trigger is not held back by it. The card's own requirement is asked
    // first, and the effects are searched only when that says no.
    return card.requiresUnitTarget() || std::any_of(card.effects.begin(), card.effects.end(), [](const CardEffect& e) {
               return e.trigger == "on_play" && (e.target == "target_unit" || e.target == "any_unit");
           });
}

// Looks at the effect name alone, whatever its trigger or target. onCastCard uses the answer to
// refuse the cast while both discard piles are empty.
bool hasKarmicBalance(const CardModel& card) {
    return std::any_of(card.effects.begin(), card.effects.end(),
                       [](const CardEffect& e) { return e.effect == "karmic_balance"; });
}

// The spelling of a side in peer messages. A value other than player1 comes out as "player2".
std::string socketOwnerName(Player owner) { return owner == Player::player1 ? "player1" : "player2"; }

MessagePosition toMessagePosition(const Position& position) {
    return MessagePosition{{"row", position.row}, {"col", position.col}};
}

// Gives the zero-based place of the first hand entry equal to the card, or -1 when the side has no
// state or the card is not in its hand. In a hand of A, B, B, looking for B gives 1, so a play
// that means the second copy has to name its index itself.
int64_t handIndexOf(const GameState& gameState, Player player, const CardModelPtr& card) {
    const PlayerState* side = gameState.playerStateOrNull(player);
    if (!side) {
        return -1;
    }
    const auto found = std::find(side->hand.begin(), side->hand.end(), card);
    return found == side->hand.end() ? -1 : static_cast<int64_t>(found - side->hand.begin());
}

// Builds the text for the placement log line. The separator goes before each cell but the first,
// so one cell has no comma and an empty list gives an empty string.
std::string joinedCells(const std::vector<Position>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        text += (i == 0 ? "" : ", ") + cells[i].toString();
    }
    return text;
}

} // namespace

// --- The activation hooks' host ---

CardActivationManager& UnifiedGameController::ActivationHost::activationManager() {
    // Looked up through the controller on each call, not kept. The game manager and its queue must
    // both exist whenever an activation hook or the end of a display pause gets here.
    return *controller.gameManager->activationManager;
}

void UnifiedGameController::ActivationHost::selectActivatedCard(const CardActivationPtr& activation) {
    controller.selectActivatedCard(activation);
}

bool UnifiedGameController::ActivationHost::isLocalPlayer(Player player) const {
    return controller.isLocalActivationPlayer(player);
}

bool UnifiedGameController::ActivationHost::isNetworked() const { return controller.config.isNetworked(); }

double UnifiedGameController::ActivationHost::animationSpeedMultiplier() const {
    // Read when an activation starts, since the display time is worked out at that point: a
    // multiplier of 0.5 gives a pause of 1500 ms, and changing the setting later does not alter a
    // pause already running.
    return AnimationConfig::instance().speedMultiplier();
}

void UnifiedGameController::ActivationHost::playSound(const std::string& spot) { controller.playSoundSpot(spot); }

void UnifiedGameController::ActivationHost::sendActivationToPeer(const CardActivation& activation) {
    controller._sendActivationToPeer(activation);
}

// Reached from the end of the display pause for local plays other than socket activations.
// resolveActivation takes the overlay down and notifies by itself, so the activation hooks do
// nothing more after this call.
void UnifiedGameController::ActivationHost::resolveActivationThroughGameManager() { controller.resolveActivation(); }

void UnifiedGameController::ActivationHost::beginSummonPlacement(const CardActivation& activation) {
    controller._beginSummonPlacement(activation);
}

void UnifiedGameController::ActivationHost::notifyListeners() { controller.notifyListeners(); }

void UnifiedGameController::_createCardActivation() {
    // The host has to exist first, because the hooks object keeps a reference to it. Handing over
    // the controller's own currentActivation and showActivationOverlay makes both objects work on
    // the same two fields: what a hook sets, _cardPlayBlocked and resolveActivation see at once.
    m_activationHost = std::make_unique<ActivationHost>(*this);
    m_cardActivation =
        std::make_unique<ControllerCardActivation>(*m_activationHost, currentActivation, showActivationOverlay);
}

void UnifiedGameController::_wireCardActivationHooks() {
    // Both handlers forward to m_cardActivation, so _createCardActivation must have run before the
    // first activation starts. They capture this, so the queue must not call them once the
    // controller is gone.
    CardActivationManager& activations = *gameManager->activationManager;
    activations.onActivationStarted = [this](const CardActivationPtr& activation) {
        if (activation && config.isNetworked() && isLocalActivationPlayer(activation->player)) {
            // Counted before the activation is handled, so the count already includes this play
            // while the started hook shows it and sends it to the peer.
            ++m_openLocalActivations;
        }
        handleActivationStarted(activation);
    };
    activations.onActivationResolved = [this](const CardActivationPtr& activation) {
        // Handled before the count drops: by the time _tellAppliedLocalActions runs, the overlay
        // has been updated and a local unit card has either begun its placement or been given
        // back.
        handleActivationResolved(activation);
        // Mirrors the condition under which the start was counted. The test for more than zero
        // keeps the count from going negative when a resolution comes in without a counted start.
        if (activation && config.isNetworked() && isLocalActivationPlayer(activation->player) &&
            m_openLocalActivations > 0) {
            --m_openLocalActivations;
            _tellAppliedLocalActions();
        }
    };
}

// --- Helpers ---

void UnifiedGameController::_showMessage(const std::string& text) const {
    // Without a handler the text is dropped, so callers can report a refusal without checking
    // whether a screen is attached.
    if (onShowMessage) {
        onShowMessage(text);
    }
}

bool UnifiedGameController::_cardPlayBlocked() const {
    // An activation on display blocks a new cast without a message, while a summon waiting for its
    // cell explains itself. The overlay is asked first, so with both present nothing is said.
    if (showActivationOverlay) {
        return true;
    }
    if (pendingSummonCard) {
        _showMessage("Place summoned unit first");
        return true;
    }
    return false;
}

bool UnifiedGameController::isLocalActivationPlayer(Player player) const {
    // In a networked match exactly the side with this machine's player number is local; otherwise
    // _isHumanSide decides. The answer governs whether a play is sent to the peer, whether its
    // display pause resolves it, and whether a resolved unit waits for a cell here.
    if (config.isNetworked()) {
        return playerNumber(player) == config.localPlayerNumber;
    }
    return _isHumanSide(player);
}

std::optional<std::string> UnifiedGameController::_startActivation(const CardModelPtr& card,
                                                                   StartActivationOptions options) {
    // Only the fact that the card comes from a socket goes into the options. The slot number stays
    // in pendingSocketSlotIndex, where _sendActivationToPeer picks it up during the start.
    if (pendingSocketSlotIndex) {
        options.fromSocket = true;
    }
    GameState* gameState = gameManager->gameState.get();
    // Read before the start, because the payment is taken as the difference across the call: 7
    // Flow before and 4 after records a payment of 3.
    const int64_t flowBefore = gameState ? gameState->getCurrentPlayerState().currentFlow : 0;
    // Worked out now because the options are moved into the start below, after which their
    // targetPosition can no longer be relied on.
    const bool placedLater = card && card->isUnit() && !options.targetPosition;
    std::optional<std::string> error = gameManager->startCardActivation(card, std::move(options));
    if (!error && placedLater && gameState) {
        // What the summon paid, to give back should it find nowhere to stand.
        m_unplacedSummonPayment =
            UnplacedSummonPayment{card, flowBefore - gameState->getCurrentPlayerState().currentFlow};
    }
    // The started hook, which tells the peer which slot the card came from, ran inside the start;
    // a refused start ends the cast. Either way the slot described only this cast.
    pendingSocketSlotIndex.reset();
    // An empty result means the activation was accepted; otherwise it holds the refusal text,
    // which the callers show to the player.
    return error;
}

// --- onCastCard ---

void UnifiedGameController::onCastCard() {
    // A card that needs a choice opens the matching selection mode and returns, and its
    // confirmation starts the activation later. Costs are looked at first, then the kinds of
    // target; a card that needs none of these falls through to an immediate cast at the end. The
    // order decides which mode opens when a card fits more than one test.
    if (_cardPlayBlocked()) {
        return;
    }
    const CardModelPtr card = state->selectedCard();
    GameState* gameState = gameManager->gameState.get();
    if (!card || !gameState) {
        return;
    }
    // A hand card is played: a socket cast left without its target tap is over.
    pendingSocketSlotIndex.reset();
    const CardModel& model = *card;
    // Called once the state has entered its mode, so listeners that redraw on the notification
    // already find the mode and its candidates in place.
    const auto modeStarted = [this]() {
        selectionPopupRect.reset();
        notifyListeners();
    };

    if (model.requiresTribute()) {
        // Relies on requiresTribute being true only for a card that has a cast_cost; the same
        // holds for requiresDiscard below.
        const int64_t count = model.cast_cost->count;
        std::vector<UnitPtr> candidates;
        // Without an executor the candidate list stays empty, so a tribute of one or more is
        // refused with "have 0".
        if (gameManager->cardActivationExecutor) {
            candidates = gameManager->cardActivationExecutor->getValidTributeTargets(model, gameState->currentPlayer);
        }
        if (static_cast<int64_t>(candidates.size()) < count) {
            _showMessage("Not enough units to tribute (need " + std::to_string(count) + ", have " +
                         std::to_string(candidates.size()) + ")");
            return;
        }
        state->startTributeSelection(card, std::move(candidates), count);
        modeStarted();
        return;
    }
    if (model.requiresDiscard()) {
        // The card alone is not enough here: its place in the hand tells which copy is being cast
        // and so cannot also be paid as the discard.
        if (!state->selectedCardIndex) {
            return;
        }
        const int64_t count = model.cast_cost->count;
        // The card being cast is still in the hand and cannot pay for itself, hence one less: a
        // hand of 4 can pay a cost of 3, but not of 4.
        const int64_t available = static_cast<int64_t>(gameState->getCurrentPlayerState().hand.size()) - 1;
        if (available < count) {
            _showMessage("Need " + std::to_string(count) + " card(s) to discard (have " + std::to_string(available) +
                         ")");
            return;
        }
        state->startDiscardCostSelection(card, *state->selectedCardIndex, count);
        modeStarted();
        return;
    }
    // Starts a targeting mode over the candidates when there are at least `needed` of them, else
    // says why not; either way this cast goes no further here.
    const auto startTargeting = [&](auto candidates, std::size_t needed, const std::string& refusal, auto start) {
        // The auto parameters let one helper serve lists of units, sockets and cells. With
        // `needed` at least 1 in the calls below, no mode opens over an empty list, which the
        // player could only cancel.
        if (candidates.size() < needed) {
            _showMessage(refusal);
            return;
        }
        // The list is moved into the mode, so its size has to be checked before this point.
        start(std::move(candidates));
        modeStarted();
    };
    if (model.isItem()) {
        // Only a unit the item rules let hold it (item slots, restrictions, a free slot) is
        // offered: walls and the castle have no item slots.
        std::vector<UnitPtr> bearers = gameManager->legalTargets(state->humanPlayer).itemBearers(model);
        return startTargeting(std::move(bearers), 1, "No valid targets for " + model.name,
                              [&](auto chosen) { state->startSpellTargeting(card, std::move(chosen)); });
    }
    // Asked before the general socket test because both open the same mode with different
    // candidates: a card that answers yes to both is offered only the face-up sockets.
    if (model.requiresFaceUpZerithSocketTarget()) {
        return startTargeting(getValidFaceUpZerithSocketTargets(), 1, "No face-up zerith socket targets",
                              [&](auto chosen) { state->startZerithSocketTargeting(card, std::move(chosen)); });
    }
    if (model.requiresZerithSocketTarget()) {
        return startTargeting(getValidZerithSocketTargets(), 1, "No valid zerith socket targets",
                              [&](auto chosen) { state->startZerithSocketTargeting(card, std::move(chosen)); });
    }
    if (model.requiresDualZerithSocketTarget()) {
        return startTargeting(getValidZerithSocketTargets(), 2, "Need at least 2 socketed cards to cast",
                              [&](auto chosen) { state->startDualZerithSocketTargeting(card, std::move(chosen)); });
    }
    if (model.requiresSwapTarget()) {
        return startTargeting(getValidSwapTargets(), 2, "Not enough valid units to swap (need at least 2)",
                              [&](auto chosen) { state->startSwapTargeting(card, std::move(chosen)); });
    }
    // This mode and the placement mode below share startSpellTileTargeting and end in
    // confirmSpellTilePlacement; they differ only in the cells offered.
    if (model.requiresVisibleTileTarget()) {
        return startTargeting(getValidVisibleTilePositions(), 1, "No visible tiles to target",
                              [&](auto chosen) { state->startSpellTileTargeting(card, std::move(chosen)); });
    }
    if (model.requiresTilePlacement()) {
        return startTargeting(getValidSpellPlacementPositions(model), 1, "No valid placement positions",
                              [&](auto chosen) { state->startSpellTileTargeting(card, std::move(chosen)); });
    }
    // One card in either pile is enough to go on. Past this check the card is still tested for a
    // unit target like other spells.
    if (hasKarmicBalance(model) && gameState->player1.discardPile.empty() && gameState->player2.discardPile.empty()) {
        _showMessage("Both scrap piles are empty");
        return;
    }
    if (aimsAtOneUnit(model)) {
        return startTargeting(getValidSpellTargets(model), 1, "No valid targets for " + model.name,
                              [&](auto chosen) { state->startSpellTargeting(card, std::move(chosen)); });
    }
    // No cell is chosen yet; that happens after the activation resolves. The check refuses a unit
    // with nowhere to stand before anything is paid, and _beginSummonPlacement looks again because
    // the board may have changed by then.
    if (model.isUnit()) {
        const SummonExecutor* summons = gameManager->summonExecutor();
        if (!summons || summons->getValidPlacementPositions(model, gameState->currentPlayer).empty()) {
            _showMessage("No valid placement positions for " + model.name);
            return;
        }
    }
    castSpellWithTarget(card, nullptr);
}

// Serves casts aimed at a unit as well as those without a target, for which the target is null. On
// a refusal it returns before clearing anything, so the selection stays for another try.
void UnifiedGameController::castSpellWithTarget(CardModelPtr card, UnitPtr target) {
    StartActivationOptions options;
    options.targetUnit = std::move(target);
    if (std::optional<std::string> error = _startActivation(card, std::move(options))) {
        _showMessage(*error);
        return;
    }
    state->clearSelection(true);
    selectionPopupRect.reset();
    notifyListeners();
}

// --- The confirmations ---

void UnifiedGameController::confirmTributeSelection() {
    // Outside the tribute mode there is nothing to confirm, so a stray call does nothing.
    if (!state->tributeCard) {
        return;
    }
    const int64_t count = state->requiredTributeCount;
    if (static_cast<int64_t>(state->selectedTributeUnits.size()) < count) {
        _showMessage("Select " + std::to_string(count) + " units to tribute");
        return;
    }
    StartActivationOptions options;
    // Copied, not moved: if the start is refused, the mode stays open with the player's chosen
    // units still selected.
    options.tributeUnits = state->selectedTributeUnits;
    if (std::optional<std::string> error = _startActivation(state->tributeCard, std::move(options))) {
        _showMessage(*error);
        return;
    }
    state->cancelTributeSelection();
    selectionPopupRect.reset();
    notifyListeners();
}

// Only the choices are dropped. The activation starts in confirmTributeSelection, so no cast has
// begun and there is nothing to give back.
void UnifiedGameController::cancelTributeSelection() {
    state->cancelTributeSelection();
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::confirmDiscardCostAndCast() {
    if (!state->discardCostCard) {
        return;
    }
    const int64_t count = state->requiredDiscardCount;
    if (static_cast<int64_t>(state->selectedDiscardIndices.size()) < count) {
        _showMessage("Select " + std::to_string(count) + " card(s) to discard");
        return;
    }
    // The card, the chosen indices and the cast index are copied out because ending the mode below
    // would take them away before the start can use them.
    const CardModelPtr card = state->discardCostCard;
    std::vector<int64_t> chosen = state->selectedDiscardIndices;
    const std::optional<int64_t> castIndex = state->discardCostCardIndex;
    // The mode ends before the start, so it does not survive a refusal.
    state->cancelDiscardCostSelection();
    StartActivationOptions options;
    // These are positions in the hand as it stood during the selection, with the cast card still
    // in it. The hand must not change before the start, or they would point at other cards.
    options.discardedCardIndices = std::move(chosen);
    options.castHandIndex = castIndex;
    if (std::optional<std::string> error = _startActivation(card, std::move(options))) {
        _showMessage(*error);
        // Unlike the other confirmations, a refusal here notifies too, since the mode has already
        // ended and the screen must stop showing it.
        notifyListeners();
        return;
    }
    state->clearSelection(true);
    selectionPopupRect.reset();
    notifyListeners();
}

std::optional<std::string> UnifiedGameController::discardFromHand(CardModelPtr card) {
    // Returns nothing on success and a refusal text otherwise. The broadcast comes last, after
    // this side's discard has gone through, so the peer is never told of a card that stayed in the
    // hand.
    if (isDisposed || !gameManager->gameState || !card) {
        return "No match";
    }
    // The peer applies a discard only when the rules ask for one: so does this program.
    if (config.isNetworked()) {
        if (std::optional<std::string> refusal = gameManager->checkHandLimitDiscard(localPlayer(), 1)) {
            return refusal;
        }
    }
    if (std::optional<std::string> refusal = gameManager->discardFromHand(localPlayer(), card)) {
        return refusal;
    }
    // The peer takes the first card of that id out of its copy of this side's hand.
    if (config.isNetworked()) {
        broadcastDiscard({card->id});
    }
    return std::nullopt;
}

void UnifiedGameController::confirmSpellTilePlacement(Position position) {
    if (!state->spellTileTargetingCard) {
        return;
    }
    // Checked against the cells the mode offered. A wrong tap leaves the mode open, so the player
    // can pick another cell.
    if (!state->isValidSpellPlacementPosition(position)) {
        _showMessage("Invalid placement position");
        return;
    }
    StartActivationOptions options;
    options.targetPosition = position;
    if (std::optional<std::string> error = _startActivation(state->spellTileTargetingCard, std::move(options))) {
        _showMessage(*error);
        return;
    }
    state->cancelSpellTileTargeting();
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::confirmSwapSelection() {
    if (!state->swapTargetingCard) {
        return;
    }
    if (state->selectedSwapUnits.size() < 2) {
        _showMessage("Select 2 units to swap");
        return;
    }
    StartActivationOptions options;
    // The order of selection is kept: the first unit becomes the target and the second the swap
    // target, which _sendActivationToPeer sends as unitId and targetUnitId2.
    options.targetUnit = state->selectedSwapUnits[0];
    options.swapTargetUnit = state->selectedSwapUnits[1];
    if (std::optional<std::string> error = _startActivation(state->swapTargetingCard, std::move(options))) {
        _showMessage(*error);
        return;
    }
    state->cancelSwapTargeting();
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::confirmZerithSocketTarget(Player owner, int64_t slotIndex) {
    if (!state->zerithSocketTargetingCard) {
        return;
    }
    StartActivationOptions options;
    // The side and the slot are set together, since a slot number alone does not say whose socket
    // is meant.
    options.withTargetSocket(owner, slotIndex);
    if (std::optional<std::string> error = _startActivation(state->zerithSocketTargetingCard, std::move(options))) {
        _showMessage(*error);
        return;
    }
    state->cancelZerithSocketTargeting();
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::handleDualZerithSocketSelection(Player owner, int64_t slotIndex) {
    if (!state->dualZerithSocketTargetingCard || !state->isValidDualSocketTarget(owner, slotIndex)) {
        return;
    }
    state->toggleDualSocketSelection(owner, slotIndex);
    // The second selected socket confirms the cast at once, without a separate confirm step.
    if (state->selectedDualSockets.size() >= 2) {
        confirmDualZerithSocketTarget();
    }
    // Needed even after a confirmation: a refused start returns there without notifying, and the
    // selection changed by this tap still has to be drawn.
    notifyListeners();
}

void UnifiedGameController::confirmDualZerithSocketTarget() {
    if (!state->dualZerithSocketTargetingCard || state->selectedDualSockets.size() < 2) {
        return;
    }
    // Both targets are copied before the start, and the order of selection decides which is the
    // first socket and which the second.
    const ZerithSocketTarget first = state->selectedDualSockets[0];
    const ZerithSocketTarget second = state->selectedDualSockets[1];
    StartActivationOptions options;
    options.withTargetSocket(first.owner, first.slotIndex).withTargetSocket2(second.owner, second.slotIndex);
    if (std::optional<std::string> error = _startActivation(state->dualZerithSocketTargetingCard, std::move(options))) {
        _showMessage(*error);
        return;
    }
    state->cancelDualZerithSocketTargeting();
    selectionPopupRect.reset();
    notifyListeners();
}

// --- The valid-target queries: the engine's legal sets for the side ---

std::vector<UnifiedGameController::UnitPtr> UnifiedGameController::getValidSpellTargets(const CardModel& card) const {
    // Asks for the side whose turn it is. Without a match the list is empty, which onCastCard
    // reports as having no valid targets.
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return {};
    }
    return gameManager->legalTargets(gameState->currentPlayer).spellUnits(card);
}

std::vector<Position> UnifiedGameController::getValidSpellPlacementPositions(const CardModel& card) const {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return {};
    }
    return gameManager->legalSpellPlacementCells(card, gameState->currentPlayer);
}

std::vector<Position> UnifiedGameController::_getValidVisibleEmptyTilePositions(const GameState& gameState,
                                                                                Player player) {
    // This query and the bridge and bush queries after it work only on the state and side passed
    // in, not on the controller's own match.
    return LegalTargets(gameState, player).visibleEmptyGroundCells();
}

std::vector<Position> UnifiedGameController::_getValidBridgePlacementPositions(const GameState& gameState,
                                                                               Player player) {
    return LegalTargets(gameState, player).bridgeCells();
}

std::vector<Position> UnifiedGameController::_getValidBushPlacementPositions(const GameState& gameState,
                                                                             Player player) {
    return LegalTargets(gameState, player).bushCells();
}

std::vector<Position> UnifiedGameController::getValidVisibleTilePositions() const {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return {};
    }
    return gameManager->legalTargets(gameState->currentPlayer).visibleCells();
}

std::vector<UnifiedGameController::UnitPtr> UnifiedGameController::getValidSwapTargets() const {
    if (!gameManager->gameState) {
        // The swap and socket queries ask for the local side, not for the side whose turn it is.
        return {};
    }
    return gameManager->legalTargets(localPlayer()).swapUnits();
}

std::vector<ZerithSocketTarget> UnifiedGameController::getValidZerithSocketTargets() const {
    if (!gameManager->gameState) {
        return {};
    }
    return gameManager->legalTargets(localPlayer()).sockets();
}

std::vector<ZerithSocketTarget> UnifiedGameController::getValidFaceUpZerithSocketTargets() const {
    if (!gameManager->gameState) {
        return {};
    }
    return gameManager->legalTargets(localPlayer()).faceUpSockets();
}

// --- The activation on display ---

void UnifiedGameController::handleActivationStarted(const CardActivationPtr& activation) {
    // Once the controller is disposed, an activation is neither shown nor sent, and no display
    // pause begins for it.
    if (!activation || isDisposed) {
        return;
    }
    if (config.isNetworked()) {
        logLine("[UnifiedGameController] Activation started: " + (activation->card ? activation->card->name : "?") +
                " by " + std::string(toString(activation->player)) +
                (isLocalActivationPlayer(activation->player) ? " (local)" : " (remote)"));
    }
    m_cardActivation->handleActivationStarted(activation);
}

void UnifiedGameController::handleActivationResolved(const CardActivationPtr& activation) {
    // A null activation is let through here, unlike at the start: the overlay is then still taken
    // down, just without a summon placement.
    if (isDisposed) {
        return;
    }
    m_cardActivation->handleActivationResolved(activation);
}

void UnifiedGameController::selectActivatedCard(const CardActivationPtr& activation) {
    if (!activation || !activation->card) {
        return;
    }
    if (activation->player != state->humanPlayer) {
        // The opponent's play has its own announcement; the panel keeps what the person last
        // selected, cast or inspected. A spectator, who chooses nothing, follows every play.
        if (state->isSpectatorMode) {
            state->setViewingCard(activation->card, gameManager->getPlayerName(activation->player));
        }
        return;
    }
    // A card still in the hand is selected there. One that is not, such as a card cast from a
    // socket, is shown in the panel under the player's name instead.
    const std::vector<CardModelPtr>& hand = state->currentHand();
    const auto found = std::find(hand.begin(), hand.end(), activation->card);
    if (found != hand.end()) {
        state->selectCard(static_cast<int64_t>(found - hand.begin()));
    } else {
        state->setViewingCard(activation->card, gameManager->getPlayerName(state->humanPlayer));
    }
}

void UnifiedGameController::resolveActivation() {
    // Does nothing once the overlay is down, so a second call after the activation has resolved
    // cannot resolve it again.
    if (!showActivationOverlay) {
        return;
    }
    // Kept as a separate copy because the hooks that run during the resolution may clear
    // currentActivation or replace it with the next one.
    const CardActivationPtr resolving = currentActivation;
    if (std::optional<std::string> error = gameManager->resolveCurrentActivation()) {
        _showMessage(*error);
    }
    // The resolution may already show the next queued activation: that one stays on display.
    if (currentActivation == resolving) {
        // When the resolved hook has run inside the call, the field is already empty or holds the
        // next activation, and this branch is skipped. It takes the overlay down when the hook has
        // not run, for example after a refusal, so the display does not stay up and block further
        // casts.
        showActivationOverlay = false;
        currentActivation.reset();
    }
    notifyListeners();
}

void UnifiedGameController::_sendActivationToPeer(const CardActivation& activation) {
    // Taken and cleared before the early returns, so a slot left over from this cast cannot mark a
    // later one as coming from a socket. It is still set at this point because the started hook
    // runs inside the start, before _startActivation clears it.
    const std::optional<int64_t> socketSlot = pendingSocketSlotIndex;
    pendingSocketSlotIndex.reset();
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState || !activation.card) {
        return;
    }
    const CardModel& card = *activation.card;
    // The copy that was cast, when the play named it; else the card's first copy.
    const int64_t cardIndex =
        activation.castHandIndex.value_or(handIndexOf(*gameState, activation.player, activation.card));
    GameActionFields fields;
    fields.cardId = card.id;
    if (card.isUnit()) {
        // Without a cell the summon is told once it has been placed.
        if (!activation.targetPosition) {
            return;
        }
        fields.action = "summon";
        fields.cardIndex = cardIndex;
        fields.position = toMessagePosition(*activation.targetPosition);
        // A tribute summon names the units it sacrifices, in the order chosen.
        if (activation.tributeUnits && !activation.tributeUnits->empty()) {
            std::string joined;
            for (const auto& unit : *activation.tributeUnits) {
                // The ids are joined with commas and no spaces, so units "a1" and "b2" travel as
                // "a1,b2" in the single unitId field.
                joined += (joined.empty() ? "" : ",") + unit->instanceId;
            }
            fields.unitId = joined;
        }
    } else if (card.isItem()) {
        fields.action = "equip_item";
        fields.cardIndex = cardIndex;
        if (activation.targetUnit) {
            fields.unitId = activation.targetUnit->instanceId;
        }
    } else {
        // The targets are independent of each other: a spell sends those it has, and a missing one
        // leaves its field unset.
        if (activation.targetPosition) {
            fields.position = toMessagePosition(*activation.targetPosition);
        }
        if (activation.targetUnit) {
            fields.unitId = activation.targetUnit->instanceId;
        }
        if (activation.swapTargetUnit) {
            fields.targetUnitId2 = activation.swapTargetUnit->instanceId;
        }
        if (activation.targetSocketOwner) {
            fields.targetSocketOwner = socketOwnerName(*activation.targetSocketOwner);
        }
        if (activation.targetSocketOwner2) {
            fields.targetSocketOwner2 = socketOwnerName(*activation.targetSocketOwner2);
            fields.slotIndex2 = activation.targetSocketSlot2;
        }
        if (socketSlot) {
            // slotIndex has two meanings, told apart by the action: for "cast_from_socket" it is
            // the slot the card was cast from, for "cast_spell" the targeted socket. A socket cast
            // carries no cardIndex, as the card does not come from the hand.
            fields.action = "cast_from_socket";
            fields.slotIndex = *socketSlot;
        } else {
            fields.action = "cast_spell";
            fields.cardIndex = cardIndex;
            fields.slotIndex = activation.targetSocketSlot;
            fields.discardedCardIndices = activation.discardedCardIndices;
        }
    }
    broadcastLocalAction(GameActionMessage(std::move(fields)));
}

void UnifiedGameController::_beginSummonPlacement(const CardActivation& activation) {
    // Runs inside the resolved hook, which has already checked that the card exists and is a unit,
    // and which notifies the listeners afterwards; so this method does neither. Without a summon
    // executor the cell list stays empty and the summon is dropped as if no cell were free.
    const SummonExecutor* summons = gameManager->summonExecutor();
    const CardModelPtr& card = activation.card;
    std::vector<Position> cells;
    if (summons) {
        cells = summons->getValidPlacementPositions(*card, activation.player);
    }
    logLine("[Placement] Valid positions for " + card->name + ": " + joinedCells(cells));
    if (cells.empty()) {
        // Nowhere to stand: the summon is dropped instead of holding every other command, and
        // the card goes back to the hand with its Flow. Nothing of it has reached the peer yet.
        _showMessage("No valid placement positions for " + card->name);
        PlayerState* side =
            gameManager->gameState ? gameManager->gameState->playerStateOrNull(activation.player) : nullptr;
        // The card and its Flow go back only when the recorded payment belongs to this very card,
        // so an amount noted for another summon is never paid out. With 4 Flow left and 3 paid,
        // the side is back at 7.
        if (side && m_unplacedSummonPayment && m_unplacedSummonPayment->card == card) {
            side->hand.push_back(card);
            side->currentFlow += m_unplacedSummonPayment->flowPaid;
        }
        if (gameManager->cardActivationExecutor) {
            gameManager->cardActivationExecutor->settleCastAwaitingCell(card, activation.player);
        }
        // Cleared whether or not it was used, so the same payment cannot be returned twice.
        m_unplacedSummonPayment.reset();
        return;
    }
    // With a cell available the summon goes ahead, so the record of what to give back is dropped.
    m_unplacedSummonPayment.reset();
    // While this is set, _cardPlayBlocked refuses further casts and asks for the unit to be placed
    // first.
    pendingSummonCard = card;
    state->isPlacingSummon = true;
    state->summonPlacementCard = card;
    // Moved last, after the log line and the empty check have read the list.
    state->validSummonPositions = std::move(cells);
}

} // namespace zd
