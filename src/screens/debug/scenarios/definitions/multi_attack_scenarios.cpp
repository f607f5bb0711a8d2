/*
 * Sets up battle-phase scenarios for choosing between a unit's attack manifests and for the reach
 * of ranged attacks. A shared helper prepares the opponent and, when given a cell, turns player
 * 1's champion into the King of Clubs; otherwise the attacker is one of the listed units.
 * Positions are row and column, and player 1's units face towards lower rows. The list is built on
 * first request and shared from then on.
 */
#include "screens/debug/scenarios/definitions/multi_attack_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <optional>
#include <string>
#include <utility>

namespace zd {

namespace {

// An attack scenario in the battle phase of turn 1 against the ordinary computer opponent (no
// script), 10 Flow against 5; it completes like a match. With a champion cell, player 1's
// champion is the King of Clubs moved there, its two manifests under test.
ScenarioDefinition attackScenario(std::string id, std::string name, std::string description,
                                  std::vector<ScenarioUnit> units, std::optional<Position> kingAt = std::nullopt) {
    // Without a cell the champion stays the one standardScenario chose. The King is never added to
    // units by this helper, so a scenario that passes a cell must not list him for player 1 as
    // well.
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Multi-Attack", GamePhase::battlePhase, std::move(units));
    scenario.aiFlow = 5;
    scenario.neverComplete = false;
    scenario.aiSettings.reset();
    if (kingAt) {
        scenario.playerChampionPos = *kingAt;
        scenario.playerChampionCardId = "hero_king_clubs";
    }
    return scenario;
}

std::vector<ScenarioDefinition> buildMultiAttackScenarios() {
    std::vector<ScenarioDefinition> family;
    family.push_back(attackScenario(
        "multi_attack_basic", "Multi-Attack: Basic Selection",
        "Player 1's champion, the King of Clubs (crush 6, slash 4), stands before two enemies "
        "with different defences (Lantern Squire, Novice Invoker).\n"
        "Do: attack one of them.\n"
        "Verify: the attack type popup offers crush and slash with their damage; the chosen one is dealt.",
        {p2Unit("unit_white_001", 9, 7), p2Unit("unit_white_002", 9, 6)}, Position(10, 7)));

    // Here the King is an ordinary unit of player 2, listed among the units, so no champion cell
    // is passed and player 1's champion is left alone.
    ScenarioDefinition computer =
        attackScenario("multi_attack_ai", "Multi-Attack: AI Selection",
                       "Player 2's King of Clubs stands next to player 1's unit (Lantern Squire); player 2 is "
                       "the ordinary computer opponent.\n"
                       "Do: let player 2 act.\n"
                       "Verify: the computer picks the manifest that deals more damage against the target's defences.",
                       {p2Unit("hero_king_clubs", 5, 7), p1Unit("unit_white_001", 6, 7)});
    // Overrides the helper's Flow after it has returned: 5 for player 1 and 10 for the computer.
    // With aiEnabled player 2 takes its own turn, which this scenario needs because the choice
    // under test is the computer's.
    computer.playerFlow = 5;
    computer.aiFlow = 10;
    computer.aiEnabled = true;
    family.push_back(std::move(computer));

    // The Footman attacks as a unit and no champion cell is passed, which keeps the King's two
    // manifests out of the test.
    family.push_back(
        attackScenario("multi_attack_single_manifest", "Multi-Attack: Single Manifest (No Popup)",
                       "A unit with a single attack manifest (Grave Footman) before an enemy (Lantern Squire).\n"
                       "Do: attack.\n"
                       "Verify: the attack goes ahead at once, without the attack type popup.",
                       {p1Unit("unit_black_021", 10, 7), p2Unit("unit_white_001", 9, 7)}));

    // The manifest with the higher attack value is the worse one here, so a forecast that ignored
    // the target's defences would rank the two the wrong way round.
    family.push_back(
        attackScenario("multi_attack_damage_compare", "Multi-Attack: Compare Damage",
                       "The King of Clubs (crush 6, slash 4) before the Temple Guard (crush "
                       "defence 5, slash defence 2).\n"
                       "Do: open the attack type popup.\n"
                       "Verify: crush forecasts 6 - 5 = 1 damage and slash 4 - 2 = 2, so slash is the better choice.",
                       {p2Unit("unit_white_005", 9, 7)}, Position(10, 7)));

    family.push_back(attackScenario("multi_attack_cancel", "Multi-Attack: Cancel Selection",
                                    "The King of Clubs before an enemy (Lantern Squire).\n"
                                    "Do: choose attack, then cancel the attack type popup.\n"
                                    "Verify: the King stays selected and no attack is made.",
                                    {p2Unit("unit_white_001", 9, 7)}, Position(10, 7)));

    // The King starts at (11,7) and the enemy stands at (9,7), so one step to (10,7) brings them
    // next to each other.
    family.push_back(attackScenario("multi_attack_after_move", "Multi-Attack: After Movement",
                                    "The King of Clubs two rows from an enemy (Lantern Squire).\n"
                                    "Do: move next to it, then attack.\n"
                                    "Verify: the attack type popup still opens after the move.",
                                    {p2Unit("unit_white_001", 9, 7)}, Position(11, 7)));

    // From (10,7) the enemies are 1 and 2 cells away, and the second lies exactly at the range
    // limit of 2. Both stand in column 7, so the nearer one is in line with the farther one and
    // must not block it.
    family.push_back(attackScenario(
        "ranged_magic_attack", "Ranged: Magic Attack (Celestial Mage)",
        "The Celestial Mage (magic attack 2, range 2) with enemies one and two cells ahead.\n"
        "Do: open its attack.\n"
        "Verify: both enemies can be targeted.",
        {p1Unit("unit_white_010", 10, 7), p2Unit("unit_white_001", 9, 7), p2Unit("unit_white_002", 8, 7)}));

    // From (10,7) the cell (9,6) is one diagonal step, costing 2, which just fits the range of 2.
    // The cell (8,5) is two such steps, costing 4, and falls outside. Counting a diagonal as 1
    // would wrongly bring it within reach.
    family.push_back(attackScenario(
        "ranged_diagonal_attack", "Ranged: Diagonal Attack (Celestial Mage)",
        "The Celestial Mage with enemies one and two diagonal steps away; a diagonal step counts "
        "2 of the range.\n"
        "Do: open its attack.\n"
        "Verify: the enemy at (9,6) can be targeted, the one at (8,5) cannot.",
        {p1Unit("unit_white_010", 10, 7), p2Unit("unit_white_001", 9, 6), p2Unit("unit_white_002", 8, 5)}));
    return family;
}

} // namespace

// Callers share this one vector, built on the first call; it is const, so a caller that wants a
// variant has to copy an entry first.
const std::vector<ScenarioDefinition>& multiAttackScenarios() {
    static const std::vector<ScenarioDefinition> family = buildMultiAttackScenarios();
    return family;
}

} // namespace zd
