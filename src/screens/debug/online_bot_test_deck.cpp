/*
 * Builds a random deck from a card list and turns it into an upload body. One generator drives the
 * whole build: it shuffles the pools, gives the number behind the deck size and picks the top-up
 * units, so a seed repeats its deck only while the order of these draws stays the same. The pools
 * decide what may be drawn and the targets how much of each group; the fill turns both into counts
 * per id and then into a flat id list.
 */
#include "screens/debug/online_bot_test_deck.h"

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr int kBotDeckMinimum = 60;
constexpr int kBotDeckMaximum = 100;
constexpr int kBotDeckTopUpTries = 500;
constexpr int kBotDeckUnitCap = 4;

// A token may carry the hero flag (the fool of a spell), but no deck can lead with it.
bool botDeckIsChampion(const CardModel& card) { return card.stats && card.stats->isHeroUnit && !card.isToken(); }
bool botDeckIsCastle(const CardModel& card) { return card.stats && card.stats->is_castle; }

// An insertion-ordered count map: a second count for an id replaces the first in its place.
void botDeckSetCount(std::vector<std::pair<std::string, int>>& copies, const std::string& id, int count) {
    for (auto& entry : copies) {
        if (entry.first == id) {
            entry.second = count;
            return;
        }
    }
    copies.emplace_back(id, count);
}

int botDeckTotal(const std::vector<std::pair<std::string, int>>& copies) {
    int total = 0;
    for (const auto& entry : copies)
        total += entry.second;
    return total;
}

// Gives the cards of one group in pool order min(perCard, target − total) copies each while the
// group's total is below its target.
void botDeckFillGroup(std::vector<std::pair<std::string, int>>& copies, const std::vector<CardModelPtr>& pool,
                      int target, int perCard) {
    int total = 0;
    for (const CardModelPtr& card : pool) {
        if (total >= target)
            break;
        // The last card taken is cut to fit: a target of 7 at 3 per card gives counts of 3, 3 and
        // 1. A pool that runs out first leaves the group below its target.
        const int count = std::min(perCard, target - total);
        botDeckSetCount(copies, card->id, count);
        total += count;
    }
}

} // namespace

BotDeckPools makeBotDeckPools(const std::vector<CardModelPtr>& cards, SeededRandom& random) {
    BotDeckPools pools;
    for (const CardModelPtr& card : cards) {
        if (card && botDeckIsChampion(*card))
            pools.champions.push_back(card);
    }
    // Each shuffle draws from the shared generator, so moving one of these blocks changes every
    // pool shuffled after it for the same seed.
    random.shuffle(pools.champions);
    for (const CardModelPtr& card : cards) {
        if (card && botDeckIsCastle(*card))
            pools.castles.push_back(card);
    }
    random.shuffle(pools.castles);
    for (const CardModelPtr& card : cards) {
        if (card && card->isRelic())
            pools.relics.push_back(card);
    }
    random.shuffle(pools.relics);
    // Null cards are dropped here, which is why the four filters over this list do without a null
    // check.
    std::vector<CardModelPtr> playable;
    for (const CardModelPtr& card : cards) {
        if (card && !card->isToken() && !card->isRelic())
            playable.push_back(card);
    }
    for (const CardModelPtr& card : playable) {
        if (card->isUnit() && !botDeckIsChampion(*card) && !botDeckIsCastle(*card))
            pools.units.push_back(card);
    }
    random.shuffle(pools.units);
    for (const CardModelPtr& card : playable) {
        if (card->type == "spell")
            pools.spells.push_back(card);
    }
    random.shuffle(pools.spells);
    for (const CardModelPtr& card : playable) {
        if (card->isSocket())
            pools.sockets.push_back(card);
    }
    random.shuffle(pools.sockets);
    for (const CardModelPtr& card : playable) {
        if (card->isItem())
            pools.items.push_back(card);
    }
    random.shuffle(pools.items);
    return pools;
}

std::string botDeckPoolsLine(const BotDeckPools& pools) {
    return "Card pools: " + std::to_string(pools.units.size()) + " units, " + std::to_string(pools.spells.size()) +
           " spells, " + std::to_string(pools.items.size()) + " items, " + std::to_string(pools.sockets.size()) +
           " sockets, " + std::to_string(pools.champions.size()) + " champions, " +
           std::to_string(pools.castles.size()) + " castles";
}

int botDeckSize(double r) {
    const int size = static_cast<int>(std::round(r * r * r * 40.0)) + kBotDeckMinimum;
    return std::clamp(size, kBotDeckMinimum, kBotDeckMaximum);
}

// The sockets absorb the rounding, so the four targets add up to the size. For 65 cards: 39 units,
// 16 spells (16.25), 3 items (3.25) and 65 - 58 = 7 sockets.
BotDeckTargets botDeckTargets(int size) {
    BotDeckTargets targets;
    targets.units = static_cast<int>(std::round(0.6 * size));
    targets.spells = static_cast<int>(std::round(0.25 * size));
    targets.items = static_cast<int>(std::round(0.05 * size));
    targets.sockets = size - targets.units - targets.spells - targets.items;
    return targets;
}

BotDeckFill fillBotDeck(const BotDeckPools& pools, const BotDeckTargets& targets, SeededRandom& random) {
    BotDeckFill fill;
    botDeckFillGroup(fill.copies, pools.units, targets.units, 3);
    botDeckFillGroup(fill.copies, pools.spells, targets.spells, 2);
    botDeckFillGroup(fill.copies, pools.items, targets.items, 1);
    botDeckFillGroup(fill.copies, pools.sockets, targets.sockets, 2);

    // Summed from the map and not from the targets: a short pool, or an id counted in two groups,
    // leaves fewer cards than were aimed at.
    int total = botDeckTotal(fill.copies);
    // The limit on tries ends the loop when every unit already has 4 copies and no pick can add
    // one. The check for an empty pool comes before a pick needs a valid index.
    while (total < kBotDeckMinimum && fill.topUpTries < kBotDeckTopUpTries && !pools.units.empty()) {
        ++fill.topUpTries;
        const CardModelPtr& pick = pools.units[static_cast<size_t>(random.nextInt(int64_t(pools.units.size())))];
        // Stays 0 for a unit the fill never reached, so the top-up can bring in new units as well
        // as further copies.
        int current = 0;
        for (const auto& entry : fill.copies) {
            if (entry.first == pick->id)
                current = entry.second;
        }
        if (current < kBotDeckUnitCap) {
            botDeckSetCount(fill.copies, pick->id, current + 1);
            ++total;
        }
    }
    for (const auto& [id, count] : fill.copies) {
        for (int copy = 0; copy < count; ++copy)
            fill.cardIds.push_back(id);
    }
    return fill;
}

RandomBotDeck buildRandomBotDeck(const std::vector<CardModelPtr>& cards, SeededRandom& random) {
    RandomBotDeck deck;
    deck.pools = makeBotDeckPools(cards, random);
    // The pools are already shuffled, so taking the first entry is a random choice that costs no
    // further draw.
    if (!deck.pools.champions.empty())
        deck.championId = deck.pools.champions.front()->id;
    if (!deck.pools.castles.empty())
        deck.castleId = deck.pools.castles.front()->id;
    if (!deck.pools.relics.empty())
        deck.relicId = deck.pools.relics.front()->id;
    deck.size = botDeckSize(random.nextDouble());
    deck.targets = botDeckTargets(deck.size);
    deck.fill = fillBotDeck(deck.pools, deck.targets, random);
    return deck;
}

nlohmann::ordered_json botDeckBody(const RandomBotDeck& deck) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["deckName"] = kBotTestDeckName;
    body["kingCardId"] = deck.championId.value_or("");
    body["castleCardId"] = deck.castleId.value_or("");
    body["cardIds"] = deck.fill.cardIds;
    if (deck.relicId)
        body["relicCardIds"] = nlohmann::ordered_json::array({*deck.relicId});
    return body;
}

} // namespace zd
