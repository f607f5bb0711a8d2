#pragma once

// The built-in scenarios of the three white socket cards: Soul Shield, Holy Barrier and Battle
// Banner, alone and together.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Each built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& soulShieldScenarios();
const std::vector<ScenarioDefinition>& holyBarrierScenarios();
const std::vector<ScenarioDefinition>& battleBannerScenarios();
const std::vector<ScenarioDefinition>& socketComboScenarios();

} // namespace zd
