#pragma once

// The built-in scenarios of movement into and across water.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& waterMovementScenarios();

} // namespace zd
