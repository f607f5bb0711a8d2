/*
 * Turns a card's raw vfx_config JSON into typed records and writes such records back as JSON.
 * Small field readers decide what counts as absent, what takes a default and what throws, and the
 * record readers are put together from them, so a wrong type is reported with the name of its key.
 * CardAnimationConfig::fromJson looks at which keys are there and hands the whole map to either
 * the nested or the flat reader; the two are not mixed. Writing leaves out unset optionals instead
 * of storing null, which reads back the same because null and absent are equal here.
 */
#include "animation/card_animation_config.h"

#include "models/card_model.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

namespace zd {

namespace {

// Absent and null are the same: the field takes its default.
const Json* fieldOf(const Json& map, const char* key) {
    // The result points into the map itself, so it holds only while that map lives unchanged. On a
    // JSON value that is not a map, find gives end(), which reads as absent.
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// Being noreturn matters: the readers below dereference the value right after their check, so
// returning from here would let requiredText follow a null pointer.
[[noreturn]] void typeError(const char* key, const char* expected) {
    throw CardAnimationConfigError(std::string("vfx_config: \"") + key + "\" must be " + expected);
}

// Absent, null and wrongly typed values all end in the same error. An empty text is accepted, as
// only the type is checked.
std::string requiredText(const Json& map, const char* key) {
    const Json* value = fieldOf(map, key);
    if (!value || !value->is_string()) {
        typeError(key, "a text");
    }
    return value->get<std::string>();
}

// Absent is fine but a wrong type still throws, so a number under "sfx_id" fails the whole read
// instead of passing as no sound.
std::optional<std::string> optionalText(const Json& map, const char* key) {
    const Json* value = fieldOf(map, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        typeError(key, "a text");
    }
    return value->get<std::string>();
}

// A whole number only: 300.0 is refused.
int64_t wholeOr(const Json& map, const char* key, int64_t fallback) {
    const Json* value = fieldOf(map, key);
    if (!value) {
        return fallback;
    }
    // Tests the JSON type, not the range: zero and negative numbers pass through to the record.
    if (!value->is_number_integer()) {
        typeError(key, "a whole number");
    }
    return value->get<int64_t>();
}

std::optional<double> optionalReal(const Json& map, const char* key) {
    const Json* value = fieldOf(map, key);
    if (!value) {
        return std::nullopt;
    }
    // Takes integers as well as fractions, so 500 and 500.0 give the same speed.
    if (!value->is_number()) {
        typeError(key, "a number");
    }
    return value->get<double>();
}

// Only JSON true and false count; 0, 1 or the text "true" throw.
bool flagOr(const Json& map, const char* key, bool fallback) {
    const Json* value = fieldOf(map, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        typeError(key, "true or false");
    }
    return value->get<bool>();
}

// More lenient than the readers above: a value that is not a map reads as absent and does not
// throw. fromJson also uses this to tell the two shapes apart.
const Json* subMap(const Json& map, const char* key) {
    const Json* value = fieldOf(map, key);
    return value && value->is_object() ? value : nullptr;
}

// Only the outer type is forgiven. "impact": 5 gives no impact, but "impact": {} reaches
// T::fromJson and throws for the missing "vfx_id".
template <typename T> std::optional<T> optionalRecord(const Json& map, const char* key) {
    if (const Json* value = subMap(map, key)) {
        return T::fromJson(*value);
    }
    return std::nullopt;
}

template <typename T> AnimationMap<T> recordMap(const Json& map, const char* key) {
    AnimationMap<T> out;
    if (const Json* value = subMap(map, key)) {
        for (auto it = value->begin(); it != value->end(); ++it) {
            // Entries that are not maps are skipped one by one and the rest are kept; an entry
            // that is a map but has a bad field fails the whole read.
            if (it->is_object()) {
                out.emplace_back(it.key(), T::fromJson(*it));
            }
        }
    }
    return out;
}

void writeIds(Json& out, const std::string& vfxId, const std::optional<std::string>& sfxId) {
    out["vfx_id"] = vfxId;
    // The key is left out when there is no sound, so reading back gives an unset optional again.
    if (sfxId) {
        out["sfx_id"] = *sfxId;
    }
}

std::string hexByte(int value) {
    // Two digits and the terminating zero fill the buffer exactly. The mask below keeps the output
    // at two digits, and the padding turns 10 into "0a", which parseFlash needs because it goes by
    // length.
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xff);
    return text;
}

} // namespace

// The braces fill the members in their declared order, so reordering the struct means reordering
// this list. The default of 300 is also the member's initialiser, which the flat reader relies on;
// change both together or the two shapes will differ.
CastingAnimation CastingAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 300)};
}

Json CastingAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    return out;
}

ProjectileAnimation ProjectileAnimation::fromJson(const Json& map) {
    ProjectileAnimation out;
    out.vfx_id = requiredText(map, "vfx_id");
    out.sfx_id = optionalText(map, "sfx_id");
    out.speed = optionalReal(map, "speed").value_or(500.0);
    // No default here: an unset height stays distinguishable from an explicit 0, and toJson writes
    // the key only when it was set.
    out.arc_height = optionalReal(map, "arc_height");
    out.homing = flagOr(map, "homing", false);
    return out;
}

Json ProjectileAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["speed"] = speed;
    if (arc_height) {
        out["arc_height"] = *arc_height;
    }
    // Written only when true, since an absent key reads as false.
    if (homing) {
        out["homing"] = true;
    }
    return out;
}

// Brings the text to eight digits in the order alpha, red, green, blue and folds them into one
// number. "#ff8000" becomes "ffff8000", which gives alpha 255, red 255, green 128 and blue 0.
std::optional<QColor> ImpactAnimation::parseFlash(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string digits = value.get<std::string>();
    // The hash is optional, and the first one is removed wherever it stands. A second one stays
    // in, counts towards the length and then fails the digit check if the length fits.
    if (const auto hash = digits.find('#'); hash != std::string::npos) {
        digits.erase(hash, 1);
    }
    if (digits.size() == 6) {
        digits = "ff" + digits;
    } else if (digits.size() != 8) {
        return std::nullopt;
    }
    // Eight hexadecimal digits fill the 32 bits exactly, so the length check above is what keeps
    // the leading alpha from being shifted out.
    uint32_t argb = 0;
    for (const char c : digits) {
        // The cast is needed because isxdigit is undefined for negative char values, which
        // non-ASCII bytes can be. Testing first also means stoi never sees a character it would
        // reject with an exception of its own type.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw CardAnimationConfigError("vfx_config: \"screen_flash\" is not a hexadecimal colour: " +
                                           value.get<std::string>());
        }
        argb = argb * 16 + static_cast<uint32_t>(std::stoi(std::string(1, c), nullptr, 16));
    }
    // fromRgb takes the alpha last although it stands first in the text.
    return QColor::fromRgb((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, (argb >> 24) & 0xff);
}

ImpactAnimation ImpactAnimation::fromJson(const Json& map) {
    ImpactAnimation out;
    out.vfx_id = requiredText(map, "vfx_id");
    out.sfx_id = optionalText(map, "sfx_id");
    out.screen_shake = flagOr(map, "screen_shake", false);
    if (const Json* flash = fieldOf(map, "screen_flash")) {
        // A value that is not a text, or has an unfitting length, leaves the flash unset and the
        // read goes on; bad digits throw and end it.
        out.screen_flash = parseFlash(*flash);
    }
    out.screen_flash_intensity = optionalReal(map, "screen_flash_intensity").value_or(kDefaultFlashIntensity);
    out.duration_ms = wholeOr(map, "duration_ms", 400);
    return out;
}

Json ImpactAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    if (screen_shake) {
        out["screen_shake"] = true;
    }
    if (screen_flash) {
        // The alpha goes in front only when the flash is not opaque, so the text reads back the same.
        const QColor& c = *screen_flash;
        // Opaque red is written as "#ff0000", red with alpha 128 as "#80ff0000".
        out["screen_flash"] = "#" + (c.alpha() == 255 ? std::string() : hexByte(c.alpha())) + hexByte(c.red()) +
                              hexByte(c.green()) + hexByte(c.blue());
    }
    // Exact comparison works because an absent key was filled from this very constant. A file that
    // spells out the default loses the key on writing but still reads back equal.
    if (screen_flash_intensity != kDefaultFlashIntensity) {
        out["screen_flash_intensity"] = screen_flash_intensity;
    }
    out["duration_ms"] = duration_ms;
    return out;
}

// Duration and spawn delay are neighbours of the same type, so swapping them here would compile
// without complaint.
SummonAnimation SummonAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 600),
            wholeOr(map, "spawn_delay_ms", 400)};
}

Json SummonAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    out["spawn_delay_ms"] = spawn_delay_ms;
    return out;
}

AttackAnimation AttackAnimation::fromJson(const Json& map) {
    AttackAnimation out;
    out.vfx_id = requiredText(map, "vfx_id");
    out.sfx_id = optionalText(map, "sfx_id");
    out.duration_ms = wholeOr(map, "duration_ms", 250);
    out.projectile = optionalRecord<ProjectileAnimation>(map, "projectile");
    return out;
}

Json AttackAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    if (projectile) {
        out["projectile"] = projectile->toJson();
    }
    return out;
}

// The optional corpse effect comes last, as in the struct; it has no default.
DeathAnimation DeathAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 500),
            optionalText(map, "corpse_vfx_id")};
}

Json DeathAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    if (corpse_vfx_id) {
        out["corpse_vfx_id"] = *corpse_vfx_id;
    }
    return out;
}

LevelUpAnimation LevelUpAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 600)};
}

Json LevelUpAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    return out;
}

SocketAnimation SocketAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 300)};
}

Json SocketAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    return out;
}

TriggerAnimation TriggerAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 400)};
}

Json TriggerAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    return out;
}

PassiveAnimation PassiveAnimation::fromJson(const Json& map) {
    // loop defaults to true, unlike the other flags, so toJson writes it whatever its value and a
    // false one survives the round trip.
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), flagOr(map, "loop", true)};
}

Json PassiveAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["loop"] = loop;
    return out;
}

// duration_ms and stagger_ms share a type, so their order here has to follow the struct.
TetherAnimation TetherAnimation::fromJson(const Json& map) {
    return {requiredText(map, "vfx_id"), optionalText(map, "sfx_id"), wholeOr(map, "duration_ms", 500),
            wholeOr(map, "stagger_ms", 80)};
}

Json TetherAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["duration_ms"] = duration_ms;
    out["stagger_ms"] = stagger_ms;
    return out;
}

AbilityAnimation AbilityAnimation::fromJson(const Json& map) {
    AbilityAnimation out;
    out.vfx_id = requiredText(map, "vfx_id");
    out.sfx_id = optionalText(map, "sfx_id");
    // Any text is taken as it is; nothing here checks it against a list of known targets.
    out.targets = optionalText(map, "targets").value_or("self");
    out.projectile = optionalRecord<ProjectileAnimation>(map, "projectile");
    out.impact = optionalRecord<ImpactAnimation>(map, "impact");
    out.duration_ms = wholeOr(map, "duration_ms", 400);
    return out;
}

Json AbilityAnimation::toJson() const {
    Json out = Json::object();
    writeIds(out, vfx_id, sfx_id);
    out["targets"] = targets;
    if (projectile) {
        out["projectile"] = projectile->toJson();
    }
    if (impact) {
        out["impact"] = impact->toJson();
    }
    out["duration_ms"] = duration_ms;
    return out;
}

const CardAnimationConfig& CardAnimationConfig::empty() {
    // Built on the first call and shared by all later ones. The language makes that first
    // construction thread-safe, and the reference stays good until program exit.
    static const CardAnimationConfig none;
    return none;
}

CardAnimationConfig CardAnimationConfig::fromJson(const Json& map) {
    if (map.is_null()) {
        return empty();
    }
    // Has to come before the empty test, because an empty list is empty as well and would pass as
    // nothing configured. Without it a number would match no key below and also read as a config
    // with nothing in it.
    if (!map.is_object()) {
        throw CardAnimationConfigError("vfx_config must be a map");
    }
    if (map.empty()) {
        return empty();
    }
    // Any moment key at all, even with a null value, marks the nested shape.
    for (const char* key : {"casting", "summon", "attack", "death", "socket", "trigger", "passive"}) {
        if (map.contains(key)) {
            return fromNestedJson(map);
        }
    }
    // These keys count only when they hold a map. {"projectile": {...}} is nested, while
    // {"projectile": "x", "cast_vfx": "y"} goes on to the flat reader.
    for (const char* key : {"projectile", "impact", "ability", "manifest_attacks"}) {
        if (subMap(map, key)) {
            return fromNestedJson(map);
        }
    }
    return fromFlatJson(map);
}

CardAnimationConfig CardAnimationConfig::fromCard(const CardModel& card) {
    // Gives the caller its own copy, so changing the result touches neither the card nor the
    // shared empty config. A malformed config throws from here.
    return card.vfx_config ? fromJson(*card.vfx_config) : empty();
}

// Flat keys are not looked at: with both a "summon" map and a "death_vfx" text, the death effect
// is ignored. The first bad field throws, so no half-read config gets out.
CardAnimationConfig CardAnimationConfig::fromNestedJson(const Json& map) {
    CardAnimationConfig out;
    out.ability = recordMap<AbilityAnimation>(map, "ability");
    out.manifest_attacks = recordMap<AttackAnimation>(map, "manifest_attacks");
    out.casting = optionalRecord<CastingAnimation>(map, "casting");
    out.projectile = optionalRecord<ProjectileAnimation>(map, "projectile");
    out.impact = optionalRecord<ImpactAnimation>(map, "impact");
    out.summon = optionalRecord<SummonAnimation>(map, "summon");
    out.attack = optionalRecord<AttackAnimation>(map, "attack");
    out.death = optionalRecord<DeathAnimation>(map, "death");
    out.level_up = optionalRecord<LevelUpAnimation>(map, "level_up");
    out.socket = optionalRecord<SocketAnimation>(map, "socket");
    out.trigger = optionalRecord<TriggerAnimation>(map, "trigger");
    out.passive = optionalRecord<PassiveAnimation>(map, "passive");
    out.tether = optionalRecord<TetherAnimation>(map, "tether");
    out.status_vfx = optionalText(map, "status_vfx");
    out.status_sfx = optionalText(map, "status_sfx");
    return out;
}

CardAnimationConfig CardAnimationConfig::fromFlatJson(const Json& map) {
    CardAnimationConfig out;
    // A moment exists when its effect key holds a text; the other fields keep their defaults.
    const auto ids = [&map](const char* vfxKey,
                            const char* sfxKey) -> std::optional<std::pair<std::string, std::optional<std::string>>> {
        // Without the effect key the sound is not even read, so a lone "cast_sfx" is ignored
        // whatever its type. A present effect that is not a text throws in requiredText.
        if (!fieldOf(map, vfxKey)) {
            return std::nullopt;
        }
        return std::make_pair(requiredText(map, vfxKey), optionalText(map, sfxKey));
    };
    if (auto pair = ids("cast_vfx", "cast_sfx")) {
        // Naming only the first two members leaves the duration to the struct's initialiser, here
        // 300.
        out.casting = CastingAnimation{pair->first, pair->second};
    }
    if (auto pair = ids("projectile_vfx", "projectile_sfx")) {
        ProjectileAnimation made;
        made.vfx_id = pair->first;
        made.sfx_id = pair->second;
        out.projectile = made;
    }
    if (auto pair = ids("impact_vfx", "impact_sfx")) {
        ImpactAnimation impact;
        impact.vfx_id = pair->first;
        impact.sfx_id = pair->second;
        out.impact = impact;
    }
    if (auto pair = ids("summon_vfx", "summon_sfx")) {
        // Both times come from the struct: 600 for the duration and 400 for the spawn delay.
        out.summon = SummonAnimation{pair->first, pair->second};
    }
    if (auto pair = ids("attack_vfx", "attack_sfx")) {
        AttackAnimation made;
        made.vfx_id = pair->first;
        made.sfx_id = pair->second;
        out.attack = made;
    }
    if (auto pair = ids("death_vfx", "death_sfx")) {
        DeathAnimation made;
        made.vfx_id = pair->first;
        made.sfx_id = pair->second;
        out.death = made;
    }
    out.status_vfx = optionalText(map, "status_vfx");
    out.status_sfx = optionalText(map, "status_sfx");
    return out;
}

Json CardAnimationConfig::toJson() const {
    Json out = Json::object();
    // Works for any optional whose record has toJson. An unset one gets no key at all, which
    // matters because even a null "casting" would mark the map as nested.
    const auto put = [&out](const char* key, const auto& record) {
        if (record) {
            out[key] = record->toJson();
        }
    };
    const auto putMap = [&out](const char* key, const auto& records) {
        // An empty list is left out, so an absent map and {} are written alike.
        if (records.empty()) {
            return;
        }
        Json entries = Json::object();
        for (const auto& [name, record] : records) {
            // If two entries carry the same name, the later one overwrites the earlier;
            // getAttackForManifest, in contrast, returns the first.
            entries[name] = record.toJson();
        }
        out[key] = std::move(entries);
    };
    put("casting", casting);
    put("projectile", projectile);
    put("impact", impact);
    put("summon", summon);
    put("attack", attack);
    put("death", death);
    put("level_up", level_up);
    putMap("manifest_attacks", manifest_attacks);
    put("socket", socket);
    put("trigger", trigger);
    put("passive", passive);
    put("tether", tether);
    if (status_vfx) {
        out["status_vfx"] = *status_vfx;
    }
    if (status_sfx) {
        out["status_sfx"] = *status_sfx;
    }
    putMap("ability", ability);
    return out;
}

// The pointer leads into this config and is null when neither a matching nor a general attack
// exists. Keep the config alive and unchanged while using it; calling this on a temporary leaves a
// dangling pointer once the statement ends.
const AttackAnimation* CardAnimationConfig::getAttackForManifest(const std::optional<std::string>& manifest) const {
    if (manifest) {
        for (const auto& [name, attack] : manifest_attacks) {
            if (name == *manifest) {
                return &attack;
            }
        }
    }
    // Reached both without a manifest and when no entry carries that exact name.
    return attack ? &*attack : nullptr;
}

} // namespace zd
