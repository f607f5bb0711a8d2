#pragma once

// How the built-in test scenarios are written down. Each family module builds its list once,
// on first use, from standardScenario and states only where a scenario differs from the
// standard layout. The layout is not the format's own defaults (those are the JSON battles'):
// a built-in scenario is a sandbox with both champions and castles in the middle column and a
// player 2 that passes everything.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

// The standard layout: turn 1 in the given phase without mulligan or set-up, 10 Flow and no
// gold on each side, empty hands, scrap piles and sockets, unchanged terrain, champions at
// (13,7) and (1,7) before castles at (14,7) and (0,7), a sandbox that never completes, and
// player 2 scripted to pass (ScenarioAISettings::passive).
ScenarioDefinition standardScenario(std::string id, std::string name, std::string description, std::string category,
                                    GamePhase startPhase, std::vector<ScenarioUnit> boardUnits);

// A unit of one side on a cell (row, col), without overrides.
ScenarioUnit p1Unit(std::string cardId, int row, int col);
ScenarioUnit p2Unit(std::string cardId, int row, int col);
// The same unit with a starting hit point, level or mana override, or with items equipped.
ScenarioUnit withHp(ScenarioUnit unit, int64_t hp);
ScenarioUnit withLevel(ScenarioUnit unit, int64_t level);
ScenarioUnit withMana(ScenarioUnit unit, int64_t mana);
ScenarioUnit withItems(ScenarioUnit unit, std::vector<std::string> itemIds);

} // namespace zd
