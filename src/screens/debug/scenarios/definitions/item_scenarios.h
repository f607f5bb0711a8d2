#pragma once

// The built-in scenarios of items: equipping, using and losing them, the kill-stacking blade, the
// possessed item, and the Sun weapon and Moon armour whose bonuses follow the six-turn cycle.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Each built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& itemScenarios();
const std::vector<ScenarioDefinition>& sunBladeScenarios();
const std::vector<ScenarioDefinition>& moonPlateScenarios();

} // namespace zd
