#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/shield_instance.h"
#include "game/core/models/stat_map.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {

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
// never stored: each getter adds the base value and the layers when asked, unclamped.
//
// Plain data with synchronous operations. The rule systems and the turn flow write the fields
// directly; the socket layer, the two aura integers and the permanent layer belong to their own
// writers, every other layer is rebuilt here from its source list.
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

    // Status and keyword names without duplicates ("flying", "hover", "waterlogged", ...).
    std::vector<std::string> statusEffects;
    // Set by a "feral" passive; such a unit counts as berserked.
    std::optional<FeralBehavior> feralBehavior;
    // Named counters kept for the rule systems ("stealth_buildup", ...).
    StatMap unitCounters;

    // Socket layer, written by the continuous socket effects.
    int64_t socketAtkBonus = 0;
    int64_t socketDefBonus = 0;
    int64_t socketVisionBonus = 0;
    int64_t socketMoveBonus = 0;
    int64_t socketSpeedBonus = 0;
    std::vector<std::string> socketAbilities;
    StatMap socketManifestAtkBonus;
    StatMap socketManifestDefBonus;

    // Item layer, rebuilt from the equipped items.
    int64_t itemAtkBonus = 0;
    int64_t itemDefBonus = 0;
    int64_t itemSpeedBonus = 0;
    int64_t itemMoveBonus = 0;
    int64_t itemVisionBonus = 0;
    int64_t itemStealthVisionBonus = 0;
    int64_t itemInvisibilityVisionBonus = 0;
    StatMap itemManifestAtkBonus;
    StatMap itemManifestDefBonus;
    StatMap itemEffectivenessBonus;
    std::vector<std::string> itemAbilities;

    // Equipment layer (champion equipment); only ever added to.
    int64_t equipmentHpBonus = 0;
    int64_t equipmentManaBonus = 0;
    int64_t equipmentAtkBonus = 0;
    int64_t equipmentDefBonus = 0;
    int64_t equipmentSpeedBonus = 0;
    int64_t equipmentMoveBonus = 0;
    int64_t equipmentVisionBonus = 0;
    StatMap equipmentManifestAtkBonus;
    StatMap equipmentManifestDefBonus;
    StatMap equipmentEffectivenessBonus;
    std::vector<std::string> equipmentAbilities;

    // Shield layer, rebuilt from the shields.
    int64_t shieldAtkBonus = 0;
    int64_t shieldDefBonus = 0;
    int64_t shieldSpeedBonus = 0;
    int64_t shieldMoveBonus = 0;
    int64_t shieldVisionBonus = 0;
    int64_t shieldStealthVisionBonus = 0;
    int64_t shieldInvisibilityVisionBonus = 0;
    StatMap shieldManifestAtkBonus;
    StatMap shieldManifestDefBonus;
    std::vector<std::string> shieldAbilities;

    // Active buffs and debuffs in the order they were added.
    std::vector<BuffDebuffInstance> buffs;
    std::vector<BuffDebuffInstance> debuffs;

    // Buff layer, rebuilt from buffs and debuffs together.
    int64_t buffAtkBonus = 0;
    int64_t buffDefBonus = 0;
    int64_t buffSpeedBonus = 0;
    int64_t buffMoveBonus = 0;
    int64_t buffVisionBonus = 0;
    int64_t buffStealthVisionBonus = 0;
    int64_t buffInvisibilityVisionBonus = 0;
    StatMap buffManifestAtkBonus;
    StatMap buffManifestDefBonus;
    std::vector<std::string> buffGrantedAbilities;
    std::vector<std::string> buffRemovedAbilities;

    // Aura layer; part of no effective sum.
    int64_t auraHealPerTurn = 0;
    int64_t auraDamageReduction = 0;

    // Gold-scaling ATK per damage type, from the owner's gold.
    StatMap goldScalingManifestAtkBonus;

    // Permanent layer: on-kill growth, level-up and summon hit points; never reset.
    int64_t permanentAtkBonus = 0;
    int64_t permanentDefBonus = 0;
    int64_t permanentHpBonus = 0;
    int64_t permanentSpeedBonus = 0;
    int64_t permanentMoveBonus = 0;
    StatMap permanentManifestAtkBonus;
    StatMap permanentManifestDefBonus;

    // Extra attacks granted this turn.
    int64_t bonusAttacks = 0;
    // No unit may pass through its cells, not even one of its own side.
    bool blocksMovement = false;
    bool blocksVision = false;
    int64_t width = 1;
    int64_t height = 1;
    // Active shields, newest first.
    std::vector<ShieldInstance> shields;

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
    // Base and every layer, gold scaling included.
    int64_t getEffectiveManifestAtk(const std::string& type) const;
    // Base keys first, then new keys in layer order; gold scaling left out.
    StatMap effectiveManifestAtk() const;
    int64_t getManifestDef(const std::string& type) const;
    int64_t getEffectiveManifestDef(const std::string& type) const;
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

    void recalculateBuffDebuffBonuses();
    // Zeroes the aura integers, drops the buffs and debuffs auras applied (source id beginning
    // "aura:") and rebuilds the buff layer.
    void clearAuraBonuses();
    // Recomputes the gold-scaling map from the card's "gold_scaling_atk" passives.
    void refreshGoldScalingBonuses(int64_t gold);

    // --- Buffs, debuffs and statuses ---

    // Stacks onto an instance of the same name (keeping that one's id, source and modifiers)
    // or appends; returns the instance now on the unit. The reference lasts until the list
    // changes again.
    BuffDebuffInstance& addBuff(BuffDebuffInstance buff);
    BuffDebuffInstance& addDebuff(BuffDebuffInstance debuff);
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

    // --- Fog of war ---

    // An independent snapshot of the unit as an opponent saw it; no detached owner and no gold
    // scaling until refreshed.
    UnitOnBoard copyForFog() const;

private:
    const CardStats* stats() const { return card && card->stats ? &*card->stats : nullptr; }
    int64_t applyWaterRule(int64_t move) const;
    // Removes the buffs, then the debuffs, for which test holds; their ids.
    std::vector<std::string> expireWhere(const std::function<bool(BuffDebuffInstance&)>& test);
};

} // namespace zd
