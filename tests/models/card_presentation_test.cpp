/*
 * Pins down how effect, projectile and ability presentation settings are read from JSON and
 * written back. Small literals go through fromJson, and the results are compared as single fields,
 * as a whole struct or as serialized text. The cases cover the values that absent keys receive,
 * input refused with CardJsonError, and the map form of ability visuals.
 */
#include "models/ability_vfx_config.h"
#include "models/effect_sfx_config.h"
#include "models/effect_vfx_config.h"
#include "models/projectile_config.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(EffectPresentation, Defaults) {
    const auto sfx = EffectSFXConfig::fromJson(Json::parse(R"({"sfx_id": "hit"})"));
    EXPECT_EQ(sfx, (EffectSFXConfig{"hit", 0.8, 0, false, 0.1, std::nullopt, true}));

    const auto projectile = ProjectileConfig::fromJson(Json::parse(R"({"type": "arrow"})"));
    EXPECT_EQ(projectile.travel_speed, 1000);
    EXPECT_FALSE(projectile.homing);
    EXPECT_EQ(projectile.homing_strength, 0.5);
    EXPECT_EQ(projectile.arc_height, 0);
    EXPECT_EQ(projectile.scale, 1.0);
    EXPECT_EQ(projectile.rotation, "face_direction");
    EXPECT_FALSE(projectile.piercing);
    // The type key has no default, so an empty object is refused although the other fields above
    // can all be left out.
    EXPECT_THROW(ProjectileConfig::fromJson(Json::parse("{}")), CardJsonError);

    const auto vfx = EffectVFXConfig::fromJson(Json::parse(R"({"vfx_id": "burst", "duration_ms": 500,
                                                               "custom_position": {"x": 1}})"));
    EXPECT_EQ(vfx.spawn_point, "target");
    EXPECT_EQ(vfx.scale, 1.0);
    EXPECT_EQ(vfx.delay_ms, 0);
    EXPECT_FALSE(vfx.follow_target);
    EXPECT_EQ(*vfx.custom_position->find("x"), 1.0);
    // Written back as a decimal.
    EXPECT_TRUE(vfx.toJson()["custom_position"]["x"].is_number_float());
    EXPECT_THROW(EffectSFXConfig::fromJson(Json::parse(R"({"sfx_id": "hit", "volume": "loud"})")), CardJsonError);
}

TEST(EffectPresentation, AbilityVfxMap) {
    const auto empty = AbilityVFXConfig::fromJson(Json::object());
    // The projectile flag is written even when false, so the map of an empty config still holds
    // one key; isEmpty() is what tells that nothing was set.
    EXPECT_EQ(empty.toVfxConfigMap(), Json::parse(R"({"useProjectile": false})"));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(AbilityVFXConfig::fromJson(Json::parse(R"({"scale": 1.5})")).isEmpty());
    EXPECT_FALSE(AbilityVFXConfig::fromJson(Json::parse(R"({"useProjectile": true})")).isEmpty());

    const auto full = AbilityVFXConfig::fromJson(Json::parse(
        R"({"colorTint": "#f00", "scale": 2, "delayMs": 10.7, "useProjectile": true,
            "targetEffectId": "t", "castEffectId": "c"})"));
    // Comparing the dumped text also checks key order, which differs from the input's, and number
    // forms: 10.7 is cut to 10 and 2 becomes 2.0.
    EXPECT_EQ(
        full.toVfxConfigMap().dump(),
        R"({"castEffectId":"c","targetEffectId":"t","useProjectile":true,"delayMs":10,"scale":2.0,"colorTint":"#f00"})");
}

} // namespace
} // namespace zd
