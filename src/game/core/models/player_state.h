#pragma once

#include "game/core/models/game_enums.h"
#include "game/socketed_card.h"
#include "models/card_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class SeededRandom;
class UnitOnBoard;

// The result of the start of a side's turn.
struct ZerithTurnResult {
    // An empty deck has worn the side's Flow cap down to nothing.
    bool exhausted = false;
};

// The named arguments of a new side.
struct PlayerStateOptions {
    CardModelPtr castleCard;
    int64_t currentFlow = 0;
    int64_t maxFlow = 0;
    // 0 for player1, 1 for every other side when not given.
    std::optional<int64_t> teamId;

    PlayerStateOptions& withCastleCard(CardModelPtr value) {
        castleCard = std::move(value);
        return *this;
    }
    PlayerStateOptions& withCurrentFlow(int64_t value) {
        currentFlow = value;
        return *this;
    }
    PlayerStateOptions& withMaxFlow(int64_t value) {
        maxFlow = value;
        return *this;
    }
    PlayerStateOptions& withTeamId(int64_t value) {
        teamId = value;
        return *this;
    }
};

// One side of a match: its cards, Flow, gold, per-turn counters and five socket slots. Plain
// bookkeeping without rules of play; operations that can refuse answer with a bool or a short
// message and change nothing when they refuse. Cards are compared by identity: the hand, deck
// and discard pile hold the shared card records themselves.
class PlayerState {
public:
    static constexpr int64_t handLimit = 6;
    static constexpr int64_t socketSlotCount = 5;
    static constexpr int64_t mulliganDrawCount = 4;

    PlayerState(CardModelPtr championCard, std::vector<CardModelPtr> deck, Player player, std::string name,
                PlayerStateOptions options = {});

    Player player;
    // Sides with equal team ids are allied and win together.
    int64_t teamId;
    std::string name;
    CardModelPtr championCard;
    // Null: the game state supplies a default castle.
    CardModelPtr castleCard;
    // Index 0 is the top.
    std::vector<CardModelPtr> deck;
    std::vector<CardModelPtr> hand;
    // Oldest first.
    std::vector<CardModelPtr> discardPile;
    // The champion and castle once placed on the board; null before.
    std::shared_ptr<UnitOnBoard> championUnit;
    std::shared_ptr<UnitOnBoard> castleUnit;
    CardModelPtr relicCard;
    int64_t currentFlow = 0;
    int64_t maxFlow = 0;
    int64_t gold = 0;
    // Added once to currentFlow when the match starts.
    int64_t startingFlowBonus = 0;
    int64_t cardsDrawnThisTurn = 0;
    bool isFirstTurn = true;
    bool hasUsedMulligan = false;
    std::array<std::optional<SocketedCard>, socketSlotCount> socketSlots;
    // Called after every gold change.
    std::function<void()> onGoldChanged;

    // Cards.
    // Moves the top card of the deck to the hand; null when the deck is empty. No hand limit.
    CardModelPtr drawCard();
    // Moves the card's first occurrence out of the hand (if there) and onto the discard pile.
    void discardCard(const CardModelPtr& card);
    // Once per match, for 1 Flow: the hand goes back into the deck, the deck is shuffled and four
    // cards are drawn. The refusal text, or nothing on success.
    std::optional<std::string> mulligan(SeededRandom& random);
    int64_t cardsToDiscard() const;
    // The castle stands on the board with less than 1 hp left.
    bool castleDestroyed() const;

    // Flow and gold.
    // Flow after the spend is kept within 0 and the cap, so any spend also cuts Flow above the cap.
    void spendFlow(int64_t amount);
    void addGold(int64_t amount);
    // Gold after the spend is kept within 0 and the gold before it.
    void spendGold(int64_t amount);
    // False when an "on_play" effect asks for more gold ("pay_gold") than the side has.
    bool canPayEffectCosts(const CardModel& card) const;
    // The Flow of a new turn of this side; cycle is (turn number - 1) div 6 + 1.
    ZerithTurnResult startZerithTurn(int64_t cycle);

    // Socket slots.
    // Moves a card of the hand into an empty slot, in cooldown; one-shot sockets go face down
    // whatever faceUp says.
    bool socketCard(const CardModelPtr& card, int64_t slotIndex, int64_t currentTurn,
                    std::optional<bool> faceUp = std::nullopt);
    int64_t firstEmptySlotIndex() const;
    int64_t occupiedSocketCount() const;
    int64_t emptySocketCount() const;
    // The filled slots in slot order; the pointers stay valid until a slot is emptied.
    std::vector<SocketedCard*> getSocketedCards();
    std::vector<const SocketedCard*> getSocketedCards() const;
    bool toggleSocketEnabled(int64_t slotIndex);
    std::vector<SocketedCard*> getReadyTriggers(int64_t turn);
    std::vector<SocketedCard*> getActiveContinuousSockets();
    void exitAllSocketCooldowns();
    void resetSocketsTurnState();

private:
    void notifyGoldChanged() const;
};

} // namespace zd
