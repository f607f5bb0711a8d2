#pragma once

// The built-in scenarios of Akazuken's on-kill buff: refreshed by each kill of a unit, never
// stacked, not refreshed by a structure, worn off after four turns without kills.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& akazukenScenarios();

} // namespace zd
