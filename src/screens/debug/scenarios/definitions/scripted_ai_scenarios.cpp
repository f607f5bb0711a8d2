/*
 * Builds the family of scenarios that differ mainly in how player 2 decides its actions: a fixed
 * script, a target rule, a personality or plain passing. Each entry goes through scriptedScenario,
 * which takes the standard battle-phase layout and swaps in the given opponent settings. Entries
 * that need another field changed are held in a local variable, adjusted and then moved into the
 * list. The accessor at the end keeps the finished list for the rest of the run.
 */
#include "screens/debug/scenarios/definitions/scripted_ai_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// Player 2's King of Clubs acts as the settings say, in the battle phase.
ScenarioDefinition scriptedScenario(std::string id, std::string name, std::string description,
                                    std::vector<ScenarioUnit> units, ScenarioAISettings settings) {
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Scripted AI", GamePhase::battlePhase, std::move(units));
    // standardScenario has already set the passive opponent, so this has to come after it;
    // otherwise player 2 would just pass.
    scenario.aiSettings = std::move(settings);
    return scenario;
}

std::vector<ScenarioDefinition> buildScriptedAIScenarios() {
    std::vector<ScenarioDefinition> family;
    // The script and the board must agree. The King starts at (7,7), two rows from the unit at
    // (9,7), so the move to (8,7) has to come first to make them neighbours.
    family.push_back(scriptedScenario(
        "scripted_ai_basic", "Scripted AI: Basic Actions",
        "Player 2's King of Clubs follows a fixed script against player 1's unit "
        "(Lantern Squire).\n"
        "Verify: the King moves to (8,7), then attacks the unit at (9,7) with crush, then waits for the next "
        "turn; the script starts over.",
        {p2Unit("hero_king_clubs", 7, 7), p1Unit("unit_white_001", 9, 7)},
        ScenarioAISettings::scriptedP2({ScenarioAction::move(Position(8, 7)), ScenarioAction::attack(Position(9, 7)),
                                        ScenarioAction::pass("Wait for next turn")},
                                       true)));

    // The King at (7,7) has one enemy below it at (8,7) and one to its left at (7,6), so either is
    // a valid pick and no cell is named.
    family.push_back(scriptedScenario(
        "scripted_ai_dynamic_adjacent", "Scripted AI: Dynamic Adjacent Target",
        "Player 2's King of Clubs with two of player 1's units next to it.\n"
        "Verify: the King attacks whichever enemy stands beside it, without a fixed cell in the script.",
        {p2Unit("hero_king_clubs", 7, 7), p1Unit("unit_white_001", 8, 7), p1Unit("unit_white_002", 7, 6)},
        ScenarioAISettings::attackAdjacent()));

    ScenarioDefinition champion = scriptedScenario(
        "scripted_ai_dynamic_champion", "Scripted AI: Target Enemy Champion",
        "Player 2's King of Clubs next to player 1's champion and another unit "
        "(Lantern Squire).\n"
        "Verify: the King attacks the champion, although the other unit is adjacent too; a set-up for champion "
        "protection.",
        {p2Unit("hero_king_clubs", 9, 7), p1Unit("unit_white_001", 9, 6)}, ScenarioAISettings::attackPlayerChampion());
    // Without this the champion would stay at (13,7), four rows from the King at (9,7). At (10,7)
    // it is as close as the rival target at (9,6), which makes the choice between them meaningful.
    champion.playerChampionPos = Position(10, 7);
    family.push_back(std::move(champion));

    // The weakest unit is listed last and stands diagonally at (8,8), while the one straight ahead
    // at (8,7) has 5 HP. Picking the first entry or the nearest cell would therefore give a
    // visibly different result.
    family.push_back(scriptedScenario(
        "scripted_ai_dynamic_low_hp", "Scripted AI: Focus Lowest HP",
        "Player 2's King of Clubs facing three of player 1's units at 10, 5 and 1 HP.\n"
        "Verify: the King attacks the one with the fewest hit points; a set-up for kill triggers and death "
        "effects.",
        {p2Unit("hero_king_clubs", 7, 7), withHp(p1Unit("unit_white_001", 8, 6), 10),
         withHp(p1Unit("unit_white_002", 8, 7), 5), withHp(p1Unit("unit_white_003", 8, 8), 1)},
        ScenarioAISettings::focusLowHp()));

    ScenarioDefinition personality = scriptedScenario(
        "personality_override", "AI: Personality Override (Chariot)",
        "Player 2 is the ordinary computer opponent with the aggressive Chariot personality "
        "(arcana_07_the_chariot) instead of its default; its King of Clubs and a unit "
        "(Grave Footman) face player 1's unit (Lantern Squire).\n"
        "Verify: player 2 plays aggressively, as the Chariot does.",
        {p2Unit("hero_king_clubs", 5, 7), p2Unit("unit_black_021", 5, 6), p1Unit("unit_white_001", 9, 7)},
        ScenarioAISettings::withPersonality());
    // Undoes the sandbox default: this is the one entry of the family that is allowed to complete.
    personality.neverComplete = false;
    family.push_back(std::move(personality));

    family.push_back(scriptedScenario(
        "passive_ai_test", "Scripted AI: Passive Mode",
        "Player 2's King of Clubs and player 1's Queen of Hearts; player 2 "
        "only passes.\n"
        "Verify: every unit of player 2 skips its actions, so the person can test undisturbed.",
        {p2Unit("hero_king_clubs", 5, 7), p1Unit("hero_queen_hearts", 10, 7)}, ScenarioAISettings::passive()));
    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& scriptedAIScenarios() {
    static const std::vector<ScenarioDefinition> family = buildScriptedAIScenarios();
    return family;
}

} // namespace zd
