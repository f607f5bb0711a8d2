// The one-step plays of GameManager: setting a trap on a tile, and the early play of a unit,
// spell or trap card straight from the hand.

#include "game/engine/game_manager.h"

#include "game/core/board/board_queries.h"
#include "game/core/systems/flow_payment.h"
#include "game/core/systems/trap_placement.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace zd {

namespace {

// A trigger that names no event kind (in either spelling) waits for a move; an unknown target
// mode falls back to the opponent.
TrapTriggerType trapTriggerOf(const std::string& name) {
    return trapTriggerTypeFromName(name).value_or(TrapTriggerType::onMove);
}

TrapTargetMode trapTargetModeOf(const std::string& name) {
    return trapTargetModeFromName(name).value_or(TrapTargetMode::opponent);
}

// The tile types a trap card may be set on; nothing for no restriction.
std::optional<std::vector<TileType>> allowedTilesOf(const CardModel& card) {
    // A card without a trap config, or with one that leaves the list out, is unrestricted. A list
    // that is present but empty is different: it comes back as an empty vector, not as nothing.
    if (!card.trap_config || !card.trap_config->allowed_tiles) {
        return std::nullopt;
    }
    std::vector<TileType> allowed;
    for (const auto& name : *card.trap_config->allowed_tiles) {
        // An unknown name becomes grass and is not dropped, so a list made only of unknown names
        // restricts the trap to grass instead of lifting the restriction.
        allowed.push_back(tileTypeFromName(name).value_or(TileType::grass));
    }
    return allowed;
}

// Copies what the trap needs from the card, so the tile's record stands apart from the hand. A
// card without a trap config gets the defaults of TrapConfig. The cost is passed in by placeTrap
// and is the Flow actually charged, which may differ from the printed cost.
TileTrap buildTrap(GameState& state, const CardModel& card, Player owner, int64_t cost) {
    TileTrap trap;
    trap.id = state.generateInstanceId("trap");
    trap.cardId = card.id;
    trap.cardName = card.name;
    trap.owner = owner;
    const TrapConfig config = card.trap_config.value_or(TrapConfig{});
    // Only the exact text "magical" gives a magical trap; every other value, an empty one
    // included, gives a mechanical one.
    trap.trapType = config.trap_type == "magical" ? TrapType::magical : TrapType::mechanical;
    for (const auto& trigger : config.triggers) {
        trap.triggerTypes.push_back(trapTriggerOf(trigger));
    }
    trap.targetMode = trapTargetModeOf(config.target_mode);
    trap.allowedTileTypes = allowedTilesOf(card);
    trap.isRevealed = false;
    trap.placedTurn = state.turnNumber;
    trap.persistsAfterTrigger = config.persists_after_trigger;
    for (const auto& effect : card.effects) {
        trap.effects.push_back(effect.toJson());
    }
    trap.cost = cost;
    return trap;
}

// The first card in the hand with the card's id; -1 when there is none.
int64_t handIndexById(const PlayerState& side, const CardModel& card) {
    for (std::size_t i = 0; i < side.hand.size(); ++i) {
        // Empty entries in the hand are skipped, so the returned index always points at a real
        // card.
        if (side.hand[i] && side.hand[i]->id == card.id) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// The card itself when it is in the hand, else the first card of its id; -1 when neither.
int64_t handIndexOf(const PlayerState& side, const CardModelPtr& card) {
    // Identity is tried over the whole hand before ids are compared, so the chosen copy is the one
    // that leaves. With two copies of one id at 0 and 1, passing the second gives 1, where
    // handIndexById would give 0. The card must not be null, since the fallback dereferences it.
    for (std::size_t i = 0; i < side.hand.size(); ++i) {
        if (side.hand[i] == card) {
            return static_cast<int64_t>(i);
        }
    }
    return handIndexById(side, *card);
}

} // namespace

// Returns nothing on success and a message on refusal. Every check comes before the payment, so a
// refused trap leaves Flow, hand and tile as they were. Cards are matched by id here, so the
// caller may pass another copy; from then on the record found in the hand is used.
std::optional<std::string> GameManager::placeTrap(const CardModelPtr& card, const Position& position) {
    if (!gameState || !card) {
        return "Card not in hand";
    }
    GameState& state = *gameState;
    const Player player = state.currentPlayer;
    PlayerState& side = state.getCurrentPlayerState();
    const int64_t index = handIndexById(side, *card);
    if (index < 0) {
        return "Card not in hand";
    }
    Tile* tile = state.getTile(position);
    if (!tile) {
        return "Invalid tile position";
    }
    // Stays empty for a vacant cell, and also for a unit that has no owner, so the validator
    // cannot tell these two apart from this argument.
    std::optional<Player> occupantOwner;
    if (const auto it = state.unitsByCell.find(position); it != state.unitsByCell.end()) {
        occupantOwner = it->second->owner;
    }
    if (const auto placement = validateTrapPlacement(state.phase, occupantOwner, player, *tile); !placement.isValid) {
        return placement.message;
    }
    // Held by value, not as a reference into the hand: the erase below shifts the later cards, and
    // this one is still needed for the trap and the message.
    const CardModelPtr handCard = side.hand[static_cast<std::size_t>(index)];
    if (const auto allowed = validateTileTypeRestriction(allowedTilesOf(*handCard), tile->type); !allowed.isValid) {
        return allowed.message;
    }
    // One quote serves the check, the payment and the cost stored in the trap, so the three cannot
    // disagree.
    const FlowPayment payment = FlowPayment::quote(state, *handCard, player, CardCost::effective);
    if (!payment.affordableBy(side)) {
        return "Not enough Flow";
    }
    payment.pay(side);
    // The index was found before the payment, so nothing in between may add, remove or reorder
    // cards in the hand.
    side.hand.erase(side.hand.begin() + index);
    tile->addTrap(buildTrap(state, *handCard, player, payment.amount()));
    state.messages.push_back(std::string(toString(player)) + " placed trap \"" + handCard->name + "\" at (" +
                             formatNumber(position.row) + ", " + formatNumber(position.col) + ")");
    return std::nullopt;
}

// Finds the card, checks Flow and phase, then hands over to the play for its type. Those plays do
// not repeat the two checks, so they rely on being reached from here. Only a unit uses the
// position, and only a unit can still be refused after the type is chosen.
std::optional<std::string> GameManager::playCard(const CardModelPtr& card, const Position& position) {
    if (!gameState || !card) {
        return "Card not in hand";
    }
    PlayerState& side = gameState->getCurrentPlayerState();
    const int64_t index = handIndexOf(side, card);
    if (index < 0) {
        return "Card not in hand";
    }
    const CardModelPtr handCard = side.hand[static_cast<std::size_t>(index)];
    // The one-step play charges the printed cost: the reductions belong to the activation queue.
    if (auto shortfall =
            FlowPayment::quote(*gameState, *handCard, gameState->currentPlayer, CardCost::printed).shortfall(side)) {
        return shortfall;
    }
    // Tested after the cost, so outside the main phase a card that is too expensive reports the
    // shortfall, not the phase.
    if (gameState->phase != GamePhase::mainPhase) {
        return "Can only play cards during Main Phase";
    }
    if (handCard->isUnit()) {
        return _playUnit(handCard, position);
    }
    if (handCard->type == "spell") {
        _playSpell(handCard);
        return std::nullopt;
    }
    if (handCard->type == "trap") {
        _playTrap(handCard);
        return std::nullopt;
    }
    return "Unknown card type";
}

// Pays and empties the hand slot only once the unit stands on the board, so a refused position
// costs no Flow and keeps the card.
std::optional<std::string> GameManager::_playUnit(const CardModelPtr& card, const Position& position) {
    GameState& state = *gameState;
    const Player player = state.currentPlayer;
    PlayerState& side = state.getCurrentPlayerState();
    const int size = state.boardSquareSize();
    // Both coordinates count from 0: on a board of size 5, 0 to 4 pass and 5 is refused.
    if (position.row < 0 || position.row >= size || position.col < 0 || position.col >= size) {
        return "Invalid position";
    }
    if (state.unitsByCell.contains(position)) {
        return "Position occupied";
    }
    if (!isInDeploymentZone(position, player)) {
        return "Can only place units in your deployment zone";
    }
    auto unit = std::make_shared<UnitOnBoard>(card, state.generateInstanceId(std::string(toString(player)) + "_unit"),
                                              player, position);
    // Passives and the summon bonus are applied before placeUnit, so the bonus lookup over
    // unitsByCell does not find the new unit among its possible sources.
    unit->applyCardPassives();
    if (m_gameStartExecutor) {
        m_gameStartExecutor->applySummonBonusHp(*unit, position);
    }
    if (!state.placeUnit(unit, position)) {
        return "Failed to place unit";
    }
    FlowPayment::quote(state, *card, player, CardCost::printed).pay(side);
    if (const int64_t index = handIndexOf(side, card); index >= 0) {
        side.hand.erase(side.hand.begin() + index);
    }
    // Has to follow placeUnit, so that the new unit is on the board when vision is worked out.
    state.calculateVisionForBothSides();
    state.messages.push_back(side.name + " played " + card->name + " at " + position.toString());
    if (state.structuredLog) {
        state.structuredLog->logSummon(card->name, cellTextForLog(state, *unit), player == Player::player1, card);
    }
    return std::nullopt;
}

// Tests only that the player and the card exist; the phase, turn and count rules are in
// checkHandLimitDiscard.
std::optional<std::string> GameManager::discardFromHand(Player player, const CardModelPtr& card) {
    PlayerState* side = gameState ? gameState->playerStateOrNull(player) : nullptr;
    if (!side || !card) {
        return "No such player";
    }
    // The card itself, not another copy of the same id: the shown hand names this very record.
    if (std::find(side->hand.begin(), side->hand.end(), card) == side->hand.end()) {
        return "Card not in hand";
    }
    side->discardCard(card);
    return std::nullopt;
}

// Changes nothing, it only answers whether the discard may happen. With 2 cards to discard, counts
// of 1 and 2 pass while 0 and 3 are refused, so the excess may be shed in parts.
std::optional<std::string> GameManager::checkHandLimitDiscard(Player player, std::size_t count) const {
    const PlayerState* side = gameState ? gameState->playerStateOrNull(player) : nullptr;
    if (!side) {
        return "No such player";
    }
    const bool ownMainPhase = gameState->phase == GamePhase::mainPhase && gameState->currentPlayer == player;
    // The count is compared as a signed number, so a zero or negative excess refuses every count.
    if (!ownMainPhase || count == 0 || static_cast<int64_t>(count) > side->cardsToDiscard()) {
        return std::string("Not allowed now");
    }
    return std::nullopt;
}

// Activates a continuous card in place: it stays in its socket, and only its face-up flag and the
// player's Flow change.
std::optional<std::string> GameManager::turnSocketFaceUp(Player player, int64_t slot) {
    PlayerState* side = gameState ? gameState->playerStateOrNull(player) : nullptr;
    // The range test must come before the cast and the lookup, as a negative slot would turn into
    // a huge index.
    if (!side || slot < 0 || slot >= PlayerState::socketSlotCount ||
        !side->socketSlots[static_cast<std::size_t>(slot)]) {
        return "No card in that socket";
    }
    GameState& state = *gameState;
    if (state.phase != GamePhase::mainPhase) {
        return "Can only cast from socket during Main Phase";
    }
    if (player != state.currentPlayer) {
        return "Not your turn";
    }
    SocketedCard& socketed = *side->socketSlots[static_cast<std::size_t>(slot)];
    const CardModelPtr card = socketed.card;
    if (!card->socket_config || card->socket_config->one_shot) {
        return card->name + " is not a continuous socket card";
    }
    // Keeps a card that is already face up from being charged a second time.
    if (socketed.isFaceUp) {
        return card->name + " is already active";
    }
    // Uses the effective cost, unlike playCard with its printed one. Flow equal to the cost is
    // enough: 3 Flow pays for a cost of 3.
    const int64_t cost = state.getEffectiveCost(*card, player);
    if (side->currentFlow < cost) {
        return "Not enough Flow (need " + std::to_string(cost) + ")";
    }
    socketed.isFaceUp = true;
    side->spendFlow(cost);
    if (state.structuredLog) {
        state.structuredLog->logSocket(card->name, true, player == Player::player1, card);
    }
    return std::nullopt;
}

// The card is paid for and discarded before its effects start, so they meet a hand without it and
// Flow already reduced.
void GameManager::_playSpell(const CardModelPtr& card) {
    GameState& state = *gameState;
    const Player player = state.currentPlayer;
    PlayerState& side = state.getCurrentPlayerState();
    FlowPayment::quote(state, *card, player, CardCost::printed).pay(side);
    side.discardCard(card);
    state.messages.push_back(side.name + " cast " + card->name);
    if (state.structuredLog) {
        state.structuredLog->logSpell(card->name, std::nullopt, player == Player::player1, card);
    }
    // The outcome of the effects is not reported back: playCard returns success whatever they do.
    // Without an executor the spell is still paid for and discarded.
    if (m_spellEffectExecutor) {
        detach(m_spellEffectExecutor->executeSpellEffects(CardActivation(player, card, CardActivationType::spell)),
               "playCard spell");
    }
}

// Charges the printed cost, where placeTrap charges the effective one. Flow and phase were already
// checked by playCard.
void GameManager::_playTrap(const CardModelPtr& card) {
    PlayerState& side = gameState->getCurrentPlayerState();
    FlowPayment::quote(*gameState, *card, gameState->currentPlayer, CardCost::printed).pay(side);
    if (const int64_t index = handIndexOf(side, card); index >= 0) {
        side.hand.erase(side.hand.begin() + index);
    }
    gameState->messages.push_back(side.name + " set " + card->name);
}

} // namespace zd
