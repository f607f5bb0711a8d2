/*
 * Joins the built-in test scenarios, family by family, with the battles loaded from JSON into the
 * one list that the lookups read. The sources and the joined list sit in a single LibraryState.
 * The list is built on first request, kept, and dropped whenever a source changes, so the next
 * request builds a new one and a caller holding the old one keeps it as it was. JSON battles
 * appear only once loadJsonBattles() has finished.
 */
#include "screens/debug/scenarios/scenario_definitions.h"

#include "screens/debug/scenarios/battle_scenario_loader.h"
#include "screens/debug/scenarios/definitions/akazuken_scenarios.h"
#include "screens/debug/scenarios/definitions/battle_ability_scenarios.h"
#include "screens/debug/scenarios/definitions/coin_forge_scenarios.h"
#include "screens/debug/scenarios/definitions/exp_scenarios.h"
#include "screens/debug/scenarios/definitions/gold_scenarios.h"
#include "screens/debug/scenarios/definitions/item_scenarios.h"
#include "screens/debug/scenarios/definitions/mana_scenarios.h"
#include "screens/debug/scenarios/definitions/multi_attack_scenarios.h"
#include "screens/debug/scenarios/definitions/multi_tile_scenarios.h"
#include "screens/debug/scenarios/definitions/scripted_ai_scenarios.h"
#include "screens/debug/scenarios/definitions/socket_scenarios.h"
#include "screens/debug/scenarios/definitions/spell_scenarios.h"
#include "screens/debug/scenarios/definitions/story_battle_scenarios.h"
#include "screens/debug/scenarios/definitions/thorns_scenarios.h"
#include "screens/debug/scenarios/definitions/water_movement_scenarios.h"

#include <algorithm>
#include <utility>

namespace zd {

namespace {

// Copies every definition, keeping the order of the table and the order within each family; the
// lists and lookups below inherit it.
std::vector<ScenarioDefinition> joinBuiltInFamilies() {
    std::vector<ScenarioDefinition> joined;
    for (const BuiltInScenarioFamily& family : builtInFamilies()) {
        const std::vector<ScenarioDefinition>& scenarios = family.scenarios();
        joined.insert(joined.end(), scenarios.begin(), scenarios.end());
    }
    return joined;
}

// An empty combined pointer means the list must be built again, so whatever changes one of the
// other two members must reset it.
struct LibraryState {
    // Set but empty differs from unset: the first means no built-in scenarios at all, the second
    // the real ones.
    std::optional<std::vector<ScenarioDefinition>> builtInStandIn;
    std::vector<ScenarioDefinition> jsonBattles;
    ScenarioLibrary::ScenarioList combined;
};

// Created on the first call, so it does not depend on the order in which files initialise their
// statics.
LibraryState& state() {
    static LibraryState library;
    return library;
}

} // namespace

// The table holds the functions, not their results, so creating it builds no scenario.
const std::vector<BuiltInScenarioFamily>& builtInFamilies() {
    // One family a line: writing a family changes its own line only.
    // clang-format off
    static const std::vector<BuiltInScenarioFamily> families{
        {"battleAbilityScenarios", battleAbilityScenarios},
        {"akazukenScenarios", akazukenScenarios},
        {"multiAttackScenarios", multiAttackScenarios},
        {"itemScenarios", itemScenarios},
        {"sunBladeScenarios", sunBladeScenarios},
        {"moonPlateScenarios", moonPlateScenarios},
        {"whiteSpellScenarios", whiteSpellScenarios},
        {"blackSpellScenarios", blackSpellScenarios},
        {"neutralSpellScenarios", neutralSpellScenarios},
        {"shieldScenarios", shieldScenarios},
        {"soulShieldScenarios", soulShieldScenarios},
        {"holyBarrierScenarios", holyBarrierScenarios},
        {"battleBannerScenarios", battleBannerScenarios},
        {"socketComboScenarios", socketComboScenarios},
        {"scriptedAIScenarios", scriptedAIScenarios},
        {"waterMovementScenarios", waterMovementScenarios},
        {"multiTileScenarios", multiTileScenarios},
        {"goldScenarios", goldScenarios},
        {"coinForgeScenarios", coinForgeScenarios},
        {"manaScenarios", manaScenarios},
        {"thornsScenarios", thornsScenarios},
        {"expScenarios", expScenarios},
        {"storyBattleScenarios", storyBattleScenarios},
    };
    // clang-format on
    return families;
}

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
        // JSON battles go last: with 40 built-in scenarios and 3 battles, the battles take indexes
        // 40 to 42.
        auto combined = std::make_shared<std::vector<ScenarioDefinition>>(builtInScenarios());
        combined->insert(combined->end(), library.jsonBattles.begin(), library.jsonBattles.end());
        library.combined = std::move(combined);
    }
    return library.combined;
}

std::vector<std::string> ScenarioLibrary::categories() {
    std::vector<std::string> found;
    // The loop reads the list through a temporary pointer; the cached one in the state keeps it
    // alive, so nothing in the body may reset the library.
    for (const auto& scenario : *scenarios()) {
        // Keeps the order of first appearance, unsorted: B, A, B gives B, A.
        if (std::find(found.begin(), found.end(), scenario.category) == found.end()) {
            found.push_back(scenario.category);
        }
    }
    return found;
}

std::optional<ScenarioDefinition> ScenarioLibrary::getById(std::string_view id) {
    const ScenarioList all = scenarios();
    // The first match wins, so a built-in scenario hides a JSON battle with the same id.
    const auto found =
        std::find_if(all->begin(), all->end(), [&](const ScenarioDefinition& scenario) { return scenario.id == id; });
    if (found == all->end()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<void> ScenarioLibrary::loadJsonBattles() {
    // The whole catalogue is awaited before the state is touched, so requests made meanwhile still
    // get the previous list.
    std::vector<ScenarioDefinition> battles = co_await loadBattleScenarioCatalog();
    auto& library = state();
    // Replaces the earlier battles instead of adding to them, so loading twice gives no
    // duplicates.
    library.jsonBattles = std::move(battles);
    library.combined.reset();
}

void ScenarioLibrary::setBuiltInScenariosForTesting(std::vector<ScenarioDefinition> scenarios) {
    state().builtInStandIn = std::move(scenarios);
    // Without this, scenarios() would go on returning a list joined from the earlier built-ins.
    state().combined.reset();
}

// Goes back to the real built-in scenarios without JSON battles; the joined families stay cached
// and are not built again.
void ScenarioLibrary::resetForTesting() {
    auto& library = state();
    library.builtInStandIn.reset();
    library.jsonBattles.clear();
    library.combined.reset();
}

} // namespace zd
