#include "screens/debug/scenarios/battle_scenario_loader.h"

#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zd {

namespace {

constexpr std::string_view kBattleFolder = "assets/battles/";
constexpr std::string_view kBattleSuffix = ".json";

bool isBattleFile(const std::string& path) {
    return path.size() >= kBattleFolder.size() + kBattleSuffix.size() && path.starts_with(kBattleFolder) &&
           path.ends_with(kBattleSuffix);
}

// The scenario of one battle file; throws with the reason when it is none.
ScenarioDefinition readBattleFile(const AssetBundle& bundle, const std::string& path) {
    std::string unreadable;
    const auto text = bundle.loadString(path, &unreadable);
    if (!text) {
        throw std::runtime_error(unreadable);
    }
    return ScenarioDefinition::fromJsonText(*text, path);
}

void logSkipped(const std::string& path, std::string_view error) {
    logLine("[BattleLoader] skipped malformed battle \"" + path + "\": " + std::string(error));
}

} // namespace

QCoro::Task<std::vector<ScenarioDefinition>> loadBattleScenarioCatalog() {
    std::vector<ScenarioDefinition> battles;
    try {
        const AssetBundle& bundle = AssetBundle::instance();
        for (const std::string& path : bundle.list(std::string(kBattleFolder))) {
            if (!isBattleFile(path)) {
                continue;
            }
            try {
                battles.push_back(readBattleFile(bundle, path));
            } catch (const JsonTextError& error) {
                // The line names the file already.
                logSkipped(path, error.problem());
            } catch (const std::exception& error) {
                logSkipped(path, error.what());
            }
        }
    } catch (const std::exception&) {
        // The manifest could not be listed: what was gathered so far is the catalog.
    }
    co_return battles;
}

} // namespace zd
