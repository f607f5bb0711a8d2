/*
 * Turns a projectile's settings into JSON and back. The reader and the writer pass one shared
 * field list to the record helpers, so the two directions use the same keys in the same order.
 */
#include "models/projectile_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// S is left open because toJson passes a const record and fromJson one that is filled. The type
// has no default in the struct, hence required.
template <typename V, typename S> void visitProjectileConfigFields(V& v, S& s) {
    v.required("type", s.type);
    v("travel_speed", s.travel_speed);
    v("trail_vfx_id", s.trail_vfx_id);
    v("homing", s.homing);
    v("homing_strength", s.homing_strength);
    v("arc_height", s.arc_height);
    v("impact_vfx_id", s.impact_vfx_id);
    v("impact_sfx_id", s.impact_sfx_id);
    v("sprite_id", s.sprite_id);
    v("scale", s.scale);
    v("rotation", s.rotation);
    v("spin_speed", s.spin_speed);
    v("piercing", s.piercing);
    v("max_pierce", s.max_pierce);
}
} // namespace

ProjectileConfig ProjectileConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<ProjectileConfig>(json, path,
                                                  [](auto& v, auto& s) { visitProjectileConfigFields(v, s); });
}

Json ProjectileConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitProjectileConfigFields(v, s); });
}

} // namespace zd
