/*
 * Builds shields, runs them down phase by phase and writes them out as text or JSON. The three
 * factories share makeShield, which fills in the whole shield; after that its type decides what
 * tickBattlePhase counts down and what durationDisplay shows. A tick only reports that the shield
 * has expired, and taking it off the unit is left to the caller.
 */
#include "game/core/models/shield_instance.h"

#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zd {

std::string_view toString(ShieldType value) {
    switch (value) {
    case ShieldType::decaying:
        return "decaying";
    case ShieldType::timed:
        return "timed";
    case ShieldType::permanent:
        return "permanent";
    }
    // Only a value outside the enumerators gets here; it reads as permanent, in line with
    // tickBattlePhase and durationDisplay, which treat it the same way.
    return "permanent";
}

std::string generateShieldId() { return generateTimeStampedId("shield_"); }

bool ShieldInstance::tickBattlePhase() {
    switch (type) {
    case ShieldType::permanent:
        return false;
    case ShieldType::timed:
        // A timed shield with no duration set never runs out, and durationDisplay shows it as ∞.
        if (!remainingDuration) {
            return false;
        }
        *remainingDuration -= 1;
        // The count is lowered before the test: a duration of 2 gives false, then true at 0, while
        // one created with 0 drops to -1 and expires on its first tick.
        return *remainingDuration <= 0;
    case ShieldType::decaying:
        // Decay eats the same pool that absorbs damage, so a shield of 3 left unhurt expires on
        // its third tick; maxValue stays 3.
        currentValue -= 1;
        return currentValue <= 0;
    }
    return false;
}

bool ShieldInstance::absorbs(std::string_view manifest) const {
    // An unset filter accepts everything, but a filter that is set and empty accepts nothing,
    // since listContains is false for an empty list.
    return !manifestFilter || listContains(*manifestFilter, manifest);
}

bool ShieldInstance::hasBonuses() const {
    return !grantedStats.empty() || !grantedManifestAtk.empty() || !grantedManifestDef.empty() ||
           !grantedAbilities.empty();
}

std::string ShieldInstance::durationDisplay() const {
    switch (type) {
    case ShieldType::permanent:
        return "Permanent";
    case ShieldType::decaying:
        return formatNumber(currentValue) + " (decays)";
    case ShieldType::timed:
        return remainingDuration ? formatNumber(*remainingDuration) + " phases" : std::string("∞");
    }
    return "Permanent";
}

std::string ShieldInstance::toString() const {
    std::string filter = "universal";
    // A filter of fire and ice prints as fire+ice; one that is set but empty leaves the brackets
    // empty.
    if (manifestFilter) {
        filter.clear();
        for (const auto& manifest : *manifestFilter) {
            if (!filter.empty()) {
                filter += "+";
            }
            filter += manifest;
        }
    }
    // The zd:: is needed: inside the struct the member toString hides the free function.
    return "Shield(" + id + ": " + formatNumber(currentValue) + "/" + formatNumber(maxValue) + " " +
           std::string(zd::toString(type)) + " [" + filter + "])";
}

ShieldInstance ShieldInstance::copyForFog() const {
    // All members are values: a member-wise copy shares nothing with the live shield.
    return *this;
}

Json ShieldInstance::toJson() const {
    Json json = Json::object();
    auto optionalValue = [](const auto& field) -> Json { return field ? Json(*field) : Json(nullptr); };
    json["id"] = id;
    json["type"] = std::string(zd::toString(type));
    json["currentValue"] = currentValue;
    json["maxValue"] = maxValue;
    json["remainingDuration"] = optionalValue(remainingDuration);
    json["manifestFilter"] = optionalValue(manifestFilter);
    json["appliedBattlePhase"] = appliedBattlePhase;
    json["sourceCardId"] = optionalValue(sourceCardId);
    json["displayName"] = optionalValue(displayName);
    if (!grantedStats.empty()) {
        json["grantedStats"] = statMapToJson(grantedStats);
    }
    if (!grantedManifestAtk.empty()) {
        json["grantedManifestAtk"] = statMapToJson(grantedManifestAtk);
    }
    if (!grantedManifestDef.empty()) {
        json["grantedManifestDef"] = statMapToJson(grantedManifestDef);
    }
    if (!grantedAbilities.empty()) {
        json["grantedAbilities"] = grantedAbilities;
    }
    return json;
}

namespace {

// The options come by value and are moved on at each step, so lists and maps handed over in a
// temporary are not copied on the way into the shield.
ShieldInstance makeShield(ShieldType type, int64_t value, int64_t appliedBattlePhase, std::optional<int64_t> duration,
                          ShieldOptions options) {
    ShieldInstance shield;
    shield.id = generateShieldId();
    shield.type = type;
    shield.currentValue = value;
    shield.maxValue = value;
    shield.remainingDuration = duration;
    shield.manifestFilter = std::move(options.manifestFilter);
    shield.appliedBattlePhase = appliedBattlePhase;
    shield.sourceCardId = std::move(options.sourceCardId);
    shield.displayName = std::move(options.displayName);
    shield.grantedStats = std::move(options.grantedStats);
    shield.grantedManifestAtk = std::move(options.grantedManifestAtk);
    shield.grantedManifestDef = std::move(options.grantedManifestDef);
    shield.grantedAbilities = std::move(options.grantedAbilities);
    return shield;
}

} // namespace

ShieldInstance createPermanentShield(int64_t value, int64_t appliedBattlePhase, ShieldOptions options) {
    return makeShield(ShieldType::permanent, value, appliedBattlePhase, std::nullopt, std::move(options));
}

ShieldInstance createTimedShield(int64_t value, int64_t appliedBattlePhase, int64_t duration, ShieldOptions options) {
    return makeShield(ShieldType::timed, value, appliedBattlePhase, duration, std::move(options));
}

ShieldInstance createDecayingShield(int64_t value, int64_t appliedBattlePhase, ShieldOptions options) {
    return makeShield(ShieldType::decaying, value, appliedBattlePhase, std::nullopt, std::move(options));
}

} // namespace zd
