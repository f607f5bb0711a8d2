#pragma once

// The small language around the story's variables: substitution of variables, the player's name
// and pronouns into shown texts; set-variable expressions ("gold += 5"); conditions
// ("trust >= 3"); and the catalogue of declared variables with their defaults and bounds.

#include "game/story/insertion_ordered.h"
#include "game/story/story_state.h"
#include "models/json_value.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <utility>

class QRegularExpression;

namespace zd {

// The pronoun forms for the player's gender.
struct PronounSet {
    std::string subject;
    std::string object;
    std::string possessiveDeterminer;
    std::string possessivePronoun;
    std::string reflexive;
    bool operator==(const PronounSet&) const = default;
};

// The three patterns, built once on first use. A reference: "${name}", "$name" or "{name}".
const QRegularExpression& refRe();
// "name += 5", "name -= 2.5", "name = -3".
const QRegularExpression& setVarRe();
// "name", "name >= 3", "name != 1.5".
const QRegularExpression& varCondRe();

// The text with every reference that resolves replaced, left to right; the others stay as
// written. A text without "$" and "{" comes back untouched. variables: the story state's object.
std::string substituteVars(const std::string& text, const Json& variables);
// The reference's text: the player's name, gender or a pronoun, else the variable under the name
// as written or in lower case; nothing when none is held. A name that begins with a capital
// capitalises the result.
std::optional<std::string> resolveReference(const std::string& name, const Json& variables);
PronounSet pronounsFor(const Json& variables);

// The variable and its new value; nothing when the expression is malformed.
std::optional<std::pair<std::string, StoryNumber>> parseSetVar(const std::string& expression,
                                                               const StoryVarLookup& getVar);
// False when the expression is malformed.
bool evaluateVarExpression(const std::string& expression, const StoryVarLookup& getVar);

// One declared variable.
struct StoryVariableDef {
    // A default value of 0.
    StoryVariableDef();

    std::string id;
    // Carried, not interpreted.
    std::string type = "integer";
    // Written into the story state at playback start when the variable is not set yet.
    JsonValue defaultValue;
    // None: no bound on that side.
    std::optional<StoryNumber> min;
    std::optional<StoryNumber> max;

    // One catalogue entry; throws StoryScriptError naming the key's path.
    static StoryVariableDef fromJson(const Json& json, const std::string& path = {});
    bool operator==(const StoryVariableDef&) const = default;
};

// The declared variables, read once per process from "assets/story/world/variables.json".
class StoryVariablesCatalog {
public:
    static constexpr const char* kAsset = "assets/story/world/variables.json";

    static StoryVariablesCatalog& instance();
    // Empty and not loaded again, as at process start (tests).
    static void resetForTesting();

    // Reads the catalogue the first time; later calls return at once. A failure is printed and
    // leaves the catalogue empty; it still counts as loaded.
    QCoro::Task<void> ensureLoaded();
    bool isLoaded() const { return m_loaded; }

    // Fills the catalogue from a decoded catalogue object, skipping and printing malformed
    // entries; a later entry of an id replaces the earlier. The error when "variables" is not a
    // list, which leaves the catalogue empty. Marks the catalogue loaded when it is filled.
    std::optional<std::string> loadFromMap(const Json& map);

    // Every declared id with its default, in catalogue order.
    Json defaults() const;
    // The value within the variable's bounds; unchanged for an undeclared id.
    StoryNumber clamp(const std::string& id, StoryNumber value) const;

    const InsertionOrderedMap<StoryVariableDef>& definitions() const { return m_definitions; }

private:
    StoryVariablesCatalog() = default;

    InsertionOrderedMap<StoryVariableDef> m_definitions;
    bool m_loaded = false;
};

} // namespace zd
