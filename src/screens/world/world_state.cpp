/*
 * Moves the world's progress and the item types between JSON and memory, and holds the few edits
 * that carry rules of their own. Reading goes field by field through JsonFields, with a path
 * handed down so that an error can name its place. toJson writes the same five keys that
 * WorldState::fromJson reads, so a change to one needs the other. For items, loadItemCatalog hands
 * each file's text to fromJsonText, which parses it and passes it on to ItemDef::fromJson.
 */
#include "screens/world/world_state.h"

#include "models/card_json.h"
#include "screens/world/world_map_models.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace zd {

namespace {

using cardjson::JsonFields;

// A loadout key in decimal, an optional sign and digits only; anything else is slot 0.
int64_t worldSlotOfKey(const std::string& key) {
    std::string_view digits = key;
    // std::from_chars takes a leading minus but no plus, so the plus is removed by hand. The
    // second check keeps "+-3" from then being read as -3.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return 0;
        }
    }
    int64_t slot = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    // The end must be reached as well, or "2x" would count as slot 2. A number beyond 64 bits
    // comes back as an error and also gives 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    return slot;
}

InsertionOrderedSet worldTextSet(const JsonFields& fields, std::string_view key) {
    InsertionOrderedSet set;
    if (const Json* value = fields.find(key)) {
        for (std::string& entry : cardjson::readStringList(*value, fields.pathOf(key))) {
            set.insert(std::move(entry));
        }
    }
    return set;
}

Json worldTextArray(const InsertionOrderedSet& set) {
    Json array = Json::array();
    for (const std::string& entry : set) {
        array.push_back(entry);
    }
    return array;
}

} // namespace

// A field left out keeps its member's own initial value, so vars stays an empty object and does
// not become null.
WorldState::WorldState(Fields fields) {
    if (fields.inventory) {
        inventory = std::move(*fields.inventory);
    }
    if (fields.flags) {
        flags = std::move(*fields.flags);
    }
    if (fields.vars) {
        vars = *fields.vars;
    }
    if (fields.ownedEquipment) {
        ownedEquipment = std::move(*fields.ownedEquipment);
    }
    if (fields.championLoadout) {
        championLoadout = std::move(*fields.championLoadout);
    }
}

WorldState WorldState::fresh() {
    Fields fields;
    fields.inventory.emplace();
    fields.inventory->set("health_potion", 2);
    fields.inventory->set("coin_pouch", 1);
    fields.inventory->set("map_fragment", 1);
    // The nested braces make an object with the one key "cycle", not an array, because the inner
    // pair starts with a text.
    fields.vars = Json{{"cycle", 1}};
    fields.ownedEquipment = InsertionOrderedSet{"eq_apprentice_staff", "eq_voidpiercer_wand", "eq_star_mantle",
                                                "eq_wanderers_boots",  "eq_seers_lens",       "eq_augurs_pendant"};
    fields.championLoadout.emplace();
    fields.championLoadout->set(0, "eq_apprentice_staff");
    return WorldState(std::move(fields));
}

void WorldState::addItem(const std::string& itemId, int64_t amount) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t* held = inventory.find(itemId);
    const int64_t count = held ? *held : 0;
    int64_t sum = 0;
    // The bounds are compared before adding, because signed overflow is undefined. With 5 held and
    // the largest amount added, kMax - amount is 0, 5 is above it, and the sum becomes kMax.
    if (amount > 0 && count > kMax - amount) {
        sum = kMax;
    } else if (amount < 0 && count < kMin - amount) {
        sum = kMin;
    } else {
        sum = count + amount;
    }
    // With 2 held and -3 added the sum is -1, so the entry goes away and no count of 0 or less is
    // stored.
    if (sum > 0) {
        inventory.set(itemId, sum);
    } else {
        inventory.erase(itemId);
    }
}

const std::string& WorldState::equipGear(int64_t slot, const std::string& equipmentId) {
    championLoadout.set(slot, equipmentId);
    // The answer refers to the loadout's own text, not to the argument, so use it before the
    // loadout changes again.
    return *championLoadout.find(slot);
}

std::optional<std::string> WorldState::unequipGear(int64_t slot) {
    const std::string* worn = championLoadout.find(slot);
    if (!worn) {
        return std::nullopt;
    }
    // Copied before the erase, because worn points into the entry that is about to go.
    std::optional<std::string> removed = *worn;
    championLoadout.erase(slot);
    return removed;
}

std::vector<std::string> WorldState::loadoutEquipmentIds() const {
    std::vector<std::string> ids;
    ids.reserve(championLoadout.size());
    for (const auto& [slot, id] : championLoadout) {
        ids.push_back(id);
    }
    return ids;
}

Json WorldState::toJson() const {
    Json items = Json::object();
    for (const auto& [id, count] : inventory) {
        items[id] = count;
    }
    Json loadout = Json::object();
    for (const auto& [slot, id] : championLoadout) {
        // JSON object keys are texts, so slot 2 is written as "2"; worldSlotOfKey turns it back.
        loadout[std::to_string(slot)] = id;
    }
    Json json = Json::object();
    json["inventory"] = std::move(items);
    json["flags"] = worldTextArray(flags);
    json["vars"] = vars.get();
    json["ownedEquipment"] = worldTextArray(ownedEquipment);
    json["championLoadout"] = std::move(loadout);
    return json;
}

WorldState WorldState::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    // Everything is read into a local state, so a throw halfway leaves the caller's current world
    // untouched.
    WorldState state;
    if (const Json* items = fields.find("inventory")) {
        const std::string itemsPath = fields.pathOf("inventory");
        for (const auto& [id, count] : cardjson::readObject(*items, itemsPath).items()) {
            state.inventory.set(id, cardjson::readInt(count, cardjson::childPath(itemsPath, id)));
        }
    }
    state.flags = worldTextSet(fields, "flags");
    if (const Json* vars = fields.find("vars")) {
        state.vars = cardjson::readObject(*vars, fields.pathOf("vars"));
    }
    state.ownedEquipment = worldTextSet(fields, "ownedEquipment");
    if (const Json* loadout = fields.find("championLoadout")) {
        const std::string loadoutPath = fields.pathOf("championLoadout");
        for (const auto& [key, id] : cardjson::readObject(*loadout, loadoutPath).items()) {
            state.championLoadout.set(worldSlotOfKey(key),
                                      cardjson::readString(id, cardjson::childPath(loadoutPath, key)));
        }
    }
    return state;
}

ItemAction ItemAction::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ItemAction action;
    // Each default stands alone: an action that gives only the id "drop" still gets the label
    // "Examine".
    action.id = fields.optionalString("id").value_or(action.id);
    action.label = fields.optionalString("label").value_or(action.label);
    return action;
}

ItemDef ItemDef::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ItemDef item;
    item.id = fields.optionalString("id").value_or(item.id);
    item.name = fields.optionalString("name").value_or(item.name);
    item.icon = fields.optionalString("icon").value_or(item.icon);
    item.description = fields.optionalString("description").value_or(item.description);
    if (const Json* actions = fields.find("actions")) {
        const std::string actionsPath = fields.pathOf("actions");
        if (!actions->is_array()) {
            cardjson::failType(actionsPath, "array", *actions);
        }
        // The default examine and drop actions are removed first, so the file's list replaces them
        // and does not add to them.
        item.actions.clear();
        for (std::size_t i = 0; i < actions->size(); ++i) {
            item.actions.push_back(ItemAction::fromJson((*actions)[i], cardjson::elementPath(actionsPath, i)));
        }
    }
    item.grantsRecipe = fields.optionalString("grantsRecipe");
    if (const Json* sprite = fields.find("sprite")) {
        item.sprite = SpriteAnim::fromJson(*sprite, fields.pathOf("sprite"));
    }
    return item;
}

ItemDef ItemDef::fromJsonText(std::string_view text, const std::string& source) {
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source)); });
}

QCoro::Task<ItemCatalog> loadItemCatalog() {
    ItemCatalog catalog;
    readWorldFolder("assets/items/", "item", [&](std::string_view text, const std::string& path) {
        ItemDef item = ItemDef::fromJsonText(text, path);
        // The id is copied out before the item is moved, since it is needed both as the key and as
        // the answer to readWorldFolder.
        const std::string id = item.id;
        catalog.try_emplace(id, std::move(item));
        return id;
    });
    co_return catalog;
}

} // namespace zd
