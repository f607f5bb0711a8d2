#pragma once

// The built-in scenarios of the scripted opponent (fixed and dynamic targets), of a personality
// instead of a script, and of the passive opponent.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& scriptedAIScenarios();

} // namespace zd
