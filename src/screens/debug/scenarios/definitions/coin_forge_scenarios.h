#pragma once

// The built-in scenarios of the Coin-Forge Golem, which pays gold to heal itself once a turn.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& coinForgeScenarios();

} // namespace zd
