/*
 * Implements the record of one buff or debuff: its stacks, its countdown, its stat modifiers, its
 * display text and its JSON form. The enum names produced here are also the strings written to
 * JSON. Stacks feed the effective modifiers, while the duration mode decides whether a turn tick
 * counts down and how the remaining time is shown. Nothing here removes an expired record; the
 * tick only reports expiry to its caller.
 */
#include "game/core/models/buff_debuff_instance.h"

#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

std::string_view toString(BuffDebuffType value) {
    switch (value) {
    case BuffDebuffType::buff:
        return "buff";
    case BuffDebuffType::debuff:
        return "debuff";
    }
    // Reached only by a value outside the enumerators, since the switch handles each of them.
    return "buff";
}

std::string_view toString(BuffDebuffCategory value) {
    switch (value) {
    case BuffDebuffCategory::physical:
        return "physical";
    case BuffDebuffCategory::spiritual:
        return "spiritual";
    case BuffDebuffCategory::magical:
        return "magical";
    case BuffDebuffCategory::poison:
        return "poison";
    case BuffDebuffCategory::disease:
        return "disease";
    case BuffDebuffCategory::curse:
        return "curse";
    }
    return "physical";
}

std::string_view toString(DurationMode value) {
    switch (value) {
    case DurationMode::permanent:
        return "permanent";
    case DurationMode::turnBased:
        return "turnBased";
    case DurationMode::battleBased:
        return "battleBased";
    case DurationMode::endOfTurn:
        return "endOfTurn";
    case DurationMode::untilAction:
        return "untilAction";
    case DurationMode::stacking:
        return "stacking";
    }
    return "permanent";
}

std::string generateBuffDebuffId() { return generateTimeStampedId("bd_"); }

// Returns true only when the count really grew. With 3 stacks and a maximum of 5, adding 4 gives 5
// and true; adding more after that gives false. Without a maximum the count grows freely.
bool BuffDebuffInstance::addStacks(int64_t n) {
    if (n < 1) {
        return false;
    }
    if (!maxStacks) {
        stacks += n;
        return true;
    }
    // The upper bound is raised to at least 1, because std::clamp requires that its low bound not
    // exceed its high one. A maximum of 0 therefore acts as 1.
    const int64_t next = std::clamp(stacks + n, int64_t{1}, std::max(int64_t{1}, *maxStacks));
    // A count already above the maximum is left as it is, not cut down.
    if (next <= stacks) {
        return false;
    }
    stacks = next;
    return true;
}

// Without a maximum duration there is nothing to restore, so the remaining time is kept.
void BuffDebuffInstance::refreshDuration() {
    if (maxDuration) {
        remainingDuration = maxDuration;
    }
}

// Returns true only on the tick that reaches zero. Starting from 2, the first call gives false,
// the second true, and later calls false, so expiry is reported once. A record with no remaining
// duration never expires here.
bool BuffDebuffInstance::tickTurn() {
    if (durationMode != DurationMode::turnBased && durationMode != DurationMode::stacking) {
        return false;
    }
    if (!remainingDuration || *remainingDuration <= 0) {
        return false;
    }
    *remainingDuration -= 1;
    return *remainingDuration == 0;
}

// The stored modifiers are not changed; scaling is applied to the result on every call, so a
// change in stacks shows up at once.
StatMap BuffDebuffInstance::getEffectiveStatModifiers() const { return scaledStats(statModifiers, stacks); }

StatMap BuffDebuffInstance::getEffectiveManifestAtkModifiers() const {
    return scaledStats(manifestAtkModifiers, stacks);
}

StatMap BuffDebuffInstance::getEffectiveManifestDefModifiers() const {
    return scaledStats(manifestDefModifiers, stacks);
}

// A counted mode with no remaining duration shows "?" in place of the number, for example "?T".
std::string BuffDebuffInstance::durationDisplay() const {
    const std::string count = remainingDuration ? formatNumber(*remainingDuration) : std::string("?");
    switch (durationMode) {
    case DurationMode::permanent:
        return "∞";
    case DurationMode::turnBased:
    case DurationMode::stacking:
        return count + "T";
    case DurationMode::battleBased:
        return count + "B";
    case DurationMode::endOfTurn:
        return "EOT";
    case DurationMode::untilAction:
        return "Act";
    }
    return "∞";
}

// A record named Burn with 2 stacks and 3 turns left reads "BuffDebuff(Burn x2 (3T))". A single
// stack and a permanent duration are left out.
std::string BuffDebuffInstance::toString() const {
    std::string text = "BuffDebuff(" + name;
    if (stacks > 1) {
        text += " x" + formatNumber(stacks);
    }
    if (durationMode != DurationMode::permanent) {
        text += " (" + durationDisplay() + ")";
    }
    return text + ")";
}

BuffDebuffInstance BuffDebuffInstance::copyForFog() const {
    // Every member is a value (the condition is immutable), so a member-wise copy is already
    // independent of the live record.
    BuffDebuffInstance copy = *this;
    // The flag is set on the copy alone, so the live record keeps its own visibility.
    copy.visibleToEnemy = true;
    return copy;
}

// Unset optional fields and empty maps or lists are left out instead of written as null or empty,
// so a reader must treat a missing key as unset or empty.
Json BuffDebuffInstance::toJson() const {
    Json json = Json::object();
    auto putOptional = [&json](const char* key, const auto& field) {
        if (field) {
            json[key] = *field;
        }
    };
    auto putMap = [&json](const char* key, const StatMap& map) {
        if (!map.empty()) {
            json[key] = statMapToJson(map);
        }
    };
    auto putList = [&json](const char* key, const std::vector<std::string>& list) {
        if (!list.empty()) {
            json[key] = list;
        }
    };
    json["id"] = id;
    // The zd:: qualifier is required: inside this class the member toString hides the free
    // functions of the same name.
    json["type"] = std::string(zd::toString(type));
    json["category"] = std::string(zd::toString(category));
    json["name"] = name;
    putOptional("description", description);
    putOptional("sourceCardId", sourceCardId);
    putOptional("sourceName", sourceName);
    putOptional("iconId", iconId);
    json["durationMode"] = std::string(zd::toString(durationMode));
    putOptional("remainingDuration", remainingDuration);
    putOptional("maxDuration", maxDuration);
    json["stacks"] = stacks;
    putOptional("maxStacks", maxStacks);
    json["canBeDispelled"] = canBeDispelled;
    putMap("statModifiers", statModifiers);
    putMap("manifestAtkModifiers", manifestAtkModifiers);
    putMap("manifestDefModifiers", manifestDefModifiers);
    putList("grantedAbilities", grantedAbilities);
    putList("removedAbilities", removedAbilities);
    putOptional("dotDamage", dotDamage);
    putOptional("dotManifest", dotManifest);
    json["visibleToEnemy"] = visibleToEnemy;
    if (combatCondition) {
        json["combatCondition"] = combatCondition->toJson();
    }
    json["appliedTurn"] = appliedTurn;
    json["appliedBattlePhase"] = appliedBattlePhase;
    putOptional("applyVfxId", applyVfxId);
    putOptional("tickVfxId", tickVfxId);
    putOptional("expireVfxId", expireVfxId);
    putOptional("onExpireEffect", onExpireEffect);
    return json;
}

} // namespace zd
