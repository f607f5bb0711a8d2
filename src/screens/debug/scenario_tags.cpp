/*
 * Works out a scenario's tags from its data, gives tags and categories their icon and colour, and
 * narrows and groups a list for display. Nothing is kept between calls: getScenarioTags derives
 * the tags anew, and ScenarioFilter::matches uses it for its tag test. A caller runs
 * filterScenarios first and passes the result to groupScenarioSections. Both results hold plain
 * pointers into the vector that was filtered, so that vector must stay alive and unchanged while
 * they are in use.
 */
#include "screens/debug/scenario_tags.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QString>

#include <algorithm>

namespace zd {

namespace {

using namespace MaterialColors;

// Only text is lowercased here. The needle must come in lowercase already, since a capital in it
// could not match.
bool scenarioTagTextHas(const std::string& text, const std::string& lowerNeedle) {
    return QString::fromStdString(text).toLower().contains(QString::fromStdString(lowerNeedle));
}

} // namespace

ScenarioLook scenarioTagLook(ScenarioTag tag) {
    switch (tag) {
    case ScenarioTag::battlePhase:
        return {"Battle Phase", MaterialIcons::flashOn, red.primary()};
    case ScenarioTag::mainPhase:
        return {"Main Phase", MaterialIcons::playArrow, blue.primary()};
    case ScenarioTag::aiActive:
        return {"AI Active", MaterialIcons::smartToy, orange.primary()};
    case ScenarioTag::scriptedAI:
        return {"Scripted AI", MaterialIcons::code, cyan.primary()};
    case ScenarioTag::hasItems:
        return {"Has Items", MaterialIcons::backpack, brown.primary()};
    case ScenarioTag::hasSockets:
        return {"Has Sockets", MaterialIcons::stars, purple.primary()};
    case ScenarioTag::hasUnits:
        return {"Has Units", MaterialIcons::groups, green.primary()};
    case ScenarioTag::sandbox:
        return {"Sandbox", MaterialIcons::science, teal.primary()};
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return {"Sandbox", MaterialIcons::science, teal.primary()};
}

ScenarioLook scenarioCategoryLook(const std::string& category) {
    struct Row {
        const char* text;
        char16_t icon;
        QRgb color;
    };
    static const Row rows[] = {
        {"Multi-Attack", MaterialIcons::flashOn, orange.primary()},
        {"Combat", MaterialIcons::sportsMartialArts, red.primary()},
        {"Spells", MaterialIcons::autoFixHigh, purple.primary()},
        {"Movement", MaterialIcons::directionsWalk, blue.primary()},
        {"Item System", MaterialIcons::backpack, brown.primary()},
        {"Scripted AI", MaterialIcons::smartToy, cyan.primary()},
        {"Sockets", MaterialIcons::stars, deepPurple.primary()},
        {"Battle Abilities", MaterialIcons::bolt, amber.primary()},
    };
    for (const Row& row : rows) {
        if (category == row.text) {
            return {category, row.icon, row.color};
        }
    }
    // An unlisted category still keeps its own text as the label; only icon and colour fall back.
    return {category, MaterialIcons::science, teal.primary()};
}

std::vector<ScenarioTag> getScenarioTags(const ScenarioDefinition& scenario) {
    std::vector<ScenarioTag> tags;
    // The phase's text form is "GamePhase." and its value name.
    const bool battle = std::string(toString(scenario.startPhase)).find("battle") != std::string::npos;
    // Pushed first and without condition, so the result is not empty and front() tells the phase.
    // The card painter relies on this.
    tags.push_back(battle ? ScenarioTag::battlePhase : ScenarioTag::mainPhase);

    // When settings are present they decide alone: the scripted flag wins, then a player 2
    // personality. aiEnabled counts only without settings.
    if (scenario.aiSettings && scenario.aiSettings->useScriptedAI) {
        tags.push_back(ScenarioTag::scriptedAI);
    } else if (scenario.aiSettings ? scenario.aiSettings->player2PersonalityId.has_value() : scenario.aiEnabled) {
        tags.push_back(ScenarioTag::aiActive);
    }

    const bool unitItems = std::any_of(scenario.boardUnits.begin(), scenario.boardUnits.end(),
                                       [](const ScenarioUnit& unit) { return !unit.equippedItemIds.empty(); });
    // A prefix test: "item_sword" counts, "my_item_" does not.
    const bool handItems = std::any_of(scenario.playerHandCardIds.begin(), scenario.playerHandCardIds.end(),
                                       [](const std::string& id) { return id.rfind("item_", 0) == 0; });
    if (unitItems || handItems) {
        tags.push_back(ScenarioTag::hasItems);
    }
    if (!scenario.socketedCards.empty()) {
        tags.push_back(ScenarioTag::hasSockets);
    }
    if (!scenario.boardUnits.empty()) {
        tags.push_back(ScenarioTag::hasUnits);
    }
    if (scenario.neverComplete) {
        tags.push_back(ScenarioTag::sandbox);
    }
    return tags;
}

// The conditions are joined by "and", and an unset one lets everything through, so an empty filter
// matches every scenario.
bool ScenarioFilter::matches(const ScenarioDefinition& scenario) const {
    if (!searchText.empty()) {
        const std::string needle = QString::fromStdString(searchText).toLower().toStdString();
        if (!scenarioTagTextHas(scenario.name, needle) && !scenarioTagTextHas(scenario.description, needle) &&
            !scenarioTagTextHas(scenario.id, needle)) {
            return false;
        }
    }
    if (category && scenario.category != *category) {
        return false;
    }
    if (!tags.empty()) {
        // The tags are derived only when a tag is asked for and the text and category tests have
        // passed.
        const std::vector<ScenarioTag> carried = getScenarioTags(scenario);
        for (ScenarioTag tag : tags) {
            if (std::find(carried.begin(), carried.end(), tag) == carried.end()) {
                return false;
            }
        }
    }
    return true;
}

std::vector<const ScenarioDefinition*> filterScenarios(const std::vector<ScenarioDefinition>& scenarios,
                                                       const ScenarioFilter& filter) {
    std::vector<const ScenarioDefinition*> shown;
    for (const ScenarioDefinition& scenario : scenarios) {
        if (filter.matches(scenario)) {
            shown.push_back(&scenario);
        }
    }
    return shown;
}

// Categories met in the order A, B, A, C give the sections C, B, A, with both A scenarios in one
// section.
std::vector<ScenarioSection> groupScenarioSections(const std::vector<const ScenarioDefinition*>& shown) {
    std::vector<ScenarioSection> sections;
    for (const ScenarioDefinition* scenario : shown) {
        auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const ScenarioSection& section) { return section.category == scenario->category; });
        if (found == sections.end()) {
            sections.push_back({scenario->category, {scenario}});
        } else {
            found->scenarios.push_back(scenario);
        }
    }
    // Turns round the sections only; the scenarios inside them keep their order.
    std::reverse(sections.begin(), sections.end());
    return sections;
}

} // namespace zd
