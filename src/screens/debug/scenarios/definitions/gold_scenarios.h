#pragma once

// The built-in scenarios of gold: kill bounties of every kind of unit and side, gold kept across
// turns, the castle ability that spends it, the goblin that hoards it, and the dagger that
// drains it from the opponent.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& goldScenarios();

} // namespace zd
