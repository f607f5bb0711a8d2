/*
 * Checks how a board unit earns experience and turns it into levels. A test builds a unit from a
 * card, feeds gainExp, then reads level, exp and the HP, ATK and DEF that levelling raises. The
 * thresholds are running totals, so the entry at index level is the total needed for the next
 * level. levelUp is also called directly, because it works without any experience and has its own
 * limits to keep.
 */
#include "game/core/models/unit_cards.h"
#include "game/core/models/unit_on_board.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::heroCard;
using test::unitAt;
using test::unitCard;

TEST(UnitLevelsTest, KillsRaiseAHeroThroughCumulativeTotals) {
    auto hero = unitAt(heroCard(10, 1));
    hero.atk = 3;
    hero.def = 1;
    EXPECT_EQ(hero.expThresholds(), (std::vector<int64_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(hero.expForNextLevel(), 20);

    EXPECT_FALSE(hero.gainExp(15)) << "worth of a level-3 non-hero";
    EXPECT_EQ(hero.level, 1);
    // 15 + 20 = 35 passes the totals for level 2 (20) and level 3 (30) but not 40, so one call
    // raises two levels. Each level gives 2 HP, 1 ATK and 1 DEF here, which makes HP 10 + 2 * 2 =
    // 14.
    EXPECT_TRUE(hero.gainExp(20)) << "worth of a level-2 hero";
    EXPECT_EQ(hero.exp, 35) << "experience is cumulative";
    EXPECT_EQ(hero.level, 3);
    EXPECT_EQ(hero.expForNextLevel(), 40);
    EXPECT_EQ(hero.currentHp, 14);
    EXPECT_EQ(hero.maxHp(), 14);
    EXPECT_EQ(hero.permanentHpBonus(), 4);
    EXPECT_EQ(hero.atk, 5) << "each level adds the ATK the card lists";
    EXPECT_EQ(hero.def, 3) << "and the DEF";

    EXPECT_TRUE(hero.gainExp(100));
    EXPECT_EQ(hero.level, 5);
    EXPECT_EQ(hero.expForNextLevel(), 0);
    EXPECT_FALSE(hero.canLevelUp());
    EXPECT_FALSE(hero.gainExp(30));
    EXPECT_EQ(hero.exp, 165) << "at the cap experience still accumulates";
    // A direct call at level 5 has to be a no-op too, as the cap does not belong to gainExp alone.
    hero.levelUp();
    EXPECT_EQ(hero.level, 5);
}

TEST(UnitLevelsTest, HigherCardLevelsNeedMore) {
    auto hero = unitAt(heroCard(10, 2));
    EXPECT_EQ(hero.level, 2);
    EXPECT_EQ(hero.expThresholds(), (std::vector<int64_t>{20, 40, 60, 80, 100}));
    // The step is 20 for a level-2 card, so level 3 needs 60 in total and 59 is one short.
    EXPECT_FALSE(hero.gainExp(59));
    EXPECT_TRUE(hero.gainExp(1));
    EXPECT_EQ(hero.level, 3);
}

TEST(UnitLevelsTest, OnlyHeroesThatAreNotCastlesGainExperience) {
    auto castle = heroCard();
    castle->stats->is_castle = true;
    auto tower = unitAt(castle);
    EXPECT_FALSE(tower.gainExp(100));
    EXPECT_EQ(tower.exp, 0);
    EXPECT_FALSE(tower.canLevelUp());

    auto soldier = unitAt(unitCard());
    EXPECT_FALSE(soldier.gainExp(100));
    EXPECT_EQ(soldier.exp, 0);
    soldier.levelUp();
    EXPECT_EQ(soldier.level, 1);

    auto noStats = std::make_shared<CardModel>();
    auto spirit = unitAt(noStats);
    EXPECT_EQ(spirit.expThresholds(), (std::vector<int64_t>{0, 20, 50, 100, 200}));
    EXPECT_EQ(spirit.expForNextLevel(), 20);
    EXPECT_FALSE(spirit.gainExp(500));
}

TEST(UnitLevelsTest, NoExperienceNeverRaisesALevel) {
    // A hero card without level data has no experience step: every total is 0.
    auto hero = unitAt(heroCard(10, std::nullopt));
    EXPECT_EQ(hero.level, 1);
    EXPECT_EQ(hero.expThresholds(), (std::vector<int64_t>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(hero.gainExp(0));
    // 20 is above each of the zero totals, yet the level must not move. The experience itself is
    // still stored.
    EXPECT_FALSE(hero.gainExp(20));
    EXPECT_EQ(hero.level, 1);
    EXPECT_EQ(hero.exp, 20);

    auto levelled = unitAt(heroCard(10, 1));
    EXPECT_FALSE(levelled.gainExp(0));
    EXPECT_FALSE(levelled.gainExp(-30));
    EXPECT_EQ(levelled.exp, 0) << "experience is never taken away";

    // Levelling directly (as a scenario does) still works without level data.
    hero.levelUp();
    EXPECT_EQ(hero.level, 2);
}

TEST(UnitLevelsTest, LevelUpRaisesCurrentAndMaximumHp) {
    auto hero = unitAt(heroCard(10, 1));
    // The 3 points of damage survive the level: 7 of 10 becomes 9 of 12.
    hero.currentHp = 7;
    hero.levelUp();
    EXPECT_EQ(hero.currentHp, 9);
    EXPECT_EQ(hero.maxHp(), 12);
    EXPECT_EQ(hero.level, 2);
}

TEST(UnitLevelsTest, KillValue) {
    struct Case {
        bool hero;
        int64_t level, value;
    };
    for (const Case& c : {Case{false, 1, 5}, Case{true, 4, 40}, Case{false, 3, 15}, Case{true, 1, 10}}) {
        auto unit = unitAt(c.hero ? heroCard() : unitCard());
        unit.level = c.level;
        EXPECT_EQ(unit.expValueOnKill(), c.value) << c.hero << " level " << c.level;
    }
}

} // namespace
} // namespace zd
