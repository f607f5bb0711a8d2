/*
 * Converts an effect's sound settings to and from JSON, using one field list for both directions.
 */
#include "models/effect_sfx_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// Only sfx_id is listed as required. Volume starts at 0.8 and pitch_variance at 0.1, while pitch
// has no default number, so an unset pitch stays distinguishable from 1.0. No ranges are checked
// in this list.
template <typename V, typename S> void visitEffectSfxConfigFields(V& v, S& s) {
    v.required("sfx_id", s.sfx_id);
    v("volume", s.volume);
    v("delay_ms", s.delay_ms);
    v("random_pitch", s.random_pitch);
    v("pitch_variance", s.pitch_variance);
    v("pitch", s.pitch);
    v("positional", s.positional);
}
} // namespace

EffectSFXConfig EffectSFXConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<EffectSFXConfig>(json, path,
                                                 [](auto& v, auto& s) { visitEffectSfxConfigFields(v, s); });
}

Json EffectSFXConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitEffectSfxConfigFields(v, s); });
}

} // namespace zd
