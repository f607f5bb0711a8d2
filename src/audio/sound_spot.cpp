/*
 * Reads one spot from its JSON object, with the struct's own initial values standing in for fields
 * left out.
 */
#include "audio/sound_spot.h"

#include "models/card_json_io.h"

namespace zd {

SoundSpot SoundSpot::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    SoundSpot spot;
    spot.sfxId = fields.optionalString("sfx_id").value_or(spot.sfxId);
    spot.category = fields.optionalString("category").value_or(spot.category);
    return spot;
}

} // namespace zd
