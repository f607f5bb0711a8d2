#include "screens/debug/scenarios/scenario_definitions.h"

#include "screens/debug/scenarios/battle_scenario_loader.h"

#include <algorithm>
#include <utility>

namespace zd {

namespace {

// The built-in test families, in the order the browser lists them, each a list of scenarios
// defined in code. None has been written yet.
std::vector<std::vector<ScenarioDefinition>> builtInFamilies() { return {}; }

std::vector<ScenarioDefinition> joinBuiltInFamilies() {
    std::vector<ScenarioDefinition> joined;
    for (auto& family : builtInFamilies()) {
        std::move(family.begin(), family.end(), std::back_inserter(joined));
    }
    return joined;
}

struct LibraryState {
    std::optional<std::vector<ScenarioDefinition>> builtInStandIn;
    std::vector<ScenarioDefinition> jsonBattles;
    ScenarioLibrary::ScenarioList combined;
};

LibraryState& state() {
    static LibraryState library;
    return library;
}

} // namespace

const std::vector<ScenarioDefinition>& ScenarioLibrary::builtInScenarios() {
    if (state().builtInStandIn) {
        return *state().builtInStandIn;
    }
    static const std::vector<ScenarioDefinition> builtIn = joinBuiltInFamilies();
    return builtIn;
}

ScenarioLibrary::ScenarioList ScenarioLibrary::scenarios() {
    auto& library = state();
    if (!library.combined) {
        auto combined = std::make_shared<std::vector<ScenarioDefinition>>(builtInScenarios());
        combined->insert(combined->end(), library.jsonBattles.begin(), library.jsonBattles.end());
        library.combined = std::move(combined);
    }
    return library.combined;
}

std::vector<std::string> ScenarioLibrary::categories() {
    std::vector<std::string> found;
    for (const auto& scenario : *scenarios()) {
        if (std::find(found.begin(), found.end(), scenario.category) == found.end()) {
            found.push_back(scenario.category);
        }
    }
    return found;
}

std::optional<ScenarioDefinition> ScenarioLibrary::getById(std::string_view id) {
    const ScenarioList all = scenarios();
    const auto found =
        std::find_if(all->begin(), all->end(), [&](const ScenarioDefinition& scenario) { return scenario.id == id; });
    if (found == all->end()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<void> ScenarioLibrary::loadJsonBattles() {
    std::vector<ScenarioDefinition> battles = co_await loadBattleScenarioCatalog();
    auto& library = state();
    library.jsonBattles = std::move(battles);
    library.combined.reset();
}

void ScenarioLibrary::setBuiltInScenariosForTesting(std::vector<ScenarioDefinition> scenarios) {
    state().builtInStandIn = std::move(scenarios);
    state().combined.reset();
}

void ScenarioLibrary::resetForTesting() {
    auto& library = state();
    library.builtInStandIn.reset();
    library.jsonBattles.clear();
    library.combined.reset();
}

} // namespace zd
