/*
 * Builds the minimum card a test needs and puts it on a unit through unitAt. Cards come back as
 * shared, mutable pointers, so a test can adjust stats, effects or item settings before the unit
 * is made. modifierNamed gives a bare buff or debuff for the test to fill in.
 */
#pragma once

// Small card and unit builders for the unit, item and combat tests.

#include "game/core/effect_builder.h"
#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

inline std::shared_ptr<CardModel> unitCard(int64_t hp = 10, const std::string& id = "test_unit") {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = "Test Unit";
    card->type = "unit";
    card->stats = CardStats{};
    card->stats->hp = hp;
    return card;
}

// Starts from unitCard and sets the hero flag. The item tests rely on it, since a hero has 3 item
// slots with none configured.
inline std::shared_ptr<CardModel> heroCard(int64_t hp = 10, std::optional<int64_t> level = 1) {
    auto card = unitCard(hp, "test_hero");
    card->name = "Test Hero";
    card->stats->isHeroUnit = true;
    card->stats->level = level;
    return card;
}

// Without slotType the item has a configuration but no slot type, and a typed slot accepts it.
inline std::shared_ptr<CardModel> itemCard(const std::string& id, std::optional<std::string> slotType = std::nullopt) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = "item";
    card->item_config = ItemConfig{};
    card->item_config->slot_type = std::move(slotType);
    return card;
}

inline UnitOnBoard unitAt(CardModelPtr card, Position position = Position(5, 5), UnitOptions options = {},
                          const std::string& id = "unit_1") {
    return UnitOnBoard(std::move(card), id, Player::player1, position, options);
}

inline BuffDebuffInstance modifierNamed(const std::string& name, BuffDebuffType type = BuffDebuffType::buff) {
    return BuffDebuffInstance(generateBuffDebuffId(), type, BuffDebuffCategory::magical, name, DurationMode::permanent,
                              1, 1);
}

} // namespace zd::test
