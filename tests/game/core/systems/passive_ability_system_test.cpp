/*
 * Checks how PassiveAbilitySystem decides that a unit has a keyword and what lifesteal then does
 * with it. A keyword can be printed on the card, held in one of the unit's stat layers or listed
 * as a status effect, and a debuff can hide it. The queries are static and read the unit passed
 * in, while applyLifesteal also changes its hit points.
 */
#include "game/core/systems/passive_ability_system.h"

#include "game/core/models/unit_cards.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::effectOf;
using test::modifierNamed;
using test::unitAt;
using test::unitCard;

TEST(PassiveAbilitySystemTest, KeywordsFromTheCardOrAnyOtherSource) {
    auto printed = unitCard();
    printed->effects = {effectOf("passive", "double_strike"), effectOf("on_attack", "first_strike")};
    auto striker = unitAt(printed);
    EXPECT_EQ(PassiveAbilitySystem::getAttackCount(striker), 2);
    EXPECT_TRUE(PassiveAbilitySystem::hasDoubleStrike(striker));
    EXPECT_FALSE(PassiveAbilitySystem::hasFirstStrike(striker)) << "only a passive effect counts from the card";

    auto granted = unitAt(unitCard());
    EXPECT_EQ(PassiveAbilitySystem::getAttackCount(granted), 1);
    // Puts each keyword in a different place, so a query that missed one source would fail on its
    // own.
    granted.layer(StatLayerId::buff).abilities = {"double_strike"};
    granted.layer(StatLayerId::item).abilities = {"lifesteal"};
    granted.layer(StatLayerId::shield).abilities = {"immunity"};
    granted.statusEffects = {"hover"};
    EXPECT_EQ(PassiveAbilitySystem::getAttackCount(granted), 2);
    EXPECT_TRUE(PassiveAbilitySystem::hasLifesteal(granted));
    EXPECT_TRUE(PassiveAbilitySystem::hasImmunity(granted));
    EXPECT_TRUE(PassiveAbilitySystem::hasHover(granted));
    EXPECT_FALSE(PassiveAbilitySystem::hasFlying(granted));
}

// A removed ability wins over the item layer but not over the card: the same debuff grounds the
// winged unit and leaves the born flyer in the air.
TEST(PassiveAbilitySystemTest, RemovedAbilitiesHideOnlyKeywordsFromOtherSources) {
    auto grounded = modifierNamed("Grounded", BuffDebuffType::debuff);
    grounded.removedAbilities = {"flying"};

    auto winged = unitAt(unitCard());
    winged.layer(StatLayerId::item).abilities = {"flying"};
    EXPECT_TRUE(PassiveAbilitySystem::hasFlying(winged));
    winged.addDebuff(grounded);
    EXPECT_FALSE(PassiveAbilitySystem::hasFlying(winged));

    auto bird = unitCard();
    bird->effects = {effectOf("passive", "flying")};
    auto born = unitAt(bird);
    born.applyCardPassives();
    born.addDebuff(grounded);
    EXPECT_TRUE(PassiveAbilitySystem::hasFlying(born)) << "printed on the card";
}

// The return value is the amount really healed. At 8 of 10 HP, 5 damage heals 2.
TEST(PassiveAbilitySystemTest, LifestealHealsWhatIsMissing) {
    auto card = unitCard(10);
    card->effects = {effectOf("passive", "lifesteal")};
    auto vampire = unitAt(card);

    vampire.currentHp = 8;
    EXPECT_EQ(PassiveAbilitySystem::applyLifesteal(vampire, 0), 0);
    EXPECT_EQ(vampire.currentHp, 8);
    EXPECT_EQ(PassiveAbilitySystem::applyLifesteal(vampire, 5), 2) << "capped at the maximum";
    EXPECT_EQ(vampire.currentHp, 10);
    EXPECT_EQ(PassiveAbilitySystem::applyLifesteal(vampire, 5), 0) << "at full HP";

    // Above the maximum the missing amount is 10 - 13 = -3, which must count as 0 and not pull the
    // hit points down.
    vampire.currentHp = 13;
    EXPECT_EQ(PassiveAbilitySystem::applyLifesteal(vampire, 5), 0);
    EXPECT_EQ(vampire.currentHp, 13) << "an overhealed attacker keeps its hit points";

    auto plain = unitAt(unitCard(10));
    plain.currentHp = 3;
    EXPECT_EQ(PassiveAbilitySystem::applyLifesteal(plain, 5), 0);
    EXPECT_EQ(plain.currentHp, 3);
}

} // namespace
} // namespace zd
