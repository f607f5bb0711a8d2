#pragma once

// The built-in scenarios of Thorns: the Jack of Clubs hurts a melee attacker and not a ranged
// one.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& thornsScenarios();

} // namespace zd
