/*
 * Checks which manifest a unit may attack with, and against whom. Cards supply ATK per manifest,
 * an ordered list of basic attacks and optional ranges; the unit combines these with its stat
 * layers and its position. The queries go from distance, to the manifests in range, to the best of
 * them, and retaliation and conditional bonuses build on the same data. Several tests change a
 * unit's fields or layers between queries, so later expectations depend on earlier steps.
 */
#include "game/core/models/unit_cards.h"
#include "game/core/models/unit_on_board.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::modifierNamed;
using test::unitAt;
using test::unitCard;

ManifestAttackConfig reach(int64_t range) {
    ManifestAttackConfig config;
    config.range = range;
    return config;
}

// A manifest fighter with slash (range 1) and fire (range 3).
std::shared_ptr<CardModel> slashAndFireCard(int64_t slash = 4, int64_t fire = 0) {
    auto card = unitCard();
    card->stats->slashAtk = slash;
    card->stats->fireAtk = fire;
    // List order is the tie-break: at equal ATK the earlier entry is chosen.
    card->stats->basicAttackManifests = {"slash", "fire"};
    card->stats->manifestAttackConfigs =
        OrderedStringMap<ManifestAttackConfig>{{"slash", reach(1)}, {"fire", reach(3)}};
    return card;
}

TEST(UnitManifestsTest, WhoCanDeclareAttacks) {
    auto plain = unitAt(unitCard());
    plain.atk = 5;
    plain.attackRange = 0;
    EXPECT_FALSE(plain.canDeclareAttacks()) << "no range";
    plain.attackRange = 1;
    EXPECT_TRUE(plain.canDeclareAttacks());
    // Base ATK 0 plus 1 from the buff layer: what counts is the effective value, not the base.
    plain.atk = 0;
    plain.layer(StatLayerId::buff).atk = 1;
    EXPECT_TRUE(plain.canDeclareAttacks()) << "an effective ATK of 1 is enough";

    auto fighter = unitAt(slashAndFireCard(2, 0));
    EXPECT_TRUE(fighter.canDeclareAttacks());
    // Slash 2 - 2 = 0 and fire is 0 already, so no listed manifest has ATK left.
    auto weaken = modifierNamed("Blunted", BuffDebuffType::debuff);
    weaken.manifestAtkModifiers = StatMap{{"slash", -2}};
    fighter.addDebuff(weaken);
    EXPECT_FALSE(fighter.canDeclareAttacks()) << "every listed manifest is at 0";
    // Clearing the layer brings slash back to its base of 2, so ATK is there again and the empty
    // list is what stops the attack.
    fighter.basicAttackManifests.clear();
    fighter.layer(StatLayerId::buff).manifestAtk.clear();
    EXPECT_FALSE(fighter.canDeclareAttacks()) << "manifest stats but no basic-attack manifest";
}

TEST(UnitManifestsTest, RangeDecidesTheManifestAtDistanceThree) {
    auto attacker = unitAt(slashAndFireCard(4, 0), Position(5, 5));
    // Distance adds rows and columns: (7 - 5) + (6 - 5) = 3, so slash (1) falls short and fire (3)
    // just reaches.
    auto target = unitAt(unitCard(), Position(7, 6), {}, "target");
    EXPECT_EQ(attacker.minAttackDistanceToUnit(target), 3);
    EXPECT_EQ(attacker.getAttackRangeForManifest("fire"), 3);
    EXPECT_EQ(attacker.getAttackRangeForManifest("void"), 1) << "no configuration";
    EXPECT_EQ(attacker.getManifestsInRangeOfUnit(target), std::vector<std::string>{"fire"});
    EXPECT_EQ(attacker.selectBestManifestForUnit(target), "fire") << "the only one in range, even at ATK 0";
    EXPECT_EQ(attacker.selectBestManifestForTarget(Position(7, 6)), "fire");
    EXPECT_TRUE(attacker.canAttackPosition(Position(7, 6)));
    // Four rows away is one more than fire's range.
    EXPECT_FALSE(attacker.canAttackPosition(Position(9, 5)));

    auto adjacent = unitAt(unitCard(), Position(5, 6), {}, "adjacent");
    EXPECT_EQ(attacker.selectBestManifestForUnit(adjacent), "slash") << "both reach; slash has more ATK";
}

// The range of a manifest is the one the card's full attack config gives, 1 when it has none.
TEST(UnitManifestsTest, RangeForManifestAgreesWithTheAttackConfig) {
    struct Case {
        const char* name;
        std::optional<int64_t> attackRange;
        std::vector<std::string> basic;
        bool configured;
        std::string manifest;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"configured", 2, {"slash", "fire"}, true, "fire", 3},
        {"configured beats the card range", 5, {"slash"}, true, "slash", 1},
        {"configured but not basic", std::nullopt, {}, true, "fire", 3},
        {"basic, card range", 4, {"slash", "stab"}, false, "stab", 4},
        {"basic, no card range", std::nullopt, {"slash"}, false, "slash", 1},
        {"neither", 4, {"slash"}, false, "void", 1},
        {"neither, with configs", 4, {"slash"}, true, "void", 1},
    };
    // The range comes from the configuration first, then from the card for a basic manifest, and
    // is 1 otherwise. In "neither" void gets 1 although the card range is 4, because void is not a
    // basic manifest.
    for (const Case& c : cases) {
        auto card = unitCard();
        card->stats->attackRange = c.attackRange;
        card->stats->basicAttackManifests = c.basic;
        if (c.configured) {
            card->stats->manifestAttackConfigs =
                OrderedStringMap<ManifestAttackConfig>{{"slash", reach(1)}, {"fire", reach(3)}};
        }
        const auto unit = unitAt(card);
        EXPECT_EQ(unit.getAttackRangeForManifest(c.manifest), c.expected) << c.name;
        // Both lookups must agree, and a manifest for which the stats give no config counts as
        // range 1.
        const auto config = card->stats->getAttackConfig(c.manifest);
        EXPECT_EQ(config ? config->range : 1, c.expected) << c.name;
    }
}

TEST(UnitManifestsTest, BestOfSeveralNeedsAttackAboveZero) {
    auto attacker = unitAt(slashAndFireCard(4, 4));
    auto target = unitAt(unitCard(), Position(5, 6), {}, "target");
    EXPECT_EQ(attacker.selectBestManifestForUnit(target), "slash") << "first of equals";

    // Among several candidates the winner needs ATK above 0, while a lone manifest in range is
    // taken even at 0. Here 0 and -1 both fail, so the position cannot be attacked either.
    attacker.setManifestAtk("slash", 0);
    attacker.setManifestAtk("fire", -1);
    attacker.basicAttackManifests = {"slash", "fire"};
    EXPECT_EQ(attacker.selectBestManifestForUnit(target), std::nullopt);
    EXPECT_FALSE(attacker.canAttackPosition(Position(5, 6)));

    auto scaled = unitAt(slashAndFireCard(4, 3));
    // 3 + 2 = 5 beats slash at 4.
    scaled.layer(StatLayerId::goldScaling).manifestAtk = StatMap{{"fire", 2}};
    EXPECT_EQ(scaled.selectBestManifestForUnit(target), "fire") << "gold scaling counts";
}

TEST(UnitManifestsTest, LargeFootprintsMeasureFromTheNearestCell) {
    auto big = unitCard();
    big->stats->width = 2;
    big->stats->height = 2;
    big->stats->slashAtk = 3;
    big->stats->basicAttackManifests = {"slash"};
    // A 2 x 2 unit anchored at (5, 5) covers rows 5-6 and columns 5-6.
    auto giant = unitAt(big, Position(5, 5));
    // The nearest cell is (6, 6), one step from (7, 6), while the anchor is 3 away. (8, 6) is 2
    // from that cell, beyond slash's range of 1.
    auto target = unitAt(unitCard(), Position(7, 6), {}, "target");
    EXPECT_EQ(giant.position.attackDistanceTo(target.position), 3);
    EXPECT_EQ(giant.minAttackDistanceToUnit(target), 1);
    EXPECT_EQ(target.minAttackDistanceToUnit(giant), 1);
    EXPECT_EQ(giant.getManifestsInRange(Position(7, 6)), std::vector<std::string>{"slash"});
    EXPECT_TRUE(giant.getManifestsInRange(Position(8, 6)).empty());
}

TEST(UnitManifestsTest, RetaliationPrefersTheCardsManifestWhenItReaches) {
    auto card = unitCard();
    card->stats->stabAtk = 1;
    card->stats->fireAtk = 3;
    card->stats->shockAtk = 5;
    card->stats->basicAttackManifests = {"stab", "fire", "shock"};
    card->stats->retaliateManifest = "stab";
    card->stats->manifestAttackConfigs =
        OrderedStringMap<ManifestAttackConfig>{{"stab", reach(1)}, {"fire", reach(2)}, {"shock", reach(2)}};
    auto defender = unitAt(card, Position(5, 5));
    auto near = unitAt(unitCard(), Position(5, 6), {}, "near");
    auto far = unitAt(unitCard(), Position(5, 7), {}, "far");
    // Stab is chosen with ATK 1 although shock has 5. At distance 2 the choice falls back to the
    // highest ATK in range, shock 5 over fire 3.
    EXPECT_EQ(defender.selectRetaliateManifest(near), "stab");
    EXPECT_EQ(defender.selectRetaliateManifest(far), "shock") << "stab does not reach distance 2";
}

TEST(UnitManifestsTest, ConditionalAttackCountsOnlyAgainstMatchingDefenders) {
    auto attacker = unitAt(slashAndFireCard(1, 1));
    auto siege = modifierNamed("Siege Fire");
    siege.manifestAtkModifiers = StatMap{{"fire", 2}};
    siege.stacks = 2;
    CombatCondition vsBuilding;
    vsBuilding.targetType = "building";
    siege.combatCondition = vsBuilding;
    attacker.addBuff(siege);
    auto plainFire = modifierNamed("Ember");
    plainFire.manifestAtkModifiers = StatMap{{"fire", 1}};
    attacker.addBuff(plainFire);
    auto curse = modifierNamed("Curse", BuffDebuffType::debuff);
    curse.manifestAtkModifiers = StatMap{{"fire", 5}};
    // An empty condition is met by every defender, so this 5 would show up below if debuffs were
    // counted.
    curse.combatCondition = CombatCondition{};
    attacker.addDebuff(curse);

    auto wall = unitAt(unitCard(), Position(5, 6), UnitOptions().withCategory(UnitCategory::building), "wall");
    auto champion = unitAt(unitCard(), Position(5, 6), UnitOptions().withCategory(UnitCategory::champion), "champ");
    // The siege buff gives 2 per stack * 2 stacks = 4 against a building. Ember has no condition,
    // so it is not in this figure but in the buff layer, where it makes the fire total 1 + 1 = 2.
    EXPECT_EQ(attacker.getCombatConditionalManifestAtk("fire", wall), 4);
    EXPECT_EQ(attacker.getCombatConditionalManifestAtk("fire", champion), 0) << "debuffs are not considered";
    EXPECT_EQ(attacker.getCombatConditionalManifestAtk("slash", wall), 0);
    EXPECT_EQ(attacker.getEffectiveManifestAtk("fire"), 2) << "the conditional bonus counts nowhere else";
}

} // namespace
} // namespace zd
