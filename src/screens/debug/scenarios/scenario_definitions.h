#pragma once

// The one process-wide registry of battle scenarios: the built-in test scenarios, defined in
// code, followed by the battles read from "assets/battles/". The scenario browser lists and
// launches them; a story battle finds its scenario by id. Both reload the JSON battles first.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// One family of built-in scenarios: its name and the function that builds its list on the first
// call and then hands out the same list.
struct BuiltInScenarioFamily {
    std::string_view name;
    const std::vector<ScenarioDefinition>& (*scenarios)();
};

// The 23 families of built-in scenarios, in the order the library joins them; a family not yet
// written is an empty list. Nothing is built until a family's list is asked for.
const std::vector<BuiltInScenarioFamily>& builtInFamilies();

class ScenarioLibrary {
public:
    using ScenarioList = std::shared_ptr<const std::vector<ScenarioDefinition>>;

    // The built-in scenarios followed by the JSON battles of the last load. The list is kept
    // until the next load; one already handed out keeps its contents after a reload.
    static ScenarioList scenarios();
    // The distinct categories of scenarios(), in order of first appearance.
    static std::vector<std::string> categories();
    // The first scenario with that id, so a built-in one wins over a JSON battle of the same
    // id, and of two JSON battles the one whose path sorts first; nothing when none has it.
    static std::optional<ScenarioDefinition> getById(std::string_view id);
    // Reads the battle files again and replaces the JSON battles with them.
    static QCoro::Task<void> loadJsonBattles();

    // Tests: stands a family in for the built-in scenarios (until resetForTesting).
    static void setBuiltInScenariosForTesting(std::vector<ScenarioDefinition> scenarios);
    // Tests: the real built-in scenarios, no JSON battles, no cached list.
    static void resetForTesting();

private:
    static const std::vector<ScenarioDefinition>& builtInScenarios();
};

} // namespace zd
