#pragma once

// Cards reduced to what a test that only counts, moves or names them needs.

#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {

// A card with only its id, which is also its name, and its type.
inline std::shared_ptr<CardModel> namedCard(const std::string& id, const std::string& type = "spell") {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = type;
    return card;
}

// count such cards, named prefix + "0", prefix + "1", and so on.
inline std::vector<CardModelPtr> namedCards(int count, const std::string& prefix, const std::string& type = "spell") {
    std::vector<CardModelPtr> cards;
    for (int i = 0; i < count; ++i) {
        cards.push_back(namedCard(prefix + std::to_string(i), type));
    }
    return cards;
}

// A unit with 10 hit points and nothing else.
inline CardModelPtr plainCard(const std::string& id = "test_card") {
    auto card = namedCard(id, "unit");
    card->stats = CardStats{};
    card->stats->hp = 10;
    return card;
}

// A neutral unit with 10 hit points that moves 2 cells, covering width x height cells.
inline std::shared_ptr<CardModel> movingUnitCard(const std::string& id, int64_t width = 1, int64_t height = 1) {
    auto card = namedCard(id, "unit");
    card->karma = "neutral";
    card->stats = CardStats{};
    card->stats->hp = 10;
    card->stats->move = 2;
    card->stats->width = width;
    card->stats->height = height;
    return card;
}

// A hero unit, one that may stand as a champion, covering width x height cells.
inline std::shared_ptr<CardModel> heroUnitCard(const std::string& id, int64_t width = 1, int64_t height = 1) {
    auto card = movingUnitCard(id, width, height);
    card->stats->isHeroUnit = true;
    return card;
}

// A castle unit.
inline std::shared_ptr<CardModel> castleUnitCard(const std::string& id) {
    auto card = namedCard(id, "unit");
    card->stats = CardStats{};
    card->stats->hp = 30;
    card->stats->is_castle = true;
    return card;
}

} // namespace zd::test
