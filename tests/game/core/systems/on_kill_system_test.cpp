/*
 * Runs kills through OnKillSystem and compares the change on the killer, the returned result and
 * the exact log lines. A typical test builds a killer whose card carries the effects and a victim
 * with a gold value, then calls processOnKillEffects with a turn number. Permanent gains and buffs
 * land on the killer itself, so a second call sees what the first one left; the tests on caps,
 * refreshes and merges rest on that.
 */
#include "game/core/systems/on_kill_system.h"

#include "game/core/systems/rule_test_units.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::effectOf;
using test::unitAt;
using test::unitCard;

// Collects what the system logs. The callback captures this, so a Fixture must stay where it was
// built: a copy would still write into the lines of the first one.
struct Fixture {
    std::vector<std::string> lines;
    OnKillSystem system{[this](const std::string& line) { lines.push_back(line); }};

    // Compares whole lines, so the tag and the indent after it must match exactly.
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

UnitOnBoard killerWith(std::vector<CardEffect> effects) {
    return unitAt(unitCard("reaver", "Reaver", std::move(effects)), "unit_1", Player::player1, Position(5, 5));
}

// Tests of buffs and counters pass 0, which keeps the earned-gold message out and leaves
// messages.at(0) to the effect.
UnitOnBoard victimWorth(int64_t gold, std::optional<Player> owner = Player::player2) {
    auto card = unitCard("grunt", "Grunt");
    card->stats->gold_on_kill = gold;
    return unitAt(card, "unit_2", owner, Position(6, 5));
}

// An empty cap means no limit. A set cap bounds the permanent total of each stat, not the number
// of kills.
CardEffect capped(Json gains, std::optional<int64_t> cap) {
    auto effect = effectOf("on_kill", "permanent_buff", std::move(gains));
    effect.max_stacks = cap;
    return effect;
}

// Base gold comes from the victim, bonus gold from the killer's effect, and they are withheld
// separately. An enemy or ownerless unit pays 4 + 2 = 6, an allied unit only the bonus 2, a
// champion or castle neither.
TEST(OnKillSystemTest, BaseGoldAndBonusGoldByKindOfVictim) {
    struct Case {
        const char* what;
        UnitCategory category;
        bool castle;
        std::optional<Player> owner;
        int64_t expectedGold;
    };
    const Case cases[] = {
        {"enemy unit", UnitCategory::unit, false, Player::player2, 4 + 2},
        {"ownerless unit", UnitCategory::unit, false, std::nullopt, 4 + 2},
        {"allied unit: bonus only", UnitCategory::unit, false, Player::player1, 2},
        {"enemy champion", UnitCategory::champion, false, Player::player2, 0},
        {"enemy castle", UnitCategory::building, true, Player::player2, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto killer = killerWith({effectOf("on_kill", "gain_gold", 2)});
        auto card = unitCard("grunt", "Grunt");
        card->stats->gold_on_kill = 4;
        card->stats->is_castle = c.castle;
        UnitOnBoard victim(card, "unit_2", c.owner, Position(6, 5), UnitOptions{}.withCategory(c.category));
        const auto result = f.system.processOnKillEffects(killer, victim, 3);
        EXPECT_EQ(result.goldGained, c.expectedGold) << c.what;
        EXPECT_EQ(result.hasEffects(), c.expectedGold > 0) << c.what;
    }

    // A separate kill pins the texts and their order: the victim's own gold is handled before the
    // effects, so its message and log line come first.
    Fixture f;
    auto killer = killerWith({effectOf("on_kill", "gain_gold", 2)});
    const auto result = f.system.processOnKillEffects(killer, victimWorth(4), 3);
    EXPECT_EQ(result.messages,
              (std::vector<std::string>{"Earned 4 gold for defeating Grunt", "Reaver loots 2 bonus gold"}));
    EXPECT_EQ(f.lines, (std::vector<std::string>{
                           "[OnKillSystem] Processing on-kill effects for Reaver killing Grunt",
                           "[OnKillSystem]   Base gold from victim: +4",
                           "[OnKillSystem]   Processing effect: gain_gold",
                           "[OnKillSystem]     -> Gain gold: +2",
                       }));
}

TEST(OnKillSystemTest, AVictimWorthNoGoldGivesNoEarnedLine) {
    // A negative worth counts as none: -3 must leave goldGained at 0, not take gold away.
    for (int64_t gold : {0, -3}) {
        Fixture f;
        auto killer = killerWith({});
        const auto result = f.system.processOnKillEffects(killer, victimWorth(gold), 1);
        EXPECT_EQ(result.goldGained, 0);
        EXPECT_TRUE(result.messages.empty());
        EXPECT_FALSE(result.hasEffects());
    }
    Fixture f;
    auto killer = killerWith({});
    // stats stays unset, so the gold lookup must cope with a card that has none and count it as 0.
    auto cardWithoutStats = std::make_shared<CardModel>();
    cardWithoutStats->name = "Spirit";
    UnitOnBoard spirit(cardWithoutStats, "unit_3", Player::player2, Position(1, 1));
    EXPECT_EQ(f.system.processOnKillEffects(killer, spirit, 1).goldGained, 0);
}

// The cap includes what the permanent layer held before the kill. With 4 ATK present, a gain of 2
// and a cap of 5, only 5 - 4 = 1 is added, and the result, message and log show that 1. The next
// kill finds no room and adds nothing, yet still reports the stack as 5 of 5.
TEST(OnKillSystemTest, CappedPermanentBuffGrowsToTheCapAndStops) {
    Fixture f;
    auto killer = killerWith({capped({{"atk", 2}}, 5)});
    killer.layer(StatLayerId::permanent).atk = 4;
    const auto first = f.system.processOnKillEffects(killer, victimWorth(0), 1);
    EXPECT_EQ(killer.permanentAtkBonus(), 5);
    EXPECT_EQ(statOf(first.statGains, "atk"), 1);
    EXPECT_EQ(first.messages, (std::vector<std::string>{"Reaver absorbed power: +1 ATK"}));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Permanent buff: +1 ATK"));
    EXPECT_EQ(first.killStackCardId, "reaver");
    EXPECT_EQ(first.killStackCurrent, 5);
    EXPECT_EQ(first.killStackMax, 5);

    // Drops the first kill's lines, so the checks below can only be met by the second kill.
    f.lines.clear();
    const auto second = f.system.processOnKillEffects(killer, victimWorth(0), 2);
    EXPECT_EQ(killer.permanentAtkBonus(), 5);
    EXPECT_TRUE(second.statGains.empty());
    EXPECT_TRUE(second.messages.empty());
    EXPECT_FALSE(second.hasEffects()) << "kill-stack fields alone do not count";
    EXPECT_TRUE(f.logged("[OnKillSystem]       Stat atk at max stacks (5 >= 5)"));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Permanent buff: At max stacks, no buff applied"));
    EXPECT_EQ(second.killStackCurrent, 5);
    EXPECT_EQ(second.killStackMax, 5);
    EXPECT_EQ(second.killStackCardId, "reaver");
}

// Each damage type has its own room under the cap of 3. Slash takes 2, then the 1 that is left,
// then nothing; strikeDef takes 3 of its 5 at once. The key strikeDef is stored under the type
// name crush, so the total is read back by that name.
TEST(OnKillSystemTest, TheCapAlsoHoldsForDefencePerDamageType) {
    Fixture f;
    auto killer = killerWith({capped({{"slashDef", 2}, {"strikeDef", 5}}, 3)});
    std::vector<int64_t> slash;
    std::vector<int64_t> crush;
    for (int kill = 0; kill < 3; ++kill) {
        const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 1);
        slash.push_back(statOf(killer.permanentManifestDefBonus(), "slash"));
        crush.push_back(statOf(killer.permanentManifestDefBonus(), "crush"));
        EXPECT_EQ(result.killStackCurrent, 3) << "kill " << kill;
    }
    EXPECT_EQ(slash, (std::vector<int64_t>{2, 3, 3}));
    EXPECT_EQ(crush, (std::vector<int64_t>{3, 3, 3}));
    EXPECT_TRUE(f.logged("[OnKillSystem]       Stat slashDef at max stacks (3 >= 3)"));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Permanent buff: +1 Slash DEF"));
}

// Without a cap the entries are added as written, negative ones too. 2.9 is cut to 2, and the text
// under note is no number and is skipped, so seven entries give six gains.
TEST(OnKillSystemTest, UncappedPermanentBuffAppliesEveryEntry) {
    Fixture f;
    auto killer = killerWith(
        {capped({{"hp", 3}, {"speed", 1}, {"move", 1}, {"fireAtk", 2.9}, {"voidDef", -1}, {"luck", 4}, {"note", "x"}},
                std::nullopt)});
    // Starts below the maximum of 10 to tell the heal from the higher limit: current HP goes to 6
    // + 3 = 9, the maximum to 10 + 3 = 13.
    killer.currentHp = 6;
    const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 1);
    EXPECT_EQ(killer.permanentHpBonus(), 3);
    EXPECT_EQ(killer.currentHp, 9) << "a max HP gain also heals";
    EXPECT_EQ(killer.maxHp(), 13);
    EXPECT_EQ(killer.permanentSpeedBonus(), 1);
    EXPECT_EQ(killer.permanentMoveBonus(), 1);
    EXPECT_EQ(statOf(killer.permanentManifestAtkBonus(), "fire"), 2);
    EXPECT_EQ(statOf(killer.permanentManifestDefBonus(), "void"), -1);
    EXPECT_EQ(result.statGains.size(), 6u) << "keys that name nothing are still reported";
    // Gains appear in the order the card lists them. voidDef and luck have no label and are
    // printed under their raw keys.
    EXPECT_EQ(result.messages.at(0),
              "Reaver absorbed power: +3 HP, +1 Speed, +1 Move, +2 Fire ATK, -1 voidDef, +4 luck");
    // A maximum of 0 stands for no cap. The current value of 3 equals the HP total; luck 4 reached
    // no stat and is not counted.
    EXPECT_EQ(result.killStackMax, 0);
    EXPECT_EQ(result.killStackCurrent, 3);
}

// The bonus on the unit and the reported gain differ here. ATK on the unit goes 2, 2 + 3 = 5, 5 +
// 4 = 9, whereas in statGains the 3 overwrites the 2 and the flat 4 is added, giving 7. A flat DEF
// effect without a value counts as 1.
TEST(OnKillSystemTest, CappedGainsReplaceEarlierOnesAndFlatGainsAddUp) {
    Fixture f;
    auto killer =
        killerWith({capped({{"atk", 2}}, 10), capped({{"atk", 3}}, 10), effectOf("on_kill", "permanent_buff_atk", 4),
                    effectOf("on_kill", "permanent_buff_def"), effectOf("on_kill", "gain_hp_on_kill", 2)});
    const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 1);
    EXPECT_EQ(killer.permanentAtkBonus(), 9);
    EXPECT_EQ(statOf(result.statGains, "atk"), 3 + 4) << "the second capped gain replaced the first";
    EXPECT_EQ(statOf(result.statGains, "def"), 1);
    EXPECT_EQ(statOf(result.statGains, "hp"), 2);
    EXPECT_EQ(killer.currentHp, 12);
    EXPECT_EQ(result.messages.at(2), "Reaver gained +4 permanent ATK");
    EXPECT_EQ(result.messages.at(3), "Reaver gained +1 permanent DEF");
    EXPECT_EQ(result.messages.at(4), "Reaver gained +2 max HP");
}

// Repeated effects add up. Without a value an effect counts as 1 for attacks and cards, so both
// come to 1 + 2 = 3, but as 0 for healing.
TEST(OnKillSystemTest, CountersAndFlagsForTheCaller) {
    Fixture f;
    // The on_death entry must be skipped by its trigger; if it ran, extraAttacks would be 12.
    // summon_ghost has the right trigger but an unknown name, and leaves a log line without a
    // message.
    auto killer = killerWith({
        effectOf("on_kill", "rampage"),
        effectOf("on_kill", "rampage", 2),
        effectOf("on_kill", "draw_card"),
        effectOf("on_kill", "draw_cards", 2),
        effectOf("on_kill", "heal_on_kill"),
        effectOf("on_kill", "heal_on_kill", 3),
        effectOf("on_kill", "gain_flow", 2),
        effectOf("on_kill", "return_to_hand"),
        effectOf("on_kill", "move_to_target_tile"),
        effectOf("on_kill", "summon_ghost"),
        effectOf("on_death", "rampage", 9),
    });
    const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 1);
    EXPECT_EQ(result.extraAttacks, 3);
    EXPECT_EQ(result.cardsToDraw, 3);
    EXPECT_EQ(result.healAmount, 3) << "a heal without a value does nothing";
    EXPECT_EQ(result.flowGained, 2);
    EXPECT_TRUE(result.returnToHand);
    EXPECT_TRUE(result.moveToTargetTile);
    EXPECT_FALSE(result.buffApplied);
    EXPECT_EQ(result.messages, (std::vector<std::string>{
                                   "Reaver goes on a rampage! +1 attack(s)",
                                   "Reaver goes on a rampage! +2 attack(s)",
                                   "Reaver draws 1 card(s)",
                                   "Reaver draws 2 card(s)",
                                   "Reaver heals for 3 HP",
                                   "Reaver absorbs 2 flow",
                                   "Reaver returns to hand",
                                   "Reaver tramples into position",
                               }));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Rampage: +2 extra attacks"));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Heal 3 HP"));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Move to target tile (trample)"));
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> Unknown on_kill effect: summon_ghost"));
    EXPECT_EQ(std::count(f.lines.begin(), f.lines.end(), "[OnKillSystem]   Processing effect: heal_on_kill"), 2);
}

// Keys are accepted in camel case and in snake case, as manifestAtk and manifest_def show, and a
// modifier that is no number, such as bad, is dropped. The turn number 6 ends up in both
// appliedTurn and appliedBattlePhase.
TEST(OnKillSystemTest, ApplyBuffMakesABuffOnTheKiller) {
    Fixture f;
    const Json value = {
        {"name", "Bloodlust"},
        {"category", "physical"},
        {"duration_mode", "battle_based"},
        {"duration", 2},
        {"icon_id", "buff_blood"},
        {"vfx_apply", "blood_in"},
        {"manifestAtk", {{"slash", 2}}},
        {"manifest_def", {{"fire", 1}, {"bad", "x"}}},
        {"stats", {{"atk", 1}, {"speed", -1}}},
        {"combat_condition", {{"target_karma", "white"}}},
    };
    auto killer = killerWith({effectOf("on_kill", "apply_buff", value)});
    const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 6);
    ASSERT_EQ(killer.buffs.size(), 1u);
    const auto& buff = killer.buffs[0];
    EXPECT_EQ(buff.name, "Bloodlust");
    EXPECT_EQ(buff.type, BuffDebuffType::buff);
    EXPECT_EQ(buff.category, BuffDebuffCategory::physical);
    EXPECT_EQ(buff.durationMode, DurationMode::battleBased) << "snake case is turned into the value name";
    EXPECT_EQ(buff.remainingDuration, 2);
    EXPECT_EQ(buff.maxDuration, 2);
    EXPECT_FALSE(buff.maxStacks);
    EXPECT_EQ(buff.sourceCardId, "reaver");
    EXPECT_EQ(buff.appliedTurn, 6);
    EXPECT_EQ(buff.appliedBattlePhase, 6);
    EXPECT_EQ(buff.applyVfxId, "blood_in");
    ASSERT_TRUE(buff.combatCondition);
    EXPECT_EQ(buff.combatCondition->targetKarma, "white");
    EXPECT_EQ(buff.manifestDefModifiers, (StatMap{{"fire", 1}}));
    EXPECT_EQ(killer.buffAtkBonus(), 1) << "the buff layer was rebuilt";
    EXPECT_EQ(killer.buffSpeedBonus(), -1);

    EXPECT_TRUE(result.buffApplied);
    EXPECT_EQ(result.buffId, buff.id);
    EXPECT_EQ(result.buffName, "Bloodlust");
    EXPECT_EQ(result.buffIconId, "buff_blood");
    EXPECT_EQ(result.buffVfxId, "blood_in");
    // The text lists attack by type, then defence by type, then plain stats, with the duration
    // last.
    EXPECT_EQ(result.messages.at(0),
              "Reaver gained Bloodlust (+2 slash ATK, +1 fire DEF, +1 ATK, +-1 SPEED) for 2 turns");
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> apply_buff: Applied \"Bloodlust\" to Reaver (+2 slash ATK, +1 fire "
                         "DEF, +1 ATK, +-1 SPEED) for 2 turns"));
}

// Covers a map that leaves things out and a buff whose name is already on the unit. With
// refresh_duration the time is reset and the stack count stays 1; without it the second buff adds
// a stack to the first.
TEST(OnKillSystemTest, ApplyBuffDefaultsRefreshAndMerge) {
    {
        Fixture f;
        // With no name or category given they fall back to Buff and magical, and with no stats or
        // duration the message ends after the name.
        auto killer = killerWith({effectOf("on_kill", "apply_buff", Json{{"duration_mode", "end_of_turn"}})});
        const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 1);
        ASSERT_EQ(killer.buffs.size(), 1u);
        EXPECT_EQ(killer.buffs[0].name, "Buff");
        EXPECT_EQ(killer.buffs[0].category, BuffDebuffCategory::magical);
        EXPECT_EQ(killer.buffs[0].durationMode, DurationMode::endOfTurn);
        EXPECT_EQ(result.messages.at(0), "Reaver gained Buff");
    }
    {
        // An existing buff of the name is refreshed, not stacked.
        Fixture f;
        const Json value = {
            {"name", "Frenzy"}, {"stacking", "refresh_duration"}, {"duration", 3}, {"stats", {{"atk", 1}}}};
        auto killer = killerWith({effectOf("on_kill", "apply_buff", value)});
        f.system.processOnKillEffects(killer, victimWorth(0), 1);
        ASSERT_EQ(killer.buffs.size(), 1u);
        // Wears the buff down to 1 turn, so the 3 found afterwards can only come from the refresh.
        killer.buffs.edit()[0].remainingDuration = 1;
        const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 2);
        ASSERT_EQ(killer.buffs.size(), 1u);
        EXPECT_EQ(killer.buffs[0].remainingDuration, 3);
        EXPECT_EQ(killer.buffs[0].stacks, 1);
        EXPECT_EQ(result.buffId, killer.buffs[0].id);
        EXPECT_EQ(result.messages.at(0), "Reaver's Frenzy refreshed (3 turns)");
        EXPECT_TRUE(f.logged("[OnKillSystem]     -> apply_buff: Refreshed existing \"Frenzy\" duration to 3 turns"));
    }
    {
        Fixture f;
        // With no duration there is no number to print: the message shows a question mark and the
        // log the word null.
        const Json value = {{"name", "Frenzy"}, {"stacking", "refresh_duration"}};
        auto killer = killerWith({effectOf("on_kill", "apply_buff", value)});
        f.system.processOnKillEffects(killer, victimWorth(0), 1);
        const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 2);
        EXPECT_EQ(result.messages.at(0), "Reaver's Frenzy refreshed (? turns)");
        EXPECT_TRUE(f.logged("[OnKillSystem]     -> apply_buff: Refreshed existing \"Frenzy\" duration to null turns"));
    }
    {
        // Without the refresh rule a second buff of the name merges into the first; the result
        // names the buff that is on the unit.
        Fixture f;
        auto killer = killerWith({effectOf("on_kill", "apply_buff", Json{{"name", "Fury"}})});
        const auto first = f.system.processOnKillEffects(killer, victimWorth(0), 1);
        const auto second = f.system.processOnKillEffects(killer, victimWorth(0), 2);
        ASSERT_EQ(killer.buffs.size(), 1u);
        EXPECT_EQ(killer.buffs[0].stacks, 2);
        EXPECT_EQ(second.buffId, first.buffId);
        EXPECT_EQ(second.buffId, killer.buffs[0].id);
    }
}

// A plain 3 cannot be read as a buff. The kill still counts as having an effect, but the optional
// buff fields stay empty and the killer gets nothing, so buffApplied alone does not tell that a
// buff exists.
TEST(OnKillSystemTest, ApplyBuffWithAValueThatIsNoMap) {
    Fixture f;
    auto killer = killerWith({effectOf("on_kill", "apply_buff", 3)});
    const auto result = f.system.processOnKillEffects(killer, victimWorth(0), 1);
    EXPECT_TRUE(result.buffApplied);
    EXPECT_TRUE(result.hasEffects());
    EXPECT_FALSE(result.buffId);
    EXPECT_FALSE(result.buffName);
    EXPECT_FALSE(result.buffIconId);
    EXPECT_FALSE(result.buffVfxId);
    EXPECT_TRUE(killer.buffs.empty());
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(f.logged("[OnKillSystem]     -> apply_buff: Invalid value (not a Map)"));
}

// A default-constructed system has no callback and must still work. The capture starts before the
// kill, so a line sent to the platform log instead would be caught.
TEST(OnKillSystemTest, WithoutALogCallbackNothingIsLogged) {
    OnKillSystem quiet;
    LogCapture capture;
    auto killer = killerWith({effectOf("on_kill", "rampage")});
    EXPECT_EQ(quiet.processOnKillEffects(killer, victimWorth(1), 1).extraAttacks, 1);
    EXPECT_TRUE(capture.lines().empty());
}

// Entries keep their map order. Zero gets a plus sign, strikeAtk reads as Crush ATK, and a key
// without a label, such as psychicAtk, is printed as it stands.
TEST(OnKillSystemTest, GainsText) {
    EXPECT_EQ(OnKillSystem::formatBuffs(StatMap{{"atk", 2}, {"slashDef", -1}}), "+2 ATK, -1 Slash DEF");
    EXPECT_EQ(OnKillSystem::formatBuffs(StatMap{{"strikeAtk", 0}, {"psychicAtk", 1}}), "+0 Crush ATK, +1 psychicAtk");
    EXPECT_EQ(OnKillSystem::formatBuffs(StatMap{}), "");
}

} // namespace
} // namespace zd
