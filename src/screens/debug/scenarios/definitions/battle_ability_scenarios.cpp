/*
 * Builds a fixed list of board setups for trying unit abilities by hand, each with its
 * instructions and the result to look for. Four add functions append their rows to one vector in
 * turn, so the order of those calls is the order of the list. Rows are made through
 * abilityScenario, which fills the fields they share; a row that needs another Flow amount,
 * champion cell or tile changes the returned value before moving it into the list.
 * battleAbilityScenarios builds the vector once and hands out the same reference from then on.
 */
#include "screens/debug/scenarios/definitions/battle_ability_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// A category is plain text, so a mistyped copy would count as a different one; the rows share
// these two constants instead.
const char* const kAbilities = "Battle Abilities";
const char* const kTribute = "Tribute Summon";

// A battle-ability scenario: player 2 passes with 5 Flow; the healer, imp and mending rows start
// on turn 1 and advance their phases by themselves, the others start on turn 2.
ScenarioDefinition abilityScenario(std::string id, std::string name, std::string description, const char* category,
                                   GamePhase phase, int64_t turn, bool autoAdvance, std::vector<std::string> hand,
                                   std::vector<ScenarioUnit> units) {
    // standardScenario supplies the common setup, so the assignments below are overrides and must
    // follow it. The text and units are moved into the call; nothing after this line may read
    // those parameters.
    ScenarioDefinition scenario =
        standardScenario(std::move(id), std::move(name), std::move(description), category, phase, std::move(units));
    scenario.startTurnNumber = turn;
    scenario.autoAdvancePhase = autoAdvance;
    // Player 1's Flow stays as standardScenario gives it. Rows that need a particular amount, such
    // as 0, 3 or 15, set playerFlow on the result.
    scenario.aiFlow = 5;
    scenario.playerHandCardIds = std::move(hand);
    return scenario;
}

void addHealerScenarios(std::vector<ScenarioDefinition>& family) {
    // Positions are row, then column. From the healer at (10,7) the wounded allies at (10,6) and
    // (11,7) are 1 cell away and the one at (10,5) is 2, so all three lie within range. Healing 4
    // takes 3, 5 and 4 HP to 7, 9 and 8, or to the unit's maximum if that is lower. The ally at
    // (9,7) is not wounded.
    family.push_back(
        abilityScenario("battle_ability_heal_target_basic", "Sanctified Healer: Basic Heal",
                        "The Sanctified Healer stands among wounded allies (3, 5 and 4 HP) within range 2; an "
                        "enemy (Ashen Thrall) waits ahead.\n"
                        "Do: on the healer's battle turn use its ability and pick a wounded ally.\n"
                        "Verify: 1 Flow is paid and the ally heals 4 HP, never above its maximum.",
                        kAbilities, GamePhase::battlePhase, 1, true, {},
                        {p1Unit("unit_white_014", 10, 7), withHp(p1Unit("unit_white_001", 10, 6), 3),
                         withHp(p1Unit("unit_white_002", 10, 5), 5), withHp(p1Unit("unit_white_003", 11, 7), 4),
                         p1Unit("unit_white_004", 9, 7), withHp(p2Unit("unit_black_001", 8, 7), 5)}));

    // The ally is wounded and 1 cell away, so it would be a valid target; that leaves the missing
    // Flow as the reason for the refusal.
    ScenarioDefinition noFlow =
        abilityScenario("battle_ability_heal_target_no_flow", "Sanctified Healer: No Flow",
                        "The Sanctified Healer with a wounded ally beside it, and no Flow at all.\n"
                        "Do: try the heal, which costs 1 Flow.\n"
                        "Verify: the ability is refused and nothing is healed.",
                        kAbilities, GamePhase::battlePhase, 1, true, {},
                        {p1Unit("unit_white_014", 10, 7), withHp(p1Unit("unit_white_001", 10, 6), 3)});
    // Set after the helper returns, because abilityScenario has no parameter for player 1's Flow.
    noFlow.playerFlow = 0;
    family.push_back(std::move(noFlow));

    // (10,4) is 3 cells from the healer, the first distance past the limit, and (10,3) is 4. Both
    // allies are wounded, so distance is what must rule them out.
    family.push_back(
        abilityScenario("battle_ability_heal_target_out_of_range", "Sanctified Healer: Out of Range",
                        "The Sanctified Healer with two wounded allies 3 and 4 cells away, beyond its range 2.\n"
                        "Do: open the heal.\n"
                        "Verify: neither ally can be chosen as a target.",
                        kAbilities, GamePhase::battlePhase, 1, true, {},
                        {p1Unit("unit_white_014", 10, 7), withHp(p1Unit("unit_white_001", 10, 4), 3),
                         withHp(p1Unit("unit_white_002", 10, 3), 5)}));

    // This row is a cast from the hand, hence the main phase and the empty unit list. A cast that
    // wrongly asked for a heal target would find none here and fail.
    family.push_back(
        abilityScenario("battle_ability_heal_target_summon", "Sanctified Healer: Summon From Hand",
                        "The Sanctified Healer in the hand; no unit on the board, so nobody is wounded.\n"
                        "Do: cast it.\n"
                        "Verify: unit placement starts with the deployment zone highlighted; the cast never fails with "
                        "\"No valid targets for Sanctified Healer\".",
                        kAbilities, GamePhase::mainPhase, 1, true, {"unit_white_014"}, {}));
}

void addImpAndTributeScenarios(std::vector<ScenarioDefinition>& family) {
    // The ally already occupies (10,6), one of the tiles next to the imp at (10,7), so the ward
    // has to go to a different one. Two cards in the hand make the discard a real choice.
    family.push_back(abilityScenario("battle_ability_summon_token_basic", "Demon Imp: Summon Sentry Ward",
                                     "The Demon Imp beside an ally, two cards in the hand.\n"
                                     "Do: use the imp's ability and discard one of the two cards.\n"
                                     "Verify: a Sentry Ward is summoned onto a tile next to the imp.",
                                     kAbilities, GamePhase::battlePhase, 1, true, {"unit_white_001", "unit_white_002"},
                                     {p1Unit("unit_black_009", 10, 7), p1Unit("unit_white_001", 10, 6)}));

    // Four candidates for two tributes show that only the picked ones are taken: two of player 1's
    // units must still stand beside the new overlord.
    family.push_back(abilityScenario(
        "tribute_summon_demon_overlord", "Demon Overlord: Tribute Summon",
        "The Demon Overlord in the hand — 5 Flow and two sacrificed units; four of player 1's "
        "units stand ready.\n"
        "Do: cast it and pick two of the four as tributes.\n"
        "Verify: the two leave the board, 5 Flow are paid and the overlord is placed.",
        kTribute, GamePhase::mainPhase, 2, false, {"unit_black_036"},
        {p1Unit("unit_white_001", 11, 7), p1Unit("unit_white_002", 12, 8), p1Unit("unit_white_003", 12, 7),
         p1Unit("unit_white_004", 12, 6), p2Unit("unit_black_021", 5, 7)}));

    // The enemy at (5,7) is also a unit on the board, but it must not count as a tribute. If it
    // did, the total would be 2 and the cast would go through.
    family.push_back(abilityScenario("tribute_summon_demon_overlord_insufficient_units",
                                     "Demon Overlord: Not Enough Tributes",
                                     "The Demon Overlord in the hand with a single unit of player 1's on the board.\n"
                                     "Verify: with 1 of the 2 tributes it cannot be summoned.",
                                     kTribute, GamePhase::mainPhase, 2, false, {"unit_black_036"},
                                     {p1Unit("unit_white_001", 11, 7), p2Unit("unit_black_021", 5, 7)}));

    // Three candidates more than cover the two tributes, so Flow is what falls short: 3 held
    // against a cost of 5.
    ScenarioDefinition noFlow = abilityScenario(
        "tribute_summon_demon_overlord_no_flow", "Demon Overlord: Insufficient Flow",
        "The Demon Overlord in the hand, three tributes ready, but only 3 of its 5 Flow.\n"
        "Verify: it cannot be summoned.",
        kTribute, GamePhase::mainPhase, 2, false, {"unit_black_036"},
        {p1Unit("unit_white_001", 11, 7), p1Unit("unit_white_002", 12, 8), p1Unit("unit_white_003", 12, 7)});
    noFlow.playerFlow = 3;
    family.push_back(std::move(noFlow));

    // Counting the champion would give two tributes, enough for the cost; leaving it out gives
    // one. The refusal therefore depends on the champion rule.
    ScenarioDefinition championExcluded = abilityScenario(
        "tribute_summon_demon_overlord_champion_excluded", "Demon Overlord: Champions Cannot Be Tributed",
        "The Demon Overlord in the hand; player 1's champion stands next to its only other "
        "unit.\n"
        "Verify: the champion is never offered as a tribute, so 1 of the 2 tributes is all there is and the "
        "overlord cannot be summoned.",
        kTribute, GamePhase::mainPhase, 2, false, {"unit_black_036"}, {p1Unit("unit_white_001", 12, 7)});
    // The cell must not clash with the unit list: the only unit stands at (12,7), so (11,7) is
    // free.
    championExcluded.playerChampionPos = Position(11, 7);
    family.push_back(std::move(championExcluded));
}

void addIrinyaScenarios(std::vector<ScenarioDefinition>& family) {
    // The allies stand at distances 1, 2, 3 and 4 along row 10, so (10,4) is the last one in range
    // and (10,3) the first outside it. Paying 1, 2 or 3 Flow heals 2, 4 or 6, which takes an ally
    // from 1 HP to 3, 5 or 7 unless its maximum is lower.
    family.push_back(
        abilityScenario("irinya_zerith_mend", "Irinya: Zerith Mend (Battle Ability)",
                        "Irinya, King of Hearts, with four allies at 1 HP 1, 2, 3 and 4 cells away.\n"
                        "Do: use Zerith Mend, paying 1 to 3 Flow.\n"
                        "Verify: the chosen ally heals twice the Flow paid; the ally 4 cells away is out of range 3.",
                        kAbilities, GamePhase::battlePhase, 1, true, {},
                        {p1Unit("hero_king_hearts", 10, 7), withHp(p1Unit("unit_white_001", 10, 6), 1),
                         withHp(p1Unit("unit_white_002", 10, 5), 1), withHp(p1Unit("unit_white_003", 10, 4), 1),
                         withHp(p1Unit("unit_white_004", 10, 3), 1), withHp(p2Unit("unit_black_001", 9, 7), 3)}));

    // Around Irinya at (10,7), the allies at (10,6) and (11,7) share an edge with her, the one at
    // (9,6) touches only a corner, and the one at (10,5) is two cells off and should get nothing.
    // The ally at (11,7) has no HP override, so it has no wound to heal. From this effect alone,
    // three casts take Irinya from 5 to 8 HP.
    ScenarioDefinition resonance =
        abilityScenario("irinya_flow_resonance", "Irinya: Flow Resonance (On Cast Heal)",
                        "Irinya, King of Hearts, at 5 HP among wounded allies; three spells in the hand "
                        "(Burst of Speed, Sharpen Blade, Holy Light).\n"
                        "Do: cast the spells one after another.\n"
                        "Verify: each cast heals Irinya and every ally next to her by 1 HP.",
                        kAbilities, GamePhase::mainPhase, 2, false,
                        {"spell_neutral_burst_of_speed", "spell_neutral_sharpen_blade", "spell_white_041"},
                        {withHp(p1Unit("hero_king_hearts", 10, 7), 5), withHp(p1Unit("unit_white_001", 10, 6), 2),
                         withHp(p1Unit("unit_white_002", 9, 6), 3), withHp(p1Unit("unit_white_003", 10, 5), 2),
                         p1Unit("unit_white_004", 11, 7), withHp(p2Unit("unit_black_001", 9, 7), 3)});
    // All three casts are paid from this one amount, so a lower value could cut the series short.
    resonance.playerFlow = 15;
    family.push_back(std::move(resonance));
}

// Rows shrink upwards and columns grow to the right. From the djinn's usual cell (9,7), a line of
// 3 covers rows 8 to 6 upwards, rows 10 to 12 downwards, columns 6 to 4 to the left and columns 8
// to 10 to the right. Keep this in mind when moving a unit, because each row depends on which
// tiles are covered.
void addFlameWaveScenarios(std::vector<ScenarioDefinition>& family) {
    // Fixes what the flame rows share: category, battle phase, turn 2, no automatic advance and an
    // empty hand. It needs no capture, since the names it uses are at namespace scope.
    const auto waveScenario = [](std::string id, std::string name, std::string description,
                                 std::vector<ScenarioUnit> units) {
        return abilityScenario(std::move(id), std::move(name), std::move(description), kAbilities,
                               GamePhase::battlePhase, 2, false, {}, std::move(units));
    };
    // Upwards the enemy is on the first tile and the wall on the third; downwards the enemy is on
    // the second, as it is to the left. To the right the ally at (9,8) comes before the enemy at
    // (9,10), so that enemy can be hit only by hurting the ally too.
    family.push_back(waveScenario(
        "battle_ability_flame_wave", "Hellfire Djinn: Flame Wave",
        "The Hellfire Djinn — Flame Wave, 1 Flow: 2 fire damage to every unit on a line of 3 "
        "tiles in one direction. Enemies stand in all four directions, an ally to the right, a wall token "
        "(Wall) above beyond the bridge.\n"
        "Do: choose the ability, then click a highlighted tile to set the direction.\n"
        "Verify: every unit on the line is hit, the ally too if the right is chosen; the wall stops the line.",
        {p1Unit("unit_black_043", 9, 7), p2Unit("unit_black_021", 8, 7), p2Unit("unit_black_022", 11, 7),
         p2Unit("unit_black_023", 9, 5), p2Unit("unit_black_024", 9, 10), p1Unit("unit_white_001", 9, 8),
         p2Unit("token_wall", 6, 7)}));

    // The enemies fill rows 10, 11 and 12 of column 7, the whole downward line, so a single cast
    // has to deal with three units.
    family.push_back(waveScenario(
        "battle_ability_flame_wave_max_carnage", "Hellfire Djinn: Max Carnage (3 in a Line)",
        "The Hellfire Djinn with three enemies in a line below it, two of them at 2 and 3 HP.\n"
        "Do: send the wave downwards.\n"
        "Verify: all three take 2 fire damage at once, with a number and an effect on every tile; the weak ones "
        "die.",
        {p1Unit("unit_black_043", 9, 7), withHp(p2Unit("unit_black_021", 10, 7), 2),
         withHp(p2Unit("unit_black_022", 11, 7), 3), p2Unit("unit_black_023", 12, 7)}));

    // Counted simply as foes less friends, left gives 1 - 1 = 0, right 2, up -1 and down 0, which
    // agrees with preferring the right.
    ScenarioDefinition friendlyFire = waveScenario(
        "battle_ability_flame_wave_friendly_fire", "Hellfire Djinn: Friendly Fire Dilemma",
        "The Hellfire Djinn: to the left one enemy and then player 1's own champion, to the "
        "right two enemies, above a friendly unit, below nothing.\n"
        "Do: weigh the directions.\n"
        "Verify: each line hits what stands on it, friend or foe; the computer's evaluation prefers the right "
        "over the left.",
        {p1Unit("unit_black_043", 9, 7), p2Unit("unit_black_024", 9, 6), p2Unit("unit_black_025", 9, 8),
         p2Unit("unit_black_027", 9, 9), p1Unit("unit_white_002", 8, 7)});
    // Puts the champion on the second tile of the left line, behind the enemy at (9,6). Without
    // this the left would hold an enemy alone and there would be no dilemma.
    friendlyFire.playerChampionPos = Position(9, 5);
    family.push_back(std::move(friendlyFire));

    ScenarioDefinition waterBlock = waveScenario(
        "battle_ability_flame_wave_water_block", "Hellfire Djinn: Water Blocks Line",
        "The Hellfire Djinn with two enemies to its right, open water at (9,10) and a third "
        "enemy behind it.\n"
        "Do: send the wave to the right.\n"
        "Verify: it hits (9,8) and (9,9) and ends at the water; the enemy at (9,11) is safe. The river with "
        "bridges does not block, only open water does.",
        {p1Unit("unit_black_043", 9, 7), p2Unit("unit_black_021", 9, 8), p2Unit("unit_black_022", 9, 9),
         p2Unit("unit_black_023", 9, 11), p2Unit("unit_black_024", 11, 7)});
    // (9,10) is the third tile of the line to the right, after the two enemies in columns 8 and 9.
    waterBlock.tileOverrides = {{Position(9, 10), TileType::water}};
    family.push_back(std::move(waterBlock));

    // The enemy at (9,9) is within the wave's 3 tiles and also within the normal attack's range of
    // 2, so one target shows both: the ability cannot be paid for, the attack can still be made.
    ScenarioDefinition noFlow = waveScenario(
        "battle_ability_flame_wave_no_flow", "Hellfire Djinn: No Flow (Cannot Use)",
        "The Hellfire Djinn without Flow, an enemy two cells to its right.\n"
        "Verify: the ability button is greyed out, while the djinn's normal attack (range 2) still reaches the "
        "enemy.",
        {p1Unit("unit_black_043", 9, 7), p2Unit("unit_black_021", 9, 9)});
    noFlow.playerFlow = 0;
    family.push_back(std::move(noFlow));

    // From column 1 a full line to the left would need columns 0, -1 and -2, and only the first
    // exists, so it must be cut to one tile. To the right, columns 2, 3 and 4 each hold an enemy:
    // one hit against three.
    family.push_back(waveScenario(
        "battle_ability_flame_wave_edge", "Hellfire Djinn: Board Edge Truncation",
        "The Hellfire Djinn one cell from the left edge, enemies on both sides.\n"
        "Do: compare the two lines.\n"
        "Verify: to the left the line has only the tile in column 0; to the right the full 3 tiles, each with an "
        "enemy.",
        {p1Unit("unit_black_043", 9, 1), p2Unit("unit_black_021", 9, 0), p2Unit("unit_black_022", 9, 2),
         p2Unit("unit_black_023", 9, 3), p2Unit("unit_black_024", 9, 4)}));
}

// A new group of rows has to be called from here, or it never reaches the list.
std::vector<ScenarioDefinition> buildBattleAbilityScenarios() {
    std::vector<ScenarioDefinition> family;
    addHealerScenarios(family);
    addImpAndTributeScenarios(family);
    addIrinyaScenarios(family);
    addFlameWaveScenarios(family);
    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& battleAbilityScenarios() {
    // A function-local static is initialised on the first call, and a thread that arrives during
    // that time waits for it to finish. Callers can keep the reference until the program's static
    // objects are destroyed at exit.
    static const std::vector<ScenarioDefinition> family = buildBattleAbilityScenarios();
    return family;
}

} // namespace zd
