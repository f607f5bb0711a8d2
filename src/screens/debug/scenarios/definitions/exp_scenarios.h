#pragma once

// The built-in scenarios of experience and levelling: gains, the level curve, what the
// opponent sees of them, and the silent top level.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& expScenarios();

} // namespace zd
