#pragma once

// The random deck each account of the online bot test uploads before it queues: pools drawn from
// the whole card list, a size that is mostly 60, and copies filled group after group. Nothing
// here checks the deck against the deck rules; the service may refuse it.

#include "models/card_model.h"
#include "platform/random.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// The name every bot deck is uploaded under: a later run updates the deck of that name.
inline constexpr const char* kBotTestDeckName = "Bot Test Deck";

// The cards a bot deck is drawn from, each pool shuffled.
struct BotDeckPools {
    std::vector<CardModelPtr> champions;
    std::vector<CardModelPtr> castles;
    std::vector<CardModelPtr> relics;
    std::vector<CardModelPtr> units;
    std::vector<CardModelPtr> spells;
    std::vector<CardModelPtr> sockets;
    std::vector<CardModelPtr> items;
};

// How many copies each group aims at.
struct BotDeckTargets {
    int units = 0;
    int spells = 0;
    int items = 0;
    int sockets = 0;
};

// The copies chosen: per card id in the order first chosen, the card list (each id repeated by
// its count, in that order) and the top-up's tries.
struct BotDeckFill {
    std::vector<std::pair<std::string, int>> copies;
    std::vector<std::string> cardIds;
    int topUpTries = 0;
};

struct RandomBotDeck {
    BotDeckPools pools;
    int size = 0;
    BotDeckTargets targets;
    BotDeckFill fill;
    std::optional<std::string> championId;
    std::optional<std::string> castleId;
    std::optional<std::string> relicId;
};

// The pools of the whole card list, shuffled in the order champions, castles, relics, units,
// spells, sockets, items. Units, spells, sockets and items come from the playable cards (no
// token, no relic); a unit is neither a champion nor a castle.
BotDeckPools makeBotDeckPools(const std::vector<CardModelPtr>& cards, SeededRandom& random);
// "Card pools: N units, N spells, N items, N sockets, N champions, N castles".
std::string botDeckPoolsLine(const BotDeckPools& pools);
// round(r³ × 40) + 60, held inside 60..100, for r in [0, 1).
int botDeckSize(double r);
// 60 % units, 25 % spells, 5 % items (each rounded half away from zero), the rest sockets.
BotDeckTargets botDeckTargets(int size);
// Up to 3 copies of each unit, 2 of each spell, 1 of each item and 2 of each socket, in pool
// order until each group meets its target (an id in two groups keeps the later group's count);
// then, while the deck holds fewer than 60 cards, at most 500 random picks of a unit below 4
// copies add one copy each.
BotDeckFill fillBotDeck(const BotDeckPools& pools, const BotDeckTargets& targets, SeededRandom& random);
// The whole deck over one generator: the pools, the size from the generator's next number, the
// targets and the copies; the champion, castle and relic are the first of their pools.
RandomBotDeck buildRandomBotDeck(const std::vector<CardModelPtr>& cards, SeededRandom& random);
// The upload body: "deckName", "kingCardId" ("" without a champion), "castleCardId" ("" without
// a castle), "cardIds", and "relicCardIds" only when there is a relic.
nlohmann::ordered_json botDeckBody(const RandomBotDeck& deck);

} // namespace zd
