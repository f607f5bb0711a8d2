#pragma once

// Cards written as small JSON texts, for tests that judge a card by its stats, effects and tags.

#include "models/card_model.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace zd::test {

// A card read from JSON: the keys of fragment (a JSON object text) over the smallest readable
// card, a common neutral spell "card" named "Card" of cost 1 without effects.
inline std::shared_ptr<CardModel> cardFromJson(const std::string& fragment) {
    Json json = Json::parse(R"({"id": "card", "name": "Card", "type": "spell", "karma": "neutral", "cost": 1,
                                "rarity": "common", "effects": [], "description": "", "card_number": "T/001"})");
    const Json extra = Json::parse(fragment);
    for (const auto& [key, value] : extra.items()) {
        json[key] = value;
    }
    return std::make_shared<CardModel>(CardModel::fromJson(json));
}

} // namespace zd::test
