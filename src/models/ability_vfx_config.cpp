/*
 * Turns the visual settings of an ability into JSON and back, and into a separate map of settings.
 * Reading and writing share one field visitor, so each key is spelled once for both directions.
 */
#include "models/ability_vfx_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitAbilityVfxConfigFields(V& v, S& s) {
    v("castEffectId", s.castEffectId);
    v("targetEffectId", s.targetEffectId);
    v("useProjectile", s.useProjectile);
    v("delayMs", s.delayMs);
    v("scale", s.scale);
    v("colorTint", s.colorTint);
}
} // namespace

// Writes its keys by hand, apart from the visitor, so a new field has to be added here as well as
// there.
Json AbilityVFXConfig::toVfxConfigMap() const {
    Json map = Json::object();
    if (castEffectId) {
        map["castEffectId"] = *castEffectId;
    }
    if (targetEffectId) {
        map["targetEffectId"] = *targetEffectId;
    }
    map["useProjectile"] = useProjectile;
    if (delayMs) {
        map["delayMs"] = *delayMs;
    }
    if (scale) {
        map["scale"] = *scale;
    }
    if (colorTint) {
        map["colorTint"] = *colorTint;
    }
    return map;
}

// useProjectile counts only when true, so a config that spells out false and nothing else is still
// empty.
bool AbilityVFXConfig::isEmpty() const {
    return !castEffectId && !targetEffectId && !delayMs && !scale && !colorTint && !useProjectile;
}

AbilityVFXConfig AbilityVFXConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<AbilityVFXConfig>(json, path,
                                                  [](auto& v, auto& s) { visitAbilityVfxConfigFields(v, s); });
}

Json AbilityVFXConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitAbilityVfxConfigFields(v, s); });
}

} // namespace zd
