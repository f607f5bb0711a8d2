#pragma once

// The deck builder's own small card pool (tests/fixtures/deck_builder/pool.json): units of every
// suit and karma, heroes, castles, a Major Arcana card, cards with a copy limit of 2 and of 0,
// costs from -1 to 7, a relic, tokens, spells, items, equipment, sockets and a trap. The tests
// of the draft, the browser and the controller share it.

#include "models/card_model.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd::test {

inline const nlohmann::ordered_json& deckFixtureDocuments() {
    static const nlohmann::ordered_json documents = [] {
        const std::string path = fixturePath("deck_builder/pool.json");
        const std::optional<std::string> text = readWholeFile(path);
        if (!text) {
            throw std::runtime_error("cannot read " + path);
        }
        return parseJsonText(*text, path);
    }();
    return documents;
}

// The pool's cards in file order.
inline std::vector<CardModelPtr> deckFixtureCards() {
    std::vector<CardModelPtr> cards;
    for (const auto& document : deckFixtureDocuments()) {
        cards.push_back(std::make_shared<const CardModel>(CardModel::fromJson(document)));
    }
    return cards;
}

inline std::shared_ptr<const std::vector<CardModelPtr>> deckFixturePool() {
    return std::make_shared<const std::vector<CardModelPtr>>(deckFixtureCards());
}

// The card of the pool with that id; throws when there is none.
inline CardModelPtr deckFixtureCard(const std::string& id) {
    for (const CardModelPtr& card : deckFixtureCards()) {
        if (card->id == id) {
            return card;
        }
    }
    throw std::runtime_error("no fixture card " + id);
}

// A browser-sized pool of count cards: the pool's own cards in file order, then copies of its
// listable cards (no token or relic) under new ids and numbered names ("Ash Guard 2") until count.
inline std::vector<CardModelPtr> deckFixtureCardsUpTo(size_t count) {
    std::vector<CardModelPtr> own = deckFixtureCards();
    std::vector<CardModelPtr> cards(own.begin(),
                                    own.begin() + static_cast<std::ptrdiff_t>(std::min(count, own.size())));
    std::vector<CardModelPtr> listable;
    for (const CardModelPtr& card : own) {
        if (!card->isToken() && !card->isRelic()) {
            listable.push_back(card);
        }
    }
    for (size_t round = 2; cards.size() < count; ++round) {
        for (size_t i = 0; i < listable.size() && cards.size() < count; ++i) {
            auto copy = std::make_shared<CardModel>(*listable[i]);
            copy->id += "_" + std::to_string(round);
            copy->name += " " + std::to_string(round);
            cards.push_back(std::move(copy));
        }
    }
    return cards;
}

// Card id to card text, for CardLoaderService::loadCardsFromJsonStrings.
inline std::map<std::string, std::string> deckFixtureCardTexts() {
    std::map<std::string, std::string> texts;
    for (const auto& document : deckFixtureDocuments()) {
        texts[document["id"].get<std::string>()] = document.dump();
    }
    return texts;
}

} // namespace zd::test
