#pragma once

// The built-in scenarios of units covering 2 x 2 cells: moving, summoning, fighting and flying
// over water with the whole footprint.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& multiTileScenarios();

} // namespace zd
