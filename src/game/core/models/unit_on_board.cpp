#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board_parts.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// A unit on the board: its making, its flags, the cells it covers, its copy under fog and the conditions of combat
// against it. Its stats, manifests, statuses and items stand in the files beside this one.

namespace zd {

using namespace unit_on_board_detail;

namespace {

template <typename V> StatMap toStatMap(const OrderedStringMap<V>& source) {
    StatMap result;
    for (const auto& [key, value] : source) {
        // Whole numbers are taken over as they are; a fraction is truncated toward zero.
        result.insert_or_assign(key, static_cast<int64_t>(std::trunc(static_cast<double>(value))));
    }
    return result;
}

} // namespace

UnitOnBoard::UnitOnBoard(CardModelPtr cardModel, std::string id, std::optional<Player> unitOwner, Position anchor,
                         UnitOptions options)
    : instanceId(std::move(id)), card(std::move(cardModel)), owner(unitOwner), position(anchor),
      category(options.category), zIndex(options.zIndex), blocksMovement(options.blocksMovement),
      blocksVision(options.blocksVision) {
    if (!card) {
        // A unit always has a card; an empty one keeps every default instead of crashing later.
        card = std::make_shared<const CardModel>();
    }
    const CardStats* s = stats();
    currentHp = s ? s->hp : 1;
    currentMana = s ? s->startingMana : 0;
    atk = s ? s->atk.value_or(0) : 0;
    def = s ? s->def.value_or(0) : 0;
    speed = s ? s->speed.value_or(0) : 0;
    move = s ? s->move.value_or(2) : 2;
    attackRange = s ? s->attackRange.value_or(1) : 1;
    if (options.visionRange) {
        visionRange = *options.visionRange;
    } else {
        visionRange = s ? s->visionRange.value_or(5) : 3;
    }
    if (s) {
        manifestAtk = toStatMap(s->manifestAtk());
        manifestDef = toStatMap(s->manifestDef());
        effectiveness = toStatMap(s->effectiveness());
    }
    basicAttackManifests = card->effectiveBasicAttackManifests();
    suit = card->suit ? card->suit : (s ? s->suit : std::nullopt);
    zodiacSign = s ? s->zodiacSign : std::nullopt;
    level = s ? s->level.value_or(1) : 1;
    // A footprint covers at least the unit's own cell, even for a card built in code.
    width = std::max<int64_t>(1, s ? s->width : 1);
    height = std::max<int64_t>(1, s ? s->height : 1);
}

// --- Simple getters ---

int64_t UnitOnBoard::maxHp() const {
    const CardStats* s = stats();
    return (s ? s->hp : currentHp) + layerSum(LayerTotals::hp, &StatLayer::hp);
}

int64_t UnitOnBoard::maxMana() const {
    const CardStats* s = stats();
    return (s ? s->maximumMana : 0) + layerSum(LayerTotals::mana, &StatLayer::mana);
}

bool UnitOnBoard::isCastle() const { return stats() && stats()->is_castle; }

bool UnitOnBoard::isNonStructure() const { return !(stats() && stats()->is_structure); }

bool UnitOnBoard::hasStealth() const { return (stats() && stats()->stealth) || hasStatus(kStatusStealthed); }

bool UnitOnBoard::isInvisible() const { return hasStatus(kStatusInvisible); }

bool UnitOnBoard::isBerserked() const { return hasStatus("berserk") || feralBehavior.has_value(); }

bool UnitOnBoard::hasHover() const { return hasStatus("hover"); }

bool UnitOnBoard::hasFlying() const { return hasStatus("flying"); }

bool UnitOnBoard::isWaterlogged() const { return hasStatus("waterlogged"); }

bool UnitOnBoard::hasWaterMovement() const { return stats() && stats()->hasWaterMovement(); }

std::optional<std::vector<std::string>> UnitOnBoard::movementTerrain() const {
    return stats() ? stats()->movementTerrain : std::nullopt;
}

bool UnitOnBoard::canMove() const {
    return !hasMoved && !isTapped && category != UnitCategory::building && !hasStatus("immobilized") &&
           effectiveMoveWithItems() >= 1;
}

bool UnitOnBoard::hasStatus(std::string_view name) const {
    return !statusEffects.empty() && listContains(statusEffects, name);
}

// --- Footprint ---

std::vector<Position> UnitOnBoard::getOccupiedPositions() const {
    if (width <= 1 && height <= 1) {
        return {position};
    }
    return computeFootprint(position, footprintSide(width), footprintSide(height));
}

bool UnitOnBoard::occupiesPosition(const Position& cell) const {
    if (width <= 1 && height <= 1) {
        return cell == position;
    }
    return isInFootprint(cell, position, footprintSide(width), footprintSide(height));
}

// --- Fog of war ---

UnitOnBoard UnitOnBoard::copyForFog() const {
    // Every list, map and record the unit holds is a value, so a member-wise copy is already
    // independent of the live unit; the card is shared, as it is read-only.
    UnitOnBoard copy = *this;
    copy.finishFogCopy();
    return copy;
}

namespace {

// A list or map of the record made what it is in live. Most of a unit's lists and maps are empty
// on both sides, and such a pair is left as it is instead of assigned through a call.
template <typename Container> void assignUnlessBothEmpty(Container& to, const Container& from) {
    if (!(to.empty() && from.empty())) {
        to = from;
    }
}

// A layer made what it is in live, in the terms of assignUnlessBothEmpty. The size below fails to
// build until a field added to StatLayer is assigned here too.
static_assert(sizeof(void*) != 8 || sizeof(StatLayer) == 208,
              "a field was added to StatLayer: assign it in assignLayer, then update this size");
void assignLayer(StatLayer& to, const StatLayer& from) {
    to.hp = from.hp;
    to.mana = from.mana;
    to.atk = from.atk;
    to.def = from.def;
    to.speed = from.speed;
    to.move = from.move;
    to.vision = from.vision;
    to.stealthVision = from.stealthVision;
    to.invisibilityVision = from.invisibilityVision;
    to.healPerTurn = from.healPerTurn;
    to.damageReduction = from.damageReduction;
    assignUnlessBothEmpty(to.manifestAtk, from.manifestAtk);
    assignUnlessBothEmpty(to.manifestDef, from.manifestDef);
    assignUnlessBothEmpty(to.effectiveness, from.effectiveness);
    assignUnlessBothEmpty(to.abilities, from.abilities);
    assignUnlessBothEmpty(to.removedAbilities, from.removedAbilities);
}

} // namespace

// A snapshot is refreshed whenever the unit it shows changed, mostly in a few values (hit
// points, cell, per-turn flags) while its lists stay as they were, so the record is assigned
// member by member instead of as a whole: a list or map empty on both sides is left alone, a
// buff or debuff list holding the live list's stamp already holds its very records
// (BuffDebuffList), and what finishFogCopy writes anew (the detached owner, the gold-scaling
// layer, the card's attack manifests, suit and sign) is not copied first. The size below fails to
// build until a field added to the unit is assigned here too.
static_assert(sizeof(void*) != 8 || sizeof(UnitOnBoard) == 2312,
              "a field was added to UnitOnBoard: assign it in assignFogCopyOf, then update this size");
void UnitOnBoard::assignFogCopyOf(const UnitOnBoard& live) {
    if (instanceId != live.instanceId) {
        instanceId = live.instanceId;
    }
    card = live.card;
    owner = live.owner;
    position = live.position;
    category = live.category;
    zIndex = live.zIndex;
    currentHp = live.currentHp;
    currentMana = live.currentMana;
    speed = live.speed;
    move = live.move;
    attackRange = live.attackRange;
    visionRange = live.visionRange;
    atk = live.atk;
    def = live.def;
    assignUnlessBothEmpty(manifestAtk, live.manifestAtk);
    assignUnlessBothEmpty(manifestDef, live.manifestDef);
    assignUnlessBothEmpty(effectiveness, live.effectiveness);
    level = live.level;
    exp = live.exp;
    hasMoved = live.hasMoved;
    hasAttacked = live.hasAttacked;
    isTapped = live.isTapped;
    hasLeftBoard = live.hasLeftBoard;
    assignUnlessBothEmpty(statusEffects, live.statusEffects);
    feralBehavior = live.feralBehavior;
    assignUnlessBothEmpty(unitCounters, live.unitCounters);
    assignUnlessBothEmpty(equippedItems, live.equippedItems);
    if (buffs.stamp() != live.buffs.stamp()) {
        buffs = live.buffs;
    }
    if (debuffs.stamp() != live.debuffs.stamp()) {
        debuffs = live.debuffs;
    }
    bonusAttacks = live.bonusAttacks;
    blocksMovement = live.blocksMovement;
    blocksVision = live.blocksVision;
    width = live.width;
    height = live.height;
    assignUnlessBothEmpty(shields, live.shields);
    for (std::size_t index = 0; index < kStatLayerCount; ++index) {
        if (static_cast<StatLayerId>(index) != StatLayerId::goldScaling) {
            assignLayer(_layers[index], live._layers[index]);
        }
    }
    _buffLayerFrom = live._buffLayerFrom;
    _itemSunPhase = live._itemSunPhase;
    finishFogCopy();
}

void UnitOnBoard::finishFogCopy() {
    detachedOwner.reset();
    detachedTeamId.reset();
    layer(StatLayerId::goldScaling).clear();
    basicAttackManifests = card->effectiveBasicAttackManifests();
    const CardStats* s = stats();
    suit = card->suit ? card->suit : (s ? s->suit : std::nullopt);
    zodiacSign = s ? s->zodiacSign : std::nullopt;
    // The member-wise copy copied each buff and debuff already: those copies are made what
    // BuffDebuffInstance::copyForFog makes of a record (visible to the enemy) in place, instead of
    // each record being copied a second time. A list whose records are all visible already is
    // left as it is, and so keeps the live list's stamp: the snapshot check then knows the two
    // lists equal without comparing them.
    const auto showAll = [](BuffDebuffList& list) {
        const auto hidden = [](const BuffDebuffInstance& record) { return !record.visibleToEnemy; };
        if (std::any_of(list.begin(), list.end(), hidden)) {
            for (auto& record : list.edit()) {
                record.visibleToEnemy = true;
            }
        }
    };
    showAll(buffs);
    showAll(debuffs);
    for (auto& shield : shields) {
        shield = shield.copyForFog();
    }
    // Visibility does not enter the buff layer: a layer the live unit built from these lists is
    // kept.
    recalculateBuffDebuffBonuses();
}

// --- Combat conditions against a defender ---

bool CombatCondition::isMet(const UnitOnBoard& target) const {
    if (targetKarma && target.card->karma != *targetKarma) {
        return false;
    }
    if (targetType) {
        const std::string_view name = zd::toString(target.category);
        const char* kind = name.find("building") != std::string_view::npos   ? "building"
                           : name.find("champion") != std::string_view::npos ? "champion"
                                                                             : "unit";
        if (*targetType != kind) {
            return false;
        }
    }
    if (targetSubtype && target.card->subtype != *targetSubtype) {
        return false;
    }
    if (targetMinHpPercent || targetMaxHpPercent) {
        const int64_t maxHp = target.maxHp();
        if (maxHp <= 0) {
            return false;
        }
        const double ratio = static_cast<double>(target.currentHp) / static_cast<double>(maxHp);
        if (targetMinHpPercent && ratio < *targetMinHpPercent) {
            return false;
        }
        if (targetMaxHpPercent && ratio > *targetMaxHpPercent) {
            return false;
        }
    }
    if (targetHasStatus && !target.hasStatus(*targetHasStatus)) {
        return false;
    }
    if (targetNotStatus && target.hasStatus(*targetNotStatus)) {
        return false;
    }
    return true;
}

} // namespace zd
