/*
 * Builds the starting state of a test scenario, so that a caller changes just the fields in which
 * its own scenario differs. standardScenario takes the texts, the phase and the board and writes
 * fixed values into the other fields it sets. p1Unit and p2Unit build board entries through one
 * shared helper. The with functions take such an entry by value and return the changed copy, so
 * they can be nested inside a unit list.
 */
#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <utility>

namespace zd {

ScenarioDefinition standardScenario(std::string id, std::string name, std::string description, std::string category,
                                    GamePhase startPhase, std::vector<ScenarioUnit> boardUnits) {
    ScenarioDefinition scenario;
    scenario.id = std::move(id);
    scenario.name = std::move(name);
    scenario.description = std::move(description);
    scenario.category = std::move(category);
    scenario.startPhase = startPhase;
    scenario.boardUnits = std::move(boardUnits);
    scenario.startTurnNumber = 1;
    scenario.playerFlow = 10;
    scenario.aiFlow = 10;
    scenario.playerGold = 0;
    scenario.aiGold = 0;
    scenario.skipSetup = true;
    // Positions are (row, column): both sides share column 7 and player 1 holds the high rows. A
    // board unit listed on one of these four cells would claim the same cell as a champion or
    // castle, unless the caller moves that piece.
    scenario.playerChampionPos = Position(13, 7);
    scenario.playerCastlePos = Position(14, 7);
    scenario.aiChampionPos = Position(1, 7);
    scenario.aiCastlePos = Position(0, 7);
    scenario.aiEnabled = false;
    scenario.autoAdvancePhase = false;
    scenario.neverComplete = true;
    scenario.aiSettings = ScenarioAISettings::passive();
    return scenario;
}

namespace {

ScenarioUnit conventionUnit(Player owner, std::string cardId, int row, int col) {
    ScenarioUnit unit;
    unit.position = Position(row, col);
    unit.cardId = std::move(cardId);
    unit.owner = owner;
    return unit;
}

} // namespace

ScenarioUnit p1Unit(std::string cardId, int row, int col) {
    return conventionUnit(Player::player1, std::move(cardId), row, col);
}

ScenarioUnit p2Unit(std::string cardId, int row, int col) {
    return conventionUnit(Player::player2, std::move(cardId), row, col);
}

ScenarioUnit withHp(ScenarioUnit unit, int64_t hp) {
    unit.overrideHp = hp;
    return unit;
}

ScenarioUnit withLevel(ScenarioUnit unit, int64_t level) {
    unit.overrideLevel = level;
    return unit;
}

ScenarioUnit withMana(ScenarioUnit unit, int64_t mana) {
    unit.overrideMana = mana;
    return unit;
}

ScenarioUnit withItems(ScenarioUnit unit, std::vector<std::string> itemIds) {
    unit.equippedItemIds = std::move(itemIds);
    return unit;
}

} // namespace zd
