#pragma once

// The built-in scenarios of unit mana: the bars, the clamped override, mana that never
// regenerates, and the compound Flow-and-mana cost of the healer's ability.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& manaScenarios();

} // namespace zd
