#pragma once

// Decks, champions and a started match engine for the tests of the match engine.

#include "game/engine/game_manager.h"
#include "game/game_state.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {

// A unit card with stats; change adjusts it before it is shared.
inline CardModelPtr engineCard(const std::string& id, const std::string& type = "unit", int64_t hp = 10,
                               const std::function<void(CardModel&)>& change = nullptr) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = type;
    card->stats = CardStats{};
    card->stats->hp = hp;
    if (change) {
        change(*card);
    }
    return card;
}

inline CardModelPtr bigChampion(const std::string& id, int64_t width, int64_t height) {
    return engineCard(id, "unit", 10, [&](CardModel& card) {
        card.stats->width = width;
        card.stats->height = height;
    });
}

// count distinct cards, named prefix + number.
inline std::vector<CardModelPtr> engineDeck(const std::string& prefix, int count = 20) {
    std::vector<CardModelPtr> deck;
    for (int i = 0; i < count; ++i) {
        deck.push_back(engineCard(prefix + std::to_string(i)));
    }
    return deck;
}

inline std::vector<std::string> cardIds(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const auto& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

// A match built on an empty board (no starting walls), left in the mulligan phase.
inline void initializeEngine(GameManager& manager, InitializeGameOptions options = {}, CardModelPtr champion1 = nullptr,
                             CardModelPtr champion2 = nullptr) {
    auto deck1 = engineDeck("a");
    auto deck2 = engineDeck("b");
    options.customMap = true;
    manager.initializeGame(champion1 ? champion1 : engineCard("champion_one"), deck1, "Alice",
                           champion2 ? champion2 : engineCard("champion_two"), deck2, "Bob", options);
}

} // namespace zd::test
