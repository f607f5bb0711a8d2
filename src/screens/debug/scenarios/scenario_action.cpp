/*
 * Converts scripted scenario actions between JSON and their C++ form, and compares, prints and
 * creates them. Reading goes through JsonFields, which also supplies the path for error messages;
 * optional fields that are absent stay unset and are left out again on writing. An action may hold
 * a condition and a fallback action, which is itself a full action, so reading, writing and
 * comparing recurse along that chain. A new field has to be added to fromJson, toJson and
 * operator== together, or it is lost or ignored in one of them.
 */
#include "screens/debug/scenarios/scenario_action.h"

#include "models/json_integer_literal.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <utility>

namespace zd {

namespace {

// Serves both directions, enum to name and name to enum, so the names are part of the JSON format
// and renaming one changes how existing data is read. The array size must equal the number of
// rows: a larger size would add rows with an empty name, which an empty string would then match.
constexpr std::array<std::pair<ScenarioActionType, std::string_view>, 10> kActionTypeNames{{
    {ScenarioActionType::move, "move"},
    {ScenarioActionType::attack, "attack"},
    {ScenarioActionType::castCard, "castCard"},
    {ScenarioActionType::equipItem, "equipItem"},
    {ScenarioActionType::useItem, "useItem"},
    {ScenarioActionType::socketCard, "socketCard"},
    {ScenarioActionType::castFromSocket, "castFromSocket"},
    {ScenarioActionType::endPhase, "endPhase"},
    {ScenarioActionType::pass, "pass"},
    {ScenarioActionType::wait, "wait"},
}};

constexpr std::array<std::pair<ScenarioTargetType, std::string_view>, 9> kTargetTypeNames{{
    {ScenarioTargetType::fixed, "fixed"},
    {ScenarioTargetType::enemyChampion, "enemyChampion"},
    {ScenarioTargetType::adjacentEnemy, "adjacentEnemy"},
    {ScenarioTargetType::closestEnemy, "closestEnemy"},
    {ScenarioTargetType::enemyCastle, "enemyCastle"},
    {ScenarioTargetType::closestAlly, "closestAlly"},
    {ScenarioTargetType::myChampion, "myChampion"},
    {ScenarioTargetType::lowestHpEnemy, "lowestHpEnemy"},
    {ScenarioTargetType::highestThreatEnemy, "highestThreatEnemy"},
}};

template <typename E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [entry, name] : names) {
        if (entry == value) {
            return name;
        }
    }
    // A value without a row gives an empty view rather than an error, so a new enumerator needs
    // its row in the table.
    return {};
}

template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view name) {
    // The match is exact and case-sensitive: "castCard" is found, "castcard" is not.
    for (const auto& [entry, entryName] : names) {
        if (entryName == name) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> optionalIntegerLiteral(const cardjson::JsonFields& fields, std::string_view key) {
    const Json* value = fields.find(key);
    // The explicit std::optional gives both branches a common type; a bare integer and
    // std::nullopt have none.
    return value ? std::optional(cardjson::readIntegerLiteral(*value, fields.pathOf(key))) : std::nullopt;
}

std::optional<Position> optionalActionPos(const cardjson::JsonFields& fields, std::string_view key) {
    const Json* value = fields.find(key);
    return value ? std::optional(actionPosFromJson(*value, fields.pathOf(key))) : std::nullopt;
}

template <typename T> void writeActionField(Json& out, const char* key, const std::optional<T>& value) {
    if (value) {
        // An unset value writes no key at all, not a null, which matches the readers that turn an
        // absent key into an unset field.
        out[key] = *value;
    }
}

void writeActionPos(Json& out, const char* key, const std::optional<Position>& value) {
    if (value) {
        out[key] = actionPosToJson(*value);
    }
}

} // namespace

std::string_view toString(ScenarioActionType value) { return nameOf(kActionTypeNames, value); }
std::string_view toString(ScenarioTargetType value) { return nameOf(kTargetTypeNames, value); }

std::optional<ScenarioActionType> scenarioActionTypeFromName(std::string_view name) {
    return valueOf(kActionTypeNames, name);
}

std::optional<ScenarioTargetType> scenarioTargetTypeFromName(std::string_view name) {
    return valueOf(kTargetTypeNames, name);
}

int scenarioCellIndex(int64_t value, const std::string& path) {
    // The check must precede the cast, which could not keep a larger value: with a 32-bit int,
    // 3000000000 is reported instead of turning into another cell. Negative numbers in the int
    // range pass, since the size of the board is not known here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        cardjson::fail(path, "cell index " + std::to_string(value) + " is out of range");
    }
    return static_cast<int>(value);
}

Position actionPosFromJson(const Json& json, const std::string& path) {
    // Unlike the optional fields around it, a position needs both row and col once it is present.
    const cardjson::JsonFields fields(json, path);
    const int row = scenarioCellIndex(cardjson::readIntegerLiteral(fields.required("row"), fields.pathOf("row")),
                                      fields.pathOf("row"));
    const int col = scenarioCellIndex(cardjson::readIntegerLiteral(fields.required("col"), fields.pathOf("col")),
                                      fields.pathOf("col"));
    return {row, col};
}

Json actionPosToJson(const Position& position) {
    Json json = Json::object();
    // The reader looks fields up by key, so col before row here does not affect reading back,
    // whereas Position itself takes the row first.
    json["col"] = position.col;
    json["row"] = position.row;
    return json;
}

ScenarioCondition ScenarioCondition::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    ScenarioCondition condition;
    // An empty object gives a condition with no field set. The HP and flow limits stay 64-bit as
    // read, and requiredPhase is kept as text without being matched against the phases.
    condition.unitAtPosition = optionalActionPos(fields, "unitAtPosition");
    condition.minHp = optionalIntegerLiteral(fields, "minHp");
    condition.maxHp = optionalIntegerLiteral(fields, "maxHp");
    condition.targetExists = optionalActionPos(fields, "targetExists");
    condition.requiredPhase = fields.optionalString("requiredPhase");
    condition.minFlow = optionalIntegerLiteral(fields, "minFlow");
    return condition;
}

Json ScenarioCondition::toJson() const {
    Json json = Json::object();
    writeActionPos(json, "unitAtPosition", unitAtPosition);
    writeActionField(json, "minHp", minHp);
    writeActionField(json, "maxHp", maxHp);
    writeActionPos(json, "targetExists", targetExists);
    writeActionField(json, "requiredPhase", requiredPhase);
    writeActionField(json, "minFlow", minFlow);
    return json;
}

ScenarioAction ScenarioAction::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    ScenarioAction action;
    if (auto type = fields.optionalString("type")) {
        // A name missing from the table becomes pass, so "Move" with a capital yields an action
        // that passes, and writing it back stores "pass". An absent type keeps the member's
        // default instead.
        action.type = scenarioActionTypeFromName(*type).value_or(ScenarioActionType::pass);
    }
    action.unitId = fields.optionalString("unitId");
    action.unitInstanceId = fields.optionalString("unitInstanceId");
    action.unitAtPosition = optionalActionPos(fields, "unitAtPosition");
    action.cardId = fields.optionalString("cardId");
    action.targetPosition = optionalActionPos(fields, "targetPosition");
    if (auto targetType = fields.optionalString("targetType")) {
        // An unknown name becomes fixed, while an absent one leaves targetType unset. toString
        // treats the two alike, but operator== tells them apart.
        action.targetType = scenarioTargetTypeFromName(*targetType).value_or(ScenarioTargetType::fixed);
    }
    action.targetUnitId = fields.optionalString("targetUnitId");
    action.manifest = fields.optionalString("manifest");
    action.socketSlot = optionalIntegerLiteral(fields, "socketSlot");
    action.waitMs = optionalIntegerLiteral(fields, "waitMs");
    if (const Json* condition = fields.find("condition")) {
        action.condition = ScenarioCondition::fromJson(*condition, fields.pathOf("condition"));
    }
    if (const Json* fallback = fields.find("fallbackAction")) {
        // An action cannot contain itself by value, so the fallback sits behind a pointer. Copies
        // of an action share it, and const keeps one copy from changing it for the others. The
        // extended path lets an error name the nested level.
        action.fallbackAction =
            std::make_shared<const ScenarioAction>(fromJson(*fallback, fields.pathOf("fallbackAction")));
    }
    action.label = fields.optionalString("label");
    return action;
}

Json ScenarioAction::toJson() const {
    Json json = Json::object();
    // The zd:: is needed because the member toString would otherwise hide the free function.
    json["type"] = std::string(zd::toString(type));
    writeActionField(json, "unitId", unitId);
    writeActionField(json, "unitInstanceId", unitInstanceId);
    writeActionPos(json, "unitAtPosition", unitAtPosition);
    writeActionField(json, "cardId", cardId);
    writeActionPos(json, "targetPosition", targetPosition);
    if (targetType) {
        json["targetType"] = std::string(zd::toString(*targetType));
    }
    writeActionField(json, "targetUnitId", targetUnitId);
    writeActionField(json, "manifest", manifest);
    writeActionField(json, "socketSlot", socketSlot);
    writeActionField(json, "waitMs", waitMs);
    if (condition) {
        json["condition"] = condition->toJson();
    }
    if (fallbackAction) {
        json["fallbackAction"] = fallbackAction->toJson();
    }
    writeActionField(json, "label", label);
    return json;
}

bool ScenarioAction::operator==(const ScenarioAction& other) const {
    // Comparing the pointers alone would make two actions read from the same JSON unequal, since
    // each read allocates its own fallback. Equal pointers, both null included, settle it at once;
    // otherwise both must exist and their contents match, down the whole chain.
    const bool sameFallback = fallbackAction == other.fallbackAction ||
                              (fallbackAction && other.fallbackAction && *fallbackAction == *other.fallbackAction);
    return sameFallback && type == other.type && unitId == other.unitId && unitInstanceId == other.unitInstanceId &&
           unitAtPosition == other.unitAtPosition && cardId == other.cardId && targetPosition == other.targetPosition &&
           targetType == other.targetType && targetUnitId == other.targetUnitId && manifest == other.manifest &&
           socketSlot == other.socketSlot && waitMs == other.waitMs && condition == other.condition &&
           label == other.label;
}

std::string ScenarioAction::toString() const {
    // A short form that omits unitInstanceId, targetUnitId, socketSlot, the condition and the
    // fallback, so unequal actions can print the same text. An action made by pass("Hold") prints
    // as ScenarioAction(pass "Hold").
    std::string text = "ScenarioAction(" + std::string(zd::toString(type));
    if (label) {
        text += " \"" + *label + "\"";
    }
    if (unitId) {
        text += ", unit: " + *unitId;
    }
    if (unitAtPosition) {
        text += ", unitAt: " + unitAtPosition->toString();
    }
    if (cardId) {
        text += ", card: " + *cardId;
    }
    // The position is printed only for a fixed or unset target type; with any other type it is
    // left out even if it is set.
    if (!targetType || *targetType == ScenarioTargetType::fixed) {
        if (targetPosition) {
            text += ", target: " + targetPosition->toString();
        }
    } else {
        text += ", targetType: " + std::string(zd::toString(*targetType));
    }
    if (manifest) {
        text += ", manifest: " + *manifest;
    }
    if (waitMs) {
        text += ", wait: " + std::to_string(*waitMs) + "ms";
    }
    return text + ")";
}

ScenarioAction ScenarioAction::pass(std::string label) {
    ScenarioAction action;
    action.type = ScenarioActionType::pass;
    action.label = std::move(label);
    return action;
}

ScenarioAction ScenarioAction::attackDynamic(std::string label, ScenarioTargetType targetType,
                                             std::optional<std::string> manifest, std::optional<std::string> unitId) {
    ScenarioAction action;
    action.type = ScenarioActionType::attack;
    // Names a rule for finding the target instead of a cell, so targetPosition is not set. Without
    // a unitId the action does not say which unit attacks.
    action.targetType = targetType;
    action.label = std::move(label);
    action.manifest = std::move(manifest);
    action.unitId = std::move(unitId);
    return action;
}

ScenarioAction ScenarioAction::attack(Position target) {
    ScenarioAction action;
    action.type = ScenarioActionType::attack;
    // The unit and the manifest are fixed, so this shortcut and move below fit only scripts for
    // this hero; attackDynamic takes both as arguments.
    action.unitId = "hero_king_clubs";
    action.targetPosition = target;
    action.manifest = "crush";
    action.label = "Attack with crush";
    return action;
}

ScenarioAction ScenarioAction::move(Position target) {
    ScenarioAction action;
    action.type = ScenarioActionType::move;
    action.unitId = "hero_king_clubs";
    action.targetPosition = target;
    action.label = "Move to attack range";
    return action;
}

} // namespace zd
