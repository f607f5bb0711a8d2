#pragma once

// The built-in scenarios of attacks: a unit with two attack manifests and the choice between
// them (the person's popup, the computer's pick), a single manifest, and the ranged mage's reach.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& multiAttackScenarios();

} // namespace zd
