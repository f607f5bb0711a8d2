#pragma once

// The champion's equipment: one definition per file under "assets/equipment/", the catalog of
// them, the slot kinds and the display forms of stat and ability names. The equipment page shows
// them and the match controller applies the stat modifiers and granted abilities of what the
// champion wears. No widget here: the match reads it.

#include "game/core/models/stat_map.h"
#include "game/story/insertion_ordered.h"
#include "game/unified/champion_equipment.h"
#include "models/sprite_anim.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class AssetBundle;

namespace EquipmentSlots {
inline constexpr std::string_view weapon = "weapon";
inline constexpr std::string_view armor = "armor";
inline constexpr std::string_view accessory = "accessory";

bool isValid(std::string_view slot);
// The kind of a slot index: 0 weapon, 1 armour, every other index an accessory.
std::string kindOfIndex(int64_t index);
} // namespace EquipmentSlots

struct EquipmentDef {
    std::string id = "?";
    std::string name = "?";
    std::string icon = "❔";
    // Always one of the three slot kinds.
    std::string slot = std::string(EquipmentSlots::accessory);
    // In file order.
    StatMap statMods;
    std::vector<std::string> grantedAbilities;
    std::optional<SpriteAnim> sprite;

    // One file's object. A present key of the wrong kind (a "statMods" number beyond the 64-bit
    // range included) throws CardJsonError naming the path and the key; "description" and
    // "rarity" are checked and dropped.
    static EquipmentDef fromJson(const Json& json, const std::string& path = "equipment");

    // "+2 Magic ATK, -1 Speed, Ability: First Strike", or "No effect".
    std::string modsSummary() const;

    bool operator==(const EquipmentDef&) const = default;
};

// Equipment id to its definition, in reading order.
using EquipmentCatalog = InsertionOrderedMap<EquipmentDef>;

// Every file under "assets/equipment/" ending in ".json", in the bundle's sorted order, decoded
// afresh on every call. A file that cannot be read, decoded or converted, or whose id an earlier
// file gave, is left out and told once ("[Equipment] Skipped <path>: <reason>"); the first stays.
EquipmentCatalog readEquipmentCatalog(const AssetBundle& assets);
// The same from the program's assets; never fails.
QCoro::Task<EquipmentCatalog> loadEquipmentCatalog();

// What the match takes of the catalog: each definition's stat modifiers and granted abilities.
// The program installs it as the match controller's default equipment catalog loader.
QCoro::Task<ChampionEquipmentCatalog> loadChampionEquipmentCatalog();

// The first character in upper case ("" stays "").
std::string cap(std::string_view text);
// "magicAtk" → "Magic ATK", "fireDef" → "Fire DEF", "lightEff" → "Light Effectiveness", "hp" →
// "HP", "move", "speed", "visionRange" → "Vision", "attackRange" → "Range", else cap.
std::string prettyStat(std::string_view stat);
// "first_strike" → "First Strike".
std::string prettyAbility(std::string_view ability);

} // namespace zd
