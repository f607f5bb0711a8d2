#pragma once

// The built-in scenarios of units' battle abilities: the healer's heal, the imp's ward, the
// hero's mending and its heal on every spell, the djinn's line of fire, and the overlord's
// tribute summon.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& battleAbilityScenarios();

} // namespace zd
