/*
 * Builds two battles that differ only in their texts and in the attacker's unit and cell, so that
 * the distance to the same defender decides whether Thorns answers. The expected results stand in
 * the description for a person to check; nothing here computes them, so the texts must follow any
 * change to the cards or cells.
 */
#include "screens/debug/scenarios/definitions/thorns_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// Both scenarios put player 2's Jack of Clubs in the middle of the board, before the attacker.
ScenarioDefinition thornsScenario(std::string id, std::string name, std::string description, ScenarioUnit attacker) {
    // The defender is fixed at (7, 7), so each attacker's cell must be chosen relative to it.
    ScenarioDefinition scenario =
        standardScenario(std::move(id), std::move(name), std::move(description), "Thorns (Jack of Clubs)",
                         GamePhase::battlePhase, {p2Unit("hero_jack_clubs", 7, 7), std::move(attacker)});
    scenario.autoAdvancePhase = true;
    return scenario;
}

std::vector<ScenarioDefinition> buildThornsScenarios() {
    std::vector<ScenarioDefinition> family;

    // From (8, 8) to (7, 7) is one row plus one column, a range of 2, although the tiles touch at
    // a corner.
    family.push_back(thornsScenario(
        "thorns_ranged_no_trigger", "Thorns: Ranged Attacker (no trigger)",
        "Player 2's Jack of Clubs (Thorns 2) stands at the centre; player 1's Novice Invoker "
        "(Novice Invoker) stands diagonally next to it.\n"
        "Do: attack the Jack with the Invoker's magic bolt (a diagonal step counts 2 of range, so it is ranged).\n"
        "Verify: the Jack takes the damage, no Thorns damage comes back and no \"[Attack] Thorns: \" line is "
        "logged; the Jack cannot strike back at range 2.",
        p1Unit("unit_white_002", 8, 8)));

    // From (7, 8) to (7, 7) is a single column, a range of 1, which makes this attack melee.
    family.push_back(thornsScenario(
        "thorns_melee_triggers", "Thorns: Melee Attacker (triggers)",
        "Player 2's Jack of Clubs (Thorns 2) stands at the centre; player 1's Pilgrim Blade "
        "(Pilgrim Blade) stands orthogonally next to it.\n"
        "Do: attack the Jack in melee.\n"
        "Verify: Thorns goes off: the attacker loses 2 HP besides the Jack's counter, and the combat log reads "
        "\"[Attack] Thorns: Jack of Clubs dealt 2 damage to \" and the attacker's name.",
        p1Unit("unit_white_007", 7, 8)));

    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& thornsScenarios() {
    static const std::vector<ScenarioDefinition> family = buildThornsScenarios();
    return family;
}

} // namespace zd
