#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/buff_debuff_list.h"
#include "game/core/models/equipped_item.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/shield_instance.h"
#include "game/core/models/stat_layer.h"
#include "game/core/models/stat_map.h"
#include "models/card_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One hit of damage over time that a debuff deals.
struct DamageOverTimeHit {
    int64_t damage = 0;
    std::string debuffId;
    std::optional<std::string> manifest;
};

// What the shields would take of a hit, and what would reach the hit points.
struct ShieldedDamagePreview {
    int64_t absorbed = 0;
    int64_t remaining = 0;
};

// The named arguments of a new unit.
struct UnitOptions {
    UnitCategory category = UnitCategory::unit;
    int64_t zIndex = 10;
    bool blocksMovement = false;
    bool blocksVision = false;
    // Wins over the card's vision range when given.
    std::optional<int64_t> visionRange;

    UnitOptions& withCategory(UnitCategory value) {
        category = value;
        return *this;
    }
    UnitOptions& withZIndex(int64_t value) {
        zIndex = value;
        return *this;
    }
    UnitOptions& withBlocksMovement(bool value) {
        blocksMovement = value;
        return *this;
    }
    UnitOptions& withBlocksVision(bool value) {
        blocksVision = value;
        return *this;
    }
    UnitOptions& withVisionRange(int64_t value) {
        visionRange = value;
        return *this;
    }
};

// The live state of one unit, champion or building on the board: its card, owner, anchor cell
// and size, hit points and mana, base stats, per-turn flags, status keywords, and the bonus
// layers with the items, buffs, debuffs and shields they are rebuilt from. Effective values are
// never stored: each getter adds the base value and the layers of its LayerTotals entry when
// asked, unclamped.
//
// Plain data with synchronous operations. The rule systems and the turn flow write the fields
// directly and a bonus layer through layer().
class UnitOnBoard {
public:
    UnitOnBoard(CardModelPtr card, std::string instanceId, std::optional<Player> owner, Position position,
                UnitOptions options = {});

    std::string instanceId;
    // Shared, read-only card data; never null.
    CardModelPtr card;
    // Null for a neutral unit.
    std::optional<Player> owner;
    // The owner while that player is out of the match and the unit stays as neutral.
    std::optional<Player> detachedOwner;
    std::optional<int64_t> detachedTeamId;
    // Anchor cell of the footprint.
    Position position;
    UnitCategory category = UnitCategory::unit;
    int64_t zIndex = 10;

    // Base values.
    int64_t currentHp = 1;
    int64_t currentMana = 0;
    int64_t speed = 0;
    int64_t move = 2;
    // 0 or less: the unit cannot attack.
    int64_t attackRange = 1;
    int64_t visionRange = 3;
    int64_t atk = 0;
    int64_t def = 0;
    StatMap manifestAtk;
    StatMap manifestDef;
    StatMap effectiveness;
    std::vector<std::string> basicAttackManifests;
    std::optional<std::string> suit;
    std::optional<std::string> zodiacSign;
    int64_t level = 1;
    // Cumulative experience.
    int64_t exp = 0;

    // Per-turn flags.
    bool hasMoved = false;
    bool hasAttacked = false;
    // A tapped unit cannot move.
    bool isTapped = false;
    // Set when the game state takes the unit off the board (it fell, was destroyed or went back
    // to the hand), cleared when it is placed again: a champion that has left counts as defeated.
    bool hasLeftBoard = false;

    // Status and keyword names without duplicates ("flying", "hover", "waterlogged", ...).
    std::vector<std::string> statusEffects;
    // Set by a "feral" passive; such a unit counts as berserked.
    std::optional<FeralBehavior> feralBehavior;
    // Named counters kept for the rule systems ("stealth_buildup", ...).
    StatMap unitCounters;

    // The items in the unit's slots by 0-based slot index, in the order they were equipped; an
    // index without an entry is an empty slot.
    OrderedHashMap<int64_t, EquippedItem> equippedItems;

    // Active buffs and debuffs in the order they were added; each change gives its list a new
    // stamp (BuffDebuffList).
    BuffDebuffList buffs;
    BuffDebuffList debuffs;

    // Extra attacks granted this turn.
    int64_t bonusAttacks = 0;
    // No unit may pass through its cells, not even one of its own side.
    bool blocksMovement = false;
    bool blocksVision = false;
    int64_t width = 1;
    int64_t height = 1;
    // Active shields, newest first.
    std::vector<ShieldInstance> shields;

    // --- Bonus layers ---

    // One layer per source. The continuous socket effects write the socket layer, the aura
    // system the aura layer, on-kill growth, level-up and summon hit points the permanent layer
    // (never reset); applyEquipmentMods only ever adds to the equipment layer. The item, shield,
    // buff and gold-scaling layers are rebuilt here from their sources. The buff layer is only
    // ever written by its rebuild: a reference to it taken here counts as a write, after which the
    // next rebuild runs whatever the lists' stamps (so keep such a reference for the change at hand).
    const StatLayer& layer(StatLayerId id) const { return _layers[static_cast<std::size_t>(id)]; }
    StatLayer& layer(StatLayerId id) {
        if (id == StatLayerId::buff) {
            _buffLayerFrom = kBuffLayerWritten;
        }
        return _layers[static_cast<std::size_t>(id)];
    }

    // The layers' values under their own names; write them through layer().
    int64_t socketAtkBonus() const { return layer(StatLayerId::socket).atk; }
    int64_t socketDefBonus() const { return layer(StatLayerId::socket).def; }
    int64_t socketVisionBonus() const { return layer(StatLayerId::socket).vision; }
    int64_t socketMoveBonus() const { return layer(StatLayerId::socket).move; }
    int64_t socketSpeedBonus() const { return layer(StatLayerId::socket).speed; }
    const std::vector<std::string>& socketAbilities() const { return layer(StatLayerId::socket).abilities; }
    const StatMap& socketManifestAtkBonus() const { return layer(StatLayerId::socket).manifestAtk; }
    const StatMap& socketManifestDefBonus() const { return layer(StatLayerId::socket).manifestDef; }

    int64_t itemAtkBonus() const { return layer(StatLayerId::item).atk; }
    int64_t itemDefBonus() const { return layer(StatLayerId::item).def; }
    int64_t itemSpeedBonus() const { return layer(StatLayerId::item).speed; }
    int64_t itemMoveBonus() const { return layer(StatLayerId::item).move; }
    int64_t itemVisionBonus() const { return layer(StatLayerId::item).vision; }
    int64_t itemStealthVisionBonus() const { return layer(StatLayerId::item).stealthVision; }
    int64_t itemInvisibilityVisionBonus() const { return layer(StatLayerId::item).invisibilityVision; }
    const StatMap& itemManifestAtkBonus() const { return layer(StatLayerId::item).manifestAtk; }
    const StatMap& itemManifestDefBonus() const { return layer(StatLayerId::item).manifestDef; }
    const StatMap& itemEffectivenessBonus() const { return layer(StatLayerId::item).effectiveness; }
    const std::vector<std::string>& itemAbilities() const { return layer(StatLayerId::item).abilities; }

    int64_t equipmentHpBonus() const { return layer(StatLayerId::equipment).hp; }
    int64_t equipmentManaBonus() const { return layer(StatLayerId::equipment).mana; }
    int64_t equipmentAtkBonus() const { return layer(StatLayerId::equipment).atk; }
    int64_t equipmentDefBonus() const { return layer(StatLayerId::equipment).def; }
    int64_t equipmentSpeedBonus() const { return layer(StatLayerId::equipment).speed; }
    int64_t equipmentMoveBonus() const { return layer(StatLayerId::equipment).move; }
    int64_t equipmentVisionBonus() const { return layer(StatLayerId::equipment).vision; }
    const StatMap& equipmentManifestAtkBonus() const { return layer(StatLayerId::equipment).manifestAtk; }
    const StatMap& equipmentManifestDefBonus() const { return layer(StatLayerId::equipment).manifestDef; }
    const StatMap& equipmentEffectivenessBonus() const { return layer(StatLayerId::equipment).effectiveness; }
    const std::vector<std::string>& equipmentAbilities() const { return layer(StatLayerId::equipment).abilities; }

    int64_t shieldAtkBonus() const { return layer(StatLayerId::shield).atk; }
    int64_t shieldDefBonus() const { return layer(StatLayerId::shield).def; }
    int64_t shieldSpeedBonus() const { return layer(StatLayerId::shield).speed; }
    int64_t shieldMoveBonus() const { return layer(StatLayerId::shield).move; }
    int64_t shieldVisionBonus() const { return layer(StatLayerId::shield).vision; }
    int64_t shieldStealthVisionBonus() const { return layer(StatLayerId::shield).stealthVision; }
    int64_t shieldInvisibilityVisionBonus() const { return layer(StatLayerId::shield).invisibilityVision; }
    const StatMap& shieldManifestAtkBonus() const { return layer(StatLayerId::shield).manifestAtk; }
    const StatMap& shieldManifestDefBonus() const { return layer(StatLayerId::shield).manifestDef; }
    const std::vector<std::string>& shieldAbilities() const { return layer(StatLayerId::shield).abilities; }

    // The buff layer is built from buffs and debuffs together.
    int64_t buffAtkBonus() const { return layer(StatLayerId::buff).atk; }
    int64_t buffDefBonus() const { return layer(StatLayerId::buff).def; }
    int64_t buffSpeedBonus() const { return layer(StatLayerId::buff).speed; }
    int64_t buffMoveBonus() const { return layer(StatLayerId::buff).move; }
    int64_t buffVisionBonus() const { return layer(StatLayerId::buff).vision; }
    int64_t buffStealthVisionBonus() const { return layer(StatLayerId::buff).stealthVision; }
    int64_t buffInvisibilityVisionBonus() const { return layer(StatLayerId::buff).invisibilityVision; }
    const StatMap& buffManifestAtkBonus() const { return layer(StatLayerId::buff).manifestAtk; }
    const StatMap& buffManifestDefBonus() const { return layer(StatLayerId::buff).manifestDef; }
    const std::vector<std::string>& buffGrantedAbilities() const { return layer(StatLayerId::buff).abilities; }
    const std::vector<std::string>& buffRemovedAbilities() const { return layer(StatLayerId::buff).removedAbilities; }

    // Part of no effective sum.
    int64_t auraHealPerTurn() const { return layer(StatLayerId::aura).healPerTurn; }
    int64_t auraDamageReduction() const { return layer(StatLayerId::aura).damageReduction; }

    // Gold-scaling ATK per damage type, from the owner's gold.
    const StatMap& goldScalingManifestAtkBonus() const { return layer(StatLayerId::goldScaling).manifestAtk; }

    int64_t permanentAtkBonus() const { return layer(StatLayerId::permanent).atk; }
    int64_t permanentDefBonus() const { return layer(StatLayerId::permanent).def; }
    int64_t permanentHpBonus() const { return layer(StatLayerId::permanent).hp; }
    int64_t permanentSpeedBonus() const { return layer(StatLayerId::permanent).speed; }
    int64_t permanentMoveBonus() const { return layer(StatLayerId::permanent).move; }
    const StatMap& permanentManifestAtkBonus() const { return layer(StatLayerId::permanent).manifestAtk; }
    const StatMap& permanentManifestDefBonus() const { return layer(StatLayerId::permanent).manifestDef; }

    // --- Simple getters ---

    int64_t maxHp() const;
    int64_t maxMana() const;
    bool isCastle() const;
    bool isNonStructure() const;
    bool hasStealth() const;
    bool isInvisible() const;
    bool isBerserked() const;
    bool hasHover() const;
    bool hasFlying() const;
    bool isWaterlogged() const;
    bool hasWaterMovement() const;
    std::optional<std::vector<std::string>> movementTerrain() const;
    bool canMove() const;
    bool hasStatus(std::string_view name) const;

    // --- Footprint ---

    // The cells the unit covers, row by row; the anchor alone for a 1 x 1 unit.
    std::vector<Position> getOccupiedPositions() const;
    bool occupiesPosition(const Position& cell) const;

    // --- Effective values ---

    // Each adds to its base value the layers of its LayerTotals entry.
    int64_t effectiveAtkWithItems() const;
    int64_t effectiveDefWithItems() const;
    int64_t effectiveSpeedWithItems() const;
    int64_t effectiveVisionWithItems() const;
    int64_t effectiveStealthVisionRange() const;
    int64_t effectiveInvisibilityVisionRange() const;
    // Base move plus the socket layer; a waterlogged unit without flying, hover or water
    // movement gets at most 1.
    int64_t effectiveMove() const;
    // effectiveMove plus every other move bonus, under the same water rule.
    int64_t effectiveMoveWithItems() const;

    int64_t getManifestAtk(const std::string& type) const;
    // Base and every layer, gold scaling included; a basic-attack manifest also gains the flat
    // ATK bonuses (flatAtkBonusFor).
    int64_t getEffectiveManifestAtk(const std::string& type) const;
    // Base keys first, then new keys in layer order, then the flat ATK bonuses on the basic-attack
    // manifests; gold scaling left out.
    StatMap effectiveManifestAtk() const;
    // A flat ATK bonus (a socket, aura, buff, item or kill bonus naming plain ATK) reaches a
    // manifest fighter through its basic-attack manifests, so "+1 ATK to every friendly unit" counts
    // for it as well: the sum of the layers' flat ATK for such a manifest, else 0.
    int64_t flatAtkBonusFor(const std::string& type) const;
    int64_t getManifestDef(const std::string& type) const;
    // A flat DEF bonus (a socket, shield, buff or item naming plain DEF, such as "+1 DEF") reaches a
    // manifest fighter's defence against every damage type: the sum of the layers' flat DEF for a
    // manifest fighter, else 0.
    int64_t flatDefBonus() const;
    // Base and every layer, the flat DEF bonus included.
    int64_t getEffectiveManifestDef(const std::string& type) const;
    // Base keys first, then new keys in layer order; the flat DEF bonus is added to each key.
    StatMap effectiveManifestDef() const;
    int64_t getEffectiveness(const std::string& type) const;
    int64_t getEffectiveEffectiveness(const std::string& type) const;
    StatMap effectiveEffectiveness() const;
    // A value of 0 removes the key.
    void setManifestAtk(const std::string& type, int64_t value);
    void setManifestDef(const std::string& type, int64_t value);
    bool hasManifestStats() const;

    // A name taken away by a buff or debuff beats every source that grants it.
    bool hasAnyAbility(std::string_view name) const;
    bool isDamageImmune() const;

    // --- Layer rebuilds ---

    // Rebuilds the buff layer from the buffs and debuffs; a layer already built from the lists as
    // they are (their stamps have not moved since, and nobody wrote the layer) is left as it is.
    void recalculateBuffDebuffBonuses();
    // Whether the buff layer is what a rebuild from the lists as they are would give, as far as
    // the stamps tell (false means a rebuild is due, not that its values differ).
    bool buffLayerIsCurrent() const {
        return _buffLayerFrom.buffs == buffs.stamp() && _buffLayerFrom.debuffs == debuffs.stamp();
    }
    // Zeroes the aura integers, drops the buffs and debuffs auras applied (source id beginning
    // "aura:") and rebuilds the buff layer.
    void clearAuraBonuses();
    // Recomputes the gold-scaling map from the card's "gold_scaling_atk" passives.
    void refreshGoldScalingBonuses(int64_t gold);

    // --- Buffs, debuffs and statuses ---

    // Stacks onto an instance of the same name (keeping that one's id, source and modifiers)
    // or appends; returns the instance now on the unit. The reference lasts until the list
    // changes again.
    const BuffDebuffInstance& addBuff(BuffDebuffInstance buff);
    const BuffDebuffInstance& addDebuff(BuffDebuffInstance debuff);
    std::optional<BuffDebuffInstance> removeBuff(const std::string& id);
    std::optional<BuffDebuffInstance> removeDebuff(const std::string& id);
    // Removes every buff of that name and the first status of that name; the count of buffs.
    int64_t removeBuffsByName(const std::string& name);
    bool hasDebuffNamed(const std::string& name) const;
    // The ids of the dispellable instances of the category, removed.
    std::vector<std::string> dispelBuffs(BuffDebuffCategory category);
    std::vector<std::string> cleanseDebuffs(BuffDebuffCategory category);
    // Each returns the removed ids, buffs first, each group in list order.
    std::vector<std::string> tickBuffsDebuffsTurn();
    std::vector<std::string> tickBuffsDebuffsBattlePhase();
    std::vector<std::string> expireEndOfTurnBuffs();
    void addStatusEffect(const std::string& name);
    // Adds the card's passive keywords to statusEffects and sets feralBehavior for "feral".
    void applyCardPassives();
    // Whether the buff layer's per-type ATK matches the lists (a check run after auras).
    bool debugVerifyBuffState() const;

    // --- Damage, healing and shields ---

    // Capped at maxHp (and floored at 0) unless overheal is allowed.
    void heal(int64_t amount, bool allowOverheal = false);
    // Spell and effect damage: the whole amount, HP floored at 0; 0 when damage-immune.
    int64_t takeRawDamage(int64_t amount);
    // At least 1 after the base DEF (no bonus layer); 0 when damage-immune.
    int64_t takeDamage(int64_t amount);
    // A combat hit after the shields; any damage above 0 ends stealth and invisibility. 0 when
    // damage-immune.
    int64_t applyDamage(int64_t amount);
    // Rune absorption: the card's "on_damaged" "rune_absorption" effects heal a unit that
    // survived a hit of a listed damage type.
    void processOnDamaged(const std::optional<std::string>& manifest);
    // The shields absorb the hit newest first (a filtered shield only its types); emptied ones
    // are removed. The damage left. Shields absorb even for a damage-immune unit.
    int64_t processShieldedDamage(int64_t damage, const std::string& manifest);
    ShieldedDamagePreview previewShieldedDamage(int64_t damage, const std::string& manifest) const;
    // Newest first.
    void addShield(ShieldInstance shield);
    void recalculateShieldBonuses();
    // Ticks every shield once; the ids of those that expired (and were removed).
    std::vector<std::string> tickShieldsBattlePhase();
    // One object per shield for display: id, type, value, maxValue, isUniversal,
    // manifestFilter, duration, displayName.
    std::vector<Json> getShieldBreakdown() const;
    // The hits the debuffs deal over time; HP is not changed here.
    std::vector<DamageOverTimeHit> calculateDoT() const;

    // --- Items and equipment ---

    // The card's "item_slots" when it names one; else 3 for a hero, 0 for any other unit.
    int64_t itemSlotCount() const;
    bool hasItemSlots() const;
    // The card's "item_slot_types" when it names them; else itemSlotCount entries of "any".
    std::vector<std::string> itemSlotTypes() const;
    // "any" beyond the list.
    std::string getSlotType(int64_t slot) const;
    EquippedItem* getEquippedItem(int64_t slot);
    const EquippedItem* getEquippedItem(int64_t slot) const;
    // In the order they were equipped; the pointers last until the slots change.
    std::vector<EquippedItem*> getAllEquippedItems();
    std::vector<const EquippedItem*> getAllEquippedItems() const;
    int64_t emptySlotCount() const;
    bool hasEmptySlot() const;
    bool hasActivatableItems() const;
    // An empty slot in range whose type fits the item ("any" on either side fits).
    bool canSlotAcceptItem(int64_t slot, const CardModel& card) const;
    // The first empty slot of the item's type, else of type "any", else any empty slot; -1 for
    // none. The last pass ignores types, so equipItem can still refuse the slot it gives.
    int64_t findSlotForItem(const CardModel& card) const;
    // Some occupied slot is of that type or holds an item of that type; false for "any".
    bool hasItemInSlotType(const std::string& type) const;
    // An item card, a unit with slots that meets the item's unit restrictions, no other item of
    // its slot type yet, and a slot found for it.
    bool canEquipItem(const CardModel& card) const;
    // Puts the item in the slot and rebuilds the item layer; false when the slot refuses it.
    // Unit restrictions are not checked here (ask canEquipItem first). The rebuild uses
    // isSunPhase when given, else the phase of the last item-layer rebuild.
    bool equipItem(const CardModelPtr& card, int64_t slot, std::optional<bool> isSunPhase = std::nullopt);
    // Takes the slot's item out and rebuilds the item layer (same phase rule as equipItem).
    std::optional<EquippedItem> unequipItem(int64_t slot, std::optional<bool> isSunPhase = std::nullopt);
    // Rebuilds the item layer from every equipped item. Effects with a "sun" or "moon" phase
    // condition count only in that phase. The phase given is remembered; without one the last
    // phase given is used (Sun until a phase is first given), so a rebuild after a kill or an
    // equip in the Moon phase keeps the Moon bonuses.
    void recalculateItemBonuses(std::optional<bool> isSunPhase = std::nullopt);
    // Whether the item layer was last rebuilt for the Sun phase.
    bool itemBonusesSunPhase() const { return _itemSunPhase; }
    // Adds champion equipment to the equipment layer; nothing is cleared first. Positive "hp"
    // and "mana" also raise the current values.
    void applyEquipmentMods(const StatMap& mods, const std::vector<std::string>& abilities);

    // --- Levels and experience ---

    // A hero, not a castle, below level 5.
    bool canLevelUp() const;
    // Five cumulative totals: 1 to 5 times the card's experience step; 0, 20, 50, 100, 200
    // for a card without stats.
    std::vector<int64_t> expThresholds() const;
    // The total needed for the next level; 0 when there is none (level 5).
    int64_t expForNextLevel() const;
    // What killing this unit is worth: level x 10 for a hero, level x 5 for any other.
    int64_t expValueOnKill() const;
    // Heroes that are not castles only: adds the experience and levels up while it reaches the
    // next total. A gain below 1 changes nothing, and a card without level data (no experience
    // step) never levels this way. True when a level was gained.
    bool gainExp(int64_t amount);
    // One level with the card's gains (hit points current and maximum, ATK, DEF, speed, move,
    // vision, per-type ATK and DEF), when canLevelUp.
    void levelUp();

    // --- Attack manifests ---

    // A positive attack range and some attack power: a listed basic-attack manifest with
    // effective ATK above 0 for a manifest fighter, else effective ATK above 0. A building also
    // needs an attack of its own (hasOwnAttack).
    bool canDeclareAttacks() const;
    // A positive attack range and attack power from the unit's own values (card and levels),
    // without any bonus layer.
    bool hasOwnAttack() const;
    // The configured reach of the manifest; 1 without one.
    int64_t getAttackRangeForManifest(const std::string& manifest) const;
    // The least attack distance between any own cell and any cell of the other unit.
    int64_t minAttackDistanceToUnit(const UnitOnBoard& other) const;
    // The basic-attack manifests, in list order, whose reach covers the other unit (the cell).
    std::vector<std::string> getManifestsInRangeOfUnit(const UnitOnBoard& other) const;
    std::vector<std::string> getManifestsInRange(const Position& cell) const;
    // A single in-range manifest whatever its ATK; of several, the first with the highest
    // effective ATK above 0. None when nothing reaches (or nothing has ATK above 0).
    std::optional<std::string> selectBestManifestForUnit(const UnitOnBoard& other) const;
    std::optional<std::string> selectBestManifestForTarget(const Position& cell) const;
    // Whether selectBestManifestForUnit (selectBestManifestForTarget) gives a manifest; no list
    // or text is built to tell.
    bool canAttackUnit(const UnitOnBoard& other) const;
    bool canAttackPosition(const Position& cell) const;
    // The card's retaliate manifest when it reaches the attacker, else the best in range.
    std::optional<std::string> selectRetaliateManifest(const UnitOnBoard& attacker) const;
    // The extra ATK of the manifest from buffs whose combat condition the defender meets.
    int64_t getCombatConditionalManifestAtk(const std::string& manifest, const UnitOnBoard& defender) const;

    // --- Fog of war ---

    // An independent snapshot of the unit as an opponent saw it; no detached owner and no gold
    // scaling until refreshed.
    UnitOnBoard copyForFog() const;
    // Makes this record what live.copyForFog() gives, keeping the storage this record already
    // holds (its strings and lists are assigned, not allocated anew). live is another record.
    void assignFogCopyOf(const UnitOnBoard& live);

private:
    const CardStats* stats() const { return card && card->stats ? &*card->stats : nullptr; }
    // The field summed over the layers; a map's entry for the type summed likewise; the base map
    // with the layers' maps added in list order.
    int64_t layerSum(const StatLayerList& layers, int64_t StatLayer::*field) const;
    int64_t layerEntrySum(const StatLayerList& layers, StatMap StatLayer::*map, const std::string& type) const;
    StatMap withLayers(StatMap base, const StatLayerList& layers, StatMap StatLayer::*map) const;
    int64_t applyWaterRule(int64_t move) const;
    int64_t minAttackDistanceToCell(const Position& cell) const;
    std::optional<std::string> bestOf(const std::vector<std::string>& inRange) const;
    // Whether bestOf(manifestsReaching(distance)) gives a manifest.
    bool hasBestManifestWithin(int64_t distance) const;
    // The basic-attack manifests whose range reaches the distance, in card order.
    std::vector<std::string> manifestsReaching(int64_t distance) const;
    void applyItemStatMap(const Json& map);
    void applyItemStatChanges(const std::vector<std::pair<std::string, int64_t>>& entries);
    bool meetsUnitRestrictions(const CardModel& item) const;
    // What copyForFog changes in a member-wise copy of the live unit, applied to that copy.
    void finishFogCopy();

    std::array<StatLayer, kStatLayerCount> _layers;
    // The stamps of the lists the buff layer was last built from; kBuffLayerWritten once the layer
    // was handed out for writing. A new unit's empty layer is what its empty lists give.
    struct BuffLayerSource {
        uint64_t buffs = 0;
        uint64_t debuffs = 0;
    };
    static constexpr BuffLayerSource kBuffLayerWritten{~uint64_t{0}, ~uint64_t{0}};
    BuffLayerSource _buffLayerFrom;
    // The phase of the last item-layer rebuild.
    bool _itemSunPhase = true;
    // Removes the buffs, then the debuffs, for which test holds; their ids. touches tells the
    // records the test may change or remove: a list without one is neither tested nor written.
    std::vector<std::string> expireWhere(const std::function<bool(BuffDebuffInstance&)>& test,
                                         bool (*touches)(const BuffDebuffInstance&));
};

// The kinds of unit the rules and the computer opponent tell apart most often.
inline bool isChampion(const UnitOnBoard& unit) { return unit.category == UnitCategory::champion; }
inline bool isBuilding(const UnitOnBoard& unit) { return unit.category == UnitCategory::building; }

} // namespace zd
