/*
 * Decides which items a unit may wear and turns worn items, equipment mods and experience into
 * stats. The card gives the slots, canEquipItem and findSlotForItem answer questions about them,
 * and equipItem and unequipItem change equippedItems and then have recalculateItemBonuses rebuild
 * the item layer from nothing. Equipment mods go to a separate layer that grows with each call and
 * is not rebuilt. gainExp adds to a running total and calls levelUp while the next threshold is
 * met; levelUp writes to the unit's own stats and the permanent layer, so its gains survive an
 * item recalculation.
 */
#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board_parts.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// A unit's items and levels: its item slots and equipment, and its experience and level-ups.

namespace zd {

using namespace unit_on_board_detail;

namespace {

// A "…Atk", "…Def", "…Effectiveness" or "…Eff" key (case-sensitive) adds its value to the manifest
// attack, defence or effectiveness of the damage type before the suffix; any other key adds
// nothing.
void addManifestModifier(StatLayer& layer, const std::string& key, int64_t value) {
    if (endsWith(key, "Atk")) {
        layer.manifestAtk[withoutSuffix(key, 3)] += value;
    } else if (endsWith(key, "Def")) {
        layer.manifestDef[withoutSuffix(key, 3)] += value;
    } else if (endsWith(key, "Effectiveness")) {
        layer.effectiveness[withoutSuffix(key, 13)] += value;
    } else if (endsWith(key, "Eff")) {
        layer.effectiveness[withoutSuffix(key, 3)] += value;
    }
}

} // namespace

// --- Items and equipment ---

int64_t UnitOnBoard::itemSlotCount() const {
    const CardStats* s = stats();
    // The card field defaults to 0, so 0 stands for "no count named".
    if (s && s->item_slots > 0) {
        return s->item_slots;
    }
    // A hero whose card names no count gets 3 slots; other units, and a unit without stats, get
    // none.
    return s && s->isHeroUnit ? 3 : 0;
}

bool UnitOnBoard::hasItemSlots() const { return itemSlotCount() > 0; }

// The card's list is returned as it stands, so its length need not match itemSlotCount. Callers go
// through getSlotType, which covers a list that is too short.
std::vector<std::string> UnitOnBoard::itemSlotTypes() const {
    const CardStats* s = stats();
    if (s && !s->item_slot_types.empty()) {
        return s->item_slot_types;
    }
    return std::vector<std::string>(static_cast<std::size_t>(std::max<int64_t>(0, itemSlotCount())), "any");
}

std::string UnitOnBoard::getSlotType(int64_t slot) const {
    const auto types = itemSlotTypes();
    // With 4 slots and two listed types, slots 2 and 3 fall past the list and read as "any".
    if (slot < 0 || slot >= static_cast<int64_t>(types.size())) {
        return "any";
    }
    return types[static_cast<std::size_t>(slot)];
}

EquippedItem* UnitOnBoard::getEquippedItem(int64_t slot) { return equippedItems.get(slot); }

const EquippedItem* UnitOnBoard::getEquippedItem(int64_t slot) const { return equippedItems.get(slot); }

// The pointers lead into equippedItems itself, so changes made through them reach the worn items.
// None may be kept past the removal of its item.
std::vector<EquippedItem*> UnitOnBoard::getAllEquippedItems() {
    std::vector<EquippedItem*> items;
    for (auto& [slot, item] : equippedItems) {
        items.push_back(&item);
    }
    return items;
}

std::vector<const EquippedItem*> UnitOnBoard::getAllEquippedItems() const {
    std::vector<const EquippedItem*> items;
    for (const auto& [slot, item] : equippedItems) {
        items.push_back(&item);
    }
    return items;
}

int64_t UnitOnBoard::emptySlotCount() const { return itemSlotCount() - static_cast<int64_t>(equippedItems.size()); }

bool UnitOnBoard::hasEmptySlot() const { return emptySlotCount() > 0; }

bool UnitOnBoard::hasActivatableItems() const {
    return std::any_of(equippedItems.begin(), equippedItems.end(), [](const auto& entry) {
        const EquippedItem& item = entry.second;
        // Only a count of exactly 0 means used up; a negative remainingUses still passes. The item
        // must also be off cooldown, and its card must name an activation cost.
        return item.currentCooldown < 1 && item.remainingUses != 0 && item.card->item_config &&
               item.card->item_config->activate_cost.has_value();
    });
}

namespace {

std::optional<std::string> slotTypeOf(const CardModel& item) {
    return item.item_config ? item.item_config->slot_type : std::nullopt;
}

} // namespace

bool UnitOnBoard::canSlotAcceptItem(int64_t slot, const CardModel& item) const {
    // An occupied slot is refused, so an item must be taken off before another goes into its
    // place.
    if (slot < 0 || slot >= itemSlotCount() || equippedItems.contains(slot)) {
        return false;
    }
    const std::string slotType = getSlotType(slot);
    const auto itemType = slotTypeOf(item);
    // An item of type "any" fits every slot, as an untyped one does.
    return slotType == "any" || !itemType || *itemType == "any" || slotType == *itemType;
}

// Searches the empty slots in up to three passes, lowest slot first in each: a slot of the item's
// own type, then an "any" slot, then an empty slot of whatever type. The order keeps "any" slots
// free for as long as a matching one is open. For slots "any" and "ring", a ring goes to slot 1
// although slot 0 is empty too. Returns -1 when every slot is taken.
int64_t UnitOnBoard::findSlotForItem(const CardModel& item) const {
    const int64_t count = itemSlotCount();
    const auto itemType = slotTypeOf(item);
    auto firstEmpty = [&](const std::function<bool(const std::string&)>& fits) -> int64_t {
        for (int64_t slot = 0; slot < count; ++slot) {
            if (!equippedItems.contains(slot) && fits(getSlotType(slot))) {
                return slot;
            }
        }
        return -1;
    };
    if (itemType) {
        if (const int64_t slot = firstEmpty([&](const std::string& type) { return type == *itemType; }); slot >= 0) {
            return slot;
        }
    }
    if (const int64_t slot = firstEmpty([](const std::string& type) { return type == "any"; }); slot >= 0) {
        return slot;
    }
    return firstEmpty([](const std::string&) { return true; });
}

// A type counts as taken if a worn item has it or if the slot that item sits in has it, so an
// untyped item in a "ring" slot also counts as a ring. "any" is never taken, which lets a unit
// wear several such items.
bool UnitOnBoard::hasItemInSlotType(const std::string& type) const {
    if (type == "any") {
        return false;
    }
    for (const auto& [slot, item] : equippedItems) {
        const auto itemType = slotTypeOf(*item.card);
        if ((itemType && *itemType == type) || getSlotType(slot) == type) {
            return true;
        }
    }
    return false;
}

// The restrictions are alternatives: one match is enough, and an absent or empty list admits every
// unit. An entry can match the card's id, its subtype, the word "hero", or one of the three rank
// words, which are compared with the rank in the card's stats.
bool UnitOnBoard::meetsUnitRestrictions(const CardModel& item) const {
    if (!item.item_config || !item.item_config->unit_restrictions || item.item_config->unit_restrictions->empty()) {
        return true;
    }
    const CardStats* s = stats();
    const std::optional<std::string> rank = s ? s->heroRank : std::nullopt;
    for (const auto& restriction : *item.item_config->unit_restrictions) {
        if (restriction == card->id || (card->subtype && restriction == *card->subtype)) {
            return true;
        }
        if (restriction == "hero" && s && s->isHeroUnit) {
            return true;
        }
        if (rank &&
            ((restriction == "hero_king" && *rank == "king") || (restriction == "hero_queen" && *rank == "queen") ||
             (restriction == "hero_jack" && *rank == "jack"))) {
            return true;
        }
    }
    return false;
}

bool UnitOnBoard::canEquipItem(const CardModel& item) const {
    if (!item.isItem() || !hasItemSlots()) {
        return false;
    }
    if (!meetsUnitRestrictions(item)) {
        return false;
    }
    // A unit wears at most one item of each named type, even with another slot open. Untyped items
    // skip this test.
    if (const auto itemType = slotTypeOf(item); itemType && hasItemInSlotType(*itemType)) {
        return false;
    }
    return findSlotForItem(item) >= 0;
}

// Tests only the slot: its range, that it is empty, and its type. Unit restrictions and the limit
// of one item per type are canEquipItem's, so a caller that needs them asks it first. On false
// nothing has changed.
bool UnitOnBoard::equipItem(const CardModelPtr& item, int64_t slot, std::optional<bool> isSunPhase) {
    if (!item || !canSlotAcceptItem(slot, *item)) {
        return false;
    }
    equippedItems.insert_or_assign(slot, EquippedItem(item));
    recalculateItemBonuses(isSunPhase);
    return true;
}

std::optional<EquippedItem> UnitOnBoard::unequipItem(int64_t slot, std::optional<bool> isSunPhase) {
    EquippedItem* item = equippedItems.get(slot);
    if (item == nullptr) {
        return std::nullopt;
    }
    // The item is moved out before the erase, which ends the element the pointer leads to. The
    // recalculation comes last, so that the removed item no longer counts.
    EquippedItem removed = std::move(*item);
    equippedItems.erase(slot);
    recalculateItemBonuses(isSunPhase);
    return removed;
}

// Adds to the item layer without clearing it, so several effects naming the same key add up. A key
// such as "fireAtk" with value 2 names no plain stat and adds 2 to the layer's attack for "fire";
// a key that fits neither pass is dropped.
void UnitOnBoard::applyItemStatChanges(const std::vector<std::pair<std::string, int64_t>>& entries) {
    StatLayer& bonus = layer(StatLayerId::item);
    for (const auto& [key, value] : entries) {
        if (int64_t* stat = bonus.statNamed(key)) {
            *stat += value;
        }
    }
    // The suffix tests are case-sensitive, so the seven stat keys above never match them.
    for (const auto& [key, value] : entries) {
        addManifestModifier(bonus, key, value);
    }
}

void UnitOnBoard::applyItemStatMap(const Json& map) {
    if (!map.is_object()) {
        return;
    }
    // Only whole numbers count; reals and other values are ignored.
    std::vector<std::pair<std::string, int64_t>> entries;
    for (const auto& [key, value] : map.items()) {
        if (value.is_number_integer()) {
            entries.emplace_back(key, integerOf(value));
        }
    }
    applyItemStatChanges(entries);
}

void UnitOnBoard::recalculateItemBonuses(std::optional<bool> isSunPhase) {
    // The phase is remembered, so a caller that passes none recalculates under the last one given.
    // A change of phase reaches the bonuses only through a call that names it.
    if (isSunPhase) {
        _itemSunPhase = *isSunPhase;
    }
    const bool sun = _itemSunPhase;
    StatLayer& bonus = layer(StatLayerId::item);
    // Each worn item is added again below, so without this clear every call would count the items
    // once more.
    bonus.clear();

    for (const auto& [slot, item] : equippedItems) {
        for (const auto& effect : item.card->effects) {
            // No condition is met in both phases, and so is a word other than "sun" or "moon";
            // only those two can switch an effect off.
            const bool phaseMet = !effect.phase_condition || (*effect.phase_condition == "sun" && sun) ||
                                  (*effect.phase_condition == "moon" && !sun) ||
                                  (*effect.phase_condition != "sun" && *effect.phase_condition != "moon");
            const std::string& trigger = effect.trigger;
            if ((trigger == "on_equip" || trigger == "passive" || trigger == "passive_while_equipped") && phaseMet) {
                if (effect.value) {
                    applyItemStatMap(*effect.value);
                }
                if (effect.stat_mods) {
                    applyItemStatChanges(effect.stat_mods->stat_changes.entries());
                }
            } else if (trigger == "on_equipped_unit_kills" && item.killStacks > 0 && effect.value &&
                       effect.value->is_object()) {
                for (const auto& [key, value] : effect.value->items()) {
                    if (!value.is_number_integer()) {
                        continue;
                    }
                    // The amount grows with the kills: 3 stacks of a value of 2 add 6. The product
                    // is taken afresh from killStacks each time, so a new stack shows in the stats
                    // after the next recalculation.
                    const int64_t amount = item.killStacks * integerOf(value);
                    if (int64_t* stat = bonus.statNamed(key)) {
                        *stat += amount;
                    } else if (endsWith(key, "Atk")) {
                        bonus.manifestAtk[withoutSuffix(key, 3)] += amount;
                    } else if (endsWith(key, "Def")) {
                        bonus.manifestDef[withoutSuffix(key, 3)] += amount;
                    }
                }
            }
            // Abilities depend on the phase alone and not on the trigger, and appendUnique keeps
            // two items that grant the same one from listing it twice.
            if (phaseMet && effect.abilities) {
                for (const auto& ability : *effect.abilities) {
                    appendUnique(bonus.abilities, ability);
                }
            }
        }
    }
}

// Adds on top of what the equipment layer already holds, so applying the same mods twice doubles
// them.
void UnitOnBoard::applyEquipmentMods(const StatMap& mods, const std::vector<std::string>& abilities) {
    StatLayer& bonus = layer(StatLayerId::equipment);
    for (const auto& [key, value] : mods) {
        // Equipment names no stealth or invisibility vision: those keys are ignored.
        if (key == "hp") {
            bonus.hp += value;
            // A gain also raises the current value, so the unit has the new points at once. A loss
            // changes the layer alone and leaves current hit points as they were; mana below
            // follows the same rule.
            if (value > 0) {
                currentHp += value;
            }
        } else if (key == "mana") {
            bonus.mana += value;
            if (value > 0) {
                currentMana += value;
            }
        } else if (key == "atk") {
            bonus.atk += value;
        } else if (key == "def") {
            bonus.def += value;
        } else if (key == "speed") {
            bonus.speed += value;
        } else if (key == "move") {
            bonus.move += value;
        } else if (key == "visionRange") {
            bonus.vision += value;
        } else {
            addManifestModifier(bonus, key, value);
        }
    }
    for (const auto& ability : abilities) {
        appendUnique(bonus.abilities, ability);
    }
}

// --- Levels and experience ---

namespace {

constexpr int64_t kMaxLevel = 5;

} // namespace

// A castle never levels, even when its card marks it as a hero. Because a unit without stats fails
// here, levelUp can use stats() without a test of its own.
bool UnitOnBoard::canLevelUp() const {
    const CardStats* s = stats();
    return s && s->isHeroUnit && !s->is_castle && level < kMaxLevel;
}

std::vector<int64_t> UnitOnBoard::expThresholds() const {
    const CardStats* s = stats();
    if (!s) {
        return {0, 20, 50, 100, 200};
    }
    // Thresholds are totals, not amounts per level: a step of 20 gives 20, 40, 60, 80 and 100.
    const int64_t step = s->expToLevel();
    return {step, 2 * step, 3 * step, 4 * step, 5 * step};
}

int64_t UnitOnBoard::expForNextLevel() const {
    // At the cap 0 is returned, which gainExp reads as no further level. The test also keeps the
    // index below within the five thresholds.
    if (level > kMaxLevel - 1) {
        return 0;
    }
    const auto thresholds = expThresholds();
    // The level itself is the index, so with a step of 20 a level 1 hero needs a total of 40 and a
    // level 2 hero 60. A negative level is read as 0.
    return thresholds[static_cast<std::size_t>(std::max<int64_t>(0, level))];
}

// A level 3 hero is worth 30 and any other level 3 unit 15; at level 0 both are worth nothing.
int64_t UnitOnBoard::expValueOnKill() const {
    const CardStats* s = stats();
    return level * (s && s->isHeroUnit ? 10 : 5);
}

bool UnitOnBoard::gainExp(int64_t amount) {
    const CardStats* s = stats();
    if (!s || !s->isHeroUnit || s->is_castle) {
        return false;
    }
    // Experience is never taken away, and gaining none never raises a level.
    if (amount < 1) {
        return false;
    }
    // The total is not reduced by a level-up, so one large gain can pass several thresholds. With
    // a step of 20, a level 1 hero that reaches 70 passes 40 and 60 and stops at level 3, short of
    // 80.
    exp += amount;
    bool leveled = false;
    // A total of 0 means the card names no experience step: such a hero does not level by
    // experience (it would otherwise jump straight to the cap on its first kill).
    while (canLevelUp() && expForNextLevel() > 0 && exp >= expForNextLevel()) {
        levelUp();
        leveled = true;
    }
    return leveled;
}

void UnitOnBoard::levelUp() {
    if (!canLevelUp()) {
        return;
    }
    // The level rises even when the card names no gains. Hit points go to the permanent layer and
    // to current hit points, so the hero gains them at once; the other gains go straight into the
    // unit's own stats.
    if (const auto gains = stats()->getGainsForLevel()) {
        for (const auto& [key, value] : *gains) {
            if (key == "hp") {
                currentHp += value;
                layer(StatLayerId::permanent).hp += value;
            } else if (key == "atk") {
                atk += value;
            } else if (key == "def") {
                def += value;
            } else if (key == "speed") {
                speed += value;
            } else if (key == "move") {
                move += value;
            } else if (key == "visionRange") {
                visionRange += value;
            } else if (endsWith(key, "Atk")) {
                const std::string type = withoutSuffix(key, 3);
                // Going through the setter keeps its rule that a value of 0 leaves no entry in the
                // map.
                setManifestAtk(type, getManifestAtk(type) + value);
            } else if (endsWith(key, "Def")) {
                const std::string type = withoutSuffix(key, 3);
                setManifestDef(type, getManifestDef(type) + value);
            }
        }
    }
    level += 1;
}

} // namespace zd
