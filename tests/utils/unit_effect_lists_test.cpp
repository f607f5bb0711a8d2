/*
 * Checks how a unit's buffs and debuffs are sorted into aura and ordinary lists by the source they
 * carry, and how bonuses in the goldScaling stat layer become derived buffs for display. Small
 * builders make effects and a gold-scaling passive. The tests put these on a copied card or on the
 * unit, then compare the lists the functions return. The card must be set up before the unit's
 * bonuses are refreshed, because the passive on it supplies the rate and the cap.
 */
#include "utils/unit_effect_lists.h"

#include "game/core/models/unit_on_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// An empty id becomes "bd_" plus the name, so "Rally" gets "bd_Rally"; pass an id where the test
// depends on its form.
BuffDebuffInstance effect(const std::string& name, BuffDebuffType type, std::optional<std::string> source,
                          std::string id = "") {
    BuffDebuffInstance made(id.empty() ? "bd_" + name : id, type, BuffDebuffCategory::magical, name,
                            DurationMode::permanent, 1, 0);
    made.sourceCardId = std::move(source);
    return made;
}

BuffDebuffInstance buff(const std::string& name, std::optional<std::string> source, std::string id = "") {
    return effect(name, BuffDebuffType::buff, std::move(source), std::move(id));
}
BuffDebuffInstance debuff(const std::string& name, std::optional<std::string> source) {
    return effect(name, BuffDebuffType::debuff, std::move(source));
}

// A passive that turns the owner's gold into ATK of the damage type, one point per 3 gold.
CardEffect goldScaling(const std::string& manifest, nlohmann::ordered_json maximum) {
    CardEffect made;
    made.trigger = "passive";
    made.effect = "gold_scaling_atk";
    nlohmann::ordered_json values{{"manifest", manifest}, {"gold_per_atk", 3}};
    // A null maximum leaves the key out altogether instead of storing a JSON null under it.
    if (!maximum.is_null()) {
        values["max_atk_bonus"] = maximum;
    }
    made.value_map = values;
    return made;
}

// Keeps order and duplicates, so comparing the result also checks the order of the list and how
// often a name occurs.
std::vector<std::string> names(const std::vector<BuffDebuffInstance>& list) {
    std::vector<std::string> result;
    for (const auto& entry : list) {
        result.push_back(entry.name);
    }
    return result;
}

using Names = std::vector<std::string>;

// Runs each row's setup on a fresh card and unit, then checks the five lists and the aura flag
// together, so an effect that lands in the wrong list fails in two places.
TEST(UnitEffectLists, BuffsAndDebuffsAreSplitBySourceAndCompletedByDerivedBuffs) {
    struct Row {
        const char* what;
        // May be null, which leaves the plain card as it is; the unit callback below is called
        // without such a check and must be set.
        std::function<void(CardModel&)> card;
        std::function<void(UnitOnBoard&)> unit;
        Names nonAuraBuffs;
        Names nonAuraDebuffs;
        Names auraBuffs;
        Names auraDebuffs;
        Names displayBuffs;
        bool hasAura;
    };
    const std::vector<Row> rows = {
        {"nothing on the unit", nullptr, [](UnitOnBoard&) {}, {}, {}, {}, {}, {}, false},
        {"ordinary effects, one without a source, keep their order",
         nullptr,
         [](UnitOnBoard& u) {
             // A missing source counts as ordinary, so Blessing stays in the list after Rally.
             u.buffs = {buff("Rally", "card_rally"), buff("Blessing", std::nullopt)};
             u.debuffs = {debuff("Poison", "card_poison")};
         },
         {"Rally", "Blessing"},
         {"Poison"},
         {},
         {},
         {"Rally", "Blessing"},
         false},
        {"an aura's only buff goes to the aura list alone",
         nullptr,
         [](UnitOnBoard& u) { u.buffs = {buff("Healing Aura", "aura:healer_1")}; },
         {},
         {},
         {"Healing Aura"},
         {},
         {},
         true},
        {"an aura_ id with a card's source is ordinary",
         nullptr,
         [](UnitOnBoard& u) { u.buffs = {buff("Socket Aura", "card_banner", "aura_socket_1")}; },
         {"Socket Aura"},
         {},
         {},
         {},
         {"Socket Aura"},
         false},
        {"only the prefix with its colon marks an aura",
         nullptr,
         [](UnitOnBoard& u) {
             // "aura_card" lacks the colon, and "x_aura:y" has the prefix in the middle instead of
             // at the start, so both stay ordinary.
             u.buffs = {buff("Auranite", "aura_card"), buff("Near", "x_aura:y")};
         },
         {"Auranite", "Near"},
         {},
         {},
         {},
         {"Auranite", "Near"},
         false},
        {"aura debuffs are split from ordinary ones",
         nullptr,
         [](UnitOnBoard& u) {
             u.debuffs = {debuff("Dread", "aura:lich_1"), debuff("Slow", "card_slow")};
         },
         {},
         {"Slow"},
         {},
         {"Dread"},
         {},
         true},
        {"an aura heal bonus alone counts as an aura effect",
         nullptr,
         [](UnitOnBoard& u) { u.layer(StatLayerId::aura).healPerTurn = 2; },
         {},
         {},
         {},
         {},
         {},
         true},
        {"an aura damage reduction alone counts as an aura effect",
         nullptr,
         [](UnitOnBoard& u) { u.layer(StatLayerId::aura).damageReduction = 1; },
         {},
         {},
         {},
         {},
         {},
         true},
        {"a gold-scaling bonus adds a derived buff after the ordinary ones",
         [](CardModel& c) { c.effects = {goldScaling("fire", 5)}; },
         [](UnitOnBoard& u) {
             u.buffs = {buff("Rally", "card_rally"), buff("Warmth", "aura:brazier")};
             // 12 gold at 3 per point gives a bonus of 4, below the cap of 5. The display list
             // then holds Rally and the derived buff, while Warmth stays in the aura list.
             u.refreshGoldScalingBonuses(12);
         },
         {"Rally"},
         {},
         {"Warmth"},
         {},
         {"Rally", "Hoarder's Greed"},
         true},
        {"two damage types give two derived buffs; a type without bonus none",
         [](CardModel& c) {
             c.effects = {goldScaling("fire", 5), goldScaling("shock", 5)};
         },
         [](UnitOnBoard& u) {
             // 6 gold gives 2 points to fire and 2 to shock. The two derived buffs share one name,
             // which is why it is expected twice.
             u.refreshGoldScalingBonuses(6);
             // The entry exists in the layer but its bonus is 0, so it must not produce a third
             // buff.
             u.layer(StatLayerId::goldScaling).manifestAtk.insert_or_assign("void", 0);
         },
         {},
         {},
         {},
         {},
         {"Hoarder's Greed", "Hoarder's Greed"},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Copying the card keeps a row's edits away from the object that plainCard returned.
        auto card = std::make_shared<CardModel>(*test::plainCard("hoarder"));
        if (row.card) {
            row.card(*card);
        }
        UnitOnBoard unit(card, "u1", Player::player1, Position(0, 0));
        row.unit(unit);
        EXPECT_EQ(names(getNonAuraBuffs(unit)), row.nonAuraBuffs);
        EXPECT_EQ(names(getNonAuraDebuffs(unit)), row.nonAuraDebuffs);
        EXPECT_EQ(names(getAuraBuffs(unit)), row.auraBuffs);
        EXPECT_EQ(names(getAuraDebuffs(unit)), row.auraDebuffs);
        EXPECT_EQ(names(getDisplayBuffs(unit)), row.displayBuffs);
        EXPECT_EQ(hasAuraEffects(unit), row.hasAura);
    }
}

// Checks the derived buff field by field. The stack count comes from the bonus in the layer, the
// maximum from the card's passive, and the id and texts from the unit, the card and the damage
// type.
TEST(UnitEffectLists, TheDerivedBuffCarriesTheBonusAsStacksAndTheCardsMaximum) {
    struct Row {
        const char* what;
        nlohmann::ordered_json maximum;
        // Used only in rows whose maximum is a number; the other row writes its stacks straight
        // into the layer.
        int64_t gold;
        int64_t stacks;
        std::optional<int64_t> maxStacks;
    };
    // At 3 gold per stack, 12 gold gives 4 stacks and 3 gold gives 1. The maximum 5.7 loses its
    // fraction and becomes 5.
    const std::vector<Row> rows = {
        {"a whole maximum", 5, 12, 4, 5},
        {"a fractional maximum is cut to a whole number", 5.7, 3, 1, 5},
        {"a maximum that is no number gives none", "five", 3, 1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto card = std::make_shared<CardModel>(*test::plainCard("hoarder"));
        card->name = "Goblin Hoarder";
        card->effects = {goldScaling("fire", row.maximum)};
        UnitOnBoard unit(card, "u7", Player::player2, Position(0, 0));
        // With the maximum "five" the refresh is skipped and the bonus set by hand, so that row
        // exercises just the way synthesizeDerivedBuffs reads the maximum.
        if (row.maximum.is_number()) {
            unit.refreshGoldScalingBonuses(row.gold);
        } else {
            unit.layer(StatLayerId::goldScaling).manifestAtk.insert_or_assign("fire", row.stacks);
        }
        const auto derived = synthesizeDerivedBuffs(unit);
        // Stops the test here if the list is empty, since front() on an empty vector is undefined.
        ASSERT_EQ(derived.size(), 1u);
        const BuffDebuffInstance& greed = derived.front();
        // The id joins the unit's id and the damage type, which keeps the buffs of two types on
        // one unit apart.
        EXPECT_EQ(greed.id, "derived_gold_scaling_u7_fire");
        EXPECT_EQ(greed.type, BuffDebuffType::buff);
        EXPECT_EQ(greed.category, BuffDebuffCategory::physical);
        EXPECT_EQ(greed.name, "Hoarder's Greed");
        EXPECT_EQ(greed.description, "+1 fire ATK per stack (1 stack per 3 Gold).");
        EXPECT_EQ(greed.sourceCardId, "passive:gold_scaling");
        EXPECT_EQ(greed.sourceName, "Goblin Hoarder");
        EXPECT_EQ(greed.durationMode, DurationMode::permanent);
        EXPECT_FALSE(greed.remainingDuration);
        EXPECT_FALSE(greed.maxDuration);
        EXPECT_EQ(greed.stacks, row.stacks);
        EXPECT_EQ(greed.maxStacks, row.maxStacks);
        EXPECT_FALSE(greed.canBeDispelled);
        EXPECT_TRUE(greed.visibleToEnemy);
        EXPECT_EQ(greed.appliedTurn, 0);
        EXPECT_EQ(greed.appliedBattlePhase, 0);
        EXPECT_TRUE(greed.statModifiers.empty());
        EXPECT_TRUE(greed.manifestDefModifiers.empty());
        // The modifier is the value of one stack and stays 1 whatever the bonus: a bonus of 4
        // shows as 4 stacks of +1.
        EXPECT_EQ(greed.manifestAtkModifiers, (StatMap{{"fire", 1}}));
        EXPECT_FALSE(greed.dotDamage);
        EXPECT_FALSE(greed.combatCondition);
    }
}

TEST(UnitEffectLists, ADerivedBuffWithoutAMatchingPassiveHasNoMaximum) {
    auto card = std::make_shared<CardModel>(*test::plainCard("hoarder"));
    card->effects = {goldScaling("shock", 5)};
    UnitOnBoard unit(card, "u1", Player::player1, Position(0, 0));
    // The bonus is for fire while the card's passive is for shock. The buff is still made from the
    // layer, but the shock cap of 5 must not be taken for it.
    unit.layer(StatLayerId::goldScaling).manifestAtk.insert_or_assign("fire", 2);
    const auto derived = synthesizeDerivedBuffs(unit);
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_FALSE(derived.front().maxStacks);
}

} // namespace
} // namespace zd
