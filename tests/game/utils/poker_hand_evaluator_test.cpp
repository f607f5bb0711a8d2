/*
 * Checks how poker hands are ranked, described and compared, and how game cards turn into poker
 * cards. Small builders turn bare ranks and suits into poker cards, or make card models with
 * chosen optional fields, and table-driven tests feed them to the evaluator. Ranking tests compare
 * category, tie-breakers and text. Comparison tests evaluate two hands first and then look only at
 * the sign of the result. The conversion tests cover single cards, then pass converted cards
 * through the evaluator to join both steps.
 */
#include "game/utils/poker_hand_evaluator.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

struct Drawn {
    int rank;
    std::string suit;
};

// Ranks and suits go in exactly as given, with no clamping, and the card pointer stays null
// because the hands built here are judged by rank and suit alone.
std::vector<PokerCard> hand(const std::vector<Drawn>& drawn) {
    std::vector<PokerCard> cards;
    for (const auto& [rank, suit] : drawn) {
        cards.push_back(PokerCard{rank, suit, nullptr});
    }
    return cards;
}

// Deals suits in rotation by position, so two or more cards never share a single suit and no flush
// can hide the category under test. With five ranks the fifth card wraps round to index 4 % 4 = 0
// and is hearts again, like the first.
std::vector<PokerCard> mixed(const std::vector<int>& ranks) {
    static const std::vector<std::string> suits{"hearts", "clubs", "spades", "diamonds"};
    std::vector<Drawn> drawn;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        drawn.push_back({ranks[i], suits[i % suits.size()]});
    }
    return hand(drawn);
}

struct HandCase {
    std::string name;
    std::vector<PokerCard> cards;
    PokerHandRank rank;
    // Order matters: the ranks that form the category come first, larger group before smaller,
    // then the kickers from high to low. Threes, sixes and a queen give {6, 3, 12}, with the queen
    // last although it is the highest card.
    std::vector<int> tieBreakers;
    std::string description;
};

TEST(PokerHandEvaluatorTest, RanksHandsByCategory) {
    // Straights carry just their top rank as tie-breaker, so 1 to 5 gives {5}. Rank 1 is low only:
    // 13, 12, 11, 10, 1 stays a high card. Descriptions name 11 to 13 as Jack, Queen and King,
    // except in straights, which print the number.
    const std::vector<HandCase> cases{
        {"royal hearts",
         hand({{13, "hearts"}, {12, "hearts"}, {11, "hearts"}, {10, "hearts"}, {9, "hearts"}}),
         PokerHandRank::straightFlush,
         {13},
         "Straight Flush (13 high)"},
        {"four of a kind", mixed({8, 3, 8, 8, 8}), PokerHandRank::fourOfAKind, {8, 3}, "Four of a Kind (8s)"},
        {"four queens", mixed({12, 12, 12, 12, 1}), PokerHandRank::fourOfAKind, {12, 1}, "Four of a Kind (Queens)"},
        {"full house", mixed({7, 2, 7, 2, 7}), PokerHandRank::fullHouse, {7, 2}, "Full House (7s full of 2s)"},
        {"full house of courts",
         mixed({11, 13, 13, 11, 13}),
         PokerHandRank::fullHouse,
         {13, 11},
         "Full House (Kings full of Jacks)"},
        {"flush",
         hand({{2, "clubs"}, {9, "clubs"}, {4, "clubs"}, {13, "clubs"}, {6, "clubs"}}),
         PokerHandRank::flush,
         {13, 9, 6, 4, 2},
         "Flush (Clubs)"},
        {"flush of an unknown suit keeps its word",
         hand({{2, "stars"}, {9, "stars"}, {4, "stars"}, {13, "stars"}, {6, "stars"}}),
         PokerHandRank::flush,
         {13, 9, 6, 4, 2},
         "Flush (stars)"},
        {"low straight", mixed({3, 5, 1, 4, 2}), PokerHandRank::straight, {5}, "Straight (5 high)"},
        {"court straight prints the number",
         mixed({9, 13, 11, 10, 12}),
         PokerHandRank::straight,
         {13},
         "Straight (13 high)"},
        {"no wrap-around",
         mixed({13, 12, 11, 10, 1}),
         PokerHandRank::highCard,
         {13, 12, 11, 10, 1},
         "High Card (King)"},
        {"three of a kind", mixed({5, 9, 5, 2, 5}), PokerHandRank::threeOfAKind, {5, 9, 2}, "Three of a Kind (5s)"},
        {"two pair", mixed({13, 13, 4, 4, 9}), PokerHandRank::twoPair, {13, 4, 9}, "Two Pair (Kings and 4s)"},
        {"two pair, kicker on top",
         mixed({3, 12, 6, 3, 6}),
         PokerHandRank::twoPair,
         {6, 3, 12},
         "Two Pair (6s and 3s)"},
        {"pair of jacks", mixed({2, 11, 7, 11, 10}), PokerHandRank::onePair, {11, 10, 7, 2}, "Pair of Jacks"},
        {"pair of 3s", mixed({3, 8, 3, 5, 1}), PokerHandRank::onePair, {3, 8, 5, 1}, "Pair of 3s"},
        {"high card", mixed({2, 12, 7, 9, 4}), PokerHandRank::highCard, {12, 9, 7, 4, 2}, "High Card (Queen)"},
        {"high card 10", mixed({10, 8, 2, 6, 4}), PokerHandRank::highCard, {10, 8, 6, 4, 2}, "High Card (10)"},
        // Five cards of one cost: not a high card (it would lose to any pair), but four of a kind.
        {"five of one rank", mixed({10, 10, 10, 10, 10}), PokerHandRank::fourOfAKind, {10, 10}, "Four of a Kind (10s)"},
        {"five of one rank and suit",
         hand({{6, "hearts"}, {6, "hearts"}, {6, "hearts"}, {6, "hearts"}, {6, "hearts"}}),
         PokerHandRank::fourOfAKind,
         {6, 6},
         "Four of a Kind (6s)"},
    };
    for (const auto& test : cases) {
        // The expectations below don't stop the loop, so the case name in the trace is what tells
        // failing rows apart.
        SCOPED_TRACE(test.name);
        const auto result = evaluateHand(test.cards);
        // Comparing the text forms lets a mismatch show the category as words.
        EXPECT_EQ(toString(result.rank), toString(test.rank));
        EXPECT_EQ(result.tieBreakers, test.tieBreakers);
        EXPECT_EQ(result.description, test.description);
    }
}

// With no top card to name, the description drops the bracketed part that other high cards have,
// as in "High Card (10)".
TEST(PokerHandEvaluatorTest, EmptyHandIsAHighCardWithoutTieBreakers) {
    const auto result = evaluateHand({});
    EXPECT_EQ(result.rank, PokerHandRank::highCard);
    EXPECT_TRUE(result.tieBreakers.empty());
    EXPECT_EQ(result.description, "High Card");
}

TEST(PokerHandEvaluatorTest, ComparesByCategoryThenTieBreakers) {
    struct CompareCase {
        std::string name;
        std::vector<int> first;
        std::vector<int> second;
        // Expected direction: 1 if the first hand wins, -1 if it loses, 0 for a tie.
        int sign;
    };
    // The kicker row yields {13, 9, 5, 2} against {13, 9, 4, 3}: the third entry decides, and the
    // later 2 against 3 no longer counts. Five tens beat four tens and a nine through the second
    // entry, {10, 10} against {10, 9}.
    const std::vector<CompareCase> cases{
        {"pair of kings beats pair of queens", {13, 13, 2, 3, 4}, {12, 12, 9, 8, 7}, 1},
        {"kicker 5 beats kicker 4", {13, 13, 9, 5, 2}, {13, 13, 9, 4, 3}, 1},
        {"two pair beats a pair", {2, 2, 3, 3, 4}, {13, 13, 12, 11, 9}, 1},
        {"full house beats a straight", {2, 2, 3, 3, 3}, {9, 8, 7, 6, 5}, 1},
        {"high card loses to a pair", {13, 12, 10, 9, 7}, {2, 2, 3, 4, 5}, -1},
        {"five of one rank beat a full house", {4, 4, 4, 4, 4}, {13, 13, 13, 12, 12}, 1},
        {"five of one rank beat four of it", {10, 10, 10, 10, 10}, {10, 10, 10, 10, 9}, 1},
        {"same cards, other suits tie", {13, 13, 9, 5, 2}, {2, 5, 9, 13, 13}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto first = evaluateHand(mixed(test.first));
        const auto second = evaluateHand(mixed(test.second));
        const int result = compareHands(first, second);
        // Reduces the result to its sign, since the size of the number is not part of the
        // contract: 7 would become 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), test.sign);
        const int reversed = compareHands(second, first);
        // Swapping the hands must flip the sign, and a tie must stay a tie.
        EXPECT_EQ((reversed > 0) - (reversed < 0), -test.sign);
    }

    // Suits decide nothing between equal flushes.
    const auto hearts =
        evaluateHand(hand({{2, "hearts"}, {5, "hearts"}, {7, "hearts"}, {9, "hearts"}, {12, "hearts"}}));
    const auto spades =
        evaluateHand(hand({{2, "spades"}, {5, "spades"}, {7, "spades"}, {9, "spades"}, {12, "spades"}}));
    EXPECT_EQ(compareHands(hearts, spades), 0);
}

// The results are built by hand to get lists of unequal length within one category. {9, 5} ties
// with {9, 5, 3, 2} because the extra entries are ignored, while against {9, 4, 13, 13} the 5
// beats the 4 before the kings are reached.
TEST(PokerHandEvaluatorTest, TieBreakersCompareOnlyAsFarAsTheShorterList) {
    const PokerHandResult shorter{PokerHandRank::onePair, {9, 5}, "Pair of 9s"};
    const PokerHandResult longer{PokerHandRank::onePair, {9, 5, 3, 2}, "Pair of 9s"};
    EXPECT_EQ(compareHands(shorter, longer), 0);
    const PokerHandResult lowerKicker{PokerHandRank::onePair, {9, 4, 13, 13}, "Pair of 9s"};
    EXPECT_GT(compareHands(shorter, lowerKicker), 0);
}

// Stats exist only if a hero rank is given or withStats is set; withStats alone yields stats whose
// hero rank is empty, a different case from no stats at all. The id derives from the cost, so
// cards of equal cost share an id.
CardModelPtr card(int64_t cost, std::optional<std::string> suit, std::optional<std::string> heroRank = std::nullopt,
                  bool withStats = false) {
    auto model = std::make_shared<CardModel>();
    model->id = "c" + std::to_string(cost);
    model->cost = cost;
    model->suit = std::move(suit);
    if (heroRank || withStats) {
        model->stats.emplace();
        model->stats->heroRank = std::move(heroRank);
    }
    return model;
}

TEST(PokerHandEvaluatorTest, CardsBecomePokerCards) {
    struct CardCase {
        std::string name;
        CardModelPtr card;
        int rank;
        std::string suit;
        std::string display;
    };
    // A hero rank of jack, queen or king overrides the cost, so a jack costing 4 ranks 11.
    // Otherwise the cost is clamped to 1 to 10: 14 becomes 10 and -3 becomes 1. An unrecognised
    // suit keeps its word and only the display falls back to "?".
    const std::vector<CardCase> cases{
        {"jack", card(4, "diamonds", "jack"), 11, "diamonds", "J♦"},
        {"queen", card(9, "hearts", "queen"), 12, "hearts", "Q♥"},
        {"king", card(0, "clubs", "king"), 13, "clubs", "K♣"},
        {"cost 0 ranks 1", card(0, "spades", std::nullopt, true), 1, "spades", "1♠"},
        {"cost 14 ranks 10", card(14, "hearts"), 10, "hearts", "10♥"},
        {"negative cost ranks 1", card(-3, "clubs"), 1, "clubs", "1♣"},
        {"unknown hero rank counts its cost", card(7, "hearts", "ace"), 7, "hearts", "7♥"},
        {"no suit is spades", card(5, std::nullopt), 5, "spades", "5♠"},
        {"unknown suit shows ?", card(3, "stars"), 3, "stars", "3?"},
        {"suit words compare exactly", card(3, "Hearts"), 3, "Hearts", "3?"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto poker = cardToPokerCard(test.card);
        EXPECT_EQ(poker.rank, test.rank);
        EXPECT_EQ(poker.suit, test.suit);
        EXPECT_EQ(poker.display(), test.display);
        // Pointer equality: the poker card must refer to the very model it was made from, not to
        // an equal copy.
        EXPECT_EQ(poker.card, test.card);
    }
}

TEST(PokerHandEvaluatorTest, CardsWithoutSuitMakeASpadesFlush) {
    std::vector<PokerCard> cards;
    // The costs are distinct and not consecutive, so the shared default suit yields a plain flush
    // and not a straight flush.
    for (int64_t cost : {1, 3, 5, 8, 9}) {
        cards.push_back(cardToPokerCard(card(cost, std::nullopt)));
    }
    const auto result = evaluateHand(cards);
    EXPECT_EQ(result.rank, PokerHandRank::flush);
    EXPECT_EQ(result.description, "Flush (Spades)");
    // The extra parentheses keep the commas in the braces from being read as macro argument
    // separators.
    EXPECT_EQ(result.tieBreakers, (std::vector<int>{9, 8, 5, 3, 1}));
}

} // namespace
} // namespace zd
