/*
 * Checks the effects that fire when a battle phase ends: healing the ally with the lowest HP and
 * damaging all enemies. Each system test builds a vector of units, hands pointers to them to the
 * system, and then looks at both the returned amounts and messages and the units themselves, whose
 * HP is changed in place. The seeded generator is shared between fixture and system, so the tests
 * can tell whether a tie used up a random number. Log lines are collected by the fixture, which
 * makes paths visible that leave no other result.
 */
#include "game/core/systems/end_of_battle_phase_system.h"

#include "game/core/systems/rule_test_units.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zd {
namespace {

using test::effectOf;
using test::pointersTo;
using test::unitAt;
using test::unitCard;

// The generator and the list of lines are declared before the system because members are
// initialised in that order and the system is built from them. The callback captures this, so a
// copied fixture would go on logging into the original one.
struct HealFixture {
    explicit HealFixture(uint32_t seed = 1) : random(seed) {}

    SeededRandom random;
    std::vector<std::string> lines;
    EndOfBattlePhaseSystem system{random, [this](const std::string& line) { lines.push_back(line); }};

    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// Overwrites the HP the unit was built with. These units have a maximum of 10, which is why later
// tests use 10 for a full ally and see a heal from 8 stop after 2.
UnitOnBoard ally(const std::string& id, Position at, int64_t hp, std::optional<Player> owner = Player::player1) {
    auto unit = unitAt(unitCard(id, id), id, owner, at);
    unit.currentHp = hp;
    return unit;
}

// The value is passed through untouched, so a test can give a bare number as the heal amount or a
// map with several settings.
UnitOnBoard healer(Json value, Position at = Position(5, 5), std::optional<Player> owner = Player::player1) {
    return unitAt(unitCard("mender", "Mender", {effectOf("end_of_battle_phase", "heal_lowest_hp_ally", value)}),
                  "mender", owner, at);
}

TEST(EndOfBattlePhaseSystemTest, HealsTheLowestAllyAndBreaksTiesFromTheSeededGenerator) {
    // Units a and b tie at 3 HP and c, at 5, is in range but never the lowest. It must not be
    // chosen for any seed.
    Json params{{"heal_amount", 2}, {"aura_range", 2}};
    std::set<std::string> chosen;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        HealFixture f(seed);
        std::vector<UnitOnBoard> units{healer(params), ally("a", {5, 6}, 3), ally("b", {4, 5}, 3),
                                       ally("c", {6, 6}, 5)};
        auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
        // Ends the test before begin() is dereferenced on a map that might be empty.
        ASSERT_EQ(result.healedAmounts.size(), 1u);
        const std::string target = result.healedAmounts.begin()->first;
        ASSERT_TRUE(target == "a" || target == "b") << target;
        chosen.insert(target);
        EXPECT_EQ(result.vfxByUnit.at(target), "heal_pulse");
        EXPECT_EQ(result.messages, std::vector<std::string>{"Mender healed " + target + " for 2 HP"});

        // The same seed always picks the same unit.
        SeededRandom again(seed);
        // Repeats the draw outside the system: one nextInt(2), where 0 stands for the first tied
        // ally in board order. A second draw or another candidate order would break the match for
        // some seed.
        EXPECT_EQ(again.nextInt(2) == 0 ? "a" : "b", target);
    }
    EXPECT_EQ(chosen.size(), 2u) << "both tied allies are picked for some seed";
}

TEST(EndOfBattlePhaseSystemTest, WithoutRandomTieBreakTheFirstTiedAllyIsHealedAndTheGeneratorRests) {
    HealFixture f;
    // The map sets the tie rule alone, so amount and range both fall back to 1, as the log line
    // below confirms. Unit a comes first in the vector and goes from 3 to 4 HP.
    std::vector<UnitOnBoard> units{healer(Json{{"random_on_tie", false}}), ally("a", {5, 6}, 3), ally("b", {4, 5}, 3)};
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    EXPECT_EQ(result.healedAmounts, (StatMap{{"a", 1}}));
    EXPECT_EQ(units[1].currentHp, 4);
    SeededRandom fresh(1);
    // Two generators with the same seed agree on their next number only while both have made the
    // same number of draws, so equality here means the system made none.
    EXPECT_EQ(f.random.nextUint32(), fresh.nextUint32());
    EXPECT_TRUE(f.logged("[EndOfBattlePhaseSystem]     Heal amount: 1, range: 1, excludeFullHp: true"));
    EXPECT_TRUE(f.logged("[EndOfBattlePhaseSystem]     Found 2 candidates"));
}

TEST(EndOfBattlePhaseSystemTest, RangeIsMeasuredDiagonallyAndOnlyAlliesCount) {
    HealFixture f;
    // The bare 3 sets the heal amount and leaves the range at 1. Unit far is 2 cells away and the
    // enemy has another owner, so both drop out despite their lower HP. Unit near at (6,6) is one
    // diagonal step away. Its heal from 8 stops at 10, and 2 is reported, not 3.
    std::vector<UnitOnBoard> units{healer(Json(3)), ally("far", {7, 7}, 1), ally("enemy", {5, 6}, 1, Player::player2),
                                   ally("near", {6, 6}, 8)};
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    EXPECT_EQ(result.healedAmounts, (StatMap{{"near", 2}}));
    EXPECT_EQ(units[3].currentHp, 10);
}

TEST(EndOfBattlePhaseSystemTest, FullAlliesAreSkippedUnlessAsked) {
    {
        HealFixture f;
        std::vector<UnitOnBoard> units{healer(Json(2)), ally("full", {5, 6}, 10)};
        auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
        EXPECT_TRUE(result.healedAmounts.empty());
        EXPECT_TRUE(result.messages.empty());
        EXPECT_TRUE(f.logged("[EndOfBattlePhaseSystem]     No valid targets found"));
    }
    {
        HealFixture f;
        // Once full allies are allowed, the chosen one still gets an entry and a message, both
        // with 0. An entry in the map therefore does not prove that HP changed.
        std::vector<UnitOnBoard> units{healer(Json{{"exclude_full_hp", false}}), ally("full", {5, 6}, 10)};
        auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
        EXPECT_EQ(result.healedAmounts, (StatMap{{"full", 0}}));
        EXPECT_EQ(result.messages, std::vector<std::string>{"Mender healed full for 0 HP"});
    }
}

TEST(EndOfBattlePhaseSystemTest, ADeadSourceDoesNothing) {
    HealFixture f;
    std::vector<UnitOnBoard> units{healer(Json(2)), ally("hurt", {5, 6}, 1)};
    // The ally is hurt and in range, so the dead source is the one reason left for nothing to
    // happen.
    units[0].currentHp = 0;
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(units[1].currentHp, 1);
}

// The blaster stands in the corner at (0,0) while a target below is at (9,9): this effect is not
// limited by distance.
UnitOnBoard blaster(const std::string& id, Json value, std::optional<Player> owner = Player::player1) {
    return unitAt(unitCard(id, id, {effectOf("end_of_battle_phase", "damage_all_enemies", value)}), id, owner,
                  Position(0, 0));
}

TEST(EndOfBattlePhaseSystemTest, TwoSourcesWearAnEnemyDownAndTheDeadAreNotHitAgain) {
    HealFixture f;
    std::vector<UnitOnBoard> units{blaster("one", Json(2)), blaster("two", Json(2)),
                                   ally("foe", {9, 9}, 3, Player::player2), blaster("three", Json(1))};
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    // The foe goes from 3 to 1 and then to 0. The second message names the full 2 although 1 HP
    // was left, and the third source finds no living enemy and writes nothing. The map holds the 2
    // of a single hit, not a sum.
    EXPECT_EQ(units[2].currentHp, 0);
    EXPECT_EQ(result.damageAmounts, (StatMap{{"foe", 2}}));
    EXPECT_EQ(result.messages, (std::vector<std::string>{"one dealt 2 damage to foe", "two dealt 2 damage to foe"}));
}

TEST(EndOfBattlePhaseSystemTest, OwnerlessAndOwnedUnitsAreEnemiesOfEachOther) {
    HealFixture f;
    // Having no owner counts as a side of its own: the wild unit hits the one owned by player1 and
    // spares the other ownerless unit.
    std::vector<UnitOnBoard> units{blaster("wild", Json(1), std::nullopt), ally("mine", {3, 3}, 5),
                                   ally("other_wild", {4, 4}, 5, std::nullopt)};
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    EXPECT_EQ(result.damageAmounts, (StatMap{{"mine", 1}}));
    EXPECT_EQ(units[2].currentHp, 5);
}

TEST(EndOfBattlePhaseSystemTest, AnImmuneUnitIsNotReportedAsDamaged) {
    HealFixture f;
    std::vector<UnitOnBoard> units{blaster("one", Json(2)), ally("ward", {3, 3}, 5, Player::player2)};
    units[1].addStatusEffect("damage_immune");
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    EXPECT_EQ(units[1].currentHp, 5);
    EXPECT_TRUE(result.damageAmounts.empty());
    EXPECT_TRUE(result.messages.empty());
}

TEST(EndOfBattlePhaseSystemTest, DamageAmountsReadFromTheValue) {
    // A map is searched for amount before damage, and heal_amount is accepted too. Text under
    // amount ends the search with 0 and does not move on to damage, unlike getIntValue in the
    // combat tests. Values that cannot be read give 0, not an empty result.
    struct Case {
        Json value;
        int64_t expected;
    } cases[] = {
        {Json(2.9), 2},
        {Json("2"), 0},
        {Json{{"damage", 3}}, 3},
        {Json{{"amount", 4}, {"damage", 9}}, 4},
        {Json{{"heal_amount", 1.5}}, 1},
        {Json{{"amount", "x"}, {"damage", 3}}, 0},
        {Json::array({1}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EndOfBattlePhaseSystem::parseIntValue(c.value), c.expected) << c.value.dump();
    }
    EXPECT_EQ(EndOfBattlePhaseSystem::parseIntValue(std::nullopt), 0);

    HealFixture f;
    std::vector<UnitOnBoard> units{blaster("fizzle", Json("2")), ally("foe", {3, 3}, 5, Player::player2)};
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    // A hit of 0 is still recorded and announced, whereas the immune unit in the test above leaves
    // neither entry nor message.
    EXPECT_EQ(result.damageAmounts, (StatMap{{"foe", 0}}));
    EXPECT_EQ(result.messages, std::vector<std::string>{"fizzle dealt 0 damage to foe"});
}

TEST(EndOfBattlePhaseSystemTest, UnknownEffectsAreLoggedAndPassedOver) {
    HealFixture f;
    // The unknown effect has the right trigger, so it gets as far as the dispatch by name. The log
    // is the one place where it shows up.
    std::vector<UnitOnBoard> units{
        unitAt(unitCard("odd", "Odd", {effectOf("end_of_battle_phase", "sing")}), "odd", Player::player1, {1, 1})};
    auto result = f.system.processEndOfBattlePhaseEffects(pointersTo(units));
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(f.logged("[EndOfBattlePhaseSystem] Processing end_of_battle_phase effects for 1 units"));
    EXPECT_TRUE(f.logged("[EndOfBattlePhaseSystem]   Processing sing from Odd"));
    EXPECT_TRUE(f.logged("[EndOfBattlePhaseSystem]     Unknown end_of_battle_phase effect: sing"));
}

} // namespace
} // namespace zd
