/*
 * Turns combat conditions into JSON and display text, reads them back from JSON, and picks one out
 * of an effect's value map. Reading goes field by field through two typed helpers that share one
 * error string, and the first value of the wrong kind ends it. Reader and writer use the same key
 * constants, so a key changed there changes on both sides. combatConditionOfEffect sits on top of
 * fromJson and turns its error text into a log line and a flag, so callers handle no exception for
 * a badly typed field.
 */
#include "game/core/models/combat_condition.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string_view>
#include <vector>

namespace zd {

namespace {

constexpr std::string_view kTargetKarma = "target_karma";
constexpr std::string_view kTargetType = "target_type";
constexpr std::string_view kTargetSubtype = "target_subtype";
constexpr std::string_view kTargetMinHp = "target_min_hp_percent";
constexpr std::string_view kTargetMaxHp = "target_max_hp_percent";
constexpr std::string_view kTargetHasStatus = "target_has_status";
constexpr std::string_view kTargetNotStatus = "target_not_status";

// Folds an absent key and an explicit null into one nullptr, so both read as "not set". The
// pointer refers into json and is good only while that document lives unchanged.
const Json* presentValue(const Json& json, std::string_view key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// True means "no error", not "found": an absent key returns true and leaves out untouched. Only a
// value of another kind fails, with a text such as "target_karma: expected a string, found
// number".
bool readString(const Json& json, std::string_view key, std::optional<std::string>& out, std::string& error) {
    const Json* value = presentValue(json, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        error = std::string(key) + ": expected a string, found " + value->type_name();
        return false;
    }
    out = value->get<std::string>();
    return true;
}

// Integers pass as well as fractions, so 1 is read as 1.0, but a quoted "0.5" is refused.
bool readNumber(const Json& json, std::string_view key, std::optional<double>& out, std::string& error) {
    const Json* value = presentValue(json, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_number()) {
        error = std::string(key) + ": expected a number, found " + value->type_name();
        return false;
    }
    out = value->get<double>();
    return true;
}

// x 100, truncated; the small nudge keeps 0.29 from printing as 28.
int64_t percentOf(double fraction) { return static_cast<int64_t>(std::trunc(fraction * 100.0 + 1e-9)); }

} // namespace

std::optional<CombatCondition> CombatCondition::fromJson(const Json& json, std::string* error) {
    std::string problem;
    CombatCondition condition;
    bool ok = json.is_object();
    if (!ok) {
        problem = std::string("expected an object, found ") + json.type_name();
    }
    // Each step runs only while ok still holds, so problem keeps the first failure and a document
    // that is not an object is never searched for keys.
    ok = ok && readString(json, kTargetKarma, condition.targetKarma, problem);
    ok = ok && readString(json, kTargetType, condition.targetType, problem);
    ok = ok && readString(json, kTargetSubtype, condition.targetSubtype, problem);
    ok = ok && readNumber(json, kTargetMinHp, condition.targetMinHpPercent, problem);
    ok = ok && readNumber(json, kTargetMaxHp, condition.targetMaxHpPercent, problem);
    ok = ok && readString(json, kTargetHasStatus, condition.targetHasStatus, problem);
    ok = ok && readString(json, kTargetNotStatus, condition.targetNotStatus, problem);
    if (!ok) {
        if (error != nullptr) {
            *error = problem;
        }
        // Fields read before the failure are dropped with the local condition; the caller never
        // gets a half-filled one.
        return std::nullopt;
    }
    return condition;
}

Json CombatCondition::toJson() const {
    Json json = Json::object();
    // Generic because the fields are optional strings and optional doubles; an unset one writes no
    // key at all, not a null.
    auto put = [&json](std::string_view key, const auto& field) {
        if (field) {
            json[std::string(key)] = *field;
        }
    };
    put(kTargetKarma, targetKarma);
    put(kTargetType, targetType);
    put(kTargetSubtype, targetSubtype);
    put(kTargetMinHp, targetMinHpPercent);
    put(kTargetMaxHp, targetMaxHpPercent);
    put(kTargetHasStatus, targetHasStatus);
    put(kTargetNotStatus, targetNotStatus);
    return json;
}

std::string CombatCondition::toString() const {
    std::vector<std::string> parts;
    if (targetKarma) {
        parts.push_back("vs " + *targetKarma + " karma");
    }
    if (targetType) {
        parts.push_back("vs " + *targetType);
    }
    if (targetSubtype) {
        parts.push_back("vs " + *targetSubtype);
    }
    // A bound is stored as a fraction and shown as a whole percent, cut and not rounded: 0.5 gives
    // "50%", 0.125 gives "12%".
    if (targetMinHpPercent) {
        parts.push_back("target HP >= " + std::to_string(percentOf(*targetMinHpPercent)) + "%");
    }
    if (targetMaxHpPercent) {
        parts.push_back("target HP <= " + std::to_string(percentOf(*targetMaxHpPercent)) + "%");
    }
    if (targetHasStatus) {
        parts.push_back("target has " + *targetHasStatus);
    }
    if (targetNotStatus) {
        parts.push_back("target not " + *targetNotStatus);
    }
    if (parts.empty()) {
        return "always";
    }
    // front() needs at least one part, which the return above ensures; starting from it keeps a
    // separator from leading the text.
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        text += ", " + parts[i];
    }
    return text;
}

std::optional<CombatCondition> combatConditionOfEffect(const Json& valueMap, bool* malformed) {
    // Cleared before the early returns, so an old value in the caller's variable cannot pass for a
    // malformed condition.
    if (malformed != nullptr) {
        *malformed = false;
    }
    if (!valueMap.is_object()) {
        return std::nullopt;
    }
    const Json* source = presentValue(valueMap, "combat_condition");
    // The second spelling is tried only when the first is absent or null. A malformed value under
    // the first is reported, not replaced by the second.
    if (source == nullptr) {
        source = presentValue(valueMap, "combatCondition");
    }
    if (source == nullptr) {
        return std::nullopt;
    }
    std::string error;
    auto condition = CombatCondition::fromJson(*source, &error);
    if (!condition) {
        logTagged("CombatCondition", "Ignoring malformed combat condition: " + error);
        if (malformed != nullptr) {
            *malformed = true;
        }
    }
    return condition;
}

} // namespace zd
