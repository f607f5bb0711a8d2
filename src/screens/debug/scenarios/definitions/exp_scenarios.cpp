/*
 * Builds the setups that check how kills give experience and what each side is shown of it.
 * expScenario gives every row the same champion and the battle phase, and the rows add units with
 * 1 HP so that one hit decides the kill. One row also scripts player 2, because there the kill has
 * to be made by the opponent's champion.
 */
#include "screens/debug/scenarios/definitions/exp_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// Player 1's champion is the King of Diamonds, at level 1 without experience; player 2's is the
// match's own choice.
ScenarioDefinition expScenario(std::string id, std::string name, std::string description,
                               std::vector<ScenarioUnit> units) {
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "EXP & Leveling", GamePhase::battlePhase, std::move(units));
    // The champion is fixed because the rows count on its ranged attack and on its 13 HP at level
    // 2.
    scenario.playerChampionCardId = "hero_king_diamonds";
    return scenario;
}

std::vector<ScenarioDefinition> buildExpScenarios() {
    std::vector<ScenarioDefinition> family;

    // The gain of 5 stays below the 20 needed for level 2, so the bar must move without a
    // level-up.
    family.push_back(expScenario(
        "exp_basic_gain", "EXP: Basic Gain (no level)",
        "Player 1's champion is the King of Diamonds at level 1; a level-1 enemy unit "
        "(Training Dummy Knight) with 1 HP stands two tiles in front of it.\n"
        "Do: kill it with the champion's ranged attack.\n"
        "Verify: a +5 EXP splat over the champion, its bar at 5/20, no level-up; the victim cannot strike back at "
        "that range.",
        {withHp(p2Unit("unit_white_015", 11, 7), 1)}));

    // 25 EXP passes the threshold of 20 but not that of 50, so exactly one level is gained.
    family.push_back(expScenario(
        "exp_levelup_curve", "EXP: Level-Up & +100% Curve",
        "The King of Diamonds at level 1 faces a level-5 enemy unit (Temple Guard) with "
        "1 HP two tiles ahead.\n"
        "Do: kill it.\n"
        "Verify: 25 EXP is gained; with thresholds 0, 20, 50, 100 and 200 the champion reaches level 2 only. The "
        "splats show the gain and then \"LEVEL UP!\", and the HP bar shows the new maximum (13/13).",
        {withHp(p2Unit("unit_white_005", 11, 7), 1)}));

    // The victim is the Temple Guard of the curve row, worth 25 EXP, so this single kill is enough
    // to lift player 2's champion past 20.
    ScenarioDefinition visibility = expScenario(
        "exp_opponent_visibility", "EXP: Opponent Visibility (public level-up, private EXP)",
        "A 1-HP unit of player 1 (Temple Guard) stands next to player 2's champion, which is scripted to attack "
        "an adjacent enemy.\n"
        "Do: let player 2's champion kill it.\n"
        "Verify: the enemy champion rises to level 2; player 1 sees the public \"LEVEL UP!\" over it but not its "
        "EXP splat, which only its owner sees.",
        {withHp(p1Unit("unit_white_005", 2, 7), 1)});
    visibility.aiSettings = ScenarioAISettings::attackAdjacent();
    family.push_back(std::move(visibility));

    // The Jack is placed as a board unit so that withLevel can start it at level 5. The kill must
    // be its own: the champion starts at level 1 and would still show experience.
    family.push_back(
        expScenario("exp_max_level_silent", "EXP: Max Level (no EXP feedback)",
                    "Player 1's Jack of Spades, already at level 5, stands next to a 1-HP enemy unit "
                    "(Training Dummy Knight); the champion stays idle.\n"
                    "Do: kill the unit with the Jack.\n"
                    "Verify: no EXP splat and no experience log line, while gold and on-kill effects still happen.",
                    {withLevel(p1Unit("hero_jack_spades", 11, 7), 5), withHp(p2Unit("unit_white_015", 10, 7), 1)}));

    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& expScenarios() {
    static const std::vector<ScenarioDefinition> family = buildExpScenarios();
    return family;
}

} // namespace zd
