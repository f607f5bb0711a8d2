/*
 * Reads and writes the attack settings of one damage type as JSON. Reading and writing go through
 * the same field list, so a key added there takes effect in both directions; gfx_type alone is
 * visited as required.
 */
#include "models/manifest_attack_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitManifestAttackConfigFields(V& v, S& s) {
    v("range", s.range);
    v("is_projectile", s.is_projectile);
    v.required("gfx_type", s.gfx_type);
    v("sound_type", s.sound_type);
}
} // namespace

ManifestAttackConfig ManifestAttackConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<ManifestAttackConfig>(json, path,
                                                      [](auto& v, auto& s) { visitManifestAttackConfigFields(v, s); });
}

Json ManifestAttackConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitManifestAttackConfigFields(v, s); });
}

} // namespace zd
