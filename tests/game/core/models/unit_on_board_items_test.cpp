/*
 * Tests how a unit takes, holds and loses items, and how the items feed its bonuses. A caller can
 * ask canEquipItem and findSlotForItem first, but equipItem checks the chosen slot again and can
 * still refuse. Equipping and unequipping rebuild a separate item layer from the effects of the
 * held items, under a Sun or Moon phase that the unit remembers between calls. Changes made
 * directly to an equipped item, such as kill stacks, need a call to recalculateItemBonuses.
 * Equipment mods, covered last, are a running total instead.
 */
#include "game/core/models/unit_cards.h"
#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::effectOf;
using test::heroCard;
using test::itemCard;
using test::unitAt;
using test::unitCard;

// Makes an item with one passive effect whose value is the stat map. With no phase given, the
// effect carries no phase condition.
std::shared_ptr<CardModel> statItem(const std::string& id, Json value, std::optional<std::string> phase = {}) {
    auto card = itemCard(id);
    auto effect = effectOf("passive", "bonus", std::move(value));
    effect.phase_condition = std::move(phase);
    card->effects = {effect};
    return card;
}

TEST(UnitItemsTest, SlotCountAndTypesFallBackByKind) {
    auto hero = unitAt(heroCard());
    EXPECT_EQ(hero.itemSlotCount(), 3);
    EXPECT_EQ(hero.itemSlotTypes(), (std::vector<std::string>{"any", "any", "any"}));
    EXPECT_TRUE(hero.hasEmptySlot());

    auto plain = unitAt(unitCard());
    EXPECT_EQ(plain.itemSlotCount(), 0);
    EXPECT_FALSE(plain.hasItemSlots());
    EXPECT_FALSE(plain.canEquipItem(*itemCard("sword")));
    EXPECT_EQ(plain.findSlotForItem(*itemCard("sword")), -1);

    auto typed = unitCard();
    typed->stats->item_slots = 3;
    // There are three slots but only two types, so index 2 has no entry and reads as any, as does
    // an index below 0.
    typed->stats->item_slot_types = {"weapon", "armor"};
    auto unit = unitAt(typed);
    EXPECT_EQ(unit.getSlotType(0), "weapon");
    EXPECT_EQ(unit.getSlotType(2), "any") << "beyond the list";
    EXPECT_EQ(unit.getSlotType(-1), "any");
}

TEST(UnitItemsTest, SecondItemOfASlotTypeIsRefused) {
    auto typed = unitCard();
    typed->stats->item_slots = 3;
    typed->stats->item_slot_types = {"weapon", "armor"};
    auto unit = unitAt(typed);
    auto sword = itemCard("sword", "weapon");
    auto axe = itemCard("axe", "weapon");

    ASSERT_TRUE(unit.canEquipItem(*sword));
    EXPECT_EQ(unit.findSlotForItem(*sword), 0);
    ASSERT_TRUE(unit.equipItem(sword, 0));
    EXPECT_TRUE(unit.hasItemInSlotType("weapon"));
    EXPECT_FALSE(unit.hasItemInSlotType("any"));
    // Slot 2 is an empty slot of type any, yet the axe is refused: a typed kind may be held once
    // across the whole unit, not once in each slot that could take it.
    EXPECT_FALSE(unit.canEquipItem(*axe)) << "a weapon is already equipped";
    EXPECT_EQ(unit.emptySlotCount(), 2);

    // The armor slot counts as holding armor whatever sits in it.
    EXPECT_TRUE(unit.equipItem(itemCard("charm"), 1));
    EXPECT_TRUE(unit.hasItemInSlotType("armor"));
    // Slot 2 is still free, so the refusal comes from the type already counted and not from a lack
    // of room.
    EXPECT_FALSE(unit.canEquipItem(*itemCard("mail", "armor")));

    EXPECT_FALSE(unit.canEquipItem(*unitCard())) << "not an item";
    auto equipment = itemCard("cloak");
    equipment->type = "equipment";
    EXPECT_TRUE(unit.canEquipItem(*equipment));
}

TEST(UnitItemsTest, SlotAcceptanceAndTheTypeBlindLastPass) {
    auto typed = unitCard();
    typed->stats->item_slots = 2;
    typed->stats->item_slot_types = {"weapon", "armor"};
    auto unit = unitAt(typed);
    ASSERT_TRUE(unit.equipItem(itemCard("mail", "armor"), 1));

    auto shield = itemCard("shield", "armor");
    // With the armor slot taken, only weapon slot 0 is empty, and the search returns it although
    // it does not accept armor. A slot from findSlotForItem therefore still has to pass
    // canSlotAcceptItem or equipItem.
    EXPECT_EQ(unit.findSlotForItem(*shield), 0) << "the last pass ignores types";
    EXPECT_FALSE(unit.canSlotAcceptItem(0, *shield));
    EXPECT_FALSE(unit.equipItem(shield, 0));
    EXPECT_FALSE(unit.equipItem(itemCard("club", "weapon"), 1)) << "the slot is taken";
    EXPECT_FALSE(unit.equipItem(itemCard("club", "weapon"), 2)) << "out of range";

    // An item of type "any" fits a typed slot, like an untyped one.
    EXPECT_TRUE(unit.canSlotAcceptItem(0, *itemCard("ring", "any")));
    EXPECT_TRUE(unit.equipItem(itemCard("ring", "any"), 0));
    EXPECT_FALSE(unit.hasEmptySlot());
    EXPECT_EQ(unit.findSlotForItem(*itemCard("more")), -1);
}

TEST(UnitItemsTest, UnitRestrictions) {
    auto crown = itemCard("crown");
    // The entry is hero_ followed by a rank, so it matches a hero of rank queen and turns the king
    // away.
    crown->item_config->unit_restrictions = std::vector<std::string>{"hero_queen"};

    auto queen = heroCard();
    queen->stats->heroRank = "queen";
    auto king = heroCard();
    king->stats->heroRank = "king";
    EXPECT_TRUE(unitAt(queen).canEquipItem(*crown));
    EXPECT_FALSE(unitAt(king).canEquipItem(*crown));

    auto byIdOrSubtype = itemCard("totem");
    byIdOrSubtype->item_config->unit_restrictions = std::vector<std::string>{"golem", "hero"};
    auto golem = unitCard(10, "clay_golem");
    // A plain unit has no slots by default. Without this one the checks would fail for lack of
    // room and say nothing about restrictions.
    golem->stats->item_slots = 1;
    golem->subtype = "golem";
    // One matching entry is enough: golem matches the subtype here and hero matches the flag in
    // the next check, while the later subtype beast matches neither.
    EXPECT_TRUE(unitAt(golem).canEquipItem(*byIdOrSubtype)) << "by subtype";
    EXPECT_TRUE(unitAt(heroCard()).canEquipItem(*byIdOrSubtype)) << "by the hero flag";
    golem->subtype = "beast";
    EXPECT_FALSE(unitAt(golem).canEquipItem(*byIdOrSubtype));
    byIdOrSubtype->item_config->unit_restrictions = std::vector<std::string>{"clay_golem"};
    EXPECT_TRUE(unitAt(golem).canEquipItem(*byIdOrSubtype)) << "by card id";
    byIdOrSubtype->item_config->unit_restrictions = std::vector<std::string>{};
    EXPECT_TRUE(unitAt(golem).canEquipItem(*byIdOrSubtype)) << "an empty list restricts nothing";
}

TEST(UnitItemsTest, MoonBonusesCountOnlyInTheMoonPhaseAndSurviveEquipping) {
    auto unit = unitAt(heroCard());
    auto moonBlade = statItem("moon_blade", Json{{"atk", 2}}, "moon");
    auto sunCharm = statItem("sun_charm", Json{{"def", 1}}, "sun");
    auto anyTime = statItem("dusk_ring", Json{{"speed", 1}}, "dusk");

    ASSERT_TRUE(unit.equipItem(moonBlade, 0));
    EXPECT_EQ(unit.itemAtkBonus(), 0) << "a unit told no phase rebuilds for the Sun";
    // False stands for the Moon phase. The rebuild also stores it for later calls that name no
    // phase.
    unit.recalculateItemBonuses(false);
    EXPECT_EQ(unit.itemAtkBonus(), 2);
    EXPECT_FALSE(unit.itemBonusesSunPhase());

    // Equipping, unequipping and a plain rebuild (as after a kill) keep the Moon phase.
    ASSERT_TRUE(unit.equipItem(sunCharm, 1));
    ASSERT_TRUE(unit.equipItem(anyTime, 2));
    // The blade keeps its 2 and the Sun charm adds nothing, which shows that equipping rebuilt for
    // the remembered phase and not for the initial Sun.
    EXPECT_EQ(unit.itemAtkBonus(), 2);
    EXPECT_EQ(unit.itemDefBonus(), 0);
    EXPECT_EQ(unit.itemSpeedBonus(), 1) << "an unknown phase word counts as met";
    ASSERT_TRUE(unit.unequipItem(2));
    unit.recalculateItemBonuses();
    EXPECT_EQ(unit.itemAtkBonus(), 2);
    EXPECT_EQ(unit.itemSpeedBonus(), 0);

    // An explicit phase wins and is remembered.
    auto back = unit.unequipItem(1, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->card, sunCharm);
    EXPECT_EQ(unit.itemAtkBonus(), 0);
    EXPECT_TRUE(unit.itemBonusesSunPhase());
    ASSERT_TRUE(unit.equipItem(sunCharm, 1, false));
    EXPECT_EQ(unit.itemAtkBonus(), 2);
    EXPECT_EQ(unit.itemDefBonus(), 0);

    EXPECT_FALSE(unit.unequipItem(2)) << "an empty slot";

    // The fog copy keeps its own items and phase.
    auto copy = unit.copyForFog();
    // Changing the original after copying shows that the copy has its own list: it still holds
    // both the blade and the charm.
    unit.unequipItem(0);
    EXPECT_EQ(copy.getAllEquippedItems().size(), 2u);
    EXPECT_FALSE(copy.itemBonusesSunPhase());
}

TEST(UnitItemsTest, StatMapsFeedTheItemLayer) {
    auto unit = unitAt(heroCard());
    // The form of a key decides where its number goes. A type followed by Atk, Def, Eff or
    // Effectiveness lands in the map for that type, so slashAtk gives slash 3, while names such as
    // move or visionRange have totals of their own.
    auto gem = statItem("gem", Json{{"fireEff", 2},
                                    {"poisonEffectiveness", 1},
                                    {"speed", 1.5},
                                    {"slashAtk", 3},
                                    {"stabDef", -1},
                                    {"visionRange", 1},
                                    {"stealthVisionRange", 2},
                                    {"invisibilityVisionRange", 3},
                                    {"move", 1},
                                    {"luck", 9}});
    // A value that is not a map must be skipped without stopping the effects after it, since the
    // templated one still has to count.
    gem->effects.push_back(effectOf("on_equip", "ignored", Json("not a map")));
    auto templated = effectOf("passive_while_equipped", "mods");
    templated.stat_mods = StatModTemplate{};
    // Template changes use the same keys and add to what the gem already gives, so fire 1 joins
    // slash 3 in one map. The ability glow is listed twice below but ends up in the layer once.
    templated.stat_mods->stat_changes = OrderedStringMap<int64_t>{{"atk", 4}, {"fireAtk", 1}};
    templated.abilities = std::vector<std::string>{"glow", "glow", "sight"};
    gem->effects.push_back(templated);
    ASSERT_TRUE(unit.equipItem(gem, 0));

    EXPECT_EQ(unit.itemEffectivenessBonus(), (StatMap{{"fire", 2}, {"poison", 1}}));
    EXPECT_EQ(unit.itemSpeedBonus(), 0) << "a real value is ignored";
    EXPECT_EQ(unit.itemManifestAtkBonus(), (StatMap{{"slash", 3}, {"fire", 1}}));
    EXPECT_EQ(unit.itemManifestDefBonus(), (StatMap{{"stab", -1}}));
    EXPECT_EQ(unit.itemVisionBonus(), 1);
    EXPECT_EQ(unit.itemStealthVisionBonus(), 2);
    EXPECT_EQ(unit.itemInvisibilityVisionBonus(), 3);
    EXPECT_EQ(unit.itemMoveBonus(), 1);
    EXPECT_EQ(unit.itemAtkBonus(), 4);
    EXPECT_EQ(unit.itemAbilities(), (std::vector<std::string>{"glow", "sight"}));
    EXPECT_TRUE(unit.hasAnyAbility("glow"));

    unit.unequipItem(0);
    EXPECT_TRUE(unit.itemManifestAtkBonus().empty());
    EXPECT_TRUE(unit.itemAbilities().empty());
    EXPECT_EQ(unit.itemAtkBonus(), 0);
}

TEST(UnitItemsTest, KillStacksScaleTheirEffect) {
    auto unit = unitAt(heroCard());
    auto trophy = itemCard("trophy");
    auto growth = effectOf("on_equipped_unit_kills", "grow", Json{{"atk", 1}, {"slashAtk", 1}, {"fireDef", 2}});
    growth.phase_condition = "sun";
    growth.abilities = std::vector<std::string>{"bloodlust"};
    trophy->effects = {growth};
    ASSERT_TRUE(unit.equipItem(trophy, 0));
    EXPECT_EQ(unit.itemAtkBonus(), 0) << "no kills yet";

    // Writing the field does not rebuild the layer by itself, so the new count needs the
    // recalculation that follows.
    unit.getEquippedItem(0)->killStacks = 3;
    unit.recalculateItemBonuses(false);
    // Each stat is multiplied by the stacks: atk 1 times 3 kills gives 3, and fireDef 2 times 3
    // gives 6.
    EXPECT_EQ(unit.itemAtkBonus(), 3) << "no phase condition applies to kill stacks";
    EXPECT_EQ(statOf(unit.itemManifestAtkBonus(), "slash"), 3);
    EXPECT_EQ(statOf(unit.itemManifestDefBonus(), "fire"), 6);
    EXPECT_TRUE(unit.itemAbilities().empty()) << "the abilities follow the phase condition";
    unit.recalculateItemBonuses(true);
    EXPECT_EQ(unit.itemAbilities(), std::vector<std::string>{"bloodlust"});
}

TEST(UnitItemsTest, SlotQueries) {
    auto unit = unitAt(heroCard());
    auto wand = itemCard("wand");
    wand->item_config->activate_cost = 2;
    // The rock goes in first although its slot is the higher one, so the checks below can tell
    // equip order from slot order.
    ASSERT_TRUE(unit.equipItem(itemCard("rock"), 2));
    ASSERT_TRUE(unit.equipItem(wand, 0));
    EXPECT_EQ(unit.getEquippedItem(1), nullptr);
    ASSERT_NE(unit.getEquippedItem(0), nullptr);
    EXPECT_EQ(unit.getEquippedItem(0)->card, wand);
    const auto items = unit.getAllEquippedItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->card->id, "rock") << "in the order they were equipped";
    EXPECT_TRUE(unit.hasActivatableItems());
    unit.getEquippedItem(0)->currentCooldown = 1;
    EXPECT_FALSE(unit.hasActivatableItems());
}

TEST(UnitItemsTest, EquipmentModsOnlyAddUp) {
    auto unit = unitAt(heroCard(10));
    // Keys are read as for items, with hp and mana in addition. hp raises the bonus, the current
    // and the maximum hit points, 10 + 5 = 15, and mana raises both its bonus and the current
    // mana.
    unit.applyEquipmentMods(StatMap{{"hp", 5},
                                    {"mana", 2},
                                    {"atk", 1},
                                    {"fireAtk", 2},
                                    {"slashDef", 1},
                                    {"healingEffectiveness", 1},
                                    {"voidEff", 3},
                                    {"visionRange", 1},
                                    {"luck", 4}},
                            {"warded"});
    EXPECT_EQ(unit.equipmentHpBonus(), 5);
    EXPECT_EQ(unit.currentHp, 15);
    EXPECT_EQ(unit.maxHp(), 15);
    EXPECT_EQ(unit.equipmentManaBonus(), 2);
    EXPECT_EQ(unit.currentMana, 2);
    EXPECT_EQ(unit.equipmentAtkBonus(), 1);
    EXPECT_EQ(unit.equipmentVisionBonus(), 1);
    EXPECT_EQ(unit.equipmentManifestAtkBonus(), (StatMap{{"fire", 2}}));
    EXPECT_EQ(unit.equipmentManifestDefBonus(), (StatMap{{"slash", 1}}));
    EXPECT_EQ(unit.equipmentEffectivenessBonus(), (StatMap{{"healing", 1}, {"void", 3}}));

    // The second call adds to the first: the hp bonus becomes 5 - 2 = 3 and atk 1 + 1 = 2. warded
    // is already listed, so only sturdy joins the abilities.
    unit.applyEquipmentMods(StatMap{{"hp", -2}, {"atk", 1}}, {"warded", "sturdy"});
    EXPECT_EQ(unit.equipmentHpBonus(), 3);
    EXPECT_EQ(unit.currentHp, 15) << "a negative hp mod lowers only the bonus";
    EXPECT_EQ(unit.equipmentAtkBonus(), 2);
    EXPECT_EQ(unit.equipmentAbilities(), (std::vector<std::string>{"warded", "sturdy"}));
}

} // namespace
} // namespace zd
