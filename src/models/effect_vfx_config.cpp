/*
 * Converts an effect's visual settings to and from JSON, using one field list for both directions.
 */
#include "models/effect_vfx_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// Both vfx_id and duration_ms are listed as required, so the 0 that duration_ms starts with is a
// placeholder rather than a default for cards. custom_position is a map from names to numbers, and
// its names are not checked here.
template <typename V, typename S> void visitEffectVfxConfigFields(V& v, S& s) {
    v.required("vfx_id", s.vfx_id);
    v.required("duration_ms", s.duration_ms);
    v("spawn_point", s.spawn_point);
    v("scale", s.scale);
    v("custom_position", s.custom_position);
    v("delay_ms", s.delay_ms);
    v("follow_target", s.follow_target);
    v("params", s.params);
}
} // namespace

EffectVFXConfig EffectVFXConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<EffectVFXConfig>(json, path,
                                                 [](auto& v, auto& s) { visitEffectVfxConfigFields(v, s); });
}

Json EffectVFXConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitEffectVfxConfigFields(v, s); });
}

} // namespace zd
