/*
 * Plays aura passes on small hand-built boards and checks the buff and debuff records, stat layers
 * and heals they leave on units. Most tests build units from cards, hand pointers to them to an
 * aura system, and read the result back from the same units. The longer ones keep one system alive
 * through many board changes and compare each pass with the first pass of a new system on a copy
 * stripped of aura records, so anything carried over between passes must not show. Two subclasses
 * hook the step that handles one source, to nest calls, throw, or count visits.
 */
#include "game/core/systems/aura_system.h"

#include "game/core/systems/rule_test_units.h"
#include "game/game_state.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::effectOf;
using test::pointersTo;
using test::unitAt;
using test::unitCard;

// Builds a passive effect. Value and radius stay raw Json so that a test can pass numbers, text or
// objects as a card could hold them; a target or radius left out stays empty, which leaves the
// choice to the system's defaults.
CardEffect aura(std::string name, std::optional<Json> value, std::optional<std::string> target = std::nullopt,
                std::optional<Json> radius = std::nullopt) {
    auto effect = effectOf("passive", std::move(name), std::move(value));
    effect.target = std::move(target);
    effect.radius = std::move(radius);
    return effect;
}

// Each call makes a card of its own, so setting the karma of one soldier does not touch another.
// The card is given no effects, so a soldier is a target but not a source, and an empty owner
// makes a unit of neither side.
UnitOnBoard soldier(std::string id, std::optional<Player> owner, Position at, std::string karma = "neutral") {
    auto card = unitCard("soldier", "Soldier");
    card->karma = std::move(karma);
    return unitAt(card, std::move(id), owner, at);
}

// Tells aura records from a unit's own by the "aura:" prefix of the source card id; rfind from
// position 0 matches at the start of the text only. Buffs come before debuffs. The pointers lead
// into the unit's lists, so they must not be used after a further pass or any other change to
// those lists.
std::vector<const BuffDebuffInstance*> auraRecords(const UnitOnBoard& unit) {
    std::vector<const BuffDebuffInstance*> records;
    for (const auto* list : {&unit.buffs, &unit.debuffs}) {
        for (const auto& instance : *list) {
            if (instance.sourceCardId && instance.sourceCardId->rfind("aura:", 0) == 0) {
                records.push_back(&instance);
            }
        }
    }
    return records;
}

// Distance counts the larger of the row and column differences. From the castle at (2, 7), the
// unit at (0, 5) is 2 away and gets the banner, while (5, 7) and (5, 10) are both 3 away and do
// not. The enemy at (2, 8) is only 1 away and is left out for its side.
TEST(AuraSystemTest, WarBastionRaisesEveryOwnUnitWithinTwoCells) {
    const auto castle = GameState::createDefaultCastleCard(Player::player2);
    ASSERT_EQ(castle->name, "War Bastion");
    std::vector<UnitOnBoard> units;
    units.push_back(unitAt(castle, "castle_1", Player::player2, Position(2, 7)));
    units.push_back(soldier("near", Player::player2, Position(3, 8)));
    units.push_back(soldier("diagonal", Player::player2, Position(0, 5)));
    units.push_back(soldier("straight", Player::player2, Position(4, 7)));
    units.push_back(soldier("far", Player::player2, Position(5, 7)));
    units.push_back(soldier("farDiagonal", Player::player2, Position(5, 10)));
    units.push_back(soldier("enemy", Player::player1, Position(2, 8)));
    AuraSystem system;
    // The battle phase comes first and the turn second; the two differ here so that swapping them
    // would show in the applied numbers checked below.
    system.recalculateAuras(pointersTo(units), 3, 4);

    EXPECT_TRUE(auraRecords(units[0]).empty()) << "the castle itself";
    for (std::size_t i : {1u, 2u, 3u}) {
        const auto& unit = units[i];
        const auto records = auraRecords(unit);
        ASSERT_EQ(records.size(), 1u) << unit.instanceId;
        const auto& banner = *records[0];
        EXPECT_EQ(banner.name, "War Banner");
        EXPECT_EQ(banner.type, BuffDebuffType::buff);
        EXPECT_EQ(banner.category, BuffDebuffCategory::physical);
        // The id joins "aura_", the effect's name, the source's instance id and the target's. The
        // effect's name itself starts with "aura_", hence the doubled word.
        EXPECT_EQ(banner.id, "aura_aura_manifest_atk_castle_1_" + unit.instanceId);
        EXPECT_EQ(banner.sourceCardId, "aura:castle_queen_clubs");
        EXPECT_EQ(banner.sourceName, "War Bastion");
        EXPECT_EQ(banner.description, "From War Bastion");
        EXPECT_EQ(banner.iconId, "buff_power");
        EXPECT_EQ(banner.durationMode, DurationMode::permanent);
        EXPECT_EQ(banner.appliedBattlePhase, 3);
        EXPECT_EQ(banner.appliedTurn, 4);
        EXPECT_EQ(banner.manifestAtkModifiers, (StatMap{{"slash", 1}, {"stab", 1}, {"crush", 1}}));
        EXPECT_TRUE(banner.statModifiers.empty());
        for (const char* manifest : {"slash", "stab", "crush"}) {
            EXPECT_EQ(unit.getEffectiveManifestAtk(manifest), 1) << unit.instanceId << " " << manifest;
        }
        // A manifest the banner does not name stays at zero, so the bonus is not spread over every
        // kind of attack.
        EXPECT_EQ(unit.getEffectiveManifestAtk("fire"), 0);
    }
    // Two units one cell too far and the enemy, by their places in the list above.
    for (std::size_t i : {4u, 5u, 6u}) {
        EXPECT_TRUE(auraRecords(units[i]).empty()) << units[i].instanceId;
        EXPECT_EQ(units[i].getEffectiveManifestAtk("slash"), 0) << units[i].instanceId;
    }
}

// Two captains stand one cell to either side of the soldier, so each reaches it. Their auras are
// equal in name and amount, and differ only in the source.
TEST(AuraSystemTest, RecalculatingAgainGivesTheSameRecordsAndFollowsMoves) {
    std::vector<UnitOnBoard> units;
    units.push_back(
        unitAt(unitCard("captain", "Captain", {aura("aura_atk", 2)}), "captain_1", Player::player1, Position(5, 5)));
    units.push_back(
        unitAt(unitCard("captain", "Captain", {aura("aura_atk", 2)}), "captain_2", Player::player1, Position(5, 7)));
    units.push_back(soldier("between", Player::player1, Position(5, 6)));
    // A buff of the unit's own stays through every recalculation.
    BuffDebuffInstance own("own", BuffDebuffType::buff, BuffDebuffCategory::magical, "Offensive Aura",
                           DurationMode::permanent, 1, 1);
    // This buff has the name that attack auras use but no source card id, so a pass that took off
    // records by name would lose it, and the attack would fall short of 14.
    own.statModifiers.insert_or_assign("atk", 10);
    units[2].buffs.push_back(own);

    AuraSystem system;
    system.recalculateAuras(pointersTo(units), 1, 1);
    // Holds the units by reference, so each call describes the board as it is at that moment. The
    // effective attack is written next to the records, so a layer that no longer agrees with its
    // lists shows up too.
    auto snapshot = [&units] {
        std::vector<std::string> lines;
        for (const auto& unit : units) {
            for (const auto* list : {&unit.buffs, &unit.debuffs}) {
                for (const auto& instance : *list) {
                    lines.push_back(unit.instanceId + ":" + instance.toJson().dump());
                }
            }
            lines.push_back(unit.instanceId + " atk " + std::to_string(unit.effectiveAtkWithItems()));
        }
        return lines;
    };
    const auto once = snapshot();
    EXPECT_EQ(units[2].effectiveAtkWithItems(), 10 + 2 + 2) << "two sources give two records that add up";
    EXPECT_EQ(auraRecords(units[2]).size(), 2u);

    // The same phase and turn as before, because both are stored in the records and new numbers
    // would be a real difference.
    system.recalculateAuras(pointersTo(units), 1, 1);
    EXPECT_EQ(snapshot(), once);

    // A unit that moved away keeps its aura buffs until the next recalculation.
    units[2].position = Position(10, 10);
    // Writing a position does not touch the buffs; only the pass reads places.
    EXPECT_EQ(auraRecords(units[2]).size(), 2u);
    system.recalculateAuras(pointersTo(units), 2, 2);
    EXPECT_TRUE(auraRecords(units[2]).empty());
    EXPECT_EQ(units[2].effectiveAtkWithItems(), 10);
    EXPECT_EQ(units[2].buffs.size(), 1u);
}

// Every record, in list order, and the two layers the pass writes, of every unit.
std::vector<std::string> auraState(const std::vector<UnitOnBoard>& units) {
    // Strings are compared in order, so a record in the wrong place in its list counts as a
    // difference just as a wrong value does.
    std::vector<std::string> lines;
    for (const auto& unit : units) {
        for (const auto* list : {&unit.buffs, &unit.debuffs}) {
            for (const auto& instance : *list) {
                lines.push_back(unit.instanceId + ": " + instance.toJson().dump());
            }
        }
        const StatLayer& buff = unit.layer(StatLayerId::buff);
        lines.push_back(unit.instanceId + " buff layer atk " + std::to_string(buff.atk) + " def " +
                        std::to_string(buff.def) + " speed " + std::to_string(buff.speed) + " manifestAtk " +
                        statMapToJson(buff.manifestAtk).dump() + " manifestDef " +
                        statMapToJson(buff.manifestDef).dump() + " abilities " + Json(buff.abilities).dump());
        lines.push_back(unit.instanceId + " aura layer heal " + std::to_string(unit.auraHealPerTurn()) + " reduction " +
                        std::to_string(unit.auraDamageReduction()));
    }
    return lines;
}

// The records of one pass are written over those of the pass before; whatever those held, each
// board must end as a first pass of a new system leaves it.
TEST(AuraSystemTest, EveryPassLeavesWhatAFirstPassLeaves) {
    // The steps below address units by index: 0 captain, 1 warden, 2 hexer, 3 cleric, 4 the near
    // soldier, 5 the foe. The first four are the sources, each with a different kind of aura, and
    // the soldier at 4 is reached by the captain, the warden and the hexer.
    std::vector<UnitOnBoard> units;
    units.push_back(
        unitAt(unitCard("captain", "Captain", {aura("aura_atk", 2)}), "captain_1", Player::player1, Position(5, 5)));
    units.push_back(
        unitAt(unitCard("warden", "Warden", {aura("aura_manifest_def", Json{{"fireDef", 2}}, "all_allies")}),
               "warden_1", Player::player1, Position(0, 0)));
    units.push_back(unitAt(unitCard("hexer", "Hexer", {aura("enemy_def_reduction", 1, "all_enemies")}), "hexer_2",
                           Player::player2, Position(14, 14)));
    units.push_back(unitAt(unitCard("cleric", "Cleric", {aura("aura_heal", 3, "all_allies")}), "cleric_2",
                           Player::player2, Position(14, 0)));
    units.push_back(soldier("near", Player::player1, Position(5, 6)));
    units.push_back(soldier("foe", Player::player2, Position(6, 6)));

    // The same board without any aura record, so that the first pass makes every record new.
    auto withoutAuraRecords = [](std::vector<UnitOnBoard> board) {
        // The board is taken by value, so clearing it leaves the units under test with the records
        // of their last pass.
        for (auto& unit : board) {
            unit.clearAuraBonuses();
        }
        return board;
    };
    // This one system lives through the whole test and carries whatever it keeps from step to
    // step; the one it is compared with is new at each step.
    AuraSystem system;
    auto expectAsFirstPass = [&](const std::string& step, int64_t phase, int64_t turn) {
        // The copy is taken before the pass on the real units, so both passes start from the same
        // change to the board. Taken afterwards, it would start from the result it is meant to
        // check.
        std::vector<UnitOnBoard> fresh = withoutAuraRecords(units);
        AuraSystem first;
        first.recalculateAuras(pointersTo(fresh), phase, turn);
        system.recalculateAuras(pointersTo(units), phase, turn);
        EXPECT_EQ(auraState(units), auraState(fresh)) << step;
    };
    expectAsFirstPass("the first pass", 1, 1);
    expectAsFirstPass("the same board again", 1, 1);
    expectAsFirstPass("a later turn", 2, 3);

    // Every field of every aura record changed by hand; the pass sets each one again.
    for (auto& unit : units) {
        // The source card id is not changed, so the records still carry the "aura:" mark. Changes
        // go through edit(), which gives the list a new stamp; that is how a pass can tell that
        // the list is no longer as it left it.
        for (auto* list : {&unit.buffs, &unit.debuffs}) {
            for (auto& record : list->edit()) {
                record.id = "changed";
                // The type is turned round while the record stays in its list, so a buff list now
                // holds records that call themselves debuffs.
                record.type = record.type == BuffDebuffType::buff ? BuffDebuffType::debuff : BuffDebuffType::buff;
                record.category = BuffDebuffCategory::disease;
                record.name = "Changed";
                record.description.reset();
                record.sourceName = "Someone Else";
                record.iconId.reset();
                record.durationMode = DurationMode::battleBased;
                record.remainingDuration = 2;
                record.maxDuration = 4;
                record.stacks = 5;
                record.maxStacks = 9;
                record.canBeDispelled = false;
                record.statModifiers.insert_or_assign("speed", 7);
                record.manifestAtkModifiers.insert_or_assign("ice", 3);
                // Cleared rather than added to, so that the warden's fire defence is missing; the
                // inserts above leave entries that no aura here gives. The pass has to put back
                // the one and remove the others.
                record.manifestDefModifiers.clear();
                record.grantedAbilities = {"flying"};
                record.removedAbilities = {"hover"};
                record.dotDamage = 2;
                record.dotManifest = "poison";
                record.visibleToEnemy = false;
                record.combatCondition = CombatCondition::fromJson(Json{{"target_has_status", "flying"}});
                record.applyVfxId = "vfx_a";
                record.tickVfxId = "vfx_t";
                record.expireVfxId = "vfx_e";
                record.onExpireEffect = "explode";
            }
        }
    }
    expectAsFirstPass("records changed by hand", 2, 3);

    // An id of its own length that is off in one place: in the aura's part, at the end of the
    // source's id, in place of the "_" between the two ids, or at the end of the target's id.
    for (std::size_t place = 0; place < 4; ++place) {
        // Each round starts from correct ids, since the pass that ends the round before has
        // rewritten them.
        for (auto& unit : units) {
            for (auto* list : {&unit.buffs, &unit.debuffs}) {
                for (auto& record : list->edit()) {
                    const std::size_t size = record.id.size();
                    const std::size_t target = unit.instanceId.size();
                    // The positions below are unsigned, so an id too short would wrap round to a
                    // huge index. This keeps size - target - 2 above zero or at it.
                    ASSERT_GT(size, target + 2) << record.id;
                    // For "aura_enemy_def_reduction_hexer_2_near" the size is 37 and the target's
                    // id has 4 characters, so the places are 0, 31, 32 and 36: the first letter,
                    // the last character of "hexer_2", the "_" after it and the "r" of "near".
                    const std::size_t at =
                        std::array{std::size_t{0}, size - target - 2, size - target - 1, size - 1}[place];
                    // A second sign stands ready for an id that already has "#" there, so the
                    // character changes in every case while the length stays the same.
                    record.id[at] = record.id[at] == '#' ? '%' : '#';
                }
            }
        }
        expectAsFirstPass("an id off in place " + std::to_string(place), 2, 3);
    }

    // Aura records taken off by someone else (a dispel): the pass left in place has fewer to write
    // over than it applies, and gives back the rest.
    ASSERT_GE(units[4].buffs.size(), 2u);
    // The soldier must hold the captain's and the warden's buffs and the hexer's debuff here;
    // otherwise the erase below could run on an empty list, or the step would take nothing off.
    ASSERT_FALSE(units[4].debuffs.empty());
    std::vector<BuffDebuffInstance>& soldierBuffs = units[4].buffs.edit();
    soldierBuffs.erase(soldierBuffs.begin());
    units[4].debuffs.clear();
    expectAsFirstPass("aura records taken off", 2, 3);

    // A buff of the unit's own, added after the aura records, ends before them.
    BuffDebuffInstance own("own", BuffDebuffType::buff, BuffDebuffCategory::magical, "Rally", DurationMode::turnBased,
                           3, 3);
    own.statModifiers.insert_or_assign("atk", 1);
    // At this point the own buff stands last in the list, behind the aura records; a pass that
    // only wrote over those records where they stand would leave it there.
    units[4].addBuff(own);
    expectAsFirstPass("an own buff after the aura records", 3, 3);

    // The captain's soldier leaves its range: a record of another aura takes its place.
    units[4].position = Position(9, 9);
    // At (9, 9) the soldier is 4 cells from the captain and loses that buff, but the warden's aura
    // reaches all allies, so its record moves up in the list.
    expectAsFirstPass("the soldier out of range", 4, 4);
    units[4].position = Position(5, 4);
    expectAsFirstPass("the soldier back in range", 5, 5);

    // What a pass that finds the board as the last one left it would return on, each changed
    // alone: places, sides and the buff layer carry no list stamp.
    units[4].position = Position(4, 4);
    // From (5, 4) to (4, 4) the soldier stays one cell from the captain, so the right answer is
    // the same records as before.
    expectAsFirstPass("the soldier moved within range", 5, 5);
    units[0].position = Position(6, 7);
    // The captain at (6, 7) is 3 cells from the soldier at (4, 4), out of reach though the soldier
    // itself did not move.
    expectAsFirstPass("the source moved away from the soldier", 5, 5);
    units[0].position = Position(5, 5);
    expectAsFirstPass("the source back", 5, 5);
    // Changing sides turns every rule round for this unit: the captain and the warden now reach
    // it, and the cleric of its old side does not.
    units[5].owner = Player::player1;
    expectAsFirstPass("a unit that changed sides", 5, 5);
    units[5].owner = Player::player2;
    expectAsFirstPass("the unit back on its side", 5, 5);
    units[4].layer(StatLayerId::buff).atk = 50;
    expectAsFirstPass("a buff layer written by hand", 5, 5);
    // Only the phase differs from the step before, so a check on the turn alone would leave old
    // phase numbers in the records.
    expectAsFirstPass("another battle phase of the same turn", 6, 5);

    // What a pass that finds a unit as the last one left it would leave alone, each changed.
    units[0].instanceId = "captain_9";
    // The same units are reached with the same amounts, but the source's id is part of each
    // record's id, so the captain's records must be written again.
    expectAsFirstPass("a source of another id", 5, 5);
    units[4].instanceId = "nearer";
    expectAsFirstPass("a target of another id", 5, 5);
    units[4].layer(StatLayerId::aura).healPerTurn = 9;
    units[5].layer(StatLayerId::aura).manifestAtk.insert_or_assign("fire", 1);
    expectAsFirstPass("aura layers written by hand", 5, 5);
    // This swaps the units themselves, not pointers to them, so each address in the list now holds
    // the other unit. A pass that knows units by address alone would take one for the other.
    std::swap(units[4], units[5]);
    expectAsFirstPass("two units that changed places in the list", 5, 5);
    std::swap(units[4], units[5]);
    expectAsFirstPass("the two back in their places", 5, 5);
    // Id and name match the old card and only the heal goes from 3 to 4, so auras kept by card id
    // would still give 3.
    units[3].card = unitCard("cleric", "Cleric", {aura("aura_heal", 4, "all_allies")});
    expectAsFirstPass("a source given a card of the same id", 5, 5);
    // Adding to the vector may move every unit in memory. The pointer list is built anew for each
    // pass, so no old address is handed on.
    units.push_back(soldier("extra", Player::player2, Position(7, 7)));
    expectAsFirstPass("a unit more", 5, 5);
    // The assignment brings over the soldier's lists and layers along with its aura records. After
    // the new id and owner, the twin holds records made for another target, some from sources that
    // are now its enemies.
    units[6] = units[4];
    units[6].instanceId = "twin";
    units[6].owner = Player::player2;
    expectAsFirstPass("a unit written over by a copy of another", 5, 5);
    units.pop_back();
    expectAsFirstPass("the copy gone", 5, 5);
    // A source never reaches a unit of its own id, one no aura reaches included.
    units.push_back(soldier("warden_1", Player::player1, Position(9, 9)));
    expectAsFirstPass("a unit of a source's id", 5, 5);
    units[6].instanceId = "guard";
    // With an id of its own the unit counts as the warden's ally, so the aura for all allies now
    // reaches it without any move.
    expectAsFirstPass("that unit given an id of its own", 5, 5);
    units.pop_back();

    // The same unit twice in a list gets every record twice, as a list without repeats would.
    std::vector<UnitOnBoard*> twice = pointersTo(units);
    // The repeat is made in both pointer lists, each leading to its own board, so the two systems
    // are given the same input.
    twice.push_back(&units[4]);
    std::vector<UnitOnBoard> fresh = withoutAuraRecords(units);
    std::vector<UnitOnBoard*> freshTwice = pointersTo(fresh);
    freshTwice.push_back(&fresh[4]);
    AuraSystem first;
    first.recalculateAuras(freshTwice, 6, 6);
    system.recalculateAuras(twice, 6, 6);
    EXPECT_EQ(auraState(units), auraState(fresh)) << "a unit listed twice";
    // Three auras reach the soldier and it stands in the list twice, which gives 3 x 2 = 6
    // records. Its own buff is not counted, as it lacks the "aura:" mark.
    EXPECT_EQ(auraRecords(units[4]).size(), 6u) << "the captain's, the warden's and the hexer's, twice each";

    // Sources gone: every record taken off.
    units.erase(units.begin(), units.begin() + 4);
    expectAsFirstPass("no source left", 7, 7);
    for (const auto& unit : units) {
        EXPECT_TRUE(auraRecords(unit).empty()) << unit.instanceId;
    }
}

// What a first pass of a new system leaves on a copy of the board without any aura record.
std::vector<std::string> firstPassState(std::vector<UnitOnBoard> board, int64_t phase, int64_t turn) {
    // Works on a copy, so it can be called right after a pass on the real board: the records of
    // that pass are stripped here and worked out again from places, sides and cards.
    for (auto& unit : board) {
        unit.clearAuraBonuses();
    }
    AuraSystem first;
    first.recalculateAuras(pointersTo(board), phase, turn);
    return auraState(board);
}

// A pass after units moved, and nothing else, follows whom each rule reaches from the new places.
TEST(AuraSystemTest, EveryRuleFollowsMovesOfSourcesAndTargets) {
    // One step moves the unit at this index (0 source, 1 ally, 2 enemy) to a new cell and changes
    // nothing else.
    struct Step {
        const char* what;
        std::size_t unit;
        Position to;
    };
    // The source, an ally and an enemy; each step moves one of them.
    const Step steps[] = {
        {"the ally next to the source", 1, Position(5, 6)},
        {"the ally within two", 1, Position(5, 7)},
        {"the ally far off", 1, Position(12, 12)},
        {"the enemy next to the source", 2, Position(4, 5)},
        {"the source next to the ally", 0, Position(11, 12)},
        {"the source away from both", 0, Position(0, 14)},
        {"the source back between them", 0, Position(5, 4)},
        {"the enemy far off", 2, Position(14, 0)},
    };
    // Each target rule gets a new board and a new system, which then lives through all the steps.
    // The steps build on each other: the ally goes to (12, 12) first, so that moving the source to
    // (11, 12) brings the two together.
    for (const char* target : {"adjacent_allies", "allies_in_range", "nearby_allies_range_2", "adjacent_units",
                               "all_allies", "all_enemies", "adjacent_enemies"}) {
        SCOPED_TRACE(target);
        std::vector<UnitOnBoard> units;
        // Every rule is given radius 2, those that do not read it included; the comparison with a
        // first pass holds either way.
        units.push_back(unitAt(unitCard("banner", "Banner", {aura("aura_def", 1, target, 2)}), "banner_1",
                               Player::player1, Position(5, 5)));
        units.push_back(soldier("ally", Player::player1, Position(9, 9)));
        units.push_back(soldier("enemy", Player::player2, Position(1, 1)));
        AuraSystem system;
        system.recalculateAuras(pointersTo(units), 1, 1);
        for (const Step& step : steps) {
            units[step.unit].position = step.to;
            system.recalculateAuras(pointersTo(units), 1, 1);
            EXPECT_EQ(auraState(units), firstPassState(units, 1, 1)) << step.what;
        }
    }
}

// Units that leave the list, as the board's units do when they die: the next passes find the
// others at their new places.
TEST(AuraSystemTest, PassesAfterUnitsLeaveTheListFollowTheRest) {
    // Units without auras stand before, between and after the sources, so that taking one out
    // shifts the places of the others in different ways.
    std::vector<UnitOnBoard> units;
    units.push_back(soldier("unreached", Player::player2, Position(0, 14)));
    units.push_back(unitAt(unitCard("warden", "Warden", {aura("aura_def", 1, "all_allies")}), "warden_1",
                           Player::player1, Position(0, 0)));
    units.push_back(soldier("near", Player::player1, Position(5, 6)));
    units.push_back(
        unitAt(unitCard("captain", "Captain", {aura("aura_atk", 2)}), "captain_1", Player::player1, Position(5, 5)));
    units.push_back(soldier("far", Player::player1, Position(12, 12)));
    units.push_back(soldier("foe", Player::player2, Position(6, 6)));
    units.push_back(unitAt(unitCard("hexer", "Hexer", {aura("enemy_def_reduction", 1, "all_enemies")}), "hexer_2",
                           Player::player2, Position(14, 14)));
    units.push_back(soldier("last", Player::player1, Position(13, 0)));
    // The units keep their places in memory; the list the pass is given loses some.
    std::vector<UnitOnBoard*> list = pointersTo(units);
    // Copies only the units now in the list, in its order. A unit that has left keeps its old
    // records and is not compared.
    auto board = [&list] {
        std::vector<UnitOnBoard> copy;
        for (const UnitOnBoard* unit : list) {
            copy.push_back(*unit);
        }
        return copy;
    };
    // Takes out the pointer and not the unit, so the unit can come back later, still carrying the
    // records from its last pass.
    auto leave = [&list](const std::string& id) {
        std::erase_if(list, [&id](const UnitOnBoard* unit) { return unit->instanceId == id; });
    };
    // Searches all the units, listed or not. The id must belong to one of them, as the result of
    // the search is used without a check.
    auto unit = [&units](const std::string& id) -> UnitOnBoard& {
        return *std::find_if(units.begin(), units.end(), [&id](const UnitOnBoard& u) { return u.instanceId == id; });
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The changes hold references and run when the loop reaches them, not here. They add up:
    // "near" leaves in the second step and is put at the end of the list in the sixth, with the
    // captain still beside it, and the captain leaves after that.
    const Step steps[] = {
        {"a unit no aura reaches leaves", [&] { leave("unreached"); }},
        {"a unit the auras reach leaves", [&] { leave("near"); }},
        {"another moves next to a source", [&] { unit("far").position = Position(5, 4); }},
        {"two leave, before and after a source",
         [&] {
             leave("far");
             leave("last");
         }},
        {"one leaves as another gains a buff",
         [&] {
             leave("foe");
             BuffDebuffInstance own("own", BuffDebuffType::buff, BuffDebuffCategory::magical, "Rally",
                                    DurationMode::permanent, 1, 1);
             own.statModifiers.insert_or_assign("def", 1);
             unit("warden_1").addBuff(own);
         }},
        {"the unit back in the list next to the source",
         [&] { list.push_back(&unit("near")); }},
        {"a source leaves", [&] { leave("captain_1"); }},
        {"the unit that stays moves", [&] { unit("near").position = Position(9, 9); }},
    };
    AuraSystem system;
    // A pass before any change, so that the first step already has something kept from an earlier
    // pass to go wrong.
    system.recalculateAuras(list, 1, 1);
    for (const Step& step : steps) {
        step.change();
        system.recalculateAuras(list, 1, 1);
        EXPECT_EQ(auraState(board()), firstPassState(board(), 1, 1)) << step.what;
    }
}

// Both clerics stand within one cell of the wounded soldier, so it gets 2 + 2 = 4 healing per
// turn, held as two records and one sum in the aura layer.
TEST(AuraSystemTest, HealingAurasAddUpAndHealAtTurnStart) {
    std::vector<UnitOnBoard> units;
    units.push_back(
        unitAt(unitCard("cleric", "Cleric", {aura("aura_heal", 2)}), "cleric_1", Player::player1, Position(5, 5)));
    units.push_back(
        unitAt(unitCard("cleric", "Cleric", {aura("aura_heal", 2)}), "cleric_2", Player::player1, Position(6, 6)));
    units.push_back(soldier("wounded", Player::player1, Position(5, 6)));
    units.push_back(soldier("whole", Player::player1, Position(6, 5)));
    units[2].currentHp = 9;
    AuraSystem system;
    system.recalculateAuras(pointersTo(units), 1, 1);

    EXPECT_EQ(units[2].auraHealPerTurn(), 4);
    const auto records = auraRecords(units[2]);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->name, "Healing Aura");
    // Healing records use the short form "aura_heal_", without the doubled "aura_" that stat auras
    // have.
    EXPECT_EQ(records[0]->id, "aura_heal_cleric_1_wounded");
    EXPECT_EQ(records[0]->category, BuffDebuffCategory::spiritual);
    EXPECT_EQ(records[0]->iconId, "buff_regen");
    EXPECT_EQ(records[0]->description, "+2 HP per turn from Cleric");
    // The healing is kept in the aura layer and not as a stat modifier, so rebuilding the buff
    // layer from the records does not count it.
    EXPECT_TRUE(records[0]->statModifiers.empty());

    units[0].currentHp = 10;
    // The soldier has 9 HP and a heal of 4 but stops at 10, and the result reports the 1 HP gained
    // rather than the 4 offered.
    const auto heals = system.processAuraHeals(pointersTo(units));
    EXPECT_EQ(units[2].currentHp, 10);
    EXPECT_EQ(heals.healedAmounts, (StatMap{{"wounded", 1}})) << "full units and units without heal are left out";
    EXPECT_EQ(heals.messages, (std::vector<std::string>{"Soldier healed 1 HP from aura"}));

    units[3].currentHp = 3;
    // The unit is hurt but its layer says 0, while its healing records are still there. That
    // nothing is healed shows that the amount is read from the layer, not from the records.
    units[3].layer(StatLayerId::aura).healPerTurn = 0;
    EXPECT_TRUE(system.processAuraHeals(pointersTo(units)).healedAmounts.empty());
}

// Cells from the source at (5, 5): ally1 1, ally3 3, enemy1 1, enemy5 5, neutral1 1, wall2 2. The
// expected ids follow the order of the list, not the distance.
TEST(AuraSystemTest, TargetRules) {
    std::vector<UnitOnBoard> units;
    units.push_back(soldier("source", Player::player1, Position(5, 5), "white"));
    units.push_back(soldier("ally1", Player::player1, Position(6, 6), "white"));
    units.push_back(soldier("ally3", Player::player1, Position(8, 5), "black"));
    units.push_back(soldier("enemy1", Player::player2, Position(4, 4)));
    units.push_back(soldier("enemy5", Player::player2, Position(0, 5)));
    units.push_back(soldier("neutral1", std::nullopt, Position(5, 6)));
    auto wall = unitCard("wall", "Wall");
    wall->stats->is_structure = true;
    units.push_back(unitAt(wall, "wall2", Player::player1, Position(5, 7)));
    const auto list = pointersTo(units);
    auto ids = [&](const std::string& target, int64_t range) {
        std::vector<std::string> result;
        for (auto* unit : AuraSystem::getAuraTargets(units[0], list, target, range)) {
            result.push_back(unit->instanceId);
        }
        return result;
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids("adjacent_allies", 1), (Ids{"ally1"}));
    // Despite its name this rule goes by the range it is given: at 3 it takes in ally3 and the
    // wall, at 1 only ally1.
    EXPECT_EQ(ids("adjacent_allies", 3), (Ids{"ally1", "ally3", "wall2"}));
    EXPECT_EQ(ids("allies_in_range", 2), (Ids{"ally1", "wall2"}));
    // The range of 9 has no effect, since this rule has its own reach of 2; otherwise ally3 at 3
    // cells would be here.
    EXPECT_EQ(ids("nearby_allies_range_2", 9), (Ids{"ally1", "wall2"}));
    // Again the range is not used: with 5, enemy5 and ally3 would be in the result. Sides do not
    // matter to this rule, so the unit without an owner is included.
    EXPECT_EQ(ids("adjacent_units", 5), (Ids{"ally1", "enemy1", "neutral1"}));
    EXPECT_EQ(ids("all_allies", 0), (Ids{"ally1", "ally3", "wall2"}));
    EXPECT_EQ(ids("all_allies_including_self", 0), (Ids{"source", "ally1", "ally3", "wall2"}));
    EXPECT_EQ(ids("all_non_structure_allies", 0), (Ids{"ally1", "ally3"}));
    // The karma rules pick by the card's karma and, unlike the plain ally rules, include the
    // source itself.
    EXPECT_EQ(ids("all_white_units", 0), (Ids{"source", "ally1"}));
    EXPECT_EQ(ids("all_black_units", 0), (Ids{"ally3"}));
    EXPECT_EQ(ids("all_enemies", 0), (Ids{"enemy1", "enemy5", "neutral1"}));
    EXPECT_EQ(ids("adjacent_enemies", 0), (Ids{"enemy1", "neutral1"}));
    // A rule the system does not know reaches nobody, however large the range.
    EXPECT_EQ(ids("everyone", 9), Ids{});

    // Ownerless units are allies of each other and enemies of every side.
    auto fromNeutral = AuraSystem::getAuraTargets(units[5], list, "all_enemies", 1);
    // The list has seven units; leaving out the source gives 6, so every owned unit of either side
    // is its enemy.
    EXPECT_EQ(fromNeutral.size(), 6u);
    // Adding a unit may move the others in memory and leave the pointers in the first list stale,
    // which is why a new list is taken before the next call.
    units.push_back(soldier("neutral2", std::nullopt, Position(14, 14)));
    const auto withSecond = pointersTo(units);
    auto neutralAllies = AuraSystem::getAuraTargets(units[5], withSecond, "all_allies", 1);
    ASSERT_EQ(neutralAllies.size(), 1u);
    EXPECT_EQ(neutralAllies[0]->instanceId, "neutral2");
}

// The target one cell away is reached in each case, which shows that the aura works at all; the
// one at (8, 8), 3 cells away, tells whether the radius was taken.
TEST(AuraSystemTest, RadiusAndTargetOfAnAuraEffect) {
    struct Case {
        const char* what;
        std::optional<std::string> target;
        std::optional<Json> radius;
        bool reachesThreeCells;
    };
    // The number 3, the text "3" and 3.0 all count as a radius of 3. A radius of 3.5 is not
    // rounded but passed over, and the default range, which does not reach 3 cells, applies
    // instead.
    const Case cases[] = {
        {"default target and range", std::nullopt, std::nullopt, false},
        {"adjacent allies with radius 3", "adjacent_allies", Json(3), true},
        {"radius as text", "adjacent_allies", Json("3"), true},
        {"radius 3.0", std::nullopt, Json(3.0), true},
        {"radius 3.5 is no whole number", std::nullopt, Json(3.5), false},
        {"nearby allies ignore radius", "nearby_allies_range_2", Json(5), false},
    };
    for (const auto& c : cases) {
        std::vector<UnitOnBoard> units;
        units.push_back(unitAt(unitCard("banner", "Banner", {aura("aura_def", 1, c.target, c.radius)}), "banner_1",
                               Player::player1, Position(5, 5)));
        units.push_back(soldier("next", Player::player1, Position(6, 5)));
        units.push_back(soldier("three", Player::player1, Position(8, 8)));
        AuraSystem system;
        system.recalculateAuras(pointersTo(units), 1, 1);
        EXPECT_EQ(units[1].buffDefBonus(), 1) << c.what;
        EXPECT_EQ(units[2].buffDefBonus(), c.reachesThreeCells ? 1 : 0) << c.what;
    }
}

TEST(AuraSystemTest, WhatEachAuraGives) {
    struct Case {
        CardEffect effect;
        const char* name;
        int64_t atk;
        int64_t def;
        int64_t speed;
        StatMap manifestAtk;
        StatMap manifestDef;
    };
    // Fractions are cut, not rounded: 2.7 gives 2, 1.5 gives 1, 3.2 gives 3. Text is not read as
    // an amount, so "2" gives a record with no bonus. Manifest keys need the exact ending "Def":
    // "fireDef" becomes "fire", "slashdef" is skipped, and "voidDef" is dropped for its text
    // value. A plain number on a Commander Aura raises both attack and defence, an object only the
    // stats it names.
    const Case cases[] = {
        {aura("aura_def_boost", 2), "Defensive Aura", 0, 2, 0, {}, {}},
        {aura("aura_atk", -1), "Offensive Aura", -1, 0, 0, {}, {}},
        {aura("aura_atk_boost", "2"), "Offensive Aura", 0, 0, 0, {}, {}},
        {aura("aura_atk", Json{{"amount", 2.7}}), "Offensive Aura", 2, 0, 0, {}, {}},
        {aura("aura_speed", 1), "Haste Aura", 0, 0, 1, {}, {}},
        {aura("aura_speed_boost", 3), "Haste Aura", 0, 0, 3, {}, {}},
        {aura("aura_manifest_def", Json{{"fireDef", 2}, {"slashdef", 5}, {"voidDef", "x"}}),
         "Protective Aura",
         0,
         0,
         0,
         {},
         StatMap{{"fire", 2}}},
        {aura("aura_manifest_all", Json{{"manifest_atk", {{"shock", 1.5}}}, {"manifest_def", {{"magic", 2}}}}),
         "Commander Aura", 0, 0, 0, StatMap{{"shock", 1}}, StatMap{{"magic", 2}}},
        {aura("aura_buff_all", 2), "Commander Aura", 2, 2, 0, {}, {}},
        {aura("aura_buff_all_white", Json{{"atk", 1}}), "Commander Aura", 1, 0, 0, {}, {}},
        {aura("aura_buff_all_black", Json{{"def", 3.2}}), "Commander Aura", 0, 3, 0, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<UnitOnBoard> units;
        units.push_back(unitAt(unitCard("source", "Source", {c.effect}), "source", Player::player1, Position(5, 5)));
        units.push_back(soldier("target", Player::player1, Position(5, 6)));
        AuraSystem system;
        system.recalculateAuras(pointersTo(units), 1, 1);
        const auto& target = units[1];
        const auto records = auraRecords(target);
        ASSERT_EQ(records.size(), 1u) << c.effect.effect;
        EXPECT_EQ(records[0]->name, c.name) << c.effect.effect;
        // This holds for the attack aura of -1 as well: the kind of aura decides the type, not the
        // sign of the amount.
        EXPECT_EQ(records[0]->type, BuffDebuffType::buff) << c.effect.effect;
        EXPECT_EQ(target.buffAtkBonus(), c.atk) << c.effect.effect;
        EXPECT_EQ(target.buffDefBonus(), c.def) << c.effect.effect;
        EXPECT_EQ(target.buffSpeedBonus(), c.speed) << c.effect.effect;
        EXPECT_EQ(records[0]->manifestAtkModifiers, c.manifestAtk) << c.effect.effect;
        EXPECT_EQ(records[0]->manifestDefModifiers, c.manifestDef) << c.effect.effect;
    }
}

TEST(AuraSystemTest, ReductionsDamageReductionAndAurasThatMakeNothing) {
    std::vector<UnitOnBoard> units;
    // Of the six effects, three make a record. The manifest aura has a plain number where an
    // object of manifests is needed, the fifth has a name the system does not know, and the last
    // is triggered by an attack and not passive, so its 9 must not show in the foe's attack.
    units.push_back(unitAt(
        unitCard("hexer", "Hexer",
                 {aura("enemy_def_reduction", 2, "adjacent_enemies"),
                  aura("enemy_atk_reduction", 1, "adjacent_enemies"),
                  aura("aura_damage_reduction", 3, "adjacent_units"), aura("aura_manifest_atk", 4, "adjacent_units"),
                  aura("aura_mystery", 4, "adjacent_units"), effectOf("on_attack", "aura_atk", 9)}),
        "hexer_1", Player::player1, Position(5, 5)));
    units.push_back(soldier("foe", Player::player2, Position(5, 6)));
    AuraSystem system;
    system.recalculateAuras(pointersTo(units), 1, 1);
    const auto& foe = units[1];
    // The debuffs stand in the order of the effects on the card, defence before attack.
    ASSERT_EQ(foe.debuffs.size(), 2u);
    EXPECT_EQ(foe.debuffs[0].name, "Weakening Aura");
    EXPECT_EQ(foe.debuffs[0].type, BuffDebuffType::debuff);
    EXPECT_EQ(foe.debuffs[0].category, BuffDebuffCategory::curse);
    EXPECT_EQ(foe.debuffs[0].iconId, "debuff_weak");
    EXPECT_EQ(foe.debuffs[0].id, "aura_enemy_def_reduction_hexer_1_foe");
    EXPECT_EQ(foe.debuffs[1].name, "Suppression Aura");
    // The card gives the reduction as a positive 2, and the record takes it off.
    EXPECT_EQ(foe.buffDefBonus(), -2);
    EXPECT_EQ(foe.buffAtkBonus(), -1);

    ASSERT_EQ(foe.buffs.size(), 1u) << "the manifest aura of a plain number and the unknown aura make nothing";
    EXPECT_EQ(foe.buffs[0].name, "Protection Aura");
    // Damage reduction has a short id form of its own, "aura_dr_", in place of the effect's name.
    EXPECT_EQ(foe.buffs[0].id, "aura_dr_hexer_1_foe");
    EXPECT_EQ(foe.buffs[0].iconId, "buff_shield");
    EXPECT_EQ(foe.buffs[0].description, "-3 damage taken from Hexer");
    EXPECT_EQ(foe.auraDamageReduction(), 3);

    // All of it goes with the next recalculation once the source is gone.
    units.erase(units.begin());
    // With the source erased, the foe has moved to index 0, so the reference taken above no longer
    // leads to it and the checks below go by index.
    system.recalculateAuras(pointersTo(units), 2, 2);
    EXPECT_TRUE(units[0].buffs.empty());
    EXPECT_TRUE(units[0].debuffs.empty());
    EXPECT_EQ(units[0].auraDamageReduction(), 0);
    EXPECT_EQ(units[0].buffDefBonus(), 0);
}

// Reaches into the recalculation the way a hook of a unit could.
class ProbingAuraSystem : public AuraSystem {
public:
    // Runs after each source has been applied; left empty, the class behaves like its base.
    std::function<void()> onSource;

protected:
    // The base runs first, so when the hook throws or calls back in, the auras of this source are
    // already on the units.
    void _processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                               int64_t battlePhaseNumber, int64_t turnNumber) override {
        AuraSystem::_processAurasFromUnit(source, units, battlePhaseNumber, turnNumber);
        if (onSource) {
            onSource();
        }
    }
};

TEST(AuraSystemTest, ANestedRecalculationChangesNothing) {
    std::vector<UnitOnBoard> units;
    units.push_back(
        unitAt(unitCard("captain", "Captain", {aura("aura_atk", 2)}), "captain_1", Player::player1, Position(5, 5)));
    units.push_back(soldier("near", Player::player1, Position(5, 6)));
    ProbingAuraSystem system;
    int nested = 0;
    system.onSource = [&] {
        ++nested;
        // The 9s differ from the outer pass's 1s, so a nested pass that did any work would show in
        // the applied turn.
        system.recalculateAuras(pointersTo(units), 9, 9);
    };
    system.recalculateAuras(pointersTo(units), 1, 1);
    // A pass with a source on the board goes through every unit, the soldier without auras
    // included, so the hook runs twice. A nested pass that was not turned away would visit units
    // too, and raise the count.
    EXPECT_EQ(nested, 2) << "the nested calls returned at once instead of recursing";
    ASSERT_EQ(units[1].buffs.size(), 1u);
    EXPECT_EQ(units[1].buffs[0].appliedTurn, 1);
    EXPECT_EQ(units[1].buffAtkBonus(), 2);
}

TEST(AuraSystemTest, AFailureIsLoggedAndNeverReachesTheCaller) {
    std::vector<UnitOnBoard> units;
    units.push_back(
        unitAt(unitCard("captain", "Captain", {aura("aura_atk", 2)}), "captain_1", Player::player1, Position(5, 5)));
    units.push_back(soldier("near", Player::player1, Position(5, 6)));
    ProbingAuraSystem system;
    // The captain stands first in the list, so the throw comes after its aura has been applied and
    // before the soldier's turn as a source.
    system.onSource = [&] { throw std::runtime_error("board changed under the aura"); };
    LogCapture capture;
    EXPECT_NO_THROW(system.recalculateAuras(pointersTo(units), 1, 1));
    EXPECT_TRUE(capture.contains("[AuraSystem] Aura recalculation failed: board changed under the aura"));
    // The first source was applied before the failure, and the layers agree with the lists.
    EXPECT_EQ(units[1].buffAtkBonus(), 2);

    // The guard is free again.
    system.onSource = nullptr;
    // If the failed pass had left the guard set, this call would return at once and the applied
    // turn would still be 1.
    system.recalculateAuras(pointersTo(units), 2, 2);
    ASSERT_EQ(units[1].buffs.size(), 1u);
    EXPECT_EQ(units[1].buffs[0].appliedTurn, 2);
}

// Counts the sources a recalculation goes through.
class CountingAuraSystem : public AuraSystem {
public:
    int visits = 0;

protected:
    void _processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                               int64_t battlePhaseNumber, int64_t turnNumber) override {
        // Counted before the base runs, so units without any aura count as visits too. Zero visits
        // therefore means that the pass returned before it looked at any source.
        ++visits;
        AuraSystem::_processAurasFromUnit(source, units, battlePhaseNumber, turnNumber);
    }
};

TEST(AuraSystemTest, ACardIsReadOnceAndAUnitGivenAnotherCardIsReadFromThatCard) {
    std::shared_ptr<CardModel> captain = unitCard("captain", "Captain", {aura("aura_atk", 2)});
    // Watches the card without keeping it alive, to show later whether something else does.
    const std::weak_ptr<const CardModel> firstCard = captain;
    std::vector<UnitOnBoard> units;
    units.push_back(unitAt(captain, "captain_1", Player::player1, Position(5, 5)));
    units.push_back(soldier("near", Player::player1, Position(5, 6)));
    AuraSystem system;
    system.recalculateAuras(pointersTo(units), 1, 1);
    EXPECT_EQ(units[1].buffAtkBonus(), 2);
    const CardAuras& read = system.aurasOf(units[0].card);
    // Compares addresses and not contents: the second request must return the same kept object.
    EXPECT_EQ(&system.aurasOf(units[0].card), &read) << "read once, then kept";
    ASSERT_EQ(read.auras.size(), 1u);
    EXPECT_EQ(read.auras[0].kind, AuraKind::atkBoost);
    // The effect names no target, so this is the default rule.
    EXPECT_EQ(read.auras[0].targets, AuraTargetRule::alliesInRange);
    EXPECT_EQ(read.sourceCardId, "aura:captain");

    // Another card for the same unit: its auras, and none of the first card's.
    units[0].card = unitCard("marshal", "Marshal", {aura("aura_def", 3, "all_allies")});
    // The unit already has its new card, so this was the last owner in the test; if the weak
    // pointer is still valid after it, the cache is holding the card.
    captain.reset();
    EXPECT_TRUE(firstCard.expired()) << "the kept auras hold no card alive";
    // At (9, 9) the soldier is out of the captain's reach but not of an aura for all allies, so
    // the old and the new card's auras give different results.
    units[1].position = Position(9, 9);
    system.recalculateAuras(pointersTo(units), 2, 2);
    EXPECT_EQ(units[1].buffAtkBonus(), 0);
    EXPECT_EQ(units[1].buffDefBonus(), 3);
    ASSERT_EQ(auraRecords(units[1]).size(), 1u);
    EXPECT_EQ(auraRecords(units[1])[0]->sourceCardId, "aura:marshal");
    EXPECT_EQ(auraRecords(units[1])[0]->description, "From Marshal");

    // A card built anew after the last one died (it may well get the same address) is read anew.
    for (int64_t amount : {4, 5, 6}) {
        // Id, name, phase and turn are the same in each round and only the amount differs, so an
        // entry kept from a dead card would show as the previous amount.
        units[0].card = unitCard("marshal", "Marshal", {aura("aura_def", amount, "all_allies")});
        system.recalculateAuras(pointersTo(units), 3, 3);
        EXPECT_EQ(units[1].buffDefBonus(), amount);
    }
}

TEST(AuraSystemTest, CardsThatDiedLeaveTheCache) {
    std::vector<UnitOnBoard> units;
    units.push_back(soldier("near", Player::player1, Position(5, 6)));
    units.push_back(soldier("source", Player::player1, Position(5, 5)));
    AuraSystem system;
    // Each round replaces the source's card, and the one before it dies with nothing else holding
    // it, so at most a few of the thousand cards are alive at once.
    for (int i = 0; i < 1000; ++i) {
        units[1].card = unitCard("banner_" + std::to_string(i), "Banner", {aura("aura_def", 1)});
        system.recalculateAuras(pointersTo(units), 1, 1);
        ASSERT_EQ(units[0].buffDefBonus(), 1);
    }
    // The bound is loose on purpose: dead entries need not go at once, but the cache must not grow
    // with the number of cards ever seen.
    EXPECT_LT(system.cachedCardCount(), 200u);
}

TEST(AuraSystemTest, WithoutASourceOnlyTheBonusesLeftOnUnitsAreTakenOff) {
    CountingAuraSystem system;
    std::vector<UnitOnBoard> units;
    units.push_back(soldier("one", Player::player1, Position(5, 5)));
    units.push_back(soldier("two", Player::player2, Position(5, 6)));
    system.recalculateAuras(pointersTo(units), 1, 1);
    EXPECT_EQ(system.visits, 0) << "no source and nothing to take off: nothing to do";

    // Whatever an earlier recalculation left on a unit goes with the next one, which then finds
    // nothing more to do.
    auto record = [](BuffDebuffType type) {
        BuffDebuffInstance instance("aura_aura_def_gone_one", type, BuffDebuffCategory::physical, "Defensive Aura",
                                    DurationMode::permanent, 1, 1);
        // No unit on the board has a card with this id. The "aura:" mark alone makes this a record
        // for the pass to take off.
        instance.sourceCardId = "aura:gone";
        instance.statModifiers.insert_or_assign("def", 2);
        return instance;
    };
    struct Case {
        const char* what;
        std::function<void(UnitOnBoard&)> leave;
    };
    const Case cases[] = {
        {"a buff", [&](UnitOnBoard& u) { u.buffs.push_back(record(BuffDebuffType::buff)); }},
        {"a debuff", [&](UnitOnBoard& u) { u.debuffs.push_back(record(BuffDebuffType::debuff)); }},
        {"a heal", [](UnitOnBoard& u) { u.layer(StatLayerId::aura).healPerTurn = 2; }},
        {"a damage reduction", [](UnitOnBoard& u) { u.layer(StatLayerId::aura).damageReduction = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave(units[0]);
        // The record was put straight into the list, so this brings the buff layer up to date with
        // it. The pass then has both a record and its bonus to remove.
        units[0].recalculateBuffDebuffBonuses();
        system.visits = 0;
        system.recalculateAuras(pointersTo(units), 2, 2);
        // Something left on one unit is enough for a full pass, which visits both units although
        // neither is a source.
        EXPECT_EQ(system.visits, 2);
        EXPECT_TRUE(auraRecords(units[0]).empty());
        // The whole layer must equal an empty one, not just the field that this case has set.
        EXPECT_EQ(units[0].layer(StatLayerId::aura), StatLayer{});
        EXPECT_EQ(units[0].buffDefBonus(), 0);
        system.recalculateAuras(pointersTo(units), 3, 3);
        // The count is not reset, so still being 2 means that the second pass visited nobody.
        EXPECT_EQ(system.visits, 2);
    }

    // A source that leaves the board: its bonuses go with the next recalculation, and the one
    // after that has nothing to do.
    units.push_back(
        unitAt(unitCard("cleric", "Cleric", {aura("aura_heal", 2)}), "cleric_1", Player::player1, Position(4, 5)));
    system.recalculateAuras(pointersTo(units), 4, 4);
    EXPECT_EQ(units[0].auraHealPerTurn(), 2);
    units.pop_back();
    system.visits = 0;
    system.recalculateAuras(pointersTo(units), 5, 5);
    // The cleric is gone, but the healing it left on its ally calls for one more full pass over
    // the two units that remain.
    EXPECT_EQ(system.visits, 2);
    EXPECT_EQ(units[0].auraHealPerTurn(), 0);
    EXPECT_TRUE(auraRecords(units[0]).empty());
    system.recalculateAuras(pointersTo(units), 6, 6);
    // Still 2, as the pass before left nothing to take off and there is no source.
    EXPECT_EQ(system.visits, 2);
}

} // namespace
} // namespace zd
