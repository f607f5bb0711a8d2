#pragma once

// Reads the battle scenarios shipped as JSON files under "assets/battles/".

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <QCoroTask>

#include <vector>

namespace zd {

// Every asset under "assets/battles/" (sub-folders included) whose name ends in ".json", one
// scenario per file, in the order of the asset bundle's manifest. A file that cannot be read,
// is not JSON, is not an object or is not a scenario is left out with the line
// [BattleLoader] skipped malformed battle "<path>": <error>
// and the others still load. Never fails.
QCoro::Task<std::vector<ScenarioDefinition>> loadBattleScenarioCatalog();

} // namespace zd
