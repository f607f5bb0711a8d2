/*
 * Keeps one side's cards, Flow, gold and sockets in step as a match calls for draws, discards,
 * payments and turn starts. Cards travel as shared pointers from deck to hand, and from there to
 * the discard pile or a socket slot. Operations that can refuse make their checks before the first
 * change, so a refusal leaves the side as it was. The socket queries and resets share one walk
 * over the filled slots and work on the stored sockets themselves, not on copies.
 */
#include "game/core/models/player_state.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/flow_system.h"
#include "platform/number_format.h"
#include "platform/random.h"

#include <algorithm>
#include <utility>

namespace zd {

PlayerState::PlayerState(CardModelPtr championCard, std::vector<CardModelPtr> deck, Player player, std::string name,
                         PlayerStateOptions options)
    : player(player), teamId(options.teamId.value_or(player == Player::player1 ? 0 : 1)), name(std::move(name)),
      championCard(std::move(championCard)), castleCard(std::move(options.castleCard)), deck(std::move(deck)),
      currentFlow(options.currentFlow), maxFlow(options.maxFlow) {}

CardModelPtr PlayerState::drawCard() {
    if (deck.empty()) {
        return nullptr;
    }
    CardModelPtr card = deck.front();
    deck.erase(deck.begin());
    hand.push_back(card);
    ++cardsDrawnThisTurn;
    return card;
}

// Cards are matched by pointer, so when the hand holds the same record twice only one of the two
// leaves. A card that is not in the hand still lands on the pile.
void PlayerState::discardCard(const CardModelPtr& given) {
    // A caller may pass the hand's own element: keep the card before the hand lets go of it.
    const CardModelPtr card = given;
    if (const auto found = std::find(hand.begin(), hand.end(), card); found != hand.end()) {
        hand.erase(found);
    }
    discardPile.push_back(card);
}

std::optional<std::string> PlayerState::mulligan(SeededRandom& random) {
    if (hasUsedMulligan) {
        return "Already used mulligan";
    }
    if (currentFlow < 1) {
        return "Not enough Flow (need 1)";
    }
    currentFlow -= 1;
    // The hand joins the deck before the shuffle, so a returned card can be drawn again. With
    // fewer than four cards in all, the later draws find an empty deck and add nothing.
    deck.insert(deck.end(), hand.begin(), hand.end());
    hand.clear();
    random.shuffle(deck);
    for (int64_t i = 0; i < mulliganDrawCount; ++i) {
        drawCard();
    }
    hasUsedMulligan = true;
    return std::nullopt;
}

// The size is made signed before the subtraction, so a hand of 4 gives -2 and then 0 instead of
// wrapping round; a hand of 8 gives 2.
int64_t PlayerState::cardsToDiscard() const {
    return std::max<int64_t>(0, static_cast<int64_t>(hand.size()) - handLimit);
}

bool PlayerState::castleDestroyed() const { return castleUnit && castleUnit->currentHp < 1; }

// With Flow 7 and a cap of 5, spending 1 leaves 5, not 6; spending 9 from 4 leaves 0.
void PlayerState::spendFlow(int64_t amount) {
    currentFlow = std::max<int64_t>(0, std::min(currentFlow - amount, maxFlow));
}

void PlayerState::addGold(int64_t amount) {
    gold += amount;
    notifyGoldChanged();
}

void PlayerState::spendGold(int64_t amount) {
    // The inner min stops a negative amount from raising gold: with 10 gold, spending -3 leaves 10
    // and spending 15 leaves 0.
    gold = std::max<int64_t>(0, std::min(gold - amount, gold));
    notifyGoldChanged();
}

void PlayerState::notifyGoldChanged() const {
    if (onGoldChanged) {
        onGoldChanged();
    }
}

bool PlayerState::canPayEffectCosts(const CardModel& card) const {
    for (const auto& effect : card.effects) {
        // A cost equal to the gold held can be paid. Nothing is deducted here.
        if (effect.trigger == "on_play" && effect.cost_config && effect.cost_config->type == "pay_gold" &&
            effect.cost_config->amount > gold) {
            return false;
        }
    }
    return true;
}

ZerithTurnResult PlayerState::startZerithTurn(int64_t cycle) {
    // The first turn only sets the cap and leaves currentFlow alone, so Flow held or spent before
    // it carries over. It never reports exhaustion.
    if (isFirstTurn) {
        isFirstTurn = false;
        maxFlow = calculateFlowCap(cycle);
        cardsDrawnThisTurn = 0;
        return ZerithTurnResult{false};
    }
    const FlowTurnResult flow =
        calculateFlowAtTurnStart(currentFlow, maxFlow, cycle, static_cast<int64_t>(deck.size()));
    currentFlow = flow.flow;
    maxFlow = flow.cap;
    cardsDrawnThisTurn = 0;
    return ZerithTurnResult{flow.exhausted};
}

bool PlayerState::socketCard(const CardModelPtr& given, int64_t slotIndex, int64_t currentTurn,
                             std::optional<bool> faceUp) {
    // A caller may pass the hand's own element, which the erase below destroys.
    const CardModelPtr card = given;
    if (slotIndex < 0 || slotIndex >= socketSlotCount || !card) {
        return false;
    }
    auto& slot = socketSlots[static_cast<size_t>(slotIndex)];
    const auto inHand = std::find(hand.begin(), hand.end(), card);
    // The slot and the hand are both checked before the erase, so a refused card stays in the
    // hand.
    if (slot || inHand == hand.end()) {
        return false;
    }
    hand.erase(inHand);
    const bool oneShot = card->socket_config && card->socket_config->one_shot;
    const bool isFaceUp = !oneShot && faceUp.value_or(false);
    // From the side and counters only: the two programs of a networked match may show a side under
    // different names, and an action names the socketed card by this id.
    const std::string instanceId =
        std::string(toString(player)) + "_socket_" + formatNumber(slotIndex) + "_" + formatNumber(currentTurn);
    // Slot 2 of player1 filled on turn 7 gets the id player1_socket_2_7.
    slot.emplace(card, instanceId, true, isFaceUp, player, slotIndex, currentTurn);
    return true;
}

// The -1 for a full row is out of range for socketCard, which refuses it.
int64_t PlayerState::firstEmptySlotIndex() const {
    for (size_t i = 0; i < socketSlots.size(); ++i) {
        if (!socketSlots[i]) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

int64_t PlayerState::occupiedSocketCount() const {
    return std::count_if(socketSlots.begin(), socketSlots.end(), [](const auto& slot) { return slot.has_value(); });
}

int64_t PlayerState::emptySocketCount() const { return socketSlotCount - occupiedSocketCount(); }

std::vector<SocketedCard*> PlayerState::getSocketedCards() {
    std::vector<SocketedCard*> cards;
    for (auto& slot : socketSlots) {
        if (slot) {
            cards.push_back(&*slot);
        }
    }
    return cards;
}

std::vector<const SocketedCard*> PlayerState::getSocketedCards() const {
    std::vector<const SocketedCard*> cards;
    for (const auto& slot : socketSlots) {
        if (slot) {
            cards.push_back(&*slot);
        }
    }
    return cards;
}

bool PlayerState::toggleSocketEnabled(int64_t slotIndex) {
    if (slotIndex < 0 || slotIndex >= socketSlotCount) {
        return false;
    }
    auto& slot = socketSlots[static_cast<size_t>(slotIndex)];
    // An empty slot gives false without a toggle; otherwise the answer is the socket's own.
    return slot && slot->toggleEnabled();
}

std::vector<SocketedCard*> PlayerState::getReadyTriggers(int64_t turn) {
    std::vector<SocketedCard*> ready;
    for (SocketedCard* socketed : getSocketedCards()) {
        if (socketed->canTriggerOnTurn(turn)) {
            ready.push_back(socketed);
        }
    }
    return ready;
}

std::vector<SocketedCard*> PlayerState::getActiveContinuousSockets() {
    std::vector<SocketedCard*> active;
    for (SocketedCard* socketed : getSocketedCards()) {
        if (socketed->isContinuous() && socketed->isFaceUp) {
            active.push_back(socketed);
        }
    }
    return active;
}

void PlayerState::exitAllSocketCooldowns() {
    for (SocketedCard* socketed : getSocketedCards()) {
        socketed->isInCooldown = false;
    }
}

void PlayerState::resetSocketsTurnState() {
    for (SocketedCard* socketed : getSocketedCards()) {
        socketed->triggersThisTurn = 0;
        socketed->hasUsedIgnitionThisTurn = false;
    }
}

} // namespace zd
