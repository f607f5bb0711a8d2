/*
 * Converts sound records to and from JSON, and sound categories to their names. Reading and
 * writing spell out the same keys separately, so a new field has to be added to both functions or
 * it is lost on a round trip.
 */
#include "vfx/sfx_definition.h"

#include "vfx/vfx_json.h"

namespace zd {

namespace {

// Listed in the order of SfxCategory's members; a new member needs its name at the same position.
constexpr std::array<std::string_view, 6> kSfxCategoryNames = {"cast",    "projectile", "impact",
                                                               "ambient", "voice",      "ui"};

} // namespace

std::string_view sfxName(SfxCategory value) { return vfxjson::enumName(value, kSfxCategoryNames); }

SfxDefinition SfxDefinition::fromJson(const Json& json, const std::string& path) {
    using vfxjson::readField;
    const cardjson::JsonFields fields(json, path);
    // Starts out with the struct's defaults, which stay in place for absent keys.
    SfxDefinition sound;
    readField(fields, "id", sound.id);
    readField(fields, "name", sound.name);
    sound.category = vfxjson::readEnum(fields, "category", kSfxCategoryNames, SfxCategory::impact);
    readField(fields, "asset_path", sound.asset_path);
    readField(fields, "volume", sound.volume);
    readField(fields, "pitch", sound.pitch);
    readField(fields, "pitch_variance", sound.pitch_variance);
    readField(fields, "loop", sound.loop);
    readField(fields, "fade_in", sound.fade_in);
    readField(fields, "fade_out", sound.fade_out);
    readField(fields, "positional", sound.positional);
    readField(fields, "max_distance", sound.max_distance);
    readField(fields, "rolloff", sound.rolloff);
    return sound;
}

// Writes every field, defaults included. The ordered JSON type keeps insertion order, so the order
// of these lines is the order of the output.
Json SfxDefinition::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["category"] = sfxName(category);
    out["asset_path"] = asset_path;
    out["volume"] = volume;
    out["pitch"] = pitch;
    out["pitch_variance"] = pitch_variance;
    out["loop"] = loop;
    out["fade_in"] = fade_in;
    out["fade_out"] = fade_out;
    out["positional"] = positional;
    out["max_distance"] = max_distance;
    out["rolloff"] = rolloff;
    return out;
}

} // namespace zd
