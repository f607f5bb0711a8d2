/*
 * Turns game cards into poker cards, scores a hand of them and decides which of two scored hands
 * wins. cardToPokerCard gives each card a rank from 1 to 13 and a suit. evaluateHand groups the
 * ranks, tests the categories from strongest to weakest, and returns the first that fits with its
 * tie-breakers and a readable label. compareHands then needs only the category and the
 * tie-breakers, so their order inside evaluateHand decides who wins. No state is kept between
 * calls.
 */
#include "game/utils/poker_hand_evaluator.h"

#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace zd {

namespace {

// "Jack", "Queen", "King", else the number.
std::string rankName(int rank) {
    switch (rank) {
    case 11:
        return "Jack";
    case 12:
        return "Queen";
    case 13:
        return "King";
    default:
        return formatNumber(rank);
    }
}

// An unknown suit comes back unchanged, so a flush label still shows some text for it.
std::string suitWord(const std::string& suit) {
    if (suit == "hearts") {
        return "Hearts";
    }
    if (suit == "diamonds") {
        return "Diamonds";
    }
    if (suit == "clubs") {
        return "Clubs";
    }
    if (suit == "spades") {
        return "Spades";
    }
    return suit;
}

// Matching is exact and lower case; any other string gives "?", where suitWord would pass it
// through.
std::string suitSymbol(const std::string& suit) {
    if (suit == "hearts") {
        return "♥";
    }
    if (suit == "diamonds") {
        return "♦";
    }
    if (suit == "clubs") {
        return "♣";
    }
    if (suit == "spades") {
        return "♠";
    }
    return "?";
}

// The ranks other than the excluded ones, high to low.
std::vector<int> ranksExcept(const std::vector<int>& sortedRanks, std::initializer_list<int> excluded) {
    std::vector<int> rest;
    for (int rank : sortedRanks) {
        if (std::find(excluded.begin(), excluded.end(), rank) == excluded.end()) {
            rest.push_back(rank);
        }
    }
    return rest;
}

} // namespace

// Rank 1 has no letter of its own and shows as a number, like 2 to 10.
std::string PokerCard::rankDisplay() const {
    switch (rank) {
    case 11:
        return "J";
    case 12:
        return "Q";
    case 13:
        return "K";
    default:
        return formatNumber(rank);
    }
}

std::string PokerCard::display() const { return rankDisplay() + suitSymbol(suit); }

std::string_view toString(PokerHandRank rank) {
    switch (rank) {
    case PokerHandRank::highCard:
        return "highCard";
    case PokerHandRank::onePair:
        return "onePair";
    case PokerHandRank::twoPair:
        return "twoPair";
    case PokerHandRank::threeOfAKind:
        return "threeOfAKind";
    case PokerHandRank::straight:
        return "straight";
    case PokerHandRank::flush:
        return "flush";
    case PokerHandRank::fullHouse:
        return "fullHouse";
    case PokerHandRank::fourOfAKind:
        return "fourOfAKind";
    case PokerHandRank::straightFlush:
        return "straightFlush";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new enumerator is left out.
    return "highCard";
}

// A null card returns early with the suit set to spades and the rank as PokerCard initialises it.
PokerCard cardToPokerCard(const CardModelPtr& card) {
    PokerCard poker;
    poker.card = card;
    poker.suit = "spades";
    if (!card) {
        return poker;
    }
    // An empty heroRank equals none of the strings below, so a card without stats or without a
    // hero rank takes its rank from its cost.
    const std::optional<std::string> heroRank = card->stats ? card->stats->heroRank : std::nullopt;
    if (heroRank == "jack") {
        poker.rank = 11;
    } else if (heroRank == "queen") {
        poker.rank = 12;
    } else if (heroRank == "king") {
        poker.rank = 13;
    } else {
        // Costs are held to 1 through 10, so 0 becomes 1 and 14 becomes 10, and 11 to 13 stay
        // reserved for hero ranks. Clamping in 64 bits before the cast keeps a huge cost from
        // being cut to a wrong int.
        poker.rank = static_cast<int>(std::clamp<int64_t>(card->cost, 1, 10));
    }
    // A card with no suit keeps spades from above and counts as a spade towards a flush.
    if (card->suit) {
        poker.suit = *card->suit;
    }
    return poker;
}

PokerHandResult evaluateHand(const std::vector<PokerCard>& cards) {
    if (cards.empty()) {
        return PokerHandResult{PokerHandRank::highCard, {}, "High Card"};
    }

    std::vector<int> ranks;
    std::set<std::string> suits;
    for (const auto& card : cards) {
        ranks.push_back(card.rank);
        suits.insert(card.suit);
    }
    // The descending order is relied on by the grouping, the straight test, the highest rank and
    // the kicker lists.
    std::sort(ranks.begin(), ranks.end(), std::greater<int>());

    // Rank and count in the order of the sorted ranks, so the first rank found with a given
    // count is the highest one.
    std::vector<std::pair<int, int>> counts;
    // Equal ranks are adjacent after the sort, so comparing with the last entry is enough: 9 9 5 5
    // 2 becomes (9,2), (5,2), (2,1).
    for (int rank : ranks) {
        if (!counts.empty() && counts.back().first == rank) {
            ++counts.back().second;
        } else {
            counts.emplace_back(rank, 1);
        }
    }
    auto firstWithCount = [&](auto matches) -> std::optional<int> {
        for (const auto& [rank, count] : counts) {
            if (matches(count)) {
                return rank;
            }
        }
        return std::nullopt;
    };
    // Holds ranks that occur exactly twice, highest first, so a rank held three times is never
    // also listed as a pair.
    std::vector<int> pairs;
    for (const auto& [rank, count] : counts) {
        if (count == 2) {
            pairs.push_back(rank);
        }
    }

    const bool flush = suits.size() == 1;
    bool straight = true;
    // Each rank must be one above the next, so any duplicate breaks the run. Rank 1 fits only
    // below 2, so 13 12 11 10 1 is not a straight.
    for (std::size_t i = 0; i + 1 < ranks.size(); ++i) {
        if (ranks[i] != ranks[i + 1] + 1) {
            straight = false;
            break;
        }
    }
    const int highest = ranks.front();

    if (flush && straight) {
        return {PokerHandRank::straightFlush, {highest}, "Straight Flush (" + formatNumber(highest) + " high)"};
    }
    // Five cards of one rank are possible here (ranks come from costs, which many cards share).
    // Read by counts alone such a hand has no count of exactly 4, 3 or 2 and would fall through
    // to a high card, ranking the strongest hand the deck can deal below any pair. It holds four
    // of a kind, so it scores as one, the fifth card being its own kicker; that kicker also puts
    // it above every other four of a kind of its rank.
    if (auto quad = firstWithCount([](int count) { return count >= 4; })) {
        const auto rest = ranksExcept(ranks, {*quad});
        const int kicker = rest.empty() ? *quad : rest.front();
        return {PokerHandRank::fourOfAKind, {*quad, kicker}, "Four of a Kind (" + rankName(*quad) + "s)"};
    }
    const auto trips = firstWithCount([](int count) { return count == 3; });
    // Must come before the plain three of a kind test, which would also accept this hand. 13 13 13
    // 4 4 gives tie-breakers {13, 4}, the triple weighing first.
    if (trips && !pairs.empty()) {
        return {PokerHandRank::fullHouse,
                {*trips, pairs.front()},
                "Full House (" + rankName(*trips) + "s full of " + rankName(pairs.front()) + "s)"};
    }
    if (flush) {
        // All ranks serve as tie-breakers, high to low. The set holds a single suit here, so its
        // first element names the flush.
        return {PokerHandRank::flush, ranks, "Flush (" + suitWord(*suits.begin()) + ")"};
    }
    if (straight) {
        // The top card alone settles ties, since it fixes every rank below it in a run of the same
        // length.
        return {PokerHandRank::straight, {highest}, "Straight (" + formatNumber(highest) + " high)"};
    }
    if (trips) {
        // The triple's rank leads and the other cards follow from high to low, so kickers matter
        // only between equal triples.
        std::vector<int> tieBreakers{*trips};
        for (int rank : ranksExcept(ranks, {*trips})) {
            tieBreakers.push_back(rank);
        }
        return {PokerHandRank::threeOfAKind, tieBreakers, "Three of a Kind (" + rankName(*trips) + "s)"};
    }
    if (pairs.size() >= 2) {
        // The pairs are already in descending order, so 9 9 5 5 2 gives {9, 5, 2}.
        const int high = pairs[0];
        const int low = pairs[1];
        std::vector<int> tieBreakers{high, low};
        const auto rest = ranksExcept(ranks, {high, low});
        if (!rest.empty()) {
            tieBreakers.push_back(rest.front());
        }
        return {PokerHandRank::twoPair, tieBreakers, "Two Pair (" + rankName(high) + "s and " + rankName(low) + "s)"};
    }
    if (pairs.size() == 1) {
        // The pair goes ahead of higher kickers: 13 8 8 6 3 gives {8, 13, 6, 3}, which loses to
        // any pair of 9s.
        std::vector<int> tieBreakers{pairs.front()};
        for (int rank : ranksExcept(ranks, {pairs.front()})) {
            tieBreakers.push_back(rank);
        }
        return {PokerHandRank::onePair, tieBreakers, "Pair of " + rankName(pairs.front()) + "s"};
    }
    return {PokerHandRank::highCard, ranks, "High Card (" + rankName(highest) + ")"};
}

// Returns 1 if the first hand wins, -1 if the second does and 0 for a tie. The cast compares
// enumerator values, so PokerHandRank must stay declared from weakest to strongest.
int compareHands(const PokerHandResult& first, const PokerHandResult& second) {
    if (first.rank != second.rank) {
        return static_cast<int>(first.rank) > static_cast<int>(second.rank) ? 1 : -1;
    }
    // The first difference decides: {8, 13, 6, 3} beats {8, 13, 5, 4} at the third entry. Lists of
    // different length are compared only over their common part, and suits never break a tie.
    const std::size_t shared = std::min(first.tieBreakers.size(), second.tieBreakers.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (first.tieBreakers[i] != second.tieBreakers[i]) {
            return first.tieBreakers[i] > second.tieBreakers[i] ? 1 : -1;
        }
    }
    return 0;
}

} // namespace zd
