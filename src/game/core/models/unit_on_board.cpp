#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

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

bool UnitOnBoard::hasStatus(std::string_view name) const { return listContains(statusEffects, name); }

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

// --- Effective values ---

int64_t UnitOnBoard::layerSum(const StatLayerList& layers, int64_t StatLayer::*field) const {
    int64_t total = 0;
    for (StatLayerId id : layers) {
        total += layer(id).*field;
    }
    return total;
}

int64_t UnitOnBoard::layerEntrySum(const StatLayerList& layers, StatMap StatLayer::*map,
                                   const std::string& type) const {
    int64_t total = 0;
    for (StatLayerId id : layers) {
        total += statOf(layer(id).*map, type);
    }
    return total;
}

StatMap UnitOnBoard::withLayers(StatMap base, const StatLayerList& layers, StatMap StatLayer::*map) const {
    for (StatLayerId id : layers) {
        addStatsInto(base, layer(id).*map);
    }
    return base;
}

int64_t UnitOnBoard::effectiveAtkWithItems() const { return atk + layerSum(LayerTotals::atk, &StatLayer::atk); }

int64_t UnitOnBoard::effectiveDefWithItems() const { return def + layerSum(LayerTotals::def, &StatLayer::def); }

int64_t UnitOnBoard::effectiveSpeedWithItems() const { return speed + layerSum(LayerTotals::speed, &StatLayer::speed); }

int64_t UnitOnBoard::effectiveVisionWithItems() const {
    return visionRange + layerSum(LayerTotals::vision, &StatLayer::vision);
}

int64_t UnitOnBoard::effectiveStealthVisionRange() const {
    return (stats() ? stats()->stealthVisionRange : 0) +
           layerSum(LayerTotals::stealthVision, &StatLayer::stealthVision);
}

int64_t UnitOnBoard::effectiveInvisibilityVisionRange() const {
    return (stats() ? stats()->invisibilityVisionRange : 0) +
           layerSum(LayerTotals::invisibilityVision, &StatLayer::invisibilityVision);
}

int64_t UnitOnBoard::applyWaterRule(int64_t value) const {
    if (isWaterlogged() && !hasFlying() && !hasHover() && !hasWaterMovement()) {
        return std::min<int64_t>(value, 1);
    }
    return value;
}

int64_t UnitOnBoard::effectiveMove() const {
    return applyWaterRule(move + layerSum(LayerTotals::move, &StatLayer::move));
}

int64_t UnitOnBoard::effectiveMoveWithItems() const {
    // The water rule caps the base sum first, then the whole.
    return applyWaterRule(effectiveMove() + layerSum(LayerTotals::moveWithItems, &StatLayer::move));
}

int64_t UnitOnBoard::getManifestAtk(const std::string& type) const { return statOf(manifestAtk, type); }

int64_t UnitOnBoard::flatAtkBonusFor(const std::string& type) const {
    if (!hasManifestStats() || !listContains(basicAttackManifests, type)) {
        return 0;
    }
    return layerSum(LayerTotals::atk, &StatLayer::atk);
}

int64_t UnitOnBoard::getEffectiveManifestAtk(const std::string& type) const {
    return statOf(manifestAtk, type) + layerEntrySum(LayerTotals::manifestAtk, &StatLayer::manifestAtk, type) +
           flatAtkBonusFor(type);
}

StatMap UnitOnBoard::effectiveManifestAtk() const {
    StatMap total = withLayers(manifestAtk, LayerTotals::manifestAtkMap, &StatLayer::manifestAtk);
    if (hasManifestStats()) {
        StatMap flat;
        for (const std::string& manifest : basicAttackManifests) {
            if (const int64_t bonus = flatAtkBonusFor(manifest); bonus != 0) {
                flat.insert_or_assign(manifest, bonus);
            }
        }
        addStatsInto(total, flat);
    }
    return total;
}

int64_t UnitOnBoard::getManifestDef(const std::string& type) const { return statOf(manifestDef, type); }

int64_t UnitOnBoard::flatDefBonus() const {
    return hasManifestStats() ? layerSum(LayerTotals::def, &StatLayer::def) : 0;
}

int64_t UnitOnBoard::getEffectiveManifestDef(const std::string& type) const {
    return statOf(manifestDef, type) + layerEntrySum(LayerTotals::manifestDef, &StatLayer::manifestDef, type) +
           flatDefBonus();
}

StatMap UnitOnBoard::effectiveManifestDef() const {
    StatMap total = withLayers(manifestDef, LayerTotals::manifestDef, &StatLayer::manifestDef);
    if (const int64_t flat = flatDefBonus(); flat != 0) {
        for (auto& entry : total) {
            entry.second += flat;
        }
    }
    return total;
}

int64_t UnitOnBoard::getEffectiveness(const std::string& type) const { return statOf(effectiveness, type); }

int64_t UnitOnBoard::getEffectiveEffectiveness(const std::string& type) const {
    return statOf(effectiveness, type) + layerEntrySum(LayerTotals::effectiveness, &StatLayer::effectiveness, type);
}

StatMap UnitOnBoard::effectiveEffectiveness() const {
    return withLayers(effectiveness, LayerTotals::effectiveness, &StatLayer::effectiveness);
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
    for (StatLayerId id : LayerTotals::removedAbilities) {
        if (listContains(layer(id).removedAbilities, name)) {
            return false;
        }
    }
    if (listContains(statusEffects, name)) {
        return true;
    }
    for (StatLayerId id : LayerTotals::abilities) {
        if (listContains(layer(id).abilities, name)) {
            return true;
        }
    }
    return false;
}

bool UnitOnBoard::isDamageImmune() const { return hasAnyAbility("damage_immune"); }

// --- Layer rebuilds ---

void UnitOnBoard::recalculateBuffDebuffBonuses() {
    StatLayer& bonus = layer(StatLayerId::buff);
    bonus.clear();

    // The modifiers times the stacks, as the instance's effective maps give them, added straight
    // from the instance's own maps: no map is built per instance.
    auto apply = [&bonus](const BuffDebuffInstance& instance) {
        const int64_t stacks = instance.stacks;
        for (const auto& [key, value] : instance.statModifiers) {
            if (int64_t* field = bonus.statNamed(key)) {
                *field += value * stacks;
            }
        }
        // A conditional attack bonus counts only against defenders that meet the condition.
        if (!instance.combatCondition) {
            for (const auto& [key, value] : instance.manifestAtkModifiers) {
                bonus.manifestAtk[key] += value * stacks;
            }
        }
        for (const auto& [key, value] : instance.manifestDefModifiers) {
            bonus.manifestDef[key] += value * stacks;
        }
        for (const auto& ability : instance.grantedAbilities) {
            appendUnique(bonus.abilities, ability);
        }
        for (const auto& ability : instance.removedAbilities) {
            appendUnique(bonus.removedAbilities, ability);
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
    layer(StatLayerId::aura).clear();
    auto fromAura = [](const BuffDebuffInstance& instance) {
        return instance.sourceCardId && instance.sourceCardId->rfind("aura:", 0) == 0;
    };
    std::erase_if(buffs, fromAura);
    std::erase_if(debuffs, fromAura);
    recalculateBuffDebuffBonuses();
}

void UnitOnBoard::refreshGoldScalingBonuses(int64_t gold) {
    StatMap& bonus = layer(StatLayerId::goldScaling).manifestAtk;
    bonus.clear();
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
        const int64_t amount = std::clamp<int64_t>(gold / goldPerAtk, 0, maxAtkBonus);
        if (amount > 0) {
            bonus[*manifest] += amount;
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
    const StatMap& built = layer(StatLayerId::buff).manifestAtk;
    for (const auto& [key, value] : built) {
        if (statOf(expected, key) != value) {
            return false;
        }
    }
    for (const auto& [key, value] : expected) {
        if (!built.contains(key)) {
            return false;
        }
    }
    return true;
}

// --- Damage, healing and shields ---

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string withoutSuffix(const std::string& text, std::size_t length) { return text.substr(0, text.size() - length); }

// The string form of one element of a list read from card data.
std::string plainTextOf(const Json& element) {
    if (element.is_string()) {
        return element.get<std::string>();
    }
    if (element.is_number_integer()) {
        return element.is_number_unsigned() ? formatNumber(static_cast<int64_t>(element.get<uint64_t>()))
                                            : formatNumber(element.get<int64_t>());
    }
    if (element.is_number_float()) {
        return formatNumber(element.get<double>());
    }
    return element.dump();
}

int64_t integerOf(const Json& value) {
    return value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>()) : value.get<int64_t>();
}

} // namespace

void UnitOnBoard::heal(int64_t amount, bool allowOverheal) {
    if (allowOverheal) {
        currentHp += amount;
        return;
    }
    currentHp = std::clamp<int64_t>(currentHp + amount, 0, std::max<int64_t>(0, maxHp()));
}

int64_t UnitOnBoard::takeRawDamage(int64_t amount) {
    if (isDamageImmune()) {
        return 0;
    }
    currentHp = std::max<int64_t>(0, currentHp - amount);
    return amount;
}

int64_t UnitOnBoard::takeDamage(int64_t amount) {
    if (isDamageImmune()) {
        return 0;
    }
    const int64_t dealt = std::max<int64_t>(1, amount - def);
    currentHp = std::max<int64_t>(0, currentHp - dealt);
    return dealt;
}

int64_t UnitOnBoard::applyDamage(int64_t amount) {
    if (isDamageImmune()) {
        return 0;
    }
    currentHp = std::max<int64_t>(0, currentHp - amount);
    if (amount > 0) {
        eraseFirst(statusEffects, kStatusStealthed);
        eraseFirst(statusEffects, kStatusInvisible);
    }
    return amount;
}

void UnitOnBoard::processOnDamaged(const std::optional<std::string>& manifest) {
    if (!manifest || currentHp < 1) {
        return;
    }
    for (const auto& effect : card->effects) {
        if (effect.trigger != "on_damaged" || effect.effect != "rune_absorption" || !effect.value_map ||
            !effect.value_map->is_object()) {
            continue;
        }
        const Json& values = *effect.value_map;
        auto types = values.find("absorb_types");
        if (types == values.end() || !types->is_array()) {
            continue;
        }
        const bool absorbs = std::any_of(types->begin(), types->end(), [&manifest](const Json& element) {
            return plainTextOf(element) == *manifest;
        });
        if (absorbs) {
            heal(intOf(&values, "heal_amount", 1));
        }
    }
}

int64_t UnitOnBoard::processShieldedDamage(int64_t damage, const std::string& manifest) {
    if (shields.empty() || damage < 1) {
        return damage;
    }
    int64_t left = damage;
    std::vector<std::string> emptied;
    for (auto& shield : shields) {
        if (left < 1) {
            break;
        }
        if (!shield.absorbs(manifest)) {
            continue;
        }
        const int64_t taken = std::min(shield.currentValue, left);
        shield.currentValue -= taken;
        left -= taken;
        if (shield.currentValue < 1) {
            emptied.push_back(shield.id);
        }
    }
    if (!emptied.empty()) {
        std::erase_if(shields, [&emptied](const ShieldInstance& s) { return listContains(emptied, s.id); });
        // The grants of the used-up shields leave at once.
        recalculateShieldBonuses();
    }
    return left;
}

ShieldedDamagePreview UnitOnBoard::previewShieldedDamage(int64_t damage, const std::string& manifest) const {
    if (shields.empty() || damage < 1) {
        return {0, damage};
    }
    int64_t left = damage;
    for (const auto& shield : shields) {
        if (left < 1) {
            break;
        }
        if (shield.absorbs(manifest)) {
            left -= std::min(shield.currentValue, left);
        }
    }
    return {damage - left, left};
}

void UnitOnBoard::addShield(ShieldInstance shield) {
    shields.insert(shields.begin(), std::move(shield));
    recalculateShieldBonuses();
}

void UnitOnBoard::recalculateShieldBonuses() {
    StatLayer& bonus = layer(StatLayerId::shield);
    bonus.clear();
    for (const auto& shield : shields) {
        bonus.addStats(shield.grantedStats);
        addStatsInto(bonus.manifestAtk, shield.grantedManifestAtk);
        addStatsInto(bonus.manifestDef, shield.grantedManifestDef);
        for (const auto& ability : shield.grantedAbilities) {
            appendUnique(bonus.abilities, ability);
        }
    }
}

std::vector<std::string> UnitOnBoard::tickShieldsBattlePhase() {
    std::vector<std::string> expired;
    for (auto& shield : shields) {
        if (shield.tickBattlePhase()) {
            expired.push_back(shield.id);
        }
    }
    std::erase_if(shields, [&expired](const ShieldInstance& s) { return listContains(expired, s.id); });
    const bool anyDecaying = std::any_of(shields.begin(), shields.end(),
                                         [](const ShieldInstance& s) { return s.type == ShieldType::decaying; });
    if (!expired.empty() || anyDecaying) {
        recalculateShieldBonuses();
    }
    return expired;
}

std::vector<Json> UnitOnBoard::getShieldBreakdown() const {
    std::vector<Json> breakdown;
    breakdown.reserve(shields.size());
    for (const auto& shield : shields) {
        Json entry = Json::object();
        entry["id"] = shield.id;
        entry["type"] = std::string(zd::toString(shield.type));
        entry["value"] = shield.currentValue;
        entry["maxValue"] = shield.maxValue;
        entry["isUniversal"] = !shield.manifestFilter.has_value();
        entry["manifestFilter"] = shield.manifestFilter ? Json(*shield.manifestFilter) : Json(nullptr);
        entry["duration"] = shield.durationDisplay();
        entry["displayName"] = shield.displayName ? Json(*shield.displayName) : Json(nullptr);
        breakdown.push_back(std::move(entry));
    }
    return breakdown;
}

std::vector<DamageOverTimeHit> UnitOnBoard::calculateDoT() const {
    std::vector<DamageOverTimeHit> hits;
    for (const auto& debuff : debuffs) {
        if (!debuff.dotDamage || *debuff.dotDamage < 1) {
            continue;
        }
        const int64_t damage = *debuff.dotDamage * debuff.stacks;
        if (damage > 0) {
            hits.push_back({damage, debuff.id, debuff.dotManifest});
        }
    }
    return hits;
}

// --- Items and equipment ---

int64_t UnitOnBoard::itemSlotCount() const {
    const CardStats* s = stats();
    // The card field defaults to 0, so 0 stands for "no count named".
    if (s && s->item_slots > 0) {
        return s->item_slots;
    }
    return s && s->isHeroUnit ? 3 : 0;
}

bool UnitOnBoard::hasItemSlots() const { return itemSlotCount() > 0; }

std::vector<std::string> UnitOnBoard::itemSlotTypes() const {
    const CardStats* s = stats();
    if (s && !s->item_slot_types.empty()) {
        return s->item_slot_types;
    }
    return std::vector<std::string>(static_cast<std::size_t>(std::max<int64_t>(0, itemSlotCount())), "any");
}

std::string UnitOnBoard::getSlotType(int64_t slot) const {
    const auto types = itemSlotTypes();
    if (slot < 0 || slot >= static_cast<int64_t>(types.size())) {
        return "any";
    }
    return types[static_cast<std::size_t>(slot)];
}

EquippedItem* UnitOnBoard::getEquippedItem(int64_t slot) { return equippedItems.get(slot); }

const EquippedItem* UnitOnBoard::getEquippedItem(int64_t slot) const { return equippedItems.get(slot); }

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
    if (slot < 0 || slot >= itemSlotCount() || equippedItems.contains(slot)) {
        return false;
    }
    const std::string slotType = getSlotType(slot);
    const auto itemType = slotTypeOf(item);
    // An item of type "any" fits every slot, as an untyped one does.
    return slotType == "any" || !itemType || *itemType == "any" || slotType == *itemType;
}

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
    if (const auto itemType = slotTypeOf(item); itemType && hasItemInSlotType(*itemType)) {
        return false;
    }
    return findSlotForItem(item) >= 0;
}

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
    EquippedItem removed = std::move(*item);
    equippedItems.erase(slot);
    recalculateItemBonuses(isSunPhase);
    return removed;
}

void UnitOnBoard::applyItemStatChanges(const std::vector<std::pair<std::string, int64_t>>& entries) {
    StatLayer& bonus = layer(StatLayerId::item);
    for (const auto& [key, value] : entries) {
        if (int64_t* stat = bonus.statNamed(key)) {
            *stat += value;
        }
    }
    // The suffix tests are case-sensitive, so the seven stat keys above never match them.
    for (const auto& [key, value] : entries) {
        if (endsWith(key, "Atk")) {
            bonus.manifestAtk[withoutSuffix(key, 3)] += value;
        } else if (endsWith(key, "Def")) {
            bonus.manifestDef[withoutSuffix(key, 3)] += value;
        } else if (endsWith(key, "Effectiveness")) {
            bonus.effectiveness[withoutSuffix(key, 13)] += value;
        } else if (endsWith(key, "Eff")) {
            bonus.effectiveness[withoutSuffix(key, 3)] += value;
        }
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
    if (isSunPhase) {
        _itemSunPhase = *isSunPhase;
    }
    const bool sun = _itemSunPhase;
    StatLayer& bonus = layer(StatLayerId::item);
    bonus.clear();

    for (const auto& [slot, item] : equippedItems) {
        for (const auto& effect : item.card->effects) {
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
            if (phaseMet && effect.abilities) {
                for (const auto& ability : *effect.abilities) {
                    appendUnique(bonus.abilities, ability);
                }
            }
        }
    }
}

void UnitOnBoard::applyEquipmentMods(const StatMap& mods, const std::vector<std::string>& abilities) {
    StatLayer& bonus = layer(StatLayerId::equipment);
    for (const auto& [key, value] : mods) {
        // Equipment names no stealth or invisibility vision: those keys are ignored.
        if (key == "hp") {
            bonus.hp += value;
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
        } else if (endsWith(key, "Atk")) {
            bonus.manifestAtk[withoutSuffix(key, 3)] += value;
        } else if (endsWith(key, "Def")) {
            bonus.manifestDef[withoutSuffix(key, 3)] += value;
        } else if (endsWith(key, "Effectiveness")) {
            bonus.effectiveness[withoutSuffix(key, 13)] += value;
        } else if (endsWith(key, "Eff")) {
            bonus.effectiveness[withoutSuffix(key, 3)] += value;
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

bool UnitOnBoard::canLevelUp() const {
    const CardStats* s = stats();
    return s && s->isHeroUnit && !s->is_castle && level < kMaxLevel;
}

std::vector<int64_t> UnitOnBoard::expThresholds() const {
    const CardStats* s = stats();
    if (!s) {
        return {0, 20, 50, 100, 200};
    }
    const int64_t step = s->expToLevel();
    return {step, 2 * step, 3 * step, 4 * step, 5 * step};
}

int64_t UnitOnBoard::expForNextLevel() const {
    if (level > kMaxLevel - 1) {
        return 0;
    }
    const auto thresholds = expThresholds();
    return thresholds[static_cast<std::size_t>(std::max<int64_t>(0, level))];
}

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
                setManifestAtk(type, getManifestAtk(type) + value);
            } else if (endsWith(key, "Def")) {
                const std::string type = withoutSuffix(key, 3);
                setManifestDef(type, getManifestDef(type) + value);
            }
        }
    }
    level += 1;
}

// --- Attack manifests ---

bool UnitOnBoard::hasOwnAttack() const {
    if (attackRange <= 0) {
        return false;
    }
    if (hasManifestStats()) {
        return std::any_of(basicAttackManifests.begin(), basicAttackManifests.end(),
                           [this](const std::string& m) { return getManifestAtk(m) > 0; });
    }
    return atk > 0;
}

bool UnitOnBoard::canDeclareAttacks() const {
    if (attackRange <= 0) {
        return false;
    }
    // A building strikes only with an attack its own card gives it (a tower): an aura or buff
    // that lends every friendly unit ATK does not make a wall or a castle a fighter.
    if (category == UnitCategory::building && !hasOwnAttack()) {
        return false;
    }
    if (hasManifestStats()) {
        return std::any_of(basicAttackManifests.begin(), basicAttackManifests.end(),
                           [this](const std::string& m) { return getEffectiveManifestAtk(m) > 0; });
    }
    return effectiveAtkWithItems() > 0;
}

int64_t UnitOnBoard::getAttackRangeForManifest(const std::string& manifest) const {
    const CardStats* s = stats();
    if (!s) {
        return 1;
    }
    // The range CardStats::getAttackConfig gives, without building the rest of the config (its
    // effect type string) for callers that want only the range.
    if (s->manifestAttackConfigs) {
        if (const ManifestAttackConfig* configured = s->manifestAttackConfigs->find(manifest)) {
            return configured->range;
        }
    }
    if (std::find(s->basicAttackManifests.begin(), s->basicAttackManifests.end(), manifest) ==
        s->basicAttackManifests.end()) {
        return 1;
    }
    return s->attackRange.value_or(1);
}

namespace {

constexpr int64_t kFarAway = 999;

} // namespace

int64_t UnitOnBoard::minAttackDistanceToUnit(const UnitOnBoard& other) const {
    if (width <= 1 && height <= 1 && other.width <= 1 && other.height <= 1) {
        return position.attackDistanceTo(other.position);
    }
    int64_t best = kFarAway;
    const auto theirs = other.getOccupiedPositions();
    for (const auto& own : getOccupiedPositions()) {
        for (const auto& cell : theirs) {
            best = std::min<int64_t>(best, own.attackDistanceTo(cell));
        }
    }
    return best;
}

int64_t UnitOnBoard::minAttackDistanceToCell(const Position& cell) const {
    if (width <= 1 && height <= 1) {
        return position.attackDistanceTo(cell);
    }
    int64_t best = kFarAway;
    for (const auto& own : getOccupiedPositions()) {
        best = std::min<int64_t>(best, own.attackDistanceTo(cell));
    }
    return best;
}

std::vector<std::string> UnitOnBoard::getManifestsInRangeOfUnit(const UnitOnBoard& other) const {
    return manifestsReaching(minAttackDistanceToUnit(other));
}

std::vector<std::string> UnitOnBoard::getManifestsInRange(const Position& cell) const {
    return manifestsReaching(minAttackDistanceToCell(cell));
}

std::vector<std::string> UnitOnBoard::manifestsReaching(int64_t distance) const {
    std::vector<std::string> inRange;
    for (const auto& manifest : basicAttackManifests) {
        if (getAttackRangeForManifest(manifest) >= distance) {
            inRange.push_back(manifest);
        }
    }
    return inRange;
}

std::optional<std::string> UnitOnBoard::bestOf(const std::vector<std::string>& inRange) const {
    if (inRange.empty()) {
        return std::nullopt;
    }
    if (inRange.size() == 1) {
        return inRange.front();
    }
    std::optional<std::string> best;
    int64_t bestAtk = 0;
    for (const auto& manifest : inRange) {
        const int64_t value = getEffectiveManifestAtk(manifest);
        if (value > bestAtk) {
            best = manifest;
            bestAtk = value;
        }
    }
    return best;
}

std::optional<std::string> UnitOnBoard::selectBestManifestForUnit(const UnitOnBoard& other) const {
    return bestOf(getManifestsInRangeOfUnit(other));
}

std::optional<std::string> UnitOnBoard::selectBestManifestForTarget(const Position& cell) const {
    return bestOf(getManifestsInRange(cell));
}

bool UnitOnBoard::hasBestManifestWithin(int64_t distance) const {
    // bestOf takes a single manifest in range whatever its ATK, and of several only one with
    // effective ATK above 0.
    std::size_t reaching = 0;
    for (const auto& manifest : basicAttackManifests) {
        if (getAttackRangeForManifest(manifest) >= distance && ++reaching > 1) {
            break;
        }
    }
    if (reaching <= 1) {
        return reaching == 1;
    }
    return std::any_of(basicAttackManifests.begin(), basicAttackManifests.end(), [&](const std::string& manifest) {
        return getAttackRangeForManifest(manifest) >= distance && getEffectiveManifestAtk(manifest) > 0;
    });
}

bool UnitOnBoard::canAttackUnit(const UnitOnBoard& other) const {
    return hasBestManifestWithin(minAttackDistanceToUnit(other));
}

bool UnitOnBoard::canAttackPosition(const Position& cell) const {
    return hasBestManifestWithin(minAttackDistanceToCell(cell));
}

std::optional<std::string> UnitOnBoard::selectRetaliateManifest(const UnitOnBoard& attacker) const {
    const CardStats* s = stats();
    if (s && s->retaliateManifest && listContains(getManifestsInRangeOfUnit(attacker), *s->retaliateManifest)) {
        return s->retaliateManifest;
    }
    return selectBestManifestForUnit(attacker);
}

int64_t UnitOnBoard::getCombatConditionalManifestAtk(const std::string& manifest, const UnitOnBoard& defender) const {
    int64_t total = 0;
    for (const auto& buff : buffs) {
        if (buff.combatCondition && buff.combatCondition->isMet(defender)) {
            total += statOf(buff.manifestAtkModifiers, manifest) * buff.stacks;
        }
    }
    return total;
}

// --- Fog of war ---

UnitOnBoard UnitOnBoard::copyForFog() const {
    // Every list, map and record the unit holds is a value, so a member-wise copy is already
    // independent of the live unit; the card is shared, as it is read-only.
    UnitOnBoard copy = *this;
    copy.detachedOwner.reset();
    copy.detachedTeamId.reset();
    copy.layer(StatLayerId::goldScaling).clear();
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
