#pragma once

// The built-in scenarios of the story-battle board options: no castles, the player as
// champion, a custom glade and two boards far larger than the battle view.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <vector>

namespace zd {

// Built on the first call, then shared and never changed.
const std::vector<ScenarioDefinition>& storyBattleScenarios();

} // namespace zd
