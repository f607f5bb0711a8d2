/*
 * Builds three set-ups in which a walker meets water: a single river row, a channel two tiles
 * deep, and a start on a water tile. They share one phase and category through waterScenario, and
 * the last two lay their own water through tile overrides.
 */
#include "screens/debug/scenarios/definitions/water_movement_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// Player 1's walkers (3 move) in the battle phase, no unit of player 2's.
ScenarioDefinition waterScenario(std::string id, std::string name, std::string description,
                                 std::vector<ScenarioUnit> units) {
    return standardScenario(std::move(id), std::move(name), std::move(description), "Water Movement",
                            GamePhase::battlePhase, std::move(units));
}

std::vector<ScenarioDefinition> buildWaterMovementScenarios() {
    std::vector<ScenarioDefinition> family;
    // No override is added here, so the river on row 7 has to come from the board itself. Both
    // walkers start on row 8, right beside it.
    family.push_back(waterScenario(
        "water_movement_basic", "Water: Movement Stops on Water",
        "Two walkers (River Scout) (3 move) south of the river on row 7.\n"
        "Do: move them towards the river.\n"
        "Verify: a unit may step onto one river tile and its move ends there; the cells north of the river are "
        "reached only over a bridge.",
        {p1Unit("unit_white_011", 8, 3), p1Unit("unit_white_011", 8, 0)}));

    ScenarioDefinition channel = waterScenario(
        "water_movement_channel", "Water: Cannot Cross 2-Wide Channel",
        "A channel of water two tiles wide (rows 8 and 9, columns 1 to 4) before a walker (River Scout).\n"
        "Do: move the walker north.\n"
        "Verify: it can enter (9,3) but cannot reach (8,3) or anything beyond; it has to go round over dry cells.",
        {p1Unit("unit_white_011", 10, 3)});
    // Eight overrides, two for each column. The walker at (10, 3) has 3 move and (8, 3) is only 2
    // steps away, so it is the water and not the range that must stop it.
    for (int col = 1; col <= 4; ++col) {
        channel.tileOverrides.push_back({Position(8, col), TileType::water});
        channel.tileOverrides.push_back({Position(9, col), TileType::water});
    }
    family.push_back(std::move(channel));

    ScenarioDefinition waterlogged =
        waterScenario("water_movement_waterlogged_start", "Water: Waterlogged Unit Move Cap",
                      "A walker (River Scout) starts on a water tile.\n"
                      "Do: move it.\n"
                      "Verify: waterlogged, it may move only 1 cell, whatever its move stat.",
                      {p1Unit("unit_white_011", 10, 3)});
    // The override names the same cell as the unit, and the two must move together or the walker
    // starts on dry ground. With 3 move, a reach of 2 cells would already show that the cap
    // failed.
    waterlogged.tileOverrides = {{Position(10, 3), TileType::water}};
    family.push_back(std::move(waterlogged));
    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& waterMovementScenarios() {
    static const std::vector<ScenarioDefinition> family = buildWaterMovementScenarios();
    return family;
}

} // namespace zd
