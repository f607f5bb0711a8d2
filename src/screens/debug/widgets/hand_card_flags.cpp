/*
 * Turns the match's game state and selection state into plain values for drawing a hand and
 * opening a card's view, changing neither. The shown player is settled first, and the hand, turn
 * and phase are then read for that side. The cost, possession, spell-target and placement tests
 * feed a per-card playable flag, which in turn gates the story hint. Nothing is kept between
 * calls, so a result is only as fresh as the state it was computed from.
 */
#include "screens/debug/widgets/hand_card_flags.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/summon_executor.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/popup_rules.h"

namespace zd {

namespace {

// The pointer is borrowed from the manager and may be null, so callers test it before use.
const GameState* gameOf(const DebugGameplayState& state) { return state.gameManager.gameState.get(); }

bool isPossessedItem(const CardModel& card) { return card.isItem() && card.item_config && card.item_config->possessed; }

bool isEquippedPossessedItem(const GameState& game, const CardModel& card, Player player) {
    return isPossessedItem(card) && game.isPossessedItemEquipped(card.id, player);
}

// Units needing no special cell can always be placed; the others need a free cell next to a
// builder of their material.
bool hasPlacement(const GameManager& manager, const CardModel& card, Player player) {
    // A card without stats passes here too, so placement never holds back a card that has no
    // terrain need.
    if (!card.stats || !card.stats->hasPlacementTerrain()) {
        return true;
    }
    const SummonExecutor* summon = manager.summonExecutor();
    return summon && !summon->getValidPlacementPositions(card, player).empty();
}

} // namespace

std::optional<Player> shownHandPlayer(const DebugGameplayState& state) {
    const GameState* game = gameOf(state);
    // Even the human player's own hand counts as not shown until a game exists.
    if (!game) {
        return std::nullopt;
    }
    if (!state.isSpectatorMode) {
        return state.humanPlayer;
    }
    // A spectator who sees everything is shown the hand of the side whose turn it is.
    return spectatorViewer(state.visionMode).value_or(game->currentPlayer);
}

bool hasValidSpellTargets(const CardModel& card, const DebugGameplayState& state) {
    const GameState* game = gameOf(state);
    // Without a game the answer is true, so this test alone blocks nothing.
    return !game || zd::hasValidSpellTargets(*game, card, state.humanPlayer);
}

bool canAffordCard(const GameState& game, const PlayerState& side, Player player, const CardModel& card) {
    // Flow equal to the cost is enough: 3 Flow pays an effective cost of 3, provided the effect
    // costs can be paid as well.
    return side.currentFlow >= game.getEffectiveCost(card, player) && side.canPayEffectCosts(card);
}

bool isFirstPlayableIndex(const GameState& game, const PlayerState& side, Player player, int64_t index) {
    if (game.phase != GamePhase::mainPhase || game.currentPlayer != player) {
        return false;
    }
    // The walk stops at the first affordable card and skips empty slots. With 3 Flow, effective
    // costs 5, 2, 1 and payable effect costs, index 1 gives true, while index 2 gives false
    // although that card is affordable too.
    for (std::size_t i = 0; i < side.hand.size(); ++i) {
        if (side.hand[i] && canAffordCard(game, side, player, *side.hand[i])) {
            return static_cast<int64_t>(i) == index;
        }
    }
    return false;
}

HandAreaModel computeHandAreaModel(const DebugGameplayState& state, bool hintDismissed) {
    HandAreaModel model;
    const GameState* game = gameOf(state);
    model.shownPlayer = shownHandPlayer(state);
    model.storyMatch = state.isStoryMode;
    if (!game || !model.shownPlayer) {
        return model;
    }
    const Player shown = *model.shownPlayer;
    const PlayerState* side = game->playerStateOrNull(shown);
    model.myTurn = game->currentPlayer == shown;
    model.setupPhase = game->phase == GamePhase::setup;
    // Turn and setup phase are already filled in here, so a missing side yields an empty hand that
    // still carries them.
    if (!side) {
        return model;
    }
    model.hand = side->hand;
    const bool mainPhase = game->phase == GamePhase::mainPhase;
    const bool choosingDiscardCost = state.discardCostCard != nullptr;
    for (std::size_t i = 0; i < model.hand.size(); ++i) {
        const auto index = static_cast<int64_t>(i);
        HandCardFlags flags;
        flags.myTurn = model.myTurn;
        flags.mainPhase = mainPhase;
        flags.selected = state.selectedCardIndex == index;
        flags.discardSelected = state.isDiscardSelected(index);
        // While the card at index 2 of a four-card hand is being cast, indices 0, 1 and 3 become
        // candidates and 2 becomes the casting card.
        flags.discardCandidate = choosingDiscardCost && state.discardCostCardIndex != index;
        flags.castingCard = choosingDiscardCost && state.discardCostCardIndex == index;
        // An empty slot keeps the card-dependent flags false, and so can be neither playable nor
        // hinted.
        if (const CardModelPtr& card = model.hand[i]) {
            flags.affordable = canAffordCard(*game, *side, shown, *card);
            flags.equippedPossessedItem = isEquippedPossessedItem(*game, *card, shown);
            flags.possessedItem = isPossessedItem(*card) && !flags.equippedPossessedItem;
            flags.spellTargetsAvailable = hasValidSpellTargets(*card, state);
            flags.placementAvailable = hasPlacement(state.gameManager, *card, shown);
        }
        // While a summon is being placed, no card is playable.
        flags.playable = flags.affordable && mainPhase && flags.myTurn && !flags.equippedPossessedItem &&
                         flags.spellTargetsAvailable && flags.placementAvailable && !state.isPlacingSummon;
        // The hint needs the first affordable card to be playable as well. If card 0 is an
        // affordable spell without targets and card 1 is playable, neither gets the hint.
        flags.touchHint =
            state.isStoryMode && flags.playable && !hintDismissed && isFirstPlayableIndex(*game, *side, shown, index);
        // One entry is pushed per slot, empty ones included, so flags and hand share their
        // indices.
        model.flags.push_back(flags);
    }
    return model;
}

HandCardDetail handCardDetail(const DebugGameplayState& state, int64_t index, bool canDiscard) {
    HandCardDetail detail;
    const GameState* game = gameOf(state);
    const std::optional<Player> shown = shownHandPlayer(state);
    const PlayerState* side = game && shown ? game->playerStateOrNull(*shown) : nullptr;
    // The bounds are tested before the index is used on the hand; a bad index or an empty slot
    // returns a detail with everything false.
    if (!side || index < 0 || index >= static_cast<int64_t>(side->hand.size()) || !side->hand[size_t(index)]) {
        return detail;
    }
    const CardModel& card = *side->hand[size_t(index)];
    const Player human = state.humanPlayer;
    const bool myTurn = game->currentPlayer == *shown;
    detail.isPossessedEquipped = isEquippedPossessedItem(*game, card, human);
    detail.canAfford = side->currentFlow >= game->getEffectiveCost(card, human) && side->canPayEffectCosts(card);
    // Play is offered regardless of canAfford, which is reported separately.
    detail.showPlay = card.isUnit() && myTurn && !detail.isPossessedEquipped;
    detail.showDiscard = myTurn && canDiscard && !state.isSpectatorMode && *shown == human;
    return detail;
}

} // namespace zd
