/*
 * Supplies ready-made cards, effects and units so that a rule test spells out only the values it
 * cares about. A test builds effects, hands them to unitCard and places the card with unitAt; the
 * card comes back non-const, so its stats can still be adjusted before that.
 */
#pragma once

// Small builders of cards and units for the rule system tests.

#include "game/core/effect_builder.h"
#include "game/core/models/unit_on_board.h"
#include "models/card_model.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

inline EffectCost costOf(std::string type, int64_t amount) {
    EffectCost component;
    component.type = std::move(type);
    component.amount = amount;
    return component;
}

// An "activated_ability" effect whose description is "does " + its effect name.
inline CardEffect activatedAbilityOf(const std::string& effect, std::vector<EffectCost> costs = {},
                                     std::optional<std::string> frequency = std::nullopt,
                                     std::optional<Json> valueMap = std::nullopt) {
    CardEffect entry;
    entry.trigger = "activated_ability";
    entry.effect = effect;
    entry.description = "does " + effect;
    // An empty list leaves costs at its default instead of assigning an empty one.
    if (!costs.empty()) {
        entry.costs = std::move(costs);
    }
    entry.frequency = std::move(frequency);
    entry.value_map = std::move(valueMap);
    return entry;
}

// The parameters default to an empty JSON object rather than null, so looking up a key finds
// nothing instead of failing on the type.
inline EffectCondition conditionOf(std::string type, Json params = Json::object()) {
    EffectCondition condition;
    condition.type = std::move(type);
    condition.params = std::move(params);
    return condition;
}

inline std::shared_ptr<CardModel> unitCard(std::string id, std::string name, std::vector<CardEffect> effects = {},
                                           int64_t hp = 10) {
    auto card = std::make_shared<CardModel>();
    card->id = std::move(id);
    card->name = std::move(name);
    card->type = "unit";
    card->karma = "neutral";
    // Must come before any write through stats, including the hp below and the changes tests make
    // later.
    card->stats = CardStats{};
    card->stats->hp = hp;
    card->effects = std::move(effects);
    return card;
}

inline UnitOnBoard unitAt(CardModelPtr card, std::string instanceId, std::optional<Player> owner, Position position) {
    return UnitOnBoard(std::move(card), std::move(instanceId), owner, position);
}

// Raw pointers into a list of units, in list order, as the aura system takes them.
inline std::vector<UnitOnBoard*> pointersTo(std::vector<UnitOnBoard>& units) {
    // The pointers hold only while the vector keeps its storage; adding units to it afterwards may
    // leave them dangling.
    std::vector<UnitOnBoard*> result;
    for (auto& unit : units) {
        result.push_back(&unit);
    }
    return result;
}

} // namespace zd::test
