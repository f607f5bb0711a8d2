#pragma once

#include "models/card_json.h"
#include "models/manifest_attack_config.h"
#include "models/ordered_string_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The combat block of a unit card. The optional integers stay without value when absent;
// the unit built from the card applies its own fallbacks. highVision is a height, not a flag.
struct CardStats {
    std::optional<int64_t> atk;
    std::optional<int64_t> def;
    std::optional<int64_t> slashAtk;
    std::optional<int64_t> stabAtk;
    std::optional<int64_t> crushAtk;
    std::optional<int64_t> fireAtk;
    std::optional<int64_t> shockAtk;
    std::optional<int64_t> magicAtk;
    std::optional<int64_t> psychicAtk;
    std::optional<int64_t> voidAtk;
    std::optional<int64_t> poisonAtk;
    std::optional<int64_t> slashDef;
    std::optional<int64_t> stabDef;
    std::optional<int64_t> crushDef;
    std::optional<int64_t> fireDef;
    std::optional<int64_t> shockDef;
    std::optional<int64_t> magicDef;
    std::optional<int64_t> psychicDef;
    std::optional<int64_t> voidDef;
    std::optional<int64_t> poisonDef;
    std::optional<int64_t> healingEffectiveness;
    std::optional<int64_t> weaponEffectiveness;
    std::optional<int64_t> slashEffectiveness;
    std::optional<int64_t> stabEffectiveness;
    std::optional<int64_t> crushEffectiveness;
    std::optional<int64_t> fireEffectiveness;
    std::optional<int64_t> shockEffectiveness;
    std::optional<int64_t> magicEffectiveness;
    std::optional<int64_t> psychicEffectiveness;
    std::optional<int64_t> voidEffectiveness;
    std::optional<int64_t> poisonEffectiveness;
    int64_t hp = 0;
    std::optional<int64_t> speed;
    std::optional<int64_t> move;
    std::optional<int64_t> visionRange;
    std::optional<int64_t> attackRange;
    std::optional<int64_t> level;
    bool is_structure = false;
    bool skipBattlePhaseTurn = false;
    bool autoNova = false;
    bool canMove = false;
    std::optional<std::vector<std::string>> movementTerrain;
    std::optional<std::vector<std::string>> placementTerrain;
    bool is_castle = false;
    bool isHeroUnit = false;
    std::optional<std::string> heroRank;
    std::optional<std::string> zodiacSign;
    std::optional<std::string> suit;
    std::vector<std::string> basicAttackManifests;
    std::optional<std::string> retaliateManifest;
    int64_t item_slots = 0;
    std::vector<std::string> item_slot_types;
    bool uses_projectile = false;
    std::optional<std::string> melee_attack_type;
    std::optional<std::string> projectile_attack_type;
    std::optional<OrderedStringMap<ManifestAttackConfig>> manifestAttackConfigs;
    int64_t highVision = 0;
    std::optional<bool> blocksVision;
    bool stealth = false;
    int64_t stealthVisionRange = 0;
    int64_t invisibilityVisionRange = 0;
    bool nightVision = false;
    int64_t width = 1;
    int64_t height = 1;
    bool canRotate = false;
    int64_t gold_on_kill = 0;
    int64_t startingMana = 0;
    int64_t maximumMana = 0;

    // Attack (defence) per damage type, in manifest order, for the values present and above 0.
    OrderedStringMap<int64_t> manifestAtk() const;
    OrderedStringMap<int64_t> manifestDef() const;
    // "healing", "weapon", then the nine damage types, for the values present and above 0.
    OrderedStringMap<double> effectiveness() const;
    // The configured attack of a damage type, else one inferred when the basic attack may use
    // it, else none.
    std::optional<ManifestAttackConfig> getAttackConfig(std::string_view manifest) const;
    // "attack_" + the projectile attack type ("generic") or the melee one ("slash").
    std::string effectiveAttackVfxId() const;
    bool hasWaterMovement() const { return movementTerrain && !movementTerrain->empty(); }
    bool hasPlacementTerrain() const { return placementTerrain && !placementTerrain->empty(); }
    // Stat gains per level-up: heroes gain atk 1, def 1, hp 2; other units gain nothing.
    std::optional<OrderedStringMap<int64_t>> getGainsForLevel() const;
    // level × 10 for a hero with a level, else 0.
    int64_t expToLevel() const;

    static CardStats fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const CardStats&) const = default;
};

} // namespace zd
