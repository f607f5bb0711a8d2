/*
 * Checks how battle phase triggers change a unit and what they report. Build-up effects run
 * through processBattlePhaseEnd, while stat buffs and self-heals run through
 * processBattleTurnStart. Each test scripts who can see which cell, calls the system, then
 * compares the returned buffs and messages, the unit itself and the captured log lines. Progress
 * between calls lives on the unit, in its counters and buff records, so the order of calls within
 * a test matters.
 */
#include "game/core/systems/battle_turn_trigger_system.h"

#include "game/core/systems/rule_test_units.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

using test::effectOf;
using test::unitAt;
using test::unitCard;

// A sight query over a fixed list of (cell, viewer) pairs.
struct Sight {
    // Left empty, nobody sees anything, so units count as unseen until a test fills this in.
    std::vector<std::pair<Position, Player>> seen;

    // The lambda holds a pointer to this object, so it reads the list as it stands when called,
    // and the Sight must outlive the query. Cell and viewer must both match: a cell listed for
    // player2 stays unseen for player1.
    VisibilityQuery query() const {
        return [this](const Position& cell, Player viewer) {
            return std::find(seen.begin(), seen.end(), std::make_pair(cell, viewer)) != seen.end();
        };
    }
};

// The log callback captures this fixture and writes to lines, which is declared before system so
// that it is constructed first and destroyed last. A copied fixture would still log into the
// original.
struct TriggerSystemFixture {
    std::vector<std::string> lines;
    BattleTurnTriggerSystem system{[this](const std::string& line) { lines.push_back(line); }};
    Sight sight;

    // Matches a whole line exactly, including the extra indentation after the tag and the dash
    // character. Where the line stands and how often it occurs are not checked.
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    // Hands over the caller's unit by pointer, so counters and buffs gained in one call are there
    // for the next.
    BattleTurnTriggerResult endPhase(UnitOnBoard& unit) { return system.processBattlePhaseEnd({&unit}, sight.query()); }
};

// Returns null when no record has the id. The pointer refers into unit.buffs, so don't keep it
// across a call that may add or remove buffs.
const BuffDebuffInstance* buffWithId(const UnitOnBoard& unit, const std::string& id) {
    auto it = std::find_if(unit.buffs.begin(), unit.buffs.end(), [&id](const auto& b) { return b.id == id; });
    return it == unit.buffs.end() ? nullptr : &*it;
}

// The id "unit_1" matters, since the system's buff ids end in it, as in "stealth_buildup_unit_1".
// Passing nullopt as owner makes a neutral unit.
UnitOnBoard lurker(CardEffect effect, std::optional<Player> owner = Player::player1) {
    return unitAt(unitCard("shade", "Shade", {std::move(effect)}), "unit_1", owner, Position(4, 4));
}

TEST(BattleTurnTriggerSystemTest, TwoUnseenPhasesBuildStealth) {
    TriggerSystemFixture f;
    auto unit = lurker(effectOf("on_battle_phase_end", "stealth_buildup"));

    // The effect gives no threshold of its own, and stealth then needs two phases. This call takes
    // the counter from 0 to 1.
    auto first = f.endPhase(unit);
    ASSERT_EQ(first.appliedBuffs.size(), 1u);
    EXPECT_EQ(first.appliedBuffs[0].name, "Shadow Charge");
    EXPECT_EQ(first.appliedBuffs[0].description, "Building stealth (1/2)");
    EXPECT_EQ(first.appliedBuffs[0].iconId, "stealth_charge");
    // The charge has no timer; it waits for the next phase, however late that comes.
    EXPECT_EQ(first.appliedBuffs[0].durationMode, DurationMode::permanent);
    EXPECT_EQ(first.messages, std::vector<std::string>{"Shade gathers shadows (1/2)"});
    EXPECT_EQ(statOf(unit.unitCounters, "stealth_buildup"), 1);
    EXPECT_NE(buffWithId(unit, "shadow_charge_unit_1"), nullptr);
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem] Processing end-of-phase stealth_buildup from Shade"));
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Shade unseen \u2014 shadow charge 1/2"));

    // The counter reaches 2 of 2, so this phase yields the status itself and no further charge
    // record.
    auto second = f.endPhase(unit);
    ASSERT_EQ(second.appliedBuffs.size(), 1u);
    const auto& gained = second.appliedBuffs[0];
    EXPECT_EQ(gained.id, "stealth_buildup_unit_1");
    EXPECT_EQ(gained.name, "Stealthed");
    EXPECT_EQ(gained.description, "Hidden from enemies");
    EXPECT_EQ(gained.iconId, "stealth");
    EXPECT_EQ(gained.sourceCardId, "shade");
    EXPECT_EQ(second.messages, std::vector<std::string>{"Shade fades into the shadows \u2014 gained Stealth!"});
    EXPECT_TRUE(unit.hasStatus("Stealthed"));
    // Reaching the threshold spends the counter, so a later build-up would start again from
    // nothing.
    EXPECT_EQ(statOf(unit.unitCounters, "stealth_buildup"), 0);
    // The charge record stays until it is replaced or the unit is spotted.
    EXPECT_NE(buffWithId(unit, "shadow_charge_unit_1"), nullptr);

    // While stealthed the build-up rests.
    auto third = f.endPhase(unit);
    EXPECT_FALSE(third.hasEffects());
    EXPECT_EQ(statOf(unit.unitCounters, "stealth_buildup"), 0);
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Shade already Stealthed, skipping buildup"));
}

TEST(BattleTurnTriggerSystemTest, BeingSeenResetsTheChargeOnceAndThenNothing) {
    TriggerSystemFixture f;
    auto unit = lurker(effectOf("on_battle_phase_end", "stealth_buildup"));
    // One unseen phase first, so that there is a charge of 1 to lose.
    f.endPhase(unit);
    // The unit belongs to player1, so player2 seeing its cell counts as being spotted.
    f.sight.seen = {{unit.position, Player::player2}};

    auto spotted = f.endPhase(unit);
    ASSERT_EQ(spotted.appliedBuffs.size(), 1u);
    // The reset is reported as a short-lived buff with its own id and no source card, while the
    // charge record it cancels is removed from the unit.
    EXPECT_EQ(spotted.appliedBuffs[0].id, "shadow_charge_reset_unit_1");
    EXPECT_EQ(spotted.appliedBuffs[0].name, "Shadow Charge Reset");
    EXPECT_EQ(spotted.appliedBuffs[0].durationMode, DurationMode::endOfTurn);
    EXPECT_FALSE(spotted.appliedBuffs[0].sourceCardId.has_value());
    EXPECT_EQ(spotted.messages, std::vector<std::string>{"Shade was spotted \u2014 shadow charge reset"});
    EXPECT_EQ(buffWithId(unit, "shadow_charge_unit_1"), nullptr);
    EXPECT_EQ(statOf(unit.unitCounters, "stealth_buildup"), 0);
    EXPECT_FALSE(unit.hasStatus("Stealthed"));

    // The counter is already 0, so a second spotted phase has nothing to reset and must not repeat
    // the message.
    auto again = f.endPhase(unit);
    EXPECT_FALSE(again.hasEffects());
}

TEST(BattleTurnTriggerSystemTest, InvisibilityNeedsThreePhasesAndLastsItsDuration) {
    TriggerSystemFixture f;
    auto effect = effectOf("on_battle_phase_end", "invisibility_buildup");
    // The duration sets how long the finished status lasts; it does not alter the three phases
    // needed to earn it.
    effect.value_map = Json{{"duration", 4}};
    auto unit = lurker(effect);

    EXPECT_EQ(f.endPhase(unit).messages, std::vector<std::string>{"Shade grows more ethereal (1/3)"});
    auto second = f.endPhase(unit);
    EXPECT_EQ(second.appliedBuffs.at(0).description, "Building invisibility (2/3)");
    EXPECT_EQ(second.appliedBuffs.at(0).name, "Spectral Charge");
    auto third = f.endPhase(unit);
    ASSERT_EQ(third.appliedBuffs.size(), 1u);
    const auto& gained = third.appliedBuffs[0];
    EXPECT_EQ(gained.name, "Invisible");
    EXPECT_EQ(gained.description, "Invisible for 4 battle phases");
    EXPECT_EQ(gained.durationMode, DurationMode::battleBased);
    EXPECT_EQ(gained.remainingDuration, 4);
    EXPECT_EQ(gained.maxDuration, 4);
    EXPECT_EQ(third.messages, std::vector<std::string>{"Shade vanishes from sight \u2014 gained Invisibility!"});
    EXPECT_TRUE(unit.hasStatus("Invisible"));

    // The status must hold before each of the four ticks and be gone after the fourth, so ending
    // one tick early or late fails the test.
    for (int phase = 0; phase < 4; ++phase) {
        EXPECT_TRUE(unit.hasStatus("Invisible")) << "phase " << phase;
        unit.tickBuffsDebuffsBattlePhase();
    }
    EXPECT_FALSE(unit.hasStatus("Invisible"));
}

TEST(BattleTurnTriggerSystemTest, ANeutralUnitIsJudgedByPlayerOnesSight) {
    TriggerSystemFixture f;
    auto unit = lurker(effectOf("on_battle_phase_end", "stealth_buildup"), std::nullopt);
    // With no owner there is no opposing side to ask about, and player2's sight leaves the charge
    // growing.
    f.sight.seen = {{unit.position, Player::player2}};
    EXPECT_EQ(f.endPhase(unit).messages, std::vector<std::string>{"Shade gathers shadows (1/2)"});
    // Only the viewer changes here, and the charge of 1 built above is lost.
    f.sight.seen = {{unit.position, Player::player1}};
    EXPECT_EQ(f.endPhase(unit).messages, std::vector<std::string>{"Shade was spotted \u2014 shadow charge reset"});
}

TEST(BattleTurnTriggerSystemTest, RecordsOfSeveralUnitsGoOnAfterAllAreJudged) {
    TriggerSystemFixture f;
    // The trailing 1 lowers the threshold to a single phase, so Alpha gains the status at once
    // while Beta, without it, stands at 1/2.
    auto a = unitAt(unitCard("a", "Alpha", {effectOf("on_battle_phase_end", "stealth_buildup", 1)}), "unit_a",
                    Player::player1, Position(1, 1));
    auto b = unitAt(unitCard("b", "Beta", {effectOf("on_battle_phase_end", "stealth_buildup")}), "unit_b",
                    Player::player2, Position(2, 2));
    auto dead = unitAt(unitCard("c", "Gamma", {effectOf("on_battle_phase_end", "stealth_buildup")}), "unit_c",
                       Player::player2, Position(3, 3));
    // A unit at 0 HP may be in the list but must gain no record and no message.
    dead.currentHp = 0;
    // An effect name the system doesn't know is logged and passed over without stopping the run.
    auto odd = unitAt(unitCard("d", "Delta", {effectOf("on_battle_phase_end", "glow")}), "unit_d", Player::player1,
                      Position(5, 5));
    auto result = f.system.processBattlePhaseEnd({&a, &b, &dead, &odd}, f.sight.query());
    // Messages follow the order in which the units were passed in.
    EXPECT_EQ(result.messages, (std::vector<std::string>{"Alpha fades into the shadows \u2014 gained Stealth!",
                                                         "Beta gathers shadows (1/2)"}));
    EXPECT_TRUE(a.hasStatus("Stealthed"));
    EXPECT_TRUE(dead.buffs.empty());
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Unknown on_battle_phase_end effect: glow"));
}

// Builds a phase-start stat buff. The description supplies the buff's name, and a missing duration
// leaves the choice to the system.
CardEffect buffStats(std::string description, StatModTemplate mods, std::optional<std::string> duration = {}) {
    auto effect = effectOf("on_battle_phase_start", "buff_stats");
    effect.description = std::move(description);
    effect.stat_mods = std::move(mods);
    effect.duration = std::move(duration);
    return effect;
}

TEST(BattleTurnTriggerSystemTest, StatBuffSplitsItsChangesAndIsNamedBeforeTheColon) {
    TriggerSystemFixture f;
    StatModTemplate mods;
    // One key of each kind: "atk" stays a plain stat, "slashAtk" goes to the attack manifest map
    // as "slash", and "fireDef" to the defence one as "fire".
    mods.stat_changes = {{"atk", 2}, {"slashAtk", 1}, {"fireDef", -1}};
    // The stray spaces are deliberate: the text before the colon is "  Ambush ", which must be
    // trimmed to "Ambush" and gives the icon id "buff_ambush".
    auto unit = lurker(buffStats("  Ambush : strikes from hiding", mods));

    // Phase 3 and turn 7 differ so that swapping the two arguments would show in the record.
    auto result = f.system.processBattleTurnStart(unit, f.sight.query(), 3, 7);
    ASSERT_EQ(result.appliedBuffs.size(), 1u);
    const auto& buff = result.appliedBuffs[0];
    EXPECT_EQ(buff.id, "battle_turn_buff_stats_unit_1");
    EXPECT_EQ(buff.name, "Ambush");
    EXPECT_EQ(buff.description, "+2 atk, +1 slashAtk, -1 fireDef");
    EXPECT_EQ(buff.statModifiers, (StatMap{{"atk", 2}}));
    EXPECT_EQ(buff.manifestAtkModifiers, (StatMap{{"slash", 1}}));
    EXPECT_EQ(buff.manifestDefModifiers, (StatMap{{"fire", -1}}));
    EXPECT_EQ(buff.iconId, "buff_ambush");
    EXPECT_EQ(buff.applyVfxId, "buff_stealth");
    EXPECT_EQ(buff.appliedBattlePhase, 3);
    EXPECT_EQ(buff.appliedTurn, 7);
    EXPECT_EQ(buff.durationMode, DurationMode::endOfTurn);
    EXPECT_FALSE(buff.remainingDuration.has_value());
    EXPECT_EQ(result.messages, std::vector<std::string>{"Shade gains Ambush: +2 atk, +1 slashAtk, -1 fireDef"});
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Applied buff: +2 atk, +1 slashAtk, -1 fireDef to Shade "
                         "(duration: until_end_of_turn)"));
    // Only the plain +2 counts here; the +1 for slash is kept apart and does not make it 3.
    EXPECT_EQ(unit.buffAtkBonus(), 2);
}

TEST(BattleTurnTriggerSystemTest, DurationTextsGiveTheirModes) {
    // The counted value is expected as both remaining and maximum duration. Counted modes get 1
    // when the text carries no number, and unrecognised text falls back to the end of the turn, as
    // a missing one does.
    struct Case {
        std::optional<std::string> text;
        DurationMode mode;
        std::optional<int64_t> counted;
    } cases[] = {
        {std::nullopt, DurationMode::endOfTurn, std::nullopt},
        {"permanent", DurationMode::permanent, std::nullopt},
        {"turn_based", DurationMode::turnBased, 1},
        {"battle_based", DurationMode::battleBased, 1},
        {"forever-ish", DurationMode::endOfTurn, std::nullopt},
    };
    StatModTemplate mods;
    mods.stat_changes = {{"def", 1}};
    // A fresh unit for each case keeps one case's buff from replacing or hiding another's.
    for (const auto& c : cases) {
        TriggerSystemFixture f;
        auto unit = lurker(buffStats("Guard", mods, c.text));
        auto result = f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1);
        ASSERT_EQ(result.appliedBuffs.size(), 1u) << c.text.value_or("(none)");
        EXPECT_EQ(result.appliedBuffs[0].durationMode, c.mode) << c.text.value_or("(none)");
        EXPECT_EQ(result.appliedBuffs[0].remainingDuration, c.counted) << c.text.value_or("(none)");
        EXPECT_EQ(result.appliedBuffs[0].maxDuration, c.counted) << c.text.value_or("(none)");
    }
}

TEST(BattleTurnTriggerSystemTest, ARepeatedStatBuffReplacesTheEarlierRecord) {
    TriggerSystemFixture f;
    StatModTemplate one;
    one.stat_changes = {{"atk", 1}};
    StatModTemplate two;
    two.stat_changes = {{"def", 3}};
    // Both are permanent, so a vanished record can only have been replaced, not expired.
    auto effects = std::vector<CardEffect>{buffStats("First", one, "permanent"), buffStats("Second", two, "permanent")};
    auto unit = unitAt(unitCard("shade", "Shade", effects), "unit_1", Player::player1, Position(4, 4));

    auto result = f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1);
    // Both effects ran and reported, yet one record is left, because a stat buff's id is built
    // from the effect type and the unit and so is the same for both.
    EXPECT_EQ(result.messages.size(), 2u);
    ASSERT_EQ(unit.buffs.size(), 1u);
    EXPECT_EQ(unit.buffs[0].name, "Second");
    // In the second round each buff again replaces the one before. Defence therefore stays at 3
    // instead of stacking to 6, and the attack bonus from "First" is gone.
    f.system.processBattleTurnStart(unit, f.sight.query(), 2, 2);
    ASSERT_EQ(unit.buffs.size(), 1u);
    EXPECT_EQ(unit.buffDefBonus(), 3);
    EXPECT_EQ(unit.buffAtkBonus(), 0);
}

TEST(BattleTurnTriggerSystemTest, StatBuffWithoutChangesMakesNothing) {
    TriggerSystemFixture f;
    // Two separate ways to have nothing to apply: modifiers present but with no changes, and no
    // modifiers at all. Each has its own log line.
    auto unit = lurker(buffStats("Empty", StatModTemplate{}));
    auto bare = effectOf("on_battle_phase_start", "buff_stats");
    auto plain = unitAt(unitCard("p", "Plain", {bare}), "unit_2", Player::player1, Position(1, 1));
    EXPECT_FALSE(f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1).hasEffects());
    EXPECT_FALSE(f.system.processBattleTurnStart(plain, f.sight.query(), 1, 1).hasEffects());
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   buff_stats stat_changes is empty, skipping"));
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   buff_stats has no stat_mods, skipping"));
}

TEST(BattleTurnTriggerSystemTest, SelfHealClampsAndSaysNothingAtFullHealth) {
    TriggerSystemFixture f;
    // No amount is given, and the heal is then 2, taking 5 HP to 7 of 10.
    auto unit = lurker(effectOf("on_battle_phase_start", "heal_self"));
    unit.currentHp = 5;
    auto result = f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1);
    EXPECT_EQ(unit.currentHp, 7);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Shade healed 2 HP"});
    EXPECT_TRUE(result.appliedBuffs.empty());
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Shade healed 2 HP (7/10)"));

    unit.currentHp = 10;
    EXPECT_FALSE(f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1).hasEffects());
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Shade already at full HP, no healing"));

    // A unit at 0 HP must not be healed back to life.
    unit.currentHp = 0;
    EXPECT_FALSE(f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1).hasEffects());
    EXPECT_EQ(unit.currentHp, 0);
}

TEST(BattleTurnTriggerSystemTest, ConditionsGateEffects) {
    TriggerSystemFixture f;
    // The amounts differ so that the final HP tells which effect ran: 1 + 1 gives 2, whereas both
    // together would give 5.
    auto hidden = effectOf("on_battle_phase_start", "heal_self", 3);
    hidden.effect_condition = test::conditionOf("not_visible_to_enemies");
    // An unknown condition does not block its effect; it is logged and taken as met.
    auto odd = effectOf("on_battle_phase_start", "heal_self", 1);
    odd.effect_condition = test::conditionOf("full_moon");
    auto unit = unitAt(unitCard("shade", "Shade", {hidden, odd}), "unit_1", Player::player1, Position(4, 4));
    unit.currentHp = 1;
    // An enemy sees the unit's cell, so the first effect's condition fails while the second still
    // runs.
    f.sight.seen = {{Position(4, 4), Player::player2}};

    auto result = f.system.processBattleTurnStart(unit, f.sight.query(), 1, 1);
    EXPECT_EQ(unit.currentHp, 2);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Shade healed 1 HP"});
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Checking not_visible_to_enemies: position=" +
                         Position(4, 4).toString() + ", visible=true"));
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Condition not met, skipping"));
    EXPECT_TRUE(f.logged("[BattleTurnTriggerSystem]   Unknown condition type: full_moon, treating as met"));
}

TEST(BattleTurnTriggerSystemTest, WithoutALogNothingIsLogged) {
    // Built without a callback, so logging must be skipped rather than called. The empty sight
    // query passed below is also accepted, and the unit counts as unseen and gains a charge.
    BattleTurnTriggerSystem quiet;
    auto unit = lurker(effectOf("on_battle_phase_end", "stealth_buildup"));
    EXPECT_TRUE(quiet.processBattlePhaseEnd({&unit}, {}).hasEffects());
}

} // namespace
} // namespace zd
