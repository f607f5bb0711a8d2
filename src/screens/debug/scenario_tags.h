#pragma once

// The scenario browser's rules, kept apart from its widgets: the small tags a scenario carries,
// the look of each tag and category, the filter and the grouping into sections.

#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <QRgb>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace zd {

enum class ScenarioTag { battlePhase, mainPhase, aiActive, scriptedAI, hasItems, hasSockets, hasUnits, sandbox };

inline constexpr std::array<ScenarioTag, 8> kAllScenarioTags{
    ScenarioTag::battlePhase, ScenarioTag::mainPhase,  ScenarioTag::aiActive, ScenarioTag::scriptedAI,
    ScenarioTag::hasItems,    ScenarioTag::hasSockets, ScenarioTag::hasUnits, ScenarioTag::sandbox};

// How a tag or a category is drawn: its text, Material glyph and colour.
struct ScenarioLook {
    std::string label;
    char16_t icon = 0;
    QRgb color = 0;
};

ScenarioLook scenarioTagLook(ScenarioTag tag);
// Eight category texts have a look of their own (matched exactly, case and all); every other
// text is teal with the flask.
ScenarioLook scenarioCategoryLook(const std::string& category);

// The tags of a scenario, in the order its rules are applied: the start phase (exactly one of
// battlePhase and mainPhase), at most one of scriptedAI and aiActive, then items, sockets, units
// and sandbox.
std::vector<ScenarioTag> getScenarioTags(const ScenarioDefinition& scenario);

// What the browser narrows the list by.
struct ScenarioFilter {
    // Matched as typed (not trimmed, not split), without regard to letter case, in the name,
    // the description or the id.
    std::string searchText;
    std::optional<std::string> category;
    std::set<ScenarioTag> tags; // every one must be carried

    bool isActive() const { return !searchText.empty() || category.has_value() || !tags.empty(); }
    bool matches(const ScenarioDefinition& scenario) const;
};

// The scenarios of the list that pass the filter, in list order.
std::vector<const ScenarioDefinition*> filterScenarios(const std::vector<ScenarioDefinition>& scenarios,
                                                       const ScenarioFilter& filter);

struct ScenarioSection {
    std::string category;
    std::vector<const ScenarioDefinition*> scenarios; // in list order
};

// The shown scenarios by category. Sections are made in the order their category first occurs
// and are returned in the reverse of that order, so the category met last leads.
std::vector<ScenarioSection> groupScenarioSections(const std::vector<const ScenarioDefinition*>& shown);

} // namespace zd
