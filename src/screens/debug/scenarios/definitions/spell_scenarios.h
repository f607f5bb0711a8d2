#pragma once

// The built-in scenarios of spell cards, white, black and neutral, and of the shield a spell
// grants.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Each built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& whiteSpellScenarios();
const std::vector<ScenarioDefinition>& blackSpellScenarios();
const std::vector<ScenarioDefinition>& neutralSpellScenarios();
const std::vector<ScenarioDefinition>& shieldScenarios();

} // namespace zd
