/*
 * Reads and writes the combat block of a card and derives attack, defence and display values from
 * it. One field list drives both directions of the JSON conversion, and fromJson additionally
 * rejects a footprint below one cell. The per-type lookups pair the names in kManifests with three
 * tables of member pointers by index, so the tables and that list must keep the same order. The
 * derived methods are const and compute their results afresh on each call, storing nothing.
 */
#include "models/card_stats.h"

#include "models/card_json_io.h"

#include "models/manifest_types.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace zd {

namespace {

// The single list of JSON keys, shared by fromJson and toJson, so the two can't drift apart. A new
// member of CardStats needs a line here too: without one it would still count in operator== but be
// neither read nor written, and a stored card would come back unequal. The visitor and the record
// are template parameters so the same list serves a record being filled and a const one being
// written.
template <typename V, typename S> void visitCardStatsFields(V& v, S& s) {
    v("atk", s.atk);
    v("def", s.def);
    v("slashAtk", s.slashAtk);
    v("stabAtk", s.stabAtk);
    v("crushAtk", s.crushAtk);
    v("fireAtk", s.fireAtk);
    v("shockAtk", s.shockAtk);
    v("magicAtk", s.magicAtk);
    v("psychicAtk", s.psychicAtk);
    v("voidAtk", s.voidAtk);
    v("poisonAtk", s.poisonAtk);
    v("slashDef", s.slashDef);
    v("stabDef", s.stabDef);
    v("crushDef", s.crushDef);
    v("fireDef", s.fireDef);
    v("shockDef", s.shockDef);
    v("magicDef", s.magicDef);
    v("psychicDef", s.psychicDef);
    v("voidDef", s.voidDef);
    v("poisonDef", s.poisonDef);
    v("healingEffectiveness", s.healingEffectiveness);
    v("weaponEffectiveness", s.weaponEffectiveness);
    v("slashEffectiveness", s.slashEffectiveness);
    v("stabEffectiveness", s.stabEffectiveness);
    v("crushEffectiveness", s.crushEffectiveness);
    v("fireEffectiveness", s.fireEffectiveness);
    v("shockEffectiveness", s.shockEffectiveness);
    v("magicEffectiveness", s.magicEffectiveness);
    v("psychicEffectiveness", s.psychicEffectiveness);
    v("voidEffectiveness", s.voidEffectiveness);
    v("poisonEffectiveness", s.poisonEffectiveness);
    // The one key listed as required; the other members keep their header defaults or stay without
    // value.
    v.required("hp", s.hp);
    v("speed", s.speed);
    v("move", s.move);
    v("visionRange", s.visionRange);
    v("attackRange", s.attackRange);
    v("level", s.level);
    v("is_structure", s.is_structure);
    v("skipBattlePhaseTurn", s.skipBattlePhaseTurn);
    v("autoNova", s.autoNova);
    v("canMove", s.canMove);
    v("movementTerrain", s.movementTerrain);
    v("placementTerrain", s.placementTerrain);
    v("is_castle", s.is_castle);
    v("isHeroUnit", s.isHeroUnit);
    v("heroRank", s.heroRank);
    v("zodiacSign", s.zodiacSign);
    v("suit", s.suit);
    v("basicAttackManifests", s.basicAttackManifests);
    v("retaliateManifest", s.retaliateManifest);
    v("item_slots", s.item_slots);
    v("item_slot_types", s.item_slot_types);
    v("uses_projectile", s.uses_projectile);
    v("melee_attack_type", s.melee_attack_type);
    v("projectile_attack_type", s.projectile_attack_type);
    v("manifestAttackConfigs", s.manifestAttackConfigs);
    v("highVision", s.highVision);
    v("blocksVision", s.blocksVision);
    v("stealth", s.stealth);
    v("stealthVisionRange", s.stealthVisionRange);
    v("invisibilityVisionRange", s.invisibilityVisionRange);
    v("nightVision", s.nightVision);
    v("width", s.width);
    v("height", s.height);
    v("canRotate", s.canRotate);
    v("gold_on_kill", s.gold_on_kill);
    v("startingMana", s.startingMana);
    v("maximumMana", s.maximumMana);
}

using StatField = std::optional<int64_t> CardStats::*;

// Indexed in step with kManifests: entry i must be the member for the name at index i. A swapped
// pair would still compile and silently report one damage type's value under another's name. The
// defence and effectiveness tables below follow the same order.
constexpr std::array<StatField, 9> kAtkFields{&CardStats::slashAtk,   &CardStats::stabAtk,  &CardStats::crushAtk,
                                              &CardStats::fireAtk,    &CardStats::shockAtk, &CardStats::magicAtk,
                                              &CardStats::psychicAtk, &CardStats::voidAtk,  &CardStats::poisonAtk};
constexpr std::array<StatField, 9> kDefFields{&CardStats::slashDef,   &CardStats::stabDef,  &CardStats::crushDef,
                                              &CardStats::fireDef,    &CardStats::shockDef, &CardStats::magicDef,
                                              &CardStats::psychicDef, &CardStats::voidDef,  &CardStats::poisonDef};
constexpr std::array<StatField, 9> kEffectivenessFields{
    &CardStats::slashEffectiveness,   &CardStats::stabEffectiveness,  &CardStats::crushEffectiveness,
    &CardStats::fireEffectiveness,    &CardStats::shockEffectiveness, &CardStats::magicEffectiveness,
    &CardStats::psychicEffectiveness, &CardStats::voidEffectiveness,  &CardStats::poisonEffectiveness};

// Walks kManifests and the given table together, reading each member through its pointer. With
// slashAtk 3, fireAtk 0 and the rest absent, the result has a single entry of 3, under the first
// name. The loop is bounded by kManifests, not by the table, so a tenth name would read past the
// nine entries unless the tables grow with it.
OrderedStringMap<int64_t> positiveByManifest(const CardStats& stats, const std::array<StatField, 9>& fields) {
    OrderedStringMap<int64_t> out;
    for (std::size_t i = 0; i < kManifests.size(); ++i) {
        const auto& value = stats.*fields[i];
        // Presence is tested before the value is read; zero and negative numbers are dropped just
        // like absent ones, so callers can't tell these cases apart.
        if (value && *value > 0) {
            out.set(std::string(kManifests[i]), *value);
        }
    }
    return out;
}

} // namespace

OrderedStringMap<int64_t> CardStats::manifestAtk() const { return positiveByManifest(*this, kAtkFields); }

OrderedStringMap<int64_t> CardStats::manifestDef() const { return positiveByManifest(*this, kDefFields); }

// Same filter as positiveByManifest, but with two leading entries that have no place in
// kManifests. The stored integer is only converted to double, not scaled: 150 becomes 150.0.
OrderedStringMap<double> CardStats::effectiveness() const {
    OrderedStringMap<double> out;
    auto add = [&out](std::string_view name, const std::optional<int64_t>& value) {
        if (value && *value > 0) {
            out.set(std::string(name), static_cast<double>(*value));
        }
    };
    add("healing", healingEffectiveness);
    add("weapon", weaponEffectiveness);
    for (std::size_t i = 0; i < kManifests.size(); ++i) {
        add(kManifests[i], this->*kEffectivenessFields[i]);
    }
    return out;
}

// Looks for an explicit configuration first and returns a copy of it, even when the type is not
// among basicAttackManifests. Otherwise the type must be listed there, compared with exact case,
// and the attack is put together from the general fields. For example, a listed "Fire" with
// attackRange 3, uses_projectile false and no projectile_attack_type gives range 3, is_projectile
// true and gfx_type "fire".
std::optional<ManifestAttackConfig> CardStats::getAttackConfig(std::string_view manifest) const {
    if (manifestAttackConfigs) {
        if (const ManifestAttackConfig* configured = manifestAttackConfigs->find(manifest)) {
            return *configured;
        }
    }
    if (std::find(basicAttackManifests.begin(), basicAttackManifests.end(), manifest) == basicAttackManifests.end()) {
        return std::nullopt;
    }
    // A missing range counts as 1, which on its own means melee; from 2 upwards the attack is a
    // projectile even without the uses_projectile flag.
    const int64_t range = attackRange.value_or(1);
    const bool projectile = uses_projectile || range > 1;
    const auto& attackType = projectile ? projectile_attack_type : melee_attack_type;
    ManifestAttackConfig inferred;
    inferred.range = range;
    inferred.is_projectile = projectile;
    if (attackType) {
        inferred.gfx_type = *attackType;
    } else {
        inferred.gfx_type = std::string(manifest);
        // Lowers A to Z only, independent of the locale, and leaves other bytes as they are. The
        // unsigned char parameter keeps bytes above 127 from turning negative.
        std::transform(inferred.gfx_type.begin(), inferred.gfx_type.end(), inferred.gfx_type.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    }
    return inferred;
}

// The uses_projectile flag alone selects the branch; attackRange plays no part here, unlike in
// getAttackConfig.
std::string CardStats::effectiveAttackVfxId() const {
    if (uses_projectile) {
        return "attack_" + projectile_attack_type.value_or("generic");
    }
    return "attack_" + melee_attack_type.value_or("slash");
}

// The gains are the same at every level. Other units get no value rather than an empty map, so
// callers must test the result before reading it.
std::optional<OrderedStringMap<int64_t>> CardStats::getGainsForLevel() const {
    if (!isHeroUnit) {
        return std::nullopt;
    }
    return OrderedStringMap<int64_t>{{"atk", 1}, {"def", 1}, {"hp", 2}};
}

// The test on level asks whether it is present, not whether it is nonzero. A hero at level 3 needs
// 30; level 0 also gives 0, through the multiplication.
int64_t CardStats::expToLevel() const { return isHeroUnit && level ? *level * 10 : 0; }

CardStats CardStats::fromJson(const Json& json, const std::string& path) {
    CardStats stats = cardjson::readRecord<CardStats>(json, path, [](auto& v, auto& s) { visitCardStatsFields(v, s); });
    // A unit covers at least its own cell; a smaller footprint would register no cell at all
    // and let the unit stand on others or off the board.
    for (const auto& [key, extent] :
         {std::pair<const char*, int64_t>{"width", stats.width}, {"height", stats.height}}) {
        // Absent keys pass, since both extents default to 1. Width is tested before height, so
        // with both below 1 the failure names width; a width of 0 is reported as "must be at least
        // 1, not 0".
        if (extent < 1) {
            cardjson::fail(cardjson::childPath(path, key), "must be at least 1, not " + std::to_string(extent));
        }
    }
    return stats;
}

Json CardStats::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitCardStatsFields(v, s); });
}

} // namespace zd
