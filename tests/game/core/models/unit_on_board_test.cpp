/*
 * Covers the state of a unit on the board: base values taken from the card at construction, bonus
 * layers, and the buff and debuff records that feed one of those layers. Totals add a fixed choice
 * of layers to the base when asked, so a direct write to a layer shows at once. An edit to the
 * records shows after recalculateBuffDebuffBonuses, which the add, remove, dispel and tick methods
 * take care of themselves. Further tests cover statuses and abilities, the snapshot made by
 * copyForFog, and the conditions a defender has to meet.
 */
#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zd {
namespace {

// Makes a new card on each call, so a test can edit its stats without affecting another. Only hp
// is set; the other stats keep the defaults of CardStats, which is what the tests mean by a plain
// unit.
std::shared_ptr<CardModel> cardWithStats(int64_t hp = 10) {
    auto card = std::make_shared<CardModel>();
    card->id = "test_unit";
    card->name = "Test Unit";
    card->type = "unit";
    card->stats = CardStats{};
    card->stats->hp = hp;
    return card;
}

// Uses the trigger "passive", the one applyCardPassives turns into statuses. values stays unset
// unless given, and GoldScaling uses that as a case of its own.
CardEffect passive(const std::string& name, std::optional<Json> values = std::nullopt) {
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = name;
    effect.value_map = std::move(values);
    return effect;
}

// Every unit made here has the id unit_1, belongs to player1 and stands at (5, 5). The footprint
// and fog tests rely on these values.
UnitOnBoard unitOf(CardModelPtr card, UnitOptions options = {}) {
    return UnitOnBoard(std::move(card), "unit_1", Player::player1, Position(5, 5), options);
}

UnitOnBoard plainUnit() { return unitOf(cardWithStats()); }

// Each call generates a new id, and the category is magical. The removal tests tell records apart
// by that id, and the dispel test overrides the category where it needs another. An empty
// remaining means the record has no counter, which is not the same as a counter of 0.
BuffDebuffInstance modifier(const std::string& name, BuffDebuffType type = BuffDebuffType::buff,
                            DurationMode mode = DurationMode::permanent, std::optional<int64_t> remaining = {}) {
    BuffDebuffInstance instance(generateBuffDebuffId(), type, BuffDebuffCategory::magical, name, mode, 1, 1);
    instance.remainingDuration = remaining;
    return instance;
}

// --- Construction and simple getters ---

TEST(UnitOnBoardTest, CardWithoutStatsGivesTheFallbackValues) {
    auto card = std::make_shared<CardModel>();
    card->id = "spell";
    UnitOnBoard unit(card, "u", std::nullopt, Position(1, 2));
    EXPECT_EQ(unit.currentHp, 1);
    EXPECT_EQ(unit.currentMana, 0);
    EXPECT_EQ(unit.atk, 0);
    EXPECT_EQ(unit.def, 0);
    EXPECT_EQ(unit.speed, 0);
    EXPECT_EQ(unit.move, 2);
    EXPECT_EQ(unit.attackRange, 1);
    EXPECT_EQ(unit.visionRange, 3);
    EXPECT_EQ(unit.level, 1);
    EXPECT_EQ(unit.width, 1);
    EXPECT_EQ(unit.height, 1);
    EXPECT_TRUE(unit.manifestAtk.empty());
    EXPECT_EQ(unit.category, UnitCategory::unit);
    EXPECT_EQ(unit.zIndex, 10);
    EXPECT_FALSE(unit.owner);
    EXPECT_FALSE(unit.blocksMovement);
    EXPECT_EQ(unit.maxHp(), 1);
    // 1 + 2 + 3 = 6. Without stats there is no card HP to start from, so current HP takes its
    // place in the sum.
    unit.layer(StatLayerId::permanent).hp = 2;
    unit.layer(StatLayerId::equipment).hp = 3;
    EXPECT_EQ(unit.maxHp(), 6) << "current HP plus both bonuses";
    EXPECT_TRUE(unit.isNonStructure());
    EXPECT_FALSE(unit.isCastle());
    EXPECT_FALSE(unit.hasWaterMovement());
    EXPECT_FALSE(unit.movementTerrain());
}

TEST(UnitOnBoardTest, StatsAndNamedArgumentsFillTheBaseValues) {
    auto card = cardWithStats(12);
    card->suit = "cups";
    // This is a reference into the shared card, so the vision range written further down is seen
    // by the units built from the card after that point.
    auto& stats = *card->stats;
    stats.atk = 4;
    stats.def = 2;
    stats.speed = 6;
    stats.move = 3;
    stats.attackRange = 2;
    stats.startingMana = 1;
    stats.maximumMana = 5;
    stats.level = 3;
    stats.slashAtk = 3;
    stats.fireAtk = 0;
    stats.fireDef = 2;
    stats.healingEffectiveness = 2;
    stats.zodiacSign = "leo";
    stats.suit = "wands";
    stats.width = 2;
    stats.height = 3;
    stats.basicAttackManifests = {"slash"};

    auto unit = unitOf(card);
    EXPECT_EQ(unit.currentHp, 12);
    EXPECT_EQ(unit.currentMana, 1);
    EXPECT_EQ(unit.atk, 4);
    EXPECT_EQ(unit.def, 2);
    EXPECT_EQ(unit.speed, 6);
    EXPECT_EQ(unit.move, 3);
    EXPECT_EQ(unit.attackRange, 2);
    EXPECT_EQ(unit.visionRange, 5) << "stats without a vision range";
    EXPECT_EQ(unit.level, 3);
    EXPECT_EQ(unit.manifestAtk, (StatMap{{"slash", 3}})) << "values of 0 are left out";
    EXPECT_EQ(unit.manifestDef, (StatMap{{"fire", 2}}));
    EXPECT_EQ(unit.getEffectiveness("healing"), 2);
    EXPECT_EQ(unit.basicAttackManifests, std::vector<std::string>{"slash"});
    EXPECT_EQ(unit.suit, "cups") << "the card's suit wins over the stats' suit";
    EXPECT_EQ(unit.zodiacSign, "leo");
    EXPECT_EQ(unit.width, 2);
    EXPECT_EQ(unit.height, 3);
    EXPECT_EQ(unit.maxMana(), 5);

    // Vision range is settled at construction in this order: the named option (7), the card's
    // value (4), then 5 for stats that give none. A card with no stats at all ends at 3 instead.
    stats.visionRange = 4;
    EXPECT_EQ(unitOf(card).visionRange, 4);
    auto building = unitOf(card, UnitOptions()
                                     .withCategory(UnitCategory::building)
                                     .withZIndex(5)
                                     .withBlocksMovement(true)
                                     .withBlocksVision(true)
                                     .withVisionRange(7));
    EXPECT_EQ(building.visionRange, 7) << "the named vision range wins over the card";
    EXPECT_EQ(building.category, UnitCategory::building);
    EXPECT_EQ(building.zIndex, 5);
    EXPECT_TRUE(building.blocksMovement);
    EXPECT_TRUE(building.blocksVision);

    // With no suit on the card itself, the one in its stats is the fallback.
    auto noCardSuit = cardWithStats();
    noCardSuit->stats->suit = "wands";
    EXPECT_EQ(unitOf(noCardSuit).suit, "wands");
}

TEST(UnitOnBoardTest, MaxHpAndStatusGetters) {
    auto unit = plainUnit();
    // 10 from the card + 2 + 3 = 15; the current HP of 4 plays no part.
    unit.layer(StatLayerId::permanent).hp = 2;
    unit.layer(StatLayerId::equipment).hp = 3;
    unit.currentHp = 4;
    EXPECT_EQ(unit.maxHp(), 15) << "card hp wins over current hp when the card has stats";

    EXPECT_FALSE(unit.isBerserked());
    unit.feralBehavior = FeralBehavior::passive;
    EXPECT_TRUE(unit.isBerserked()) << "a feral behaviour counts as berserked";

    auto stealthy = plainUnit();
    EXPECT_FALSE(stealthy.hasStealth());
    stealthy.statusEffects = {"Stealthed", "Invisible", "hover", "flying", "waterlogged"};
    EXPECT_TRUE(stealthy.hasStealth());
    EXPECT_TRUE(stealthy.isInvisible());
    EXPECT_TRUE(stealthy.hasHover());
    EXPECT_TRUE(stealthy.hasFlying());
    EXPECT_TRUE(stealthy.isWaterlogged());

    // No status is set on this unit, so stealth comes from the card's flag alone. A status or the
    // flag is enough by itself. In the same way water movement is read from the card's terrain
    // list.
    auto card = cardWithStats();
    card->stats->stealth = true;
    card->stats->is_castle = true;
    card->stats->is_structure = true;
    card->stats->movementTerrain = std::vector<std::string>{"riverOcean"};
    auto castle = unitOf(card);
    EXPECT_TRUE(castle.hasStealth());
    EXPECT_TRUE(castle.isCastle());
    EXPECT_FALSE(castle.isNonStructure());
    EXPECT_TRUE(castle.hasWaterMovement());
    EXPECT_EQ(castle.movementTerrain(), std::vector<std::string>{"riverOcean"});
}

// Each unit below differs from a plain one that can move: by category, by a turn flag, by its move
// value or by a status.
TEST(UnitOnBoardTest, CanMove) {
    EXPECT_TRUE(plainUnit().canMove());
    auto building = unitOf(cardWithStats(), UnitOptions().withCategory(UnitCategory::building));
    EXPECT_FALSE(building.canMove());
    auto tapped = plainUnit();
    tapped.isTapped = true;
    EXPECT_FALSE(tapped.canMove());
    auto moved = plainUnit();
    moved.hasMoved = true;
    EXPECT_FALSE(moved.canMove());
    auto stuck = plainUnit();
    // The water rule is a cap and not a minimum: min(0, 1) = 0, so a unit without any move does
    // not gain a step from being waterlogged.
    stuck.move = 0;
    stuck.statusEffects = {"waterlogged"};
    EXPECT_FALSE(stuck.canMove());
    auto snared = plainUnit();
    snared.addStatusEffect("immobilized");
    EXPECT_FALSE(snared.canMove()) << "a snared unit stays where it is";
}

TEST(UnitOnBoardTest, FootprintQueries) {
    auto single = plainUnit();
    EXPECT_EQ(single.getOccupiedPositions(), std::vector<Position>{Position(5, 5)});
    EXPECT_TRUE(single.occupiesPosition(Position(5, 5)));
    EXPECT_FALSE(single.occupiesPosition(Position(5, 6)));

    auto card = cardWithStats();
    // A 3 x 3 footprint is centred on the position, so at (5, 5) it covers rows and columns 4 to
    // 6. Cells are listed row by row, which puts (4, 4) first and (6, 6) last.
    card->stats->width = 3;
    card->stats->height = 3;
    auto big = unitOf(card);
    auto cells = big.getOccupiedPositions();
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells.front(), Position(4, 4));
    EXPECT_EQ(cells.back(), Position(6, 6));
    EXPECT_TRUE(big.occupiesPosition(Position(6, 4)));
    EXPECT_FALSE(big.occupiesPosition(Position(7, 5)));

    // An even size has no centre cell. A 2 x 2 unit therefore starts at its position and grows
    // towards higher rows and columns, and (4, 4) is no longer covered. Width and height are read
    // from the unit at each query, so changing them needs no rebuild.
    big.width = 2;
    big.height = 2;
    EXPECT_EQ(big.getOccupiedPositions(),
              (std::vector<Position>{Position(5, 5), Position(5, 6), Position(6, 5), Position(6, 6)}));
    EXPECT_FALSE(big.occupiesPosition(Position(4, 4)));
}

// --- Stat layers ---

TEST(UnitOnBoardTest, ScalarSumsAddEveryLayer) {
    auto unit = plainUnit();
    // One from the base and one from each of six layers makes 7. aura and goldScaling are not
    // among them.
    unit.atk = 1;
    unit.layer(StatLayerId::socket).atk = 1;
    unit.layer(StatLayerId::item).atk = 1;
    unit.layer(StatLayerId::equipment).atk = 1;
    unit.layer(StatLayerId::shield).atk = 1;
    unit.layer(StatLayerId::buff).atk = 1;
    unit.layer(StatLayerId::permanent).atk = 1;
    EXPECT_EQ(unit.effectiveAtkWithItems(), 7);

    unit.visionRange = 3;
    unit.layer(StatLayerId::socket).vision = 1;
    unit.layer(StatLayerId::item).vision = 1;
    unit.layer(StatLayerId::equipment).vision = 1;
    unit.layer(StatLayerId::shield).vision = 1;
    // A negative layer counts in full: 3 + 4 * 1 - 2 = 5.
    unit.layer(StatLayerId::buff).vision = -2;
    EXPECT_EQ(unit.effectiveVisionWithItems(), 5);

    auto card = cardWithStats();
    // The two special ranges start from the card and not from a field of the unit: stealth 2 + 1 +
    // 1 = 4, invisibility 1 + 2 = 3.
    card->stats->stealthVisionRange = 2;
    card->stats->invisibilityVisionRange = 1;
    auto seer = unitOf(card);
    seer.layer(StatLayerId::item).stealthVision = 1;
    seer.layer(StatLayerId::buff).stealthVision = 1;
    seer.layer(StatLayerId::shield).invisibilityVision = 2;
    EXPECT_EQ(seer.effectiveStealthVisionRange(), 4);
    EXPECT_EQ(seer.effectiveInvisibilityVisionRange(), 3);
}

TEST(UnitOnBoardTest, WaterRuleCapsMoveAtOne) {
    auto unit = plainUnit();
    unit.move = 3;
    // Base move 3 is cut to min(3, 1) = 1 in both totals while the unit is waterlogged.
    unit.statusEffects = {"waterlogged"};
    EXPECT_EQ(unit.effectiveMove(), 1);
    EXPECT_EQ(unit.effectiveMoveWithItems(), 1);

    for (const char* escape : {"hover", "flying"}) {
        // The copy keeps the waterlogged status. Hover or flying does not remove it but exempts
        // the unit from the cap, so the full 3 comes back.
        auto lifted = unit;
        lifted.addStatusEffect(escape);
        EXPECT_EQ(lifted.effectiveMove(), 3) << escape;
    }
    auto card = cardWithStats();
    card->stats->move = 3;
    // A card that lists riverOcean as movement terrain is exempt in the same way, without any
    // extra status.
    card->stats->movementTerrain = std::vector<std::string>{"riverOcean"};
    auto swimmer = unitOf(card);
    swimmer.statusEffects = {"waterlogged"};
    EXPECT_EQ(swimmer.effectiveMove(), 3);

    // effectiveMove leaves the buff out and gives 0. The wider total adds it, 0 + 2 = 2, and is
    // then capped a second time, to 1.
    auto stuck = plainUnit();
    stuck.move = 0;
    stuck.statusEffects = {"waterlogged"};
    stuck.layer(StatLayerId::buff).move = 2;
    EXPECT_EQ(stuck.effectiveMove(), 0);
    EXPECT_EQ(stuck.effectiveMoveWithItems(), 1);

    // The narrow total takes the socket layer only, 2 + 1 = 3. The wide one adds item and
    // permanent as well and reaches 5.
    auto dry = plainUnit();
    dry.move = 2;
    dry.layer(StatLayerId::socket).move = 1;
    dry.layer(StatLayerId::item).move = 1;
    dry.layer(StatLayerId::permanent).move = 1;
    EXPECT_EQ(dry.effectiveMove(), 3);
    EXPECT_EQ(dry.effectiveMoveWithItems(), 5);
}

TEST(UnitOnBoardTest, DebuffsSubtractWithoutClamping) {
    auto unit = plainUnit();
    unit.atk = 3;
    // Modifiers count once per stack: 3 - 2 * 2 = -1. The total may go below zero, so a caller
    // that needs a floor has to apply it.
    auto weaken = modifier("Weaken", BuffDebuffType::debuff);
    weaken.statModifiers = {{"atk", -2}};
    weaken.stacks = 2;
    unit.addDebuff(weaken);
    EXPECT_EQ(unit.effectiveAtkWithItems(), -1);
}

TEST(UnitOnBoardTest, PerTypeMapsMergeInLayerOrder) {
    auto unit = plainUnit();
    unit.manifestAtk = {{"slash", 3}};
    auto buff = modifier("Flame");
    buff.manifestAtkModifiers = {{"fire", 2}};
    unit.addBuff(buff);
    // Slash is 3 + 1 = 4 in the merged map and 4 + 2 = 6 in the single query. A caller that takes
    // ATK from the map therefore gets less than one that asks for the type, as long as gold
    // scaling is active.
    unit.layer(StatLayerId::socket).manifestAtk = {{"slash", 1}};
    unit.layer(StatLayerId::goldScaling).manifestAtk = {{"slash", 2}};
    auto merged = unit.effectiveManifestAtk();
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged.begin()->first, "slash");
    EXPECT_EQ(merged.at("slash"), 4) << "gold scaling stays out of the map";
    EXPECT_EQ(merged.at("fire"), 2);
    EXPECT_EQ(unit.getEffectiveManifestAtk("slash"), 6) << "the single query includes gold scaling";
    EXPECT_EQ(unit.getManifestAtk("slash"), 3);
    EXPECT_EQ(unit.getManifestAtk("void"), 0);

    // Crush is 1 from the base + 1 permanent = 2. Fire has no base value and enters the map
    // through the shield layer.
    unit.manifestDef = {{"crush", 1}};
    unit.layer(StatLayerId::shield).manifestDef = {{"fire", 3}};
    unit.layer(StatLayerId::permanent).manifestDef = {{"crush", 1}};
    EXPECT_EQ(unit.getEffectiveManifestDef("crush"), 2);
    EXPECT_EQ(unit.effectiveManifestDef(), (StatMap{{"crush", 2}, {"fire", 3}}));

    // Healing adds up to 2 + 1 = 3. Fire has no base entry and gets 1 from the item and 1 from the
    // equipment.
    unit.effectiveness = {{"healing", 2}};
    unit.layer(StatLayerId::item).effectiveness = {{"healing", 1}, {"fire", 1}};
    unit.layer(StatLayerId::equipment).effectiveness = {{"fire", 1}};
    EXPECT_EQ(unit.getEffectiveEffectiveness("healing"), 3);
    EXPECT_EQ(unit.effectiveEffectiveness(), (StatMap{{"healing", 3}, {"fire", 2}}));

    EXPECT_TRUE(unit.hasManifestStats());
    // Setting 0 erases the key instead of storing a 0. hasManifestStats then turns false although
    // crush DEF and the slash and fire bonuses in the layers are still there: these do not make a
    // unit a manifest fighter, the base attack map does.
    unit.setManifestAtk("slash", 0);
    EXPECT_FALSE(unit.manifestAtk.contains("slash"));
    EXPECT_FALSE(unit.hasManifestStats());
    unit.setManifestDef("crush", 4);
    EXPECT_EQ(unit.getManifestDef("crush"), 4);
    unit.setManifestDef("crush", 0);
    EXPECT_TRUE(unit.manifestDef.empty());
}

TEST(UnitOnBoardTest, AFlatDefBonusReachesEveryManifestDefenceOfAManifestFighter) {
    // A shield's "+1 DEF" on a fighter that defends by damage type: Slash 2 and Crush 1 become 3 and
    // 2, and a type it has no defence against is met with the +1 as well.
    auto fighter = plainUnit();
    // The attack map makes this a manifest fighter, and that is what spreads the shield's flat DEF
    // over the damage types.
    fighter.manifestAtk = {{"slash", 4}};
    fighter.basicAttackManifests = {"slash"};
    fighter.manifestDef = {{"slash", 2}, {"crush", 1}};
    fighter.layer(StatLayerId::shield).def = 1;
    EXPECT_EQ(fighter.flatDefBonus(), 1);
    EXPECT_EQ(fighter.getEffectiveManifestDef("slash"), 3);
    EXPECT_EQ(fighter.getEffectiveManifestDef("fire"), 1);
    // The map holds the types that have an entry of their own. Fire's 1 is therefore missing here
    // and shows up in the single query alone. The flat bonus also stays in the plain DEF total, so
    // the two figures must not be added together.
    EXPECT_EQ(fighter.effectiveManifestDef(), (StatMap{{"slash", 3}, {"crush", 2}}));
    EXPECT_EQ(fighter.effectiveDefWithItems(), 1);

    // A plain fighter keeps its flat DEF in its plain defence only.
    auto plain = plainUnit();
    plain.layer(StatLayerId::item).def = 2;
    EXPECT_EQ(plain.flatDefBonus(), 0);
    EXPECT_EQ(plain.getEffectiveManifestDef("slash"), 0);
    EXPECT_EQ(plain.effectiveDefWithItems(), 2);
}

TEST(UnitOnBoardTest, AbilityRemovalBeatsEverySource) {
    auto unit = plainUnit();
    EXPECT_FALSE(unit.hasAnyAbility("flying"));
    unit.addStatusEffect("flying");
    EXPECT_TRUE(unit.hasAnyAbility("flying"));
    // One new unit for each source, so that a grant from one layer cannot hide a missing check for
    // another.
    for (StatLayerId source : {StatLayerId::socket, StatLayerId::item, StatLayerId::equipment, StatLayerId::shield}) {
        auto granted = plainUnit();
        granted.layer(source).abilities.push_back("hover");
        EXPECT_TRUE(granted.hasAnyAbility("hover"));
    }
    // The debuff puts its removal into the buff layer, where it outweighs the status as a source
    // of the ability. The status entry itself is left in place, so code that asks hasFlying gets a
    // different answer from code that asks hasAnyAbility.
    auto grounded = modifier("Grounded", BuffDebuffType::debuff);
    grounded.removedAbilities = {"flying"};
    unit.addDebuff(grounded);
    EXPECT_FALSE(unit.hasAnyAbility("flying"));
    EXPECT_TRUE(unit.hasFlying()) << "the raw status test still answers";

    auto immune = modifier("Aegis");
    // Damage immunity is an ordinary ability name, so a buff can grant it through the same layer
    // as hover or flying.
    immune.grantedAbilities = {"damage_immune"};
    EXPECT_FALSE(unit.isDamageImmune());
    unit.addBuff(immune);
    EXPECT_TRUE(unit.isDamageImmune());
}

TEST(UnitOnBoardTest, GoldScaling) {
    auto card = cardWithStats();
    card->effects = {passive("gold_scaling_atk", Json::parse(R"({"manifest":"slash"})"))};
    auto unit = unitOf(card);
    // The default rate is 3 gold per ATK, rounded down: 7 / 3 = 2, and 20 / 3 = 6 is cut to 5.
    // Each refresh replaces the earlier bonus instead of adding to it, and with no gold the map is
    // empty.
    unit.refreshGoldScalingBonuses(7);
    EXPECT_EQ(unit.goldScalingManifestAtkBonus(), (StatMap{{"slash", 2}}));
    unit.refreshGoldScalingBonuses(20);
    EXPECT_EQ(statOf(unit.goldScalingManifestAtkBonus(), "slash"), 5) << "capped at the default 5";
    unit.refreshGoldScalingBonuses(0);
    EXPECT_TRUE(unit.goldScalingManifestAtkBonus().empty());

    // A fractional rate is cut to a whole number, 2.7 to 2, and a rate that is not a number falls
    // back to 3. A zero rate, a negative cap, a missing manifest and missing values each give no
    // bonus. The cap holds for each effect by itself: the fire total of 7 is above the second
    // effect's default cap of 5.
    card->effects = {
        passive("gold_scaling_atk", Json::parse(R"({"manifest":"fire","gold_per_atk":2.7,"max_atk_bonus":10})")),
        passive("gold_scaling_atk", Json::parse(R"({"manifest":"fire","gold_per_atk":"x"})")),
        passive("gold_scaling_atk", Json::parse(R"({"manifest":"void","gold_per_atk":0})")),
        passive("gold_scaling_atk", Json::parse(R"({"manifest":"void","max_atk_bonus":-1})")),
        passive("gold_scaling_atk", Json::parse(R"({"gold_per_atk":1})")),
        passive("gold_scaling_atk"),
    };
    auto rich = unitOf(card);
    rich.refreshGoldScalingBonuses(9);
    // 9 / 2 = 4 (capped at 10) plus 9 / 3 = 3 from the default rate; the others give nothing.
    EXPECT_EQ(rich.goldScalingManifestAtkBonus(), (StatMap{{"fire", 7}}));
}

TEST(UnitOnBoardTest, ClearAuraBonusesDropsOnlyAuraRecords) {
    auto unit = plainUnit();
    // These two values are written straight into the aura layer, while the records below reach the
    // unit through the buff layer. clearAuraBonuses has to deal with both.
    unit.layer(StatLayerId::aura).healPerTurn = 2;
    unit.layer(StatLayerId::aura).damageReduction = 1;
    auto aura = modifier("Aura of Might");
    // The aura records differ from the ordinary buff by their source, aura:u7 against card_rally.
    // Dropping them must also rebuild the buff layer: ATK goes from 2 + 1 = 3 to 1.
    aura.sourceCardId = "aura:u7";
    aura.statModifiers = {{"atk", 2}};
    auto auraDebuff = modifier("Aura of Dread", BuffDebuffType::debuff);
    auraDebuff.sourceCardId = "aura:u8";
    auto own = modifier("Rally");
    own.sourceCardId = "card_rally";
    own.statModifiers = {{"atk", 1}};
    unit.addBuff(aura);
    unit.addBuff(own);
    unit.addDebuff(auraDebuff);
    EXPECT_EQ(unit.buffAtkBonus(), 3);
    unit.clearAuraBonuses();
    EXPECT_EQ(unit.auraHealPerTurn(), 0);
    EXPECT_EQ(unit.auraDamageReduction(), 0);
    ASSERT_EQ(unit.buffs.size(), 1u);
    EXPECT_EQ(unit.buffs[0].name, "Rally");
    EXPECT_TRUE(unit.debuffs.empty());
    EXPECT_EQ(unit.buffAtkBonus(), 1);
}

// --- Layer totals ---

constexpr StatLayerId kEveryLayer[] = {StatLayerId::socket, StatLayerId::item,       StatLayerId::equipment,
                                       StatLayerId::shield, StatLayerId::buff,       StatLayerId::permanent,
                                       StatLayerId::aura,   StatLayerId::goldScaling};

// Gives readable layer names for failure messages. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a new layer; the last return covers a value
// outside the enumerators.
const char* nameOf(StatLayerId id) {
    switch (id) {
    case StatLayerId::socket:
        return "socket";
    case StatLayerId::item:
        return "item";
    case StatLayerId::equipment:
        return "equipment";
    case StatLayerId::shield:
        return "shield";
    case StatLayerId::buff:
        return "buff";
    case StatLayerId::permanent:
        return "permanent";
    case StatLayerId::aura:
        return "aura";
    case StatLayerId::goldScaling:
        return "goldScaling";
    }
    return "?";
}

// Tries each total in the table against each layer, one pair at a time. A layer that is added to a
// sum or dropped from it by mistake fails with the names of both, which a test with all layers
// filled could not tell.
TEST(UnitOnBoardTest, EachTotalCountsExactlyItsLayers) {
    using enum StatLayerId;
    using Layers = std::vector<StatLayerId>;
    // All layers except aura and goldScaling.
    const Layers sixLayers{socket, item, equipment, shield, buff, permanent};
    struct Case {
        const char* total;
        // Gives the layer a bonus of 1 to what the total reads.
        std::function<void(StatLayer&)> give;
        // Returns a number for each total, so that abilities (true as 1, false as 0) can share the
        // table with the sums.
        std::function<int64_t(const UnitOnBoard&)> read;
        // Layers that must move the total by 1. The others must leave it unchanged, so this list
        // has to be complete as well as correct.
        Layers counted;
    };
    const std::vector<Case> cases = {
        {"maxHp",
         [](StatLayer& l) { l.hp = 1; },
         [](const UnitOnBoard& u) { return u.maxHp(); },
         {permanent, equipment}},
        {"maxMana", [](StatLayer& l) { l.mana = 1; }, [](const UnitOnBoard& u) { return u.maxMana(); }, {equipment}},
        {"effectiveAtkWithItems", [](StatLayer& l) { l.atk = 1; },
         [](const UnitOnBoard& u) { return u.effectiveAtkWithItems(); }, sixLayers},
        {"effectiveDefWithItems", [](StatLayer& l) { l.def = 1; },
         [](const UnitOnBoard& u) { return u.effectiveDefWithItems(); }, sixLayers},
        {"effectiveSpeedWithItems", [](StatLayer& l) { l.speed = 1; },
         [](const UnitOnBoard& u) { return u.effectiveSpeedWithItems(); }, sixLayers},
        {"effectiveVisionWithItems",
         [](StatLayer& l) { l.vision = 1; },
         [](const UnitOnBoard& u) { return u.effectiveVisionWithItems(); },
         {socket, item, equipment, shield, buff}},
        {"effectiveStealthVisionRange",
         [](StatLayer& l) { l.stealthVision = 1; },
         [](const UnitOnBoard& u) { return u.effectiveStealthVisionRange(); },
         {item, shield, buff}},
        {"effectiveInvisibilityVisionRange",
         [](StatLayer& l) { l.invisibilityVision = 1; },
         [](const UnitOnBoard& u) { return u.effectiveInvisibilityVisionRange(); },
         {item, shield, buff}},
        {"effectiveMove",
         [](StatLayer& l) { l.move = 1; },
         [](const UnitOnBoard& u) { return u.effectiveMove(); },
         {socket}},
        {"effectiveMoveWithItems", [](StatLayer& l) { l.move = 1; },
         [](const UnitOnBoard& u) { return u.effectiveMoveWithItems(); }, sixLayers},
        {"getEffectiveManifestAtk",
         [](StatLayer& l) {
             l.manifestAtk = {{"fire", 1}};
         },
         [](const UnitOnBoard& u) { return u.getEffectiveManifestAtk("fire"); },
         {socket, item, equipment, shield, buff, permanent, goldScaling}},
        {"effectiveManifestAtk",
         [](StatLayer& l) {
             // The same bonus as for the single query above but with a different list: goldScaling
             // counts there and not in the map.
             l.manifestAtk = {{"fire", 1}};
         },
         [](const UnitOnBoard& u) { return statOf(u.effectiveManifestAtk(), "fire"); }, sixLayers},
        {"getEffectiveManifestDef",
         [](StatLayer& l) {
             l.manifestDef = {{"fire", 1}};
         },
         [](const UnitOnBoard& u) { return u.getEffectiveManifestDef("fire"); }, sixLayers},
        {"effectiveManifestDef",
         [](StatLayer& l) {
             l.manifestDef = {{"fire", 1}};
         },
         [](const UnitOnBoard& u) { return statOf(u.effectiveManifestDef(), "fire"); }, sixLayers},
        {"getEffectiveEffectiveness",
         [](StatLayer& l) {
             // Effectiveness is taken from item and equipment. A value written to the buff or
             // socket layer must change nothing.
             l.effectiveness = {{"fire", 1}};
         },
         [](const UnitOnBoard& u) { return u.getEffectiveEffectiveness("fire"); },
         {item, equipment}},
        {"effectiveEffectiveness",
         [](StatLayer& l) {
             l.effectiveness = {{"fire", 1}};
         },
         [](const UnitOnBoard& u) { return statOf(u.effectiveEffectiveness(), "fire"); },
         {item, equipment}},
        {"hasAnyAbility",
         [](StatLayer& l) { l.abilities = {"hover"}; },
         [](const UnitOnBoard& u) { return static_cast<int64_t>(u.hasAnyAbility("hover")); },
         {socket, item, equipment, shield, buff}},
        // The unit holds "flying" as a status; a removal takes it away.
        {"hasAnyAbility removal",
         [](StatLayer& l) { l.removedAbilities = {"flying"}; },
         [](const UnitOnBoard& u) { return static_cast<int64_t>(!u.hasAnyAbility("flying")); },
         {buff}},
        {"auraHealPerTurn",
         [](StatLayer& l) { l.healPerTurn = 1; },
         [](const UnitOnBoard& u) { return u.auraHealPerTurn(); },
         {aura}},
        {"auraDamageReduction",
         [](StatLayer& l) { l.damageReduction = 1; },
         [](const UnitOnBoard& u) { return u.auraDamageReduction(); },
         {aura}},
    };
    for (const auto& c : cases) {
        for (StatLayerId id : kEveryLayer) {
            // A new unit for each pair keeps one layer's bonus out of the next check. It gets
            // flying from the start because the removal row needs an ability to take away.
            auto unit = plainUnit();
            unit.addStatusEffect("flying");
            // Comparing with the value before the bonus lets the totals start anywhere: maxHp
            // begins at 10, the hover check at 0.
            const int64_t before = c.read(unit);
            c.give(unit.layer(id));
            const bool counted = std::find(c.counted.begin(), c.counted.end(), id) != c.counted.end();
            EXPECT_EQ(c.read(unit) - before, counted ? 1 : 0) << c.total << " with the " << nameOf(id) << " layer";
        }
    }
}

TEST(UnitOnBoardTest, MapTotalsTakeNewKeysInLayerOrder) {
    using enum StatLayerId;
    auto unit = plainUnit();
    // Written last layer first: the order comes from the layers, not from the writes.
    unit.layer(goldScaling).manifestAtk = {{"gold", 1}};
    // Fire appears here and in the socket layer. Its place in the result comes from socket, which
    // is merged earlier, and its value from both: 1 + 1 = 2.
    unit.layer(permanent).manifestAtk = {{"dark", 1}, {"fire", 1}};
    unit.layer(buff).manifestAtk = {{"holy", 1}};
    unit.layer(shield).manifestAtk = {{"stab", 1}};
    unit.layer(equipment).manifestAtk = {{"crush", 1}};
    unit.layer(item).manifestAtk = {{"void", 1}};
    unit.layer(socket).manifestAtk = {{"fire", 1}};
    unit.manifestAtk = {{"slash", 2}};
    for (StatLayerId id : kEveryLayer) {
        // The copy includes the entry of the goldScaling layer, so the DEF check below also shows
        // that this layer is passed over.
        unit.layer(id).manifestDef = unit.layer(id).manifestAtk;
    }
    unit.manifestDef = unit.manifestAtk;

    // Base first, then socket, item, equipment, shield, buff and permanent, with each key placed
    // where it is first met.
    const std::vector<std::pair<std::string, int64_t>> expected{{"slash", 2}, {"fire", 2}, {"void", 1}, {"crush", 1},
                                                                {"stab", 1},  {"holy", 1}, {"dark", 1}};
    // Turns the map into a list of pairs, so that order takes part in the comparison.
    auto entries = [](const StatMap& map) {
        return std::vector<std::pair<std::string, int64_t>>(map.begin(), map.end());
    };
    EXPECT_EQ(entries(unit.effectiveManifestAtk()), expected) << "gold scaling stays out of the map";
    EXPECT_EQ(entries(unit.effectiveManifestDef()), expected) << "no layer has gold scaling for DEF";

    // Healing keeps the first place it has from the base and sums to 1 + 1 = 2. Fire comes before
    // void because item is merged ahead of equipment, although it is written later. The buff's
    // holy entry must not appear.
    unit.effectiveness = {{"healing", 1}};
    unit.layer(equipment).effectiveness = {{"void", 1}, {"healing", 1}};
    unit.layer(item).effectiveness = {{"fire", 1}};
    unit.layer(buff).effectiveness = {{"holy", 1}};
    EXPECT_EQ(entries(unit.effectiveEffectiveness()),
              (std::vector<std::pair<std::string, int64_t>>{{"healing", 2}, {"fire", 1}, {"void", 1}}));
}

TEST(UnitOnBoardTest, WaterRuleCapsTheBaseMoveBeforeTheOtherLayers) {
    auto unit = plainUnit();
    unit.move = 3;
    unit.statusEffects = {"waterlogged"};
    unit.layer(StatLayerId::buff).move = -2;
    // The buff is not part of this total, so it stays at the capped 1 and does not go down with
    // the wider one.
    EXPECT_EQ(unit.effectiveMove(), 1);
    // min(min(3, 1) - 2, 1), not min(3 - 2, 1).
    EXPECT_EQ(unit.effectiveMoveWithItems(), -1);
}

// Guards the split of ownership between the layers: a rebuild replaces what it owns and must leave
// the bonuses of other sources alone. clearAuraBonuses is the one row with two layers, since
// dropping aura records also rebuilds the buff layer.
TEST(UnitOnBoardTest, EachRebuildWritesOnlyItsOwnLayers) {
    using enum StatLayerId;
    using Layers = std::vector<StatLayerId>;
    struct Case {
        const char* rebuild;
        std::function<void(UnitOnBoard&)> run;
        Layers written;
    };
    const std::vector<Case> cases = {
        {"recalculateItemBonuses", [](UnitOnBoard& u) { u.recalculateItemBonuses(); }, {item}},
        {"recalculateShieldBonuses", [](UnitOnBoard& u) { u.recalculateShieldBonuses(); }, {shield}},
        {"recalculateBuffDebuffBonuses", [](UnitOnBoard& u) { u.recalculateBuffDebuffBonuses(); }, {buff}},
        {"clearAuraBonuses", [](UnitOnBoard& u) { u.clearAuraBonuses(); }, {buff, aura}},
        {"refreshGoldScalingBonuses", [](UnitOnBoard& u) { u.refreshGoldScalingBonuses(9); }, {goldScaling}},
        {"applyEquipmentMods",
         [](UnitOnBoard& u) {
             u.applyEquipmentMods(StatMap{{"atk", 1}}, {});
         },
         {equipment}},
        {"levelUp", [](UnitOnBoard& u) { u.levelUp(); }, {permanent}},
    };
    auto heroCard = cardWithStats();
    // levelUp does nothing for a unit that is not a hero, so without this flag its row would find
    // the permanent layer unchanged.
    heroCard->stats->isHeroUnit = true;
    // Each layer starts with the same non-empty content. The unit has no items, shields or
    // records, so a rebuild from them gives something different from this marker, and even a plain
    // clear counts as a write.
    StatLayer marked;
    marked.atk = 5;
    marked.hp = 5;
    marked.manifestAtk = {{"fire", 5}};
    marked.abilities = {"marker"};
    for (const auto& c : cases) {
        auto unit = unitOf(heroCard);
        for (StatLayerId id : kEveryLayer) {
            unit.layer(id) = marked;
        }
        c.run(unit);
        for (StatLayerId id : kEveryLayer) {
            const bool written = std::find(c.written.begin(), c.written.end(), id) != c.written.end();
            // Checked in both directions: an owned layer must have changed, any other must still
            // equal the marker.
            EXPECT_EQ(unit.layer(id) != marked, written) << c.rebuild << " and the " << nameOf(id) << " layer";
        }
    }
}

TEST(StatLayerTest, SevenStatKeysAndClear) {
    // addStats skips keys it does not know instead of failing, so hp, mana, fireAtk and the
    // capitalised Atk leave no trace. If case were ignored, atk would end at 1 + 11 + 1 = 13 and
    // not at 2.
    StatLayer layer;
    layer.addStats(StatMap{{"atk", 1},
                           {"def", 2},
                           {"speed", 3},
                           {"move", 4},
                           {"visionRange", 5},
                           {"stealthVisionRange", 6},
                           {"invisibilityVisionRange", 7},
                           {"hp", 8},
                           {"mana", 9},
                           {"fireAtk", 10},
                           {"Atk", 11}});
    layer.addStats(StatMap{{"atk", 1}});
    EXPECT_EQ(layer.atk, 2) << "adds to what is there";
    EXPECT_EQ(layer.def, 2);
    EXPECT_EQ(layer.speed, 3);
    EXPECT_EQ(layer.move, 4);
    EXPECT_EQ(layer.vision, 5);
    EXPECT_EQ(layer.stealthVision, 6);
    EXPECT_EQ(layer.invisibilityVision, 7);
    EXPECT_EQ(layer.hp, 0) << "hp and mana are not among the seven keys";
    EXPECT_EQ(layer.mana, 0);
    EXPECT_TRUE(layer.manifestAtk.empty()) << "per-type keys are the writer's to read";
    EXPECT_EQ(layer.statNamed("ATK"), nullptr) << "keys are case-sensitive";

    // addStats does not reach these fields, so they are filled by hand. Otherwise clear could
    // forget one of them and the comparison with a default layer would still pass.
    layer.hp = 1;
    layer.healPerTurn = 1;
    layer.damageReduction = 1;
    layer.manifestDef = {{"fire", 1}};
    layer.effectiveness = {{"fire", 1}};
    layer.abilities = {"hover"};
    layer.removedAbilities = {"flying"};
    layer.clear();
    EXPECT_EQ(layer, StatLayer{});
}

// A key of a stat's length that differs from its name in one place, first, inside or last, is no
// stat; each name gives its own field.
TEST(StatLayerTest, OnlyTheWholeNameGivesAStat) {
    StatLayer layer;
    // statNamed returns a pointer into the layer, so each name is paired with the address of its
    // field. Comparing addresses catches two swapped names, which comparing values would not, as
    // the fields are all 0 here.
    const std::pair<std::string_view, const int64_t*> named[] = {
        {"atk", &layer.atk},
        {"def", &layer.def},
        {"move", &layer.move},
        {"speed", &layer.speed},
        {"visionRange", &layer.vision},
        {"stealthVisionRange", &layer.stealthVision},
        {"invisibilityVisionRange", &layer.invisibilityVision},
    };
    for (const auto& [name, field] : named) {
        EXPECT_EQ(layer.statNamed(name), field) << name;
        for (std::size_t at : {std::size_t{0}, name.size() / 2, name.size() - 1}) {
            std::string nearMiss(name);
            // An x is replaced by y and anything else by x, so the character changes whatever
            // stood there before.
            nearMiss[at] = nearMiss[at] == 'x' ? 'y' : 'x';
            EXPECT_EQ(layer.statNamed(nearMiss), nullptr) << nearMiss;
        }
        // Names one letter too long and one too short are tried as well, because a match on a
        // common beginning would accept them.
        EXPECT_EQ(layer.statNamed(std::string(name) + "s"), nullptr) << name << " and one more letter";
        EXPECT_EQ(layer.statNamed(name.substr(0, name.size() - 1)), nullptr) << name << " less its last letter";
    }
    // hp and mana are fields of the layer but have no name in this lookup. An empty key must give
    // null too, and so must words that merely resemble a stat.
    for (std::string_view other : {"", "hp", "mana", "atkk", "vision", "defense"}) {
        EXPECT_EQ(layer.statNamed(other), nullptr) << other;
    }
}

// --- Buffs and debuffs ---

TEST(UnitOnBoardTest, SameNameBuffsStackOntoTheFirstInstance) {
    auto unit = plainUnit();
    // Each call gives a record with the same name and a new id, so the stacking seen below can
    // only come from the name. Up to 3 stacks, 1 ATK per stack.
    auto rally = [] {
        auto buff = modifier("Rally", BuffDebuffType::buff, DurationMode::turnBased, 2);
        buff.maxDuration = 2;
        buff.maxStacks = 3;
        buff.statModifiers = {{"atk", 1}};
        return buff;
    };
    auto first = rally();
    const std::string firstId = first.id;
    unit.addBuff(first);
    // addBuff returns the instance that is in the list. For a repeated name this is the older one:
    // it keeps its id, takes one more stack, and the id of the new record is not used. ATK follows
    // at 1 * 2 = 2.
    auto& stacked = unit.addBuff(rally());
    EXPECT_EQ(unit.buffs.size(), 1u);
    EXPECT_EQ(stacked.stacks, 2);
    EXPECT_EQ(stacked.id, firstId);
    EXPECT_EQ(unit.buffAtkBonus(), 2);

    // Changing a record in place goes through edit(), while reading uses the plain index. The
    // counter is cut to 1 so that the refresh back to 2 can be seen.
    unit.buffs.edit()[0].remainingDuration = 1;
    unit.addBuff(rally());
    // The add before this one reaches the cap of 3 stacks, and this one finds it full. The stacks
    // stay at 3 and so does the ATK.
    unit.addBuff(rally());
    EXPECT_EQ(unit.buffs.size(), 1u);
    EXPECT_EQ(unit.buffs[0].stacks, 3);
    EXPECT_EQ(unit.buffs[0].remainingDuration, 2) << "refreshed";
    EXPECT_EQ(unit.buffAtkBonus(), 3);

    auto single = modifier("Ward", BuffDebuffType::buff, DurationMode::turnBased, 3);
    single.maxDuration = 3;
    // With a single stack allowed, a repeat can do no more than renew the duration, from 1 back to
    // 3.
    single.maxStacks = 1;
    unit.addBuff(single);
    unit.buffs.edit()[1].remainingDuration = 1;
    auto again = single;
    // A new id on an otherwise equal copy, so that the check below can tell which of the two
    // records was kept.
    again.id = generateBuffDebuffId();
    auto& refreshed = unit.addBuff(again);
    EXPECT_EQ(refreshed.stacks, 1);
    EXPECT_EQ(refreshed.remainingDuration, 3);
    EXPECT_EQ(refreshed.id, single.id);

    auto debuff = modifier("Rally", BuffDebuffType::debuff);
    unit.addDebuff(debuff);
    EXPECT_EQ(unit.debuffs.size(), 1u) << "buffs and debuffs stack separately";
}

TEST(UnitOnBoardTest, BuffLayerCombinesBuffsAndDebuffs) {
    auto unit = plainUnit();
    auto debuff = modifier("Weaken", BuffDebuffType::debuff);
    debuff.statModifiers = {{"atk", -1}, {"hp", 5}};
    // Two stacks double both modifiers: ATK 3 - 1 * 2 = 1 and fire 2 - 1 * 2 = 0.
    debuff.stacks = 2;
    debuff.manifestAtkModifiers = {{"fire", -1}};
    debuff.grantedAbilities = {"burning"};
    auto buff = modifier("Might");
    buff.statModifiers = {{"atk", 3},
                          {"def", 1},
                          {"speed", 1},
                          {"move", 1},
                          {"visionRange", 1},
                          {"stealthVisionRange", 1},
                          {"invisibilityVisionRange", 1}};
    buff.manifestAtkModifiers = {{"fire", 2}};
    buff.manifestDefModifiers = {{"slash", 1}};
    buff.grantedAbilities = {"burning", "hover"};
    unit.addBuff(buff);
    unit.addDebuff(debuff);
    EXPECT_EQ(unit.buffAtkBonus(), 1);
    EXPECT_EQ(unit.buffDefBonus(), 1);
    EXPECT_EQ(unit.buffSpeedBonus(), 1);
    EXPECT_EQ(unit.buffMoveBonus(), 1);
    EXPECT_EQ(unit.buffVisionBonus(), 1);
    EXPECT_EQ(unit.buffStealthVisionBonus(), 1);
    EXPECT_EQ(unit.buffInvisibilityVisionBonus(), 1);
    // The key stays in the layer with the value 0. The unit's base maps differ in this:
    // setManifestAtk drops a key that is set to 0.
    EXPECT_EQ(unit.buffManifestAtkBonus(), (StatMap{{"fire", 0}}));
    EXPECT_EQ(unit.buffManifestDefBonus(), (StatMap{{"slash", 1}}));
    // Burning is granted by both records and listed once.
    EXPECT_EQ(unit.buffGrantedAbilities(), (std::vector<std::string>{"burning", "hover"}));
    EXPECT_TRUE(unit.debugVerifyBuffState());

    // debugVerifyBuffState compares the stored layer with what the records give. Writing 5 where
    // they give 0 makes the two disagree.
    unit.layer(StatLayerId::buff).manifestAtk["fire"] = 5;
    EXPECT_FALSE(unit.debugVerifyBuffState());
    unit.recalculateBuffDebuffBonuses();
    // The recalculation has brought fire back to 0, so erasing it takes away no bonus. It must
    // still be reported: a missing key and a stored 0 are not treated as equal.
    unit.layer(StatLayerId::buff).manifestAtk.erase("fire");
    EXPECT_FALSE(unit.debugVerifyBuffState()) << "a key missing from the layer";
}

TEST(UnitOnBoardTest, ConditionalAttackBonusStaysOutOfTheLayer) {
    auto unit = plainUnit();
    auto buff = modifier("Siege");
    buff.manifestAtkModifiers = {{"fire", 2}};
    buff.statModifiers = {{"def", 1}};
    // The condition holds back the manifest ATK alone; the DEF modifier of the same record enters
    // the layer as usual. debugVerifyBuffState has to follow the same rule, or it would report a
    // fault for each conditional buff.
    buff.combatCondition = CombatCondition{};
    buff.combatCondition->targetType = "building";
    unit.addBuff(buff);
    EXPECT_TRUE(unit.buffManifestAtkBonus().empty());
    EXPECT_EQ(unit.buffDefBonus(), 1);
    EXPECT_TRUE(unit.debugVerifyBuffState());
}

TEST(UnitOnBoardTest, RemovalByIdAndByName) {
    auto unit = plainUnit();
    auto buff = modifier("Might");
    buff.statModifiers = {{"atk", 2}};
    unit.addBuff(buff);
    // An unknown id gives an empty result and leaves the lists as they are, so callers can test
    // the result without looking the record up first.
    EXPECT_FALSE(unit.removeBuff("missing"));
    EXPECT_FALSE(unit.removeDebuff(buff.id)) << "wrong list";
    // The removed record is handed back to the caller, and the layer is rebuilt at the same time,
    // so the ATK falls from 2 to 0 without a separate recalculation.
    auto removed = unit.removeBuff(buff.id);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->name, "Might");
    EXPECT_EQ(unit.buffAtkBonus(), 0);

    auto debuff = modifier("Slow", BuffDebuffType::debuff);
    debuff.statModifiers = {{"move", -1}};
    unit.addDebuff(debuff);
    EXPECT_TRUE(unit.hasDebuffNamed("Slow"));
    EXPECT_FALSE(unit.hasDebuffNamed("Might"));
    EXPECT_TRUE(unit.removeDebuff(debuff.id));
    EXPECT_EQ(unit.buffMoveBonus(), 0);
    EXPECT_FALSE(unit.hasDebuffNamed("Slow"));

    unit.statusEffects = {"Stealthed", "hover"};
    // The result counts records, not statuses. No record has this name, so it is 0, yet the status
    // with the same name is removed all the same.
    EXPECT_EQ(unit.removeBuffsByName("Stealthed"), 0);
    EXPECT_EQ(unit.statusEffects, std::vector<std::string>{"hover"});

    auto stealth = modifier("Stealthed");
    stealth.statModifiers = {{"speed", 1}};
    unit.addStatusEffect("Stealthed");
    // Pushed straight into the list, because addBuff would merge the second record into the first
    // as a stack. This way round the layer is not updated, which is why the recalculation follows.
    unit.buffs.push_back(stealth);
    unit.buffs.push_back(modifier("Stealthed"));
    unit.recalculateBuffDebuffBonuses();
    EXPECT_EQ(unit.removeBuffsByName("Stealthed"), 2);
    EXPECT_TRUE(unit.buffs.empty());
    EXPECT_EQ(unit.buffSpeedBonus(), 0);
    EXPECT_FALSE(unit.hasStatus("Stealthed"));
}

TEST(UnitOnBoardTest, DispelAndCleanseTakeOnlyDispellableOfTheCategory) {
    auto unit = plainUnit();
    // The four buffs have different names so that addBuff keeps them apart. B is magical but
    // locked and C is dispellable but physical, so each fails exactly one of the two tests.
    auto magical = modifier("A");
    auto locked = modifier("B");
    locked.canBeDispelled = false;
    auto physical = modifier("C");
    physical.category = BuffDebuffCategory::physical;
    auto magical2 = modifier("D");
    for (const auto& buff : {magical, locked, physical, magical2}) {
        unit.addBuff(buff);
    }
    auto poison = modifier("Venom", BuffDebuffType::debuff);
    poison.category = BuffDebuffCategory::poison;
    poison.statModifiers = {{"atk", -2}};
    unit.addDebuff(poison);

    // The ids come back in list order, and the survivors B and C keep theirs.
    EXPECT_EQ(unit.dispelBuffs(BuffDebuffCategory::magical), (std::vector<std::string>{magical.id, magical2.id}));
    ASSERT_EQ(unit.buffs.size(), 2u);
    EXPECT_EQ(unit.buffs[0].name, "B");
    EXPECT_EQ(unit.buffs[1].name, "C");
    EXPECT_TRUE(unit.dispelBuffs(BuffDebuffCategory::curse).empty());
    // Venom is dispellable but of the poison category, so a magical cleanse must leave it and its
    // -2 ATK in place.
    EXPECT_TRUE(unit.cleanseDebuffs(BuffDebuffCategory::magical).empty());
    EXPECT_EQ(unit.buffAtkBonus(), -2);
    EXPECT_EQ(unit.cleanseDebuffs(BuffDebuffCategory::poison), std::vector<std::string>{poison.id});
    EXPECT_EQ(unit.buffAtkBonus(), 0);
}

TEST(UnitOnBoardTest, TurnAndBattleTicks) {
    auto unit = plainUnit();
    auto turn = modifier("T", BuffDebuffType::buff, DurationMode::turnBased, 1);
    turn.statModifiers = {{"atk", 1}};
    auto battle = modifier("B", BuffDebuffType::buff, DurationMode::battleBased, 1);
    battle.statModifiers = {{"def", 1}};
    // Without a counter there is nothing to count down, so a battle tick does not remove this
    // record.
    auto uncounted = modifier("U", BuffDebuffType::buff, DurationMode::battleBased);
    auto debuffTurn = modifier("DT", BuffDebuffType::debuff, DurationMode::stacking, 1);
    auto debuffBattle = modifier("DB", BuffDebuffType::debuff, DurationMode::battleBased, 2);
    unit.addBuff(turn);
    unit.addBuff(battle);
    unit.addBuff(uncounted);
    unit.addDebuff(debuffTurn);
    unit.addDebuff(debuffBattle);

    // The turn tick counts down turnBased and stacking records and passes over the battleBased
    // ones. Removed ids are listed with buffs first, then debuffs.
    EXPECT_EQ(unit.tickBuffsDebuffsTurn(), (std::vector<std::string>{turn.id, debuffTurn.id}));
    EXPECT_EQ(unit.buffAtkBonus(), 0);
    // The battle tick takes B from 1 to 0 and removes it, while DB goes from 2 to 1 and needs the
    // second tick below.
    EXPECT_EQ(unit.tickBuffsDebuffsBattlePhase(), std::vector<std::string>{battle.id});
    EXPECT_EQ(unit.buffDefBonus(), 0);
    ASSERT_EQ(unit.buffs.size(), 1u) << "the uncounted battle buff stays";
    EXPECT_EQ(unit.debuffs[0].remainingDuration, 1);
    EXPECT_EQ(unit.tickBuffsDebuffsBattlePhase(), std::vector<std::string>{debuffBattle.id});
    // What is left is U, a battleBased record, so a turn tick has nothing to remove.
    EXPECT_TRUE(unit.tickBuffsDebuffsTurn().empty());
}

TEST(UnitOnBoardTest, EndOfTurnExpiry) {
    struct Case {
        DurationMode mode;
        std::optional<int64_t> remaining;
        bool expires;
    };
    // endOfTurn expires whatever its counter says, permanent stays even at 0, and the other modes
    // listed with a counter of 0 expire. A missing counter is not handled alike everywhere:
    // turnBased expires without one, untilAction stays.
    const Case cases[] = {
        {DurationMode::endOfTurn, 5, true},
        {DurationMode::endOfTurn, std::nullopt, true},
        {DurationMode::untilAction, std::nullopt, false},
        {DurationMode::untilAction, 1, false},
        {DurationMode::untilAction, 0, true},
        {DurationMode::turnBased, std::nullopt, true},
        {DurationMode::turnBased, 2, false},
        {DurationMode::battleBased, 0, true},
        {DurationMode::stacking, 0, true},
        {DurationMode::permanent, 0, false},
    };
    for (const auto& c : cases) {
        auto unit = plainUnit();
        auto buff = modifier("X", BuffDebuffType::buff, c.mode, c.remaining);
        unit.addBuff(buff);
        // The same mode and counter are used for a debuff, because both lists must follow the same
        // rule. The expected ids again have the buff first.
        auto debuff = modifier("Y", BuffDebuffType::debuff, c.mode, c.remaining);
        unit.addDebuff(debuff);
        auto ids = unit.expireEndOfTurnBuffs();
        const auto expected = c.expires ? std::vector<std::string>{buff.id, debuff.id} : std::vector<std::string>{};
        // -99 marks a missing counter in the failure text and has no other use.
        EXPECT_EQ(ids, expected) << toString(c.mode) << " " << c.remaining.value_or(-99);
    }
}

TEST(UnitOnBoardTest, InvisibleStatusEndsWithItsRecord) {
    auto unit = plainUnit();
    // The status and the record are separate entries that share a name, and both have to be set
    // up. When the record goes, the status must go too, or the unit would stay invisible with no
    // record left to end it.
    unit.statusEffects = {"Invisible", "hover"};
    unit.addBuff(modifier("Invisible", BuffDebuffType::buff, DurationMode::endOfTurn));
    unit.addBuff(modifier("Other", BuffDebuffType::buff, DurationMode::turnBased, 1));
    // This tick removes Other, whose counter is 1. The endOfTurn record is not touched by a turn
    // tick and waits for expireEndOfTurnBuffs.
    unit.tickBuffsDebuffsTurn();
    EXPECT_TRUE(unit.isInvisible()) << "removing another buff leaves the status";
    unit.expireEndOfTurnBuffs();
    EXPECT_FALSE(unit.isInvisible());
    EXPECT_EQ(unit.statusEffects, std::vector<std::string>{"hover"});

    auto battle = plainUnit();
    battle.statusEffects = {"Invisible"};
    // The battle tick is another way for the record to end, and it needs the same clean-up of the
    // status.
    battle.addBuff(modifier("Invisible", BuffDebuffType::buff, DurationMode::battleBased, 1));
    battle.tickBuffsDebuffsBattlePhase();
    EXPECT_FALSE(battle.isInvisible());
}

TEST(UnitOnBoardTest, CardPassivesAndFeralBehaviour) {
    auto card = cardWithStats();
    CardEffect onHit;
    onHit.trigger = "on_hit";
    onHit.effect = "poison";
    // An empty effect name, an effect with another trigger and a repeated name must each add
    // nothing, which leaves flying and feral in card order. Feral without values makes the unit
    // hostile.
    card->effects = {passive("flying"), passive(""), onHit, passive("feral"), passive("flying")};
    auto unit = unitOf(card);
    EXPECT_TRUE(unit.statusEffects.empty()) << "the constructor applies nothing";
    // Passives need this separate call. A unit that is built without it has none of its card's
    // statuses.
    unit.applyCardPassives();
    EXPECT_EQ(unit.statusEffects, (std::vector<std::string>{"flying", "feral"}));
    EXPECT_EQ(unit.feralBehavior, FeralBehavior::hostile);

    struct Case {
        const char* value;
        FeralBehavior behaviour;
    };
    // A word that is not known and a value that is not a string both fall back to hostile instead
    // of failing.
    const Case cases[] = {{R"({"feral_behavior":"passive"})", FeralBehavior::passive},
                          {R"({"feral_behavior":"retaliate_only"})", FeralBehavior::retaliateOnly},
                          {R"({"feral_behavior":"hostile_after_attacked"})", FeralBehavior::hostileAfterAttacked},
                          {R"({"feral_behavior":"wild"})", FeralBehavior::hostile},
                          {R"({"feral_behavior":3})", FeralBehavior::hostile}};
    for (const auto& c : cases) {
        auto feralCard = cardWithStats();
        feralCard->effects = {passive("feral", Json::parse(c.value))};
        auto feral = unitOf(feralCard);
        feral.applyCardPassives();
        EXPECT_EQ(feral.feralBehavior, c.behaviour) << c.value;
    }

    auto twice = cardWithStats();
    // The two effects share one name, so the status is added once, but the behaviour is still read
    // from each in turn.
    twice.get()->effects = {passive("feral", Json::parse(R"({"feral_behavior":"passive"})")),
                            passive("feral", Json::parse(R"({"feral_behavior":"retaliate_only"})"))};
    auto later = unitOf(twice);
    later.applyCardPassives();
    EXPECT_EQ(later.feralBehavior, FeralBehavior::retaliateOnly) << "a later feral effect wins";
    EXPECT_EQ(later.statusEffects, std::vector<std::string>{"feral"});
}

// --- Fog copy ---

TEST(UnitOnBoardTest, FogCopyIsAnIndependentSnapshot) {
    auto unit = plainUnit();
    unit.currentHp = 6;
    // The detached owner, the detached team and the gold scaling bonus are set so that their
    // absence from the copy can be checked. The other values set here must be carried over.
    unit.detachedOwner = Player::player2;
    unit.detachedTeamId = 2;
    unit.layer(StatLayerId::goldScaling).manifestAtk = {{"slash", 2}};
    unit.unitCounters = {{"stealth_buildup", 1}};
    unit.statusEffects = {"hover"};
    unit.layer(StatLayerId::permanent).atk = 2;
    unit.layer(StatLayerId::item).atk = 1;
    unit.layer(StatLayerId::shield).def = 1;
    unit.feralBehavior = FeralBehavior::passive;
    auto buff = modifier("Rally");
    buff.statModifiers = {{"atk", 1}};
    // Hidden on the live unit and visible in the copy: the snapshot has the flag set to true.
    buff.visibleToEnemy = false;
    unit.addBuff(buff);
    unit.shields.push_back(createPermanentShield(4, 1));

    auto copy = unit.copyForFog();
    // Changes to the original after the copy must not reach the snapshot. Lists, map and layers
    // are each altered, because a shared container would show up in just one of them. With 3
    // stacks the live ATK bonus is 3, while the copy must keep 1.
    unit.currentHp = 10;
    unit.buffs.edit()[0].stacks = 3;
    unit.recalculateBuffDebuffBonuses();
    unit.shields[0].currentValue = 1;
    unit.statusEffects.push_back("flying");
    unit.unitCounters["stealth_buildup"] = 2;

    EXPECT_EQ(copy.currentHp, 6);
    EXPECT_EQ(copy.buffs[0].stacks, 1);
    EXPECT_TRUE(copy.buffs[0].visibleToEnemy);
    EXPECT_EQ(copy.buffAtkBonus(), 1);
    EXPECT_EQ(copy.shields[0].currentValue, 4);
    EXPECT_EQ(copy.statusEffects, std::vector<std::string>{"hover"});
    EXPECT_EQ(statOf(copy.unitCounters, "stealth_buildup"), 1);
    EXPECT_TRUE(copy.goldScalingManifestAtkBonus().empty());
    EXPECT_FALSE(copy.detachedOwner);
    EXPECT_FALSE(copy.detachedTeamId);
    EXPECT_EQ(copy.owner, Player::player1);
    EXPECT_EQ(copy.instanceId, "unit_1");
    EXPECT_EQ(copy.card, unit.card) << "the card is shared";
    EXPECT_EQ(copy.permanentAtkBonus(), 2);
    EXPECT_EQ(copy.itemAtkBonus(), 1);
    EXPECT_EQ(copy.shieldDefBonus(), 1);
    EXPECT_EQ(copy.feralBehavior, FeralBehavior::passive);
}

TEST(UnitOnBoardTest, FogCopyRecordsAreTheRecordsOwnFogCopies) {
    auto unit = plainUnit();
    // A hidden buff, a visible one and a hidden debuff, so that the comparison covers both lists
    // and both values of the flag.
    auto hidden = modifier("Veil", BuffDebuffType::buff, DurationMode::turnBased, 2);
    hidden.statModifiers = {{"def", 2}};
    hidden.grantedAbilities = {"hover"};
    hidden.sourceCardId = "card_veil";
    hidden.visibleToEnemy = false;
    unit.addBuff(hidden);
    auto shown = modifier("Rally");
    shown.manifestAtkModifiers = {{"fire", 1}};
    unit.addBuff(shown);
    auto curse = modifier("Hex", BuffDebuffType::debuff);
    curse.statModifiers = {{"atk", -1}};
    curse.visibleToEnemy = false;
    unit.addDebuff(curse);
    unit.shields.push_back(createPermanentShield(4, 1));

    const auto copy = unit.copyForFog();
    ASSERT_EQ(copy.buffs.size(), 2u);
    ASSERT_EQ(copy.debuffs.size(), 1u);
    ASSERT_EQ(copy.shields.size(), 1u);
    for (std::size_t i = 0; i < copy.buffs.size(); ++i) {
        // The JSON form compares in one step whatever toJson writes. This ties the unit's snapshot
        // to the record's own copyForFog, so the two cannot come to differ in those fields.
        EXPECT_EQ(copy.buffs[i].toJson(), unit.buffs[i].copyForFog().toJson()) << "buff " << i;
    }
    EXPECT_EQ(copy.debuffs[0].toJson(), unit.debuffs[0].copyForFog().toJson());
    EXPECT_EQ(copy.shields[0].toJson(), unit.shields[0].copyForFog().toJson());
    EXPECT_FALSE(unit.buffs[0].visibleToEnemy) << "the live unit's records stay hidden";
    EXPECT_FALSE(unit.debuffs[0].visibleToEnemy);
    // Hidden records still count in the copied layer: DEF 2 from Veil and ATK -1 from Hex.
    EXPECT_EQ(copy.buffDefBonus(), 2);
    EXPECT_EQ(copy.buffAtkBonus(), -1);
}

// --- Combat conditions ---

TEST(CombatConditionTest, IsMetAgainstADefender) {
    auto card = cardWithStats(20);
    card->karma = "light";
    card->subtype = "golem";
    // Both units share one card, so karma, subtype and maximum HP are equal and the category alone
    // tells them apart.
    auto champion = unitOf(card, UnitOptions().withCategory(UnitCategory::champion));
    auto building = unitOf(card, UnitOptions().withCategory(UnitCategory::building));

    // Builds a condition with the given fields set. Fields left unset put no limit on the
    // defender, so each check below depends on the one field it fills in.
    auto condition = [](auto fill) {
        CombatCondition c;
        fill(c);
        return c;
    };
    EXPECT_TRUE(CombatCondition{}.isMet(champion));

    auto vsBuilding = condition([](CombatCondition& c) { c.targetType = "building"; });
    EXPECT_TRUE(vsBuilding.isMet(building));
    EXPECT_FALSE(vsBuilding.isMet(champion));
    EXPECT_TRUE(condition([](CombatCondition& c) { c.targetType = "champion"; }).isMet(champion));
    EXPECT_TRUE(condition([](CombatCondition& c) { c.targetType = "unit"; }).isMet(plainUnit()));

    EXPECT_TRUE(condition([](CombatCondition& c) { c.targetKarma = "light"; }).isMet(champion));
    // Karma is compared with case: "Light" does not match "light".
    EXPECT_FALSE(condition([](CombatCondition& c) { c.targetKarma = "Light"; }).isMet(champion));
    EXPECT_TRUE(condition([](CombatCondition& c) { c.targetSubtype = "golem"; }).isMet(champion));
    EXPECT_FALSE(condition([](CombatCondition& c) { c.targetSubtype = "golem"; }).isMet(plainUnit()));

    auto half = condition([](CombatCondition& c) { c.targetMinHpPercent = 0.5; });
    // Maximum HP is 20, so 10 is exactly 0.5 and passes the lower bound, while 9 is 0.45 and fails
    // it. The champion is changed step by step from here on, and the order of these lines matters.
    champion.currentHp = 10;
    EXPECT_TRUE(half.isMet(champion));
    champion.currentHp = 9;
    EXPECT_FALSE(half.isMet(champion));
    auto low = condition([](CombatCondition& c) { c.targetMaxHpPercent = 0.45; });
    EXPECT_TRUE(low.isMet(champion)) << "9 of 20 is 0.45, bounds are inclusive";
    // 10 of 20 is 0.5, which is above the upper bound of 0.45.
    champion.currentHp = 10;
    EXPECT_FALSE(low.isMet(champion));

    // With a maximum HP of 0 there is no ratio to compare. Even the widest upper bound, 1.0, must
    // then fail.
    auto zero = cardWithStats(0);
    auto empty = unitOf(zero);
    EXPECT_FALSE(condition([](CombatCondition& c) { c.targetMaxHpPercent = 1.0; }).isMet(empty))
        << "no maximum HP fails an HP bound";

    // The same status meets a condition that demands it and fails one that forbids it; demanding a
    // status the defender lacks fails as well.
    champion.statusEffects = {"burning"};
    EXPECT_TRUE(condition([](CombatCondition& c) { c.targetHasStatus = "burning"; }).isMet(champion));
    EXPECT_FALSE(condition([](CombatCondition& c) { c.targetNotStatus = "burning"; }).isMet(champion));
    EXPECT_FALSE(condition([](CombatCondition& c) { c.targetHasStatus = "frozen"; }).isMet(champion));
}

} // namespace
} // namespace zd
