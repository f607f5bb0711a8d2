#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

const std::string kStatusStealthed = "Stealthed";
const std::string kStatusInvisible = "Invisible";

template <typename V> StatMap toStatMap(const OrderedStringMap<V>& source) {
    StatMap result;
    for (const auto& [key, value] : source) {
        // Whole numbers are taken over as they are; a fraction is truncated toward zero.
        result.insert_or_assign(key, static_cast<int64_t>(std::trunc(static_cast<double>(value))));
    }
    return result;
}

// An integer read from an effect's value map: a number truncated toward zero, else the fallback.
int64_t intOf(const Json* valueMap, const char* key, int64_t fallback) {
    if (valueMap == nullptr || !valueMap->is_object()) {
        return fallback;
    }
    auto it = valueMap->find(key);
    if (it == valueMap->end() || !it->is_number()) {
        return fallback;
    }
    if (it->is_number_float()) {
        return static_cast<int64_t>(std::trunc(it->get<double>()));
    }
    return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
}

std::optional<std::string> stringOf(const Json* valueMap, const char* key) {
    if (valueMap == nullptr || !valueMap->is_object()) {
        return std::nullopt;
    }
    auto it = valueMap->find(key);
    if (it == valueMap->end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

const Json* valueMapOf(const CardEffect& effect) { return effect.value_map ? &*effect.value_map : nullptr; }

void eraseAll(std::vector<std::string>& list, const std::string& name) {
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

bool eraseFirst(std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

BuffDebuffInstance& stackOrAppend(std::vector<BuffDebuffInstance>& list, BuffDebuffInstance incoming) {
    for (auto& existing : list) {
        if (existing.name != incoming.name) {
            continue;
        }
        if (!existing.maxStacks || *existing.maxStacks > 1) {
            existing.addStacks(incoming.stacks);
        }
        existing.refreshDuration();
        return existing;
    }
    list.push_back(std::move(incoming));
    return list.back();
}

std::optional<BuffDebuffInstance> takeById(std::vector<BuffDebuffInstance>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&id](const BuffDebuffInstance& b) { return b.id == id; });
    if (it == list.end()) {
        return std::nullopt;
    }
    BuffDebuffInstance removed = std::move(*it);
    list.erase(it);
    return removed;
}

bool expiresAtEndOfTurn(BuffDebuffInstance& instance) {
    if (instance.durationMode == DurationMode::endOfTurn) {
        instance.remainingDuration = 0;
    }
    switch (instance.durationMode) {
    case DurationMode::permanent:
        return false;
    case DurationMode::turnBased:
    case DurationMode::battleBased:
    case DurationMode::stacking:
        return instance.remainingDuration.value_or(0) <= 0;
    case DurationMode::endOfTurn:
    case DurationMode::untilAction:
        return instance.remainingDuration && *instance.remainingDuration <= 0;
    }
    return false;
}

bool countsDownInBattle(BuffDebuffInstance& instance) {
    if (instance.durationMode != DurationMode::battleBased || !instance.remainingDuration ||
        *instance.remainingDuration <= 0) {
        return false;
    }
    *instance.remainingDuration -= 1;
    return *instance.remainingDuration == 0;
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
    width = s ? s->width : 1;
    height = s ? s->height : 1;
}

// --- Simple getters ---

int64_t UnitOnBoard::maxHp() const {
    const CardStats* s = stats();
    return (s ? s->hp : currentHp) + permanentHpBonus + equipmentHpBonus;
}

int64_t UnitOnBoard::maxMana() const {
    const CardStats* s = stats();
    return (s ? s->maximumMana : 0) + equipmentManaBonus;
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
    return !hasMoved && !isTapped && category != UnitCategory::building && effectiveMoveWithItems() >= 1;
}

bool UnitOnBoard::hasStatus(std::string_view name) const { return listContains(statusEffects, name); }

// --- Footprint ---

std::vector<Position> UnitOnBoard::getOccupiedPositions() const {
    if (width <= 1 && height <= 1) {
        return {position};
    }
    return computeFootprint(position, static_cast<int>(width), static_cast<int>(height));
}

bool UnitOnBoard::occupiesPosition(const Position& cell) const {
    if (width <= 1 && height <= 1) {
        return cell == position;
    }
    return isInFootprint(cell, position, static_cast<int>(width), static_cast<int>(height));
}

// --- Effective values ---

int64_t UnitOnBoard::effectiveAtkWithItems() const {
    return atk + socketAtkBonus + itemAtkBonus + equipmentAtkBonus + shieldAtkBonus + buffAtkBonus + permanentAtkBonus;
}

int64_t UnitOnBoard::effectiveDefWithItems() const {
    return def + socketDefBonus + itemDefBonus + equipmentDefBonus + shieldDefBonus + buffDefBonus + permanentDefBonus;
}

int64_t UnitOnBoard::effectiveSpeedWithItems() const {
    return speed + socketSpeedBonus + itemSpeedBonus + equipmentSpeedBonus + shieldSpeedBonus + buffSpeedBonus +
           permanentSpeedBonus;
}

int64_t UnitOnBoard::effectiveVisionWithItems() const {
    return visionRange + socketVisionBonus + itemVisionBonus + equipmentVisionBonus + shieldVisionBonus +
           buffVisionBonus;
}

int64_t UnitOnBoard::effectiveStealthVisionRange() const {
    return (stats() ? stats()->stealthVisionRange : 0) + itemStealthVisionBonus + shieldStealthVisionBonus +
           buffStealthVisionBonus;
}

int64_t UnitOnBoard::effectiveInvisibilityVisionRange() const {
    return (stats() ? stats()->invisibilityVisionRange : 0) + itemInvisibilityVisionBonus +
           shieldInvisibilityVisionBonus + buffInvisibilityVisionBonus;
}

int64_t UnitOnBoard::applyWaterRule(int64_t value) const {
    if (isWaterlogged() && !hasFlying() && !hasHover() && !hasWaterMovement()) {
        return std::min<int64_t>(value, 1);
    }
    return value;
}

int64_t UnitOnBoard::effectiveMove() const { return applyWaterRule(move + socketMoveBonus); }

int64_t UnitOnBoard::effectiveMoveWithItems() const {
    return applyWaterRule(effectiveMove() + itemMoveBonus + equipmentMoveBonus + shieldMoveBonus + buffMoveBonus +
                          permanentMoveBonus);
}

int64_t UnitOnBoard::getManifestAtk(const std::string& type) const { return statOf(manifestAtk, type); }

int64_t UnitOnBoard::getEffectiveManifestAtk(const std::string& type) const {
    return statOf(manifestAtk, type) + statOf(socketManifestAtkBonus, type) + statOf(itemManifestAtkBonus, type) +
           statOf(equipmentManifestAtkBonus, type) + statOf(shieldManifestAtkBonus, type) +
           statOf(buffManifestAtkBonus, type) + statOf(permanentManifestAtkBonus, type) +
           statOf(goldScalingManifestAtkBonus, type);
}

StatMap UnitOnBoard::effectiveManifestAtk() const {
    StatMap result = manifestAtk;
    for (const StatMap* layer : {&socketManifestAtkBonus, &itemManifestAtkBonus, &equipmentManifestAtkBonus,
                                 &shieldManifestAtkBonus, &buffManifestAtkBonus, &permanentManifestAtkBonus}) {
        addStatsInto(result, *layer);
    }
    return result;
}

int64_t UnitOnBoard::getManifestDef(const std::string& type) const { return statOf(manifestDef, type); }

int64_t UnitOnBoard::getEffectiveManifestDef(const std::string& type) const {
    return statOf(manifestDef, type) + statOf(socketManifestDefBonus, type) + statOf(itemManifestDefBonus, type) +
           statOf(equipmentManifestDefBonus, type) + statOf(shieldManifestDefBonus, type) +
           statOf(buffManifestDefBonus, type) + statOf(permanentManifestDefBonus, type);
}

StatMap UnitOnBoard::effectiveManifestDef() const {
    StatMap result = manifestDef;
    for (const StatMap* layer : {&socketManifestDefBonus, &itemManifestDefBonus, &equipmentManifestDefBonus,
                                 &shieldManifestDefBonus, &buffManifestDefBonus, &permanentManifestDefBonus}) {
        addStatsInto(result, *layer);
    }
    return result;
}

int64_t UnitOnBoard::getEffectiveness(const std::string& type) const { return statOf(effectiveness, type); }

int64_t UnitOnBoard::getEffectiveEffectiveness(const std::string& type) const {
    return statOf(effectiveness, type) + statOf(itemEffectivenessBonus, type) +
           statOf(equipmentEffectivenessBonus, type);
}

StatMap UnitOnBoard::effectiveEffectiveness() const {
    StatMap result = effectiveness;
    addStatsInto(result, itemEffectivenessBonus);
    addStatsInto(result, equipmentEffectivenessBonus);
    return result;
}

void UnitOnBoard::setManifestAtk(const std::string& type, int64_t value) {
    if (value == 0) {
        manifestAtk.erase(type);
    } else {
        manifestAtk.insert_or_assign(type, value);
    }
}

void UnitOnBoard::setManifestDef(const std::string& type, int64_t value) {
    if (value == 0) {
        manifestDef.erase(type);
    } else {
        manifestDef.insert_or_assign(type, value);
    }
}

bool UnitOnBoard::hasManifestStats() const { return !manifestAtk.empty(); }

bool UnitOnBoard::hasAnyAbility(std::string_view name) const {
    if (listContains(buffRemovedAbilities, name)) {
        return false;
    }
    return listContains(statusEffects, name) || listContains(socketAbilities, name) ||
           listContains(itemAbilities, name) || listContains(equipmentAbilities, name) ||
           listContains(shieldAbilities, name) || listContains(buffGrantedAbilities, name);
}

bool UnitOnBoard::isDamageImmune() const { return hasAnyAbility("damage_immune"); }

// --- Layer rebuilds ---

void UnitOnBoard::recalculateBuffDebuffBonuses() {
    buffAtkBonus = 0;
    buffDefBonus = 0;
    buffSpeedBonus = 0;
    buffMoveBonus = 0;
    buffVisionBonus = 0;
    buffStealthVisionBonus = 0;
    buffInvisibilityVisionBonus = 0;
    buffManifestAtkBonus.clear();
    buffManifestDefBonus.clear();
    buffGrantedAbilities.clear();
    buffRemovedAbilities.clear();

    auto apply = [this](const BuffDebuffInstance& instance) {
        const StatMap stats = instance.getEffectiveStatModifiers();
        buffAtkBonus += statOf(stats, "atk");
        buffDefBonus += statOf(stats, "def");
        buffSpeedBonus += statOf(stats, "speed");
        buffMoveBonus += statOf(stats, "move");
        buffVisionBonus += statOf(stats, "visionRange");
        buffStealthVisionBonus += statOf(stats, "stealthVisionRange");
        buffInvisibilityVisionBonus += statOf(stats, "invisibilityVisionRange");
        // A conditional attack bonus counts only against defenders that meet the condition.
        if (!instance.combatCondition) {
            addStatsInto(buffManifestAtkBonus, instance.getEffectiveManifestAtkModifiers());
        }
        addStatsInto(buffManifestDefBonus, instance.getEffectiveManifestDefModifiers());
        for (const auto& ability : instance.grantedAbilities) {
            appendUnique(buffGrantedAbilities, ability);
        }
        for (const auto& ability : instance.removedAbilities) {
            appendUnique(buffRemovedAbilities, ability);
        }
    };
    for (const auto& buff : buffs) {
        apply(buff);
    }
    for (const auto& debuff : debuffs) {
        apply(debuff);
    }
}

void UnitOnBoard::clearAuraBonuses() {
    auraHealPerTurn = 0;
    auraDamageReduction = 0;
    auto fromAura = [](const BuffDebuffInstance& instance) {
        return instance.sourceCardId && instance.sourceCardId->rfind("aura:", 0) == 0;
    };
    std::erase_if(buffs, fromAura);
    std::erase_if(debuffs, fromAura);
    recalculateBuffDebuffBonuses();
}

void UnitOnBoard::refreshGoldScalingBonuses(int64_t gold) {
    goldScalingManifestAtkBonus.clear();
    for (const auto& effect : card->effects) {
        if (effect.trigger != "passive" || effect.effect != "gold_scaling_atk") {
            continue;
        }
        const Json* values = valueMapOf(effect);
        const int64_t goldPerAtk = intOf(values, "gold_per_atk", 3);
        const int64_t maxAtkBonus = intOf(values, "max_atk_bonus", 5);
        const auto manifest = stringOf(values, "manifest");
        // A negative cap gives no bonus rather than an inverted clamp.
        if (!manifest || goldPerAtk <= 0 || maxAtkBonus <= 0) {
            continue;
        }
        const int64_t bonus = std::clamp<int64_t>(gold / goldPerAtk, 0, maxAtkBonus);
        if (bonus > 0) {
            goldScalingManifestAtkBonus[*manifest] += bonus;
        }
    }
}

// --- Buffs, debuffs and statuses ---

BuffDebuffInstance& UnitOnBoard::addBuff(BuffDebuffInstance buff) {
    BuffDebuffInstance* result = &stackOrAppend(buffs, std::move(buff));
    const std::size_t index = static_cast<std::size_t>(result - buffs.data());
    recalculateBuffDebuffBonuses();
    return buffs[index];
}

BuffDebuffInstance& UnitOnBoard::addDebuff(BuffDebuffInstance debuff) {
    BuffDebuffInstance* result = &stackOrAppend(debuffs, std::move(debuff));
    const std::size_t index = static_cast<std::size_t>(result - debuffs.data());
    recalculateBuffDebuffBonuses();
    return debuffs[index];
}

std::optional<BuffDebuffInstance> UnitOnBoard::removeBuff(const std::string& id) {
    auto removed = takeById(buffs, id);
    if (removed) {
        recalculateBuffDebuffBonuses();
    }
    return removed;
}

std::optional<BuffDebuffInstance> UnitOnBoard::removeDebuff(const std::string& id) {
    auto removed = takeById(debuffs, id);
    if (removed) {
        recalculateBuffDebuffBonuses();
    }
    return removed;
}

int64_t UnitOnBoard::removeBuffsByName(const std::string& name) {
    const auto removed = std::erase_if(buffs, [&name](const BuffDebuffInstance& b) { return b.name == name; });
    eraseFirst(statusEffects, name);
    if (removed > 0) {
        recalculateBuffDebuffBonuses();
    }
    return static_cast<int64_t>(removed);
}

bool UnitOnBoard::hasDebuffNamed(const std::string& name) const {
    return std::any_of(debuffs.begin(), debuffs.end(), [&name](const BuffDebuffInstance& d) { return d.name == name; });
}

namespace {

// Removes the marked instances; their ids in list order.
std::vector<std::string> removeMarked(std::vector<BuffDebuffInstance>& list, const std::vector<bool>& expired) {
    std::vector<std::string> ids;
    std::vector<BuffDebuffInstance> kept;
    kept.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (expired[i]) {
            ids.push_back(list[i].id);
        } else {
            kept.push_back(std::move(list[i]));
        }
    }
    list = std::move(kept);
    return ids;
}

std::vector<bool> dispellable(const std::vector<BuffDebuffInstance>& list, BuffDebuffCategory category) {
    std::vector<bool> marked(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        marked[i] = list[i].canBeDispelled && list[i].category == category;
    }
    return marked;
}

} // namespace

std::vector<std::string> UnitOnBoard::dispelBuffs(BuffDebuffCategory category) {
    auto ids = removeMarked(buffs, dispellable(buffs, category));
    if (!ids.empty()) {
        recalculateBuffDebuffBonuses();
    }
    return ids;
}

std::vector<std::string> UnitOnBoard::cleanseDebuffs(BuffDebuffCategory category) {
    auto ids = removeMarked(debuffs, dispellable(debuffs, category));
    if (!ids.empty()) {
        recalculateBuffDebuffBonuses();
    }
    return ids;
}

namespace {

std::vector<bool> markEach(std::vector<BuffDebuffInstance>& list,
                           const std::function<bool(BuffDebuffInstance&)>& test) {
    std::vector<bool> marked(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        marked[i] = test(list[i]);
    }
    return marked;
}

bool removesInvisibleRecord(const std::vector<BuffDebuffInstance>& list, const std::vector<bool>& expired) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (expired[i] && list[i].name == kStatusInvisible) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> UnitOnBoard::expireWhere(const std::function<bool(BuffDebuffInstance&)>& test) {
    auto buffMarks = markEach(buffs, test);
    auto debuffMarks = markEach(debuffs, test);
    // The "Invisible" status ends with the record that came with it.
    const bool endsInvisibility = removesInvisibleRecord(buffs, buffMarks);
    auto ids = removeMarked(buffs, buffMarks);
    auto debuffIds = removeMarked(debuffs, debuffMarks);
    ids.insert(ids.end(), debuffIds.begin(), debuffIds.end());
    if (endsInvisibility) {
        eraseAll(statusEffects, kStatusInvisible);
    }
    if (!ids.empty()) {
        recalculateBuffDebuffBonuses();
    }
    return ids;
}

std::vector<std::string> UnitOnBoard::tickBuffsDebuffsTurn() {
    return expireWhere([](BuffDebuffInstance& instance) { return instance.tickTurn(); });
}

std::vector<std::string> UnitOnBoard::tickBuffsDebuffsBattlePhase() { return expireWhere(countsDownInBattle); }

std::vector<std::string> UnitOnBoard::expireEndOfTurnBuffs() { return expireWhere(expiresAtEndOfTurn); }

void UnitOnBoard::addStatusEffect(const std::string& name) { appendUnique(statusEffects, name); }

void UnitOnBoard::applyCardPassives() {
    for (const auto& effect : card->effects) {
        if (effect.trigger != "passive" || effect.effect.empty()) {
            continue;
        }
        addStatusEffect(effect.effect);
        if (effect.effect != "feral") {
            continue;
        }
        const std::string behaviour = stringOf(valueMapOf(effect), "feral_behavior").value_or("hostile");
        if (behaviour == "passive") {
            feralBehavior = FeralBehavior::passive;
        } else if (behaviour == "retaliate_only") {
            feralBehavior = FeralBehavior::retaliateOnly;
        } else if (behaviour == "hostile_after_attacked") {
            feralBehavior = FeralBehavior::hostileAfterAttacked;
        } else {
            feralBehavior = FeralBehavior::hostile;
        }
    }
}

bool UnitOnBoard::debugVerifyBuffState() const {
    StatMap expected;
    for (const auto* list : {&buffs, &debuffs}) {
        for (const auto& instance : *list) {
            if (!instance.combatCondition) {
                addStatsInto(expected, instance.getEffectiveManifestAtkModifiers());
            }
        }
    }
    for (const auto& [key, value] : buffManifestAtkBonus) {
        if (statOf(expected, key) != value) {
            return false;
        }
    }
    for (const auto& [key, value] : expected) {
        if (!buffManifestAtkBonus.contains(key)) {
            return false;
        }
    }
    return true;
}

// --- Fog of war ---

UnitOnBoard UnitOnBoard::copyForFog() const {
    // Every list, map and record the unit holds is a value, so a member-wise copy is already
    // independent of the live unit; the card is shared, as it is read-only.
    UnitOnBoard copy = *this;
    copy.detachedOwner.reset();
    copy.detachedTeamId.reset();
    copy.goldScalingManifestAtkBonus.clear();
    copy.basicAttackManifests = card->effectiveBasicAttackManifests();
    const CardStats* s = stats();
    copy.suit = card->suit ? card->suit : (s ? s->suit : std::nullopt);
    copy.zodiacSign = s ? s->zodiacSign : std::nullopt;
    copy.buffs.clear();
    copy.debuffs.clear();
    for (const auto& buff : buffs) {
        copy.buffs.push_back(buff.copyForFog());
    }
    for (const auto& debuff : debuffs) {
        copy.debuffs.push_back(debuff.copyForFog());
    }
    for (auto& shield : copy.shields) {
        shield = shield.copyForFog();
    }
    copy.recalculateBuffDebuffBonuses();
    return copy;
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
