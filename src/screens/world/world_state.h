#pragma once

// The walkable world's progress: the items carried, the world's flags and variables, the equipment
// the player owns and what the champion wears. One mutable record per world map, replaced whole
// when a save is loaded or the world is reset. Every collection keeps the order its entries came
// in: the orders show on screen and reach the match (the worn equipment). Beside it the item types
// of "assets/items/".

#include "game/story/insertion_ordered.h"
#include "models/json_value.h"
#include "models/sprite_anim.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Slot number (0 weapon, 1 armour, 2 and 3 accessories) to the equipment id worn there.
using ChampionLoadout = InsertionOrderedMap<std::string, int64_t>;

class WorldState {
public:
    // The fields a world starts with; each one left out starts empty.
    struct Fields {
        std::optional<InsertionOrderedMap<int64_t>> inventory;
        std::optional<InsertionOrderedSet> flags;
        // An object of variable name to value.
        OptionalJson vars;
        std::optional<InsertionOrderedSet> ownedEquipment;
        std::optional<ChampionLoadout> championLoadout;
    };

    WorldState() = default;
    explicit WorldState(Fields fields);

    // Item id to a count above 0.
    InsertionOrderedMap<int64_t> inventory;
    // "event." + a story event's id marks a fired story event; objects set their once flags.
    InsertionOrderedSet flags;
    // Variable name to its value as stored (numbers in practice): "cycle" is the cycle number,
    // "link." + a confidant's id that confidant's rank.
    JsonValue vars = JsonValue::object();
    InsertionOrderedSet ownedEquipment;
    ChampionLoadout championLoadout;

    // The starting world: a few items, cycle 1, the six starting pieces of equipment and the
    // apprentice's staff worn as the weapon.
    static WorldState fresh();

    // Adds amount (negative to take some away), held within the 64-bit range; a sum of 0 or less
    // removes the item, so taking from an item not held changes nothing.
    void addItem(const std::string& itemId, int64_t amount);
    // Puts the id into the slot, replacing what was there (a slot already worn keeps its place);
    // answers the id. Whether the player owns it is the caller's matter.
    const std::string& equipGear(int64_t slot, const std::string& equipmentId);
    // The id the slot held, or none.
    std::optional<std::string> unequipGear(int64_t slot);
    // The worn ids, in the loadout's order.
    std::vector<std::string> loadoutEquipmentIds() const;

    // "inventory", "flags", "vars", "ownedEquipment", "championLoadout" (slot keys in decimal).
    Json toJson() const;
    // Counts cut to their integer part; a loadout key that is not a decimal integer is slot 0, and
    // of two keys landing on one slot the later wins. An absent or null key gives an empty field.
    // Throws CardJsonError naming the key for a value of the wrong kind or a count beyond the
    // 64-bit range.
    static WorldState fromJson(const Json& json, const std::string& path = "world");

    bool operator==(const WorldState&) const = default;
};

// One action offered on an item (the inventory lists them, the screen carries them out).
struct ItemAction {
    std::string id = "examine";
    std::string label = "Examine";

    static ItemAction fromJson(const Json& json, const std::string& path = {});
    bool operator==(const ItemAction&) const = default;
};

// One item type, from a file of "assets/items/".
struct ItemDef {
    std::string id = "?";
    std::string name = "?";
    // The emoji or symbol shown as the item's picture.
    std::string icon = "❔";
    std::string description;
    // Examine and drop when the file names none; an empty list offers nothing.
    std::vector<ItemAction> actions = {{"examine", "Examine"}, {"drop", "Drop"}};
    // An item gained through a beat teaches this alchemy recipe instead of entering the inventory.
    std::optional<std::string> grantsRecipe;
    std::optional<SpriteAnim> sprite;

    // Throws CardJsonError naming the key.
    static ItemDef fromJson(const Json& json, const std::string& path = {});
    // The item file's text; throws WorldDataError naming the source.
    static ItemDef fromJsonText(std::string_view text, const std::string& source);
    bool operator==(const ItemDef&) const = default;
};

using ItemCatalog = std::map<std::string, ItemDef>;

// Every item file under "assets/items/", in the bundle's sorted path order: of two items with
// one id the later path wins. A file that cannot be read is skipped with a line naming it;
// without a listing the catalog is empty.
QCoro::Task<ItemCatalog> loadItemCatalog();

} // namespace zd
