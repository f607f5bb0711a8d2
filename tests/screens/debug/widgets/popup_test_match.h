#pragma once

// A match in the local player's main phase and the hand cards of the selection popup's tests:
// units, spells and items with the costs, tributes, targets and gold costs the menus look at.

#include "game/core/models/player_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/popup_rules.h"
#include "support/test_socket_cards.h"

#include <memory>
#include <optional>
#include <string>

namespace zd::test {

// ---- cards as the hand holds them ----

inline std::shared_ptr<CardModel> unitCard(int64_t cost) {
    auto card = std::make_shared<CardModel>(*test::plainCard("golem"));
    card->cost = cost;
    card->karma = "white";
    return card;
}

inline std::shared_ptr<CardModel> spellCard(int64_t cost, std::optional<std::string> target = std::nullopt) {
    auto card = test::namedCard("bolt", "spell");
    card->cost = cost;
    if (target) {
        CardEffect effect;
        effect.trigger = "on_play";
        effect.effect = "damage";
        effect.target = target;
        card->effects.push_back(effect);
    }
    return card;
}

inline std::shared_ptr<CardModel> itemCard(int64_t cost, int64_t equipCost, bool possessed = false) {
    auto card = test::namedCard("blade", "item");
    card->cost = cost;
    card->item_config = ItemConfig{};
    card->item_config->equip_cost = equipCost;
    card->item_config->possessed = possessed;
    return card;
}

inline void needsTribute(CardModel& card, int64_t count, bool excludeChampion = false) {
    card.cast_cost = CastCost{};
    card.cast_cost->type = "sacrifice_units";
    card.cast_cost->count = count;
    if (excludeChampion) {
        card.cast_cost->filter = CastCostFilter{};
        card.cast_cost->filter->exclude_champion = true;
    }
}

inline void costsGold(CardModel& card, int64_t gold) {
    CardEffect effect;
    effect.trigger = "on_play";
    effect.effect = "draw";
    effect.cost_config = EffectCost{};
    effect.cost_config->type = "pay_gold";
    effect.cost_config->amount = gold;
    card.effects.push_back(effect);
}

// ---- what units carry ----

// An activated ability with one cost component ("pay_flow", "discard_card", ...), or none.
inline CardEffect activatedAbility(const std::string& effect, std::optional<std::string> costType = std::nullopt,
                                   int64_t amount = 1, const std::string& description = "") {
    CardEffect ability;
    ability.trigger = "activated_ability";
    ability.effect = effect;
    ability.description = description;
    if (costType) {
        ability.cost_config = EffectCost{};
        ability.cost_config->type = *costType;
        ability.cost_config->amount = amount;
    }
    return ability;
}

// A healing battle ability paid with a chosen amount of Flow between min and max.
inline CardEffect variableMend(int64_t min, int64_t max, int64_t hpPerFlow) {
    CardEffect ability;
    ability.trigger = "battle_ability";
    ability.effect = "heal_target";
    ability.cost_config = EffectCost{};
    ability.cost_config->type = "pay_flow_variable";
    ability.cost_config->amount = min;
    ability.cost_config->params = Json{{"min", min}, {"max", max}, {"scale_effect", hpPerFlow}};
    return ability;
}

// A battle ability with a fixed cost of a type ("pay_flow", "tap", ...).
inline CardEffect battleAbility(const std::string& costType, int64_t amount) {
    CardEffect ability;
    ability.trigger = "battle_ability";
    ability.effect = "apply_buff_self";
    ability.cost_config = EffectCost{};
    ability.cost_config->type = costType;
    ability.cost_config->amount = amount;
    return ability;
}

// An item whose activation costs Flow (none: no activated ability).
inline CardModelPtr activatableItem(const std::string& name, std::optional<int64_t> activateCost,
                                    const std::string& subtype = "weapon") {
    auto card = namedCard(name, "item");
    card->subtype = subtype;
    card->description = "Strikes with a borrowed edge.";
    card->item_config = ItemConfig{};
    card->item_config->activate_cost = activateCost;
    return card;
}

// An item usable only in the battle phase.
inline CardModelPtr battleOnlyItem(const std::string& name) {
    auto card = std::const_pointer_cast<CardModel>(activatableItem(name, 1, "consumable"));
    CardEffect effect;
    effect.trigger = "on_item_activate";
    effect.effect = "heal";
    effect.condition = Json("battle_phase_only");
    card->effects.push_back(effect);
    return card;
}

// ---- the match the hand card sits in: player 1's main phase on a 9 x 15 board ----

struct HandMatch : GridMatch {
    HandMatch() : GridMatch(openRows(9, 15)) {
        game->phase = GamePhase::mainPhase;
        me().currentFlow = 10;
        me().gold = 10;
    }
    PlayerState& me() { return game->player1; }
    // A unit of the player's own in the top-left corner (it sees the cells around it).
    UnitOnBoardPtr ownUnit(const std::string& id = "scout", UnitCategory category = UnitCategory::unit) {
        return unit(id, Player::player1, {0, 0}, nullptr, UnitOptions{}.withCategory(category));
    }
    // An enemy beside the own unit's corner (seen when that unit stands) or far off (never seen).
    UnitOnBoardPtr enemy(bool near, bool structure = false) {
        return unit(near ? "raider" : "lurker", Player::player2, near ? Position{1, 1} : Position{8, 14},
                    [structure](CardModel& card) { card.stats->is_structure = structure; });
    }
    void fillSockets() {
        for (int64_t slot = 0; slot < PlayerState::socketSlotCount; ++slot) {
            me().socketSlots[size_t(slot)] =
                test::socketed(test::socketCard("filler" + std::to_string(slot), true), {.slotIndex = slot});
        }
    }
    // An own unit in the middle of the board, acting now in the battle phase when acting.
    UnitOnBoardPtr fighter(const std::function<void(CardModel&)>& change = nullptr, bool acting = true) {
        auto placed = unit("fighter", Player::player1, {4, 7}, [&](CardModel& card) {
            slashFighter(card);
            if (change) {
                change(card);
            }
        });
        ui->selectUnit(placed, false);
        if (acting) {
            ui->activeBattleUnit = placed;
            manager.turnManager->currentBattleUnit = placed;
        }
        return placed;
    }
    void battlePhase() { game->phase = GamePhase::battlePhase; }
    std::optional<HandCardMenuRules> rulesFor(const CardModelPtr& card) {
        me().hand = {card};
        ui->selectCard(0);
        return handCardMenuRules(*ui, ui->selectedCard());
    }
};

} // namespace zd::test
