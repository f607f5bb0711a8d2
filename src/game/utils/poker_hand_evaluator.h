#pragma once

#include "models/card_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// A card read as a playing card: court cards by their hero rank, every other card by its cost.
struct PokerCard {
    // 1 to 13; there is no high ace.
    int rank = 1;
    std::string suit;
    CardModelPtr card;

    // "J", "Q", "K" for 11 to 13, else the number.
    std::string rankDisplay() const;
    // The rank followed by the suit symbol ("Q♥"); "?" for a suit that is not one of the four.
    std::string display() const;
};

// From weakest to strongest; hands compare by this order first.
enum class PokerHandRank {
    highCard,
    onePair,
    twoPair,
    threeOfAKind,
    straight,
    flush,
    fullHouse,
    fourOfAKind,
    straightFlush,
};

std::string_view toString(PokerHandRank rank);

struct PokerHandResult {
    PokerHandRank rank = PokerHandRank::highCard;
    // Compared in order once the ranks are equal.
    std::vector<int> tieBreakers;
    // The line shown to the player ("Two Pair (Kings and 4s)").
    std::string description;

    friend bool operator==(const PokerHandResult&, const PokerHandResult&) = default;
};

// The contest of a poker gambit, handed from the spell to the match controller and its dialog.
struct PokerGambitState {
    // Player 1's and player 2's top five cards, in deck order.
    std::vector<PokerCard> playerCards;
    std::vector<PokerCard> enemyCards;
    PokerHandResult playerResult;
    PokerHandResult enemyResult;
    // compareHands(playerResult, enemyResult): above 0 player 1 wins, below 0 player 2, 0 a tie.
    int comparison = 0;
    // Set on a copy when no human plays the match: the dialog then closes by itself without a choice.
    bool autoDismiss = false;
};

// The dialog's answer.
struct PokerGambitDialogResult {
    // Positions within the winner's five cards of the cards to keep; none when no choice was made,
    // and the spell then chooses by itself.
    std::optional<std::vector<int>> keptIndices;
    // True, without indices, also when the match screen was already gone.
    bool dismissed = false;
};

// Rank 11, 12, 13 for a hero rank of "jack", "queen", "king"; otherwise the cost within 1 to 10.
// The suit is the card's own, "spades" when it names none.
PokerCard cardToPokerCard(const CardModelPtr& card);

// Ranks a hand of five cards.
PokerHandResult evaluateHand(const std::vector<PokerCard>& cards);

// Above 0 when first is the better hand, below 0 when second is, 0 for equal hands.
int compareHands(const PokerHandResult& first, const PokerHandResult& second);

} // namespace zd
