/*
 * Builds four hand-made test battles around one 2x2 flying unit and hands them out as a single
 * shared list. The public accessor triggers the builder, which pushes the scenarios in a fixed
 * order; a small helper fills in the part they have in common. What a scenario should prove is
 * written in its description as steps for a person, so the cell numbers and that text must be
 * changed together.
 */
#include "screens/debug/scenarios/definitions/multi_tile_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// The dragon covers 2 x 2 cells and flies; a unit's position is the anchor cell of its footprint.
const char* const kDragon = "unit_black_038";

// Fixes the category for the whole family; values beyond these parameters, such as a hand, have to
// be set on the returned scenario.
ScenarioDefinition multiTileScenario(std::string id, std::string name, std::string description, GamePhase phase,
                                     std::vector<ScenarioUnit> units) {
    return standardScenario(std::move(id), std::move(name), std::move(description), "Multi-Tile Units", phase,
                            std::move(units));
}

std::vector<ScenarioDefinition> buildMultiTileScenarios() {
    std::vector<ScenarioDefinition> family;
    // The barricades on row 6 fill columns 5, 6, 8 and 9. Only column 7 is open between them, and
    // a footprint two columns wide needs two neighbouring free ones.
    family.push_back(multiTileScenario(
        "multi_tile_dragon_movement", "Multi-Tile: 2x2 Dragon Movement",
        "The 2x2 dragon (Void Wyrm) below a row of stone barricades (Stone Barricade) with a one-cell "
        "gap at (6,7).\n"
        "Do: select the dragon and look at its reachable cells.\n"
        "Verify: it covers 4 cells, its reach allows for the whole footprint and it cannot pass the gap.",
        GamePhase::battlePhase,
        {p1Unit(kDragon, 8, 7), p1Unit("token_stone_barricade", 6, 5), p1Unit("token_stone_barricade", 6, 6),
         p1Unit("token_stone_barricade", 6, 8), p1Unit("token_stone_barricade", 6, 9)}));

    ScenarioDefinition summon = multiTileScenario(
        "multi_tile_dragon_summon", "Multi-Tile: 2x2 Dragon Summoning",
        "The 2x2 dragon (Void Wyrm) in the hand, a unit (River Scout) in the deployment zone.\n"
        "Do: cast the dragon.\n"
        "Verify: the placement preview shows all 4 cells and refuses any place where the footprint would overlap "
        "a unit or leave the board.",
        GamePhase::mainPhase, {p1Unit("unit_white_011", 12, 6)});
    // Must happen before the move below, which gives the scenario's contents to the list.
    summon.playerHandCardIds = {kDragon};
    family.push_back(std::move(summon));

    // The enemy at (9,9) is two columns from the anchor (8,7), so slash range 1 depends on
    // counting from a nearer cell. The one at (8,13) is six columns away, beyond void range 3 even
    // from a cell one column closer.
    family.push_back(multiTileScenario(
        "multi_tile_dragon_combat", "Multi-Tile: 2x2 Dragon Combat",
        "The 2x2 dragon (Void Wyrm) (slash range 1, void range 3) with three enemies (Grave Footman) at "
        "different distances.\n"
        "Do: open its attack with each manifest.\n"
        "Verify: the range is counted from the dragon's occupied cell closest to the enemy.",
        GamePhase::battlePhase,
        {p1Unit(kDragon, 8, 7), p2Unit("unit_black_021", 9, 9), p2Unit("unit_black_021", 8, 10),
         p2Unit("unit_black_021", 8, 13)}));

    family.push_back(
        multiTileScenario("multi_tile_dragon_water", "Multi-Tile: 2x2 Dragon & Water",
                          "The 2x2 dragon (Void Wyrm) next to the river on row 7.\n"
                          "Do: move it so that part of its footprint is on water.\n"
                          "Verify: it is not waterlogged, because it flies; a 2x2 unit without flight would be.",
                          GamePhase::battlePhase, {p1Unit(kDragon, 8, 5)}));
    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& multiTileScenarios() {
    // C++ runs this initialisation once even if several threads arrive together, and the reference
    // stays valid until the program shuts down.
    static const std::vector<ScenarioDefinition> family = buildMultiTileScenarios();
    return family;
}

} // namespace zd
