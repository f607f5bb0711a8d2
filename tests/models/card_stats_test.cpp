/*
 * Checks what CardStats works out from its raw fields: the manifest maps, the attack settings for
 * a damage type, the attack effect id, terrain questions and hero levelling. Each case feeds a
 * short JSON literal through the stats helper and varies the few keys that matter, with hp present
 * throughout.
 */
#include "models/card_stats.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

CardStats stats(const char* json) { return CardStats::fromJson(Json::parse(json)); }

TEST(CardStats, ManifestMapsHoldOnlyPositiveValuesInManifestOrder) {
    // The -1 and the 0 must drop out of the attack map. Poison is written before slash here, yet
    // slash comes first in the expected result.
    const CardStats s = stats(R"({"hp": 1, "voidAtk": -1, "fireAtk": 0, "poisonAtk": 2, "slashAtk": 3,
                                  "stabDef": 4, "fireEffectiveness": 2, "weaponEffectiveness": 1,
                                  "healingEffectiveness": 3})");
    EXPECT_EQ(s.manifestAtk(), (OrderedStringMap<int64_t>{{"slash", 3}, {"poison", 2}}));
    EXPECT_EQ(s.manifestDef(), (OrderedStringMap<int64_t>{{"stab", 4}}));
    EXPECT_EQ(s.effectiveness(), (OrderedStringMap<double>{{"healing", 3.0}, {"weapon", 1.0}, {"fire", 2.0}}));
}

TEST(CardStats, AttackConfigIsConfiguredInferredOrNone) {
    // Without an explicit configuration the range decides the second value: a range of 3 gives
    // true, while the absent range in the next case becomes 1 and gives false.
    EXPECT_EQ(stats(R"({"hp": 1, "basicAttackManifests": ["fire"], "attackRange": 3})").getAttackConfig("fire"),
              (ManifestAttackConfig{3, true, "fire", std::nullopt}));
    EXPECT_EQ(stats(R"({"hp": 1, "basicAttackManifests": ["fire"]})").getAttackConfig("fire"),
              (ManifestAttackConfig{1, false, "fire", std::nullopt}));
    // The attack type names the look when given; a projectile uses the projectile one.
    EXPECT_EQ(stats(R"({"hp": 1, "basicAttackManifests": ["Fire"], "uses_projectile": true,
                        "melee_attack_type": "claw"})")
                  .getAttackConfig("Fire"),
              (ManifestAttackConfig{1, true, "fire", std::nullopt}));
    EXPECT_EQ(stats(R"({"hp": 1, "basicAttackManifests": ["slash"], "melee_attack_type": "claw"})")
                  .getAttackConfig("slash")
                  ->gfx_type,
              "claw");
    // Attack alone does not make a damage type usable.
    EXPECT_FALSE(stats(R"({"hp": 1, "fireAtk": 5})").getAttackConfig("fire"));
    const CardStats configured = stats(R"({"hp": 1, "manifestAttackConfigs": {"shock": {"gfx_type": "bolt"}}})");
    // An explicit entry is enough by itself, without shock among the basic attacks; its missing
    // range becomes 1.
    EXPECT_EQ(configured.getAttackConfig("shock"), (ManifestAttackConfig{1, false, "bolt", std::nullopt}));
}

TEST(CardStats, DerivedValues) {
    // With no attack type given, the id falls back to slash for melee and to generic for
    // projectiles; a given type is put after "attack_".
    EXPECT_EQ(stats(R"({"hp": 1})").effectiveAttackVfxId(), "attack_slash");
    EXPECT_EQ(stats(R"({"hp": 1, "uses_projectile": true})").effectiveAttackVfxId(), "attack_generic");
    EXPECT_EQ(stats(R"({"hp": 1, "uses_projectile": true, "projectile_attack_type": "arrow"})").effectiveAttackVfxId(),
              "attack_arrow");
    EXPECT_FALSE(stats(R"({"hp": 1, "movementTerrain": []})").hasWaterMovement());
    EXPECT_TRUE(stats(R"({"hp": 1, "movementTerrain": ["water"]})").hasWaterMovement());
    EXPECT_TRUE(stats(R"({"hp": 1, "placementTerrain": ["river"]})").hasPlacementTerrain());

    const CardStats hero = stats(R"({"hp": 1, "isHeroUnit": true, "level": 3})");
    // The literal names no gains, so these are the built-in ones of a hero at level 3.
    EXPECT_EQ(hero.getGainsForLevel(), (OrderedStringMap<int64_t>{{"atk", 1}, {"def", 1}, {"hp", 2}}));
    EXPECT_EQ(hero.expToLevel(), 30);
    // The same level without the hero flag yields no gains and needs 0 experience; a hero with no
    // level also needs 0.
    EXPECT_FALSE(stats(R"({"hp": 1, "level": 3})").getGainsForLevel());
    EXPECT_EQ(stats(R"({"hp": 1, "level": 3})").expToLevel(), 0);
    EXPECT_EQ(stats(R"({"hp": 1, "isHeroUnit": true})").expToLevel(), 0);
}

} // namespace
} // namespace zd
