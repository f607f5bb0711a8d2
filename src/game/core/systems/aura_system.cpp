#include "game/core/systems/aura_system.h"

#include "game/core/systems/effect_values.h"
#include "game/core/systems/rule_hooks.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string_view>

namespace zd {

namespace {

bool isAuraEffect(const CardEffect& effect) {
    if (effect.trigger != "passive") {
        return false;
    }
    const std::string& name = effect.effect;
    return name.rfind("aura_", 0) == 0 || name == "enemy_def_reduction" || name == "enemy_atk_reduction";
}

// The effect's radius as a whole number or a text holding one; 1 otherwise.
int64_t rangeOf(const CardEffect& effect) {
    if (!effect.radius) {
        return 1;
    }
    if (auto whole = wholeInt(*effect.radius)) {
        return *whole;
    }
    if (effect.radius->is_string()) {
        return parseIntText(effect.radius->get<std::string>()).value_or(1);
    }
    return 1;
}

int64_t negated(int64_t value) {
    return value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -value;
}

bool hasSuffix(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Entries of the map whose key ends in suffix and whose value is a number, under the key
// without the suffix.
StatMap suffixedEntries(const Json& map, std::string_view suffix) {
    StatMap result;
    for (const auto& [key, amount] : map.items()) {
        if (!hasSuffix(key, suffix)) {
            continue;
        }
        if (auto number = truncatedInt(amount)) {
            result.insert_or_assign(key.substr(0, key.size() - suffix.size()), *number);
        }
    }
    return result;
}

int64_t numberOr(const Json& map, const char* key, int64_t fallback) {
    return optionalInt(map, key).value_or(fallback);
}

// An aura's amount: a number (a fraction truncated), or the "amount" of a map; else 0.
int64_t amountOf(const Json& value) {
    if (auto number = truncatedInt(value)) {
        return *number;
    }
    if (value.is_object()) {
        auto it = value.find("amount");
        if (it != value.end()) {
            return amountOf(*it);
        }
    }
    return 0;
}

std::optional<AuraKind> auraKindFromName(std::string_view name) {
    static const std::pair<std::string_view, AuraKind> kinds[] = {
        {"aura_heal", AuraKind::heal},
        {"aura_def_boost", AuraKind::defBoost},
        {"aura_def", AuraKind::defBoost},
        {"aura_atk_boost", AuraKind::atkBoost},
        {"aura_atk", AuraKind::atkBoost},
        {"aura_manifest_def", AuraKind::manifestDef},
        {"aura_manifest_atk", AuraKind::manifestAtk},
        {"aura_speed_boost", AuraKind::speedBoost},
        {"aura_speed", AuraKind::speedBoost},
        {"aura_manifest_all", AuraKind::manifestAll},
        {"aura_buff_all", AuraKind::buffAll},
        {"aura_buff_all_white", AuraKind::buffAll},
        {"aura_buff_all_black", AuraKind::buffAll},
        {"aura_damage_reduction", AuraKind::damageReduction},
        {"enemy_def_reduction", AuraKind::enemyDefReduction},
        {"enemy_atk_reduction", AuraKind::enemyAtkReduction},
    };
    for (const auto& [text, kind] : kinds) {
        if (text == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// Whether the rule takes unit as a target of source's aura.
template <AuraTargetRule rule>
[[gnu::always_inline]] inline bool reachesUnder(const UnitOnBoard& source, const UnitOnBoard& unit, int64_t range) {
    // Allies share the owning side exactly: two ownerless units are allies, team-mates on
    // another side are not.
    const bool sameOwner = unit.owner == source.owner;
    auto notSource = [&] { return unit.instanceId != source.instanceId; };
    auto within = [&](int64_t limit) { return source.position.chebyshevDistanceTo(unit.position) <= limit; };
    using enum AuraTargetRule;
    if constexpr (rule == alliesInRange) {
        return sameOwner && within(range) && notSource();
    } else if constexpr (rule == alliesWithinTwo) {
        return sameOwner && within(2) && notSource();
    } else if constexpr (rule == adjacentUnits) {
        return within(1) && notSource();
    } else if constexpr (rule == allAllies) {
        return sameOwner && notSource();
    } else if constexpr (rule == allAlliesIncludingSelf) {
        return sameOwner;
    } else if constexpr (rule == allNonStructureAllies) {
        return sameOwner && notSource() && unit.isNonStructure();
    } else if constexpr (rule == allWhiteUnits) {
        return sameOwner && unit.card->karma == "white";
    } else if constexpr (rule == allBlackUnits) {
        return sameOwner && unit.card->karma == "black";
    } else if constexpr (rule == allEnemies) {
        return !sameOwner;
    } else {
        static_assert(rule == adjacentEnemies);
        return !sameOwner && within(1);
    }
}

// Calls body with the rule as a constant of its type.
template <typename Body> void withRule(AuraTargetRule rule, Body body) {
    using enum AuraTargetRule;
    switch (rule) {
    case alliesInRange:
        return body.template operator()<alliesInRange>();
    case alliesWithinTwo:
        return body.template operator()<alliesWithinTwo>();
    case adjacentUnits:
        return body.template operator()<adjacentUnits>();
    case allAllies:
        return body.template operator()<allAllies>();
    case allAlliesIncludingSelf:
        return body.template operator()<allAlliesIncludingSelf>();
    case allNonStructureAllies:
        return body.template operator()<allNonStructureAllies>();
    case allWhiteUnits:
        return body.template operator()<allWhiteUnits>();
    case allBlackUnits:
        return body.template operator()<allBlackUnits>();
    case allEnemies:
        return body.template operator()<allEnemies>();
    case adjacentEnemies:
        return body.template operator()<adjacentEnemies>();
    }
}

bool reaches(AuraTargetRule rule, const UnitOnBoard& source, const UnitOnBoard& unit, int64_t range) {
    bool result = false;
    withRule(rule, [&]<AuraTargetRule R>() { result = reachesUnder<R>(source, unit, range); });
    return result;
}

// Calls hit with the place of each unit of the list the rule takes as a target of source's aura,
// in list order; the rule is looked at once, not for every unit.
template <typename OnHit>
void forEachReached(AuraTargetRule rule, const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                    int64_t range, OnHit hit) {
    withRule(rule, [&]<AuraTargetRule R>() {
        for (std::size_t j = 0; j < units.size(); ++j) {
            if (units[j] != nullptr && reachesUnder<R>(source, *units[j], range)) {
                hit(j);
            }
        }
    });
}

// One aura effect as a definition; nothing for an aura that gives nothing or reaches no one.
std::optional<AuraDefinition> readAura(const CardModel& card, const CardEffect& effect) {
    const auto kind = auraKindFromName(effect.effect);
    const auto rule = auraTargetRuleFromName(effect.target.value_or("adjacent_allies"));
    if (!kind || !rule) {
        return std::nullopt;
    }
    const int64_t v = effect.value ? amountOf(*effect.value) : 0;
    const Json* map = effect.value && effect.value->is_object() ? &*effect.value : nullptr;
    const std::string& sourceName = card.name;

    AuraDefinition aura;
    aura.kind = *kind;
    aura.targets = *rule;
    aura.range = rangeOf(effect);
    aura.amount = v;
    aura.idPrefix = "aura_" + effect.effect + "_";
    aura.description = "From " + sourceName;
    aura.iconId = "buff_power";

    switch (*kind) {
    case AuraKind::heal:
        aura.name = "Healing Aura";
        aura.idPrefix = "aura_heal_";
        aura.description = "+" + formatNumber(v) + " HP per turn from " + sourceName;
        aura.category = BuffDebuffCategory::spiritual;
        aura.iconId = "buff_regen";
        break;
    case AuraKind::defBoost:
        aura.name = "Defensive Aura";
        aura.statModifiers.insert_or_assign("def", v);
        break;
    case AuraKind::atkBoost:
        aura.name = "Offensive Aura";
        aura.statModifiers.insert_or_assign("atk", v);
        break;
    case AuraKind::manifestDef:
        if (map == nullptr) {
            return std::nullopt;
        }
        aura.name = "Protective Aura";
        aura.manifestDefModifiers = suffixedEntries(*map, "Def");
        break;
    case AuraKind::manifestAtk:
        if (map == nullptr) {
            return std::nullopt;
        }
        aura.name = "War Banner";
        aura.manifestAtkModifiers = suffixedEntries(*map, "Atk");
        break;
    case AuraKind::speedBoost:
        aura.name = "Haste Aura";
        aura.statModifiers.insert_or_assign("speed", v);
        break;
    case AuraKind::manifestAll:
        if (map == nullptr) {
            return std::nullopt;
        }
        aura.name = "Commander Aura";
        aura.manifestAtkModifiers = numericEntries(entryOf(*map, "manifest_atk"));
        aura.manifestDefModifiers = numericEntries(entryOf(*map, "manifest_def"));
        break;
    case AuraKind::buffAll:
        aura.name = "Commander Aura";
        aura.statModifiers.insert_or_assign("atk", map ? numberOr(*map, "atk", 0) : v);
        aura.statModifiers.insert_or_assign("def", map ? numberOr(*map, "def", 0) : v);
        break;
    case AuraKind::damageReduction:
        aura.name = "Protection Aura";
        aura.idPrefix = "aura_dr_";
        aura.description = "-" + formatNumber(v) + " damage taken from " + sourceName;
        aura.iconId = "buff_shield";
        break;
    case AuraKind::enemyDefReduction:
        aura.name = "Weakening Aura";
        aura.isDebuff = true;
        aura.statModifiers.insert_or_assign("def", negated(v));
        break;
    case AuraKind::enemyAtkReduction:
        aura.name = "Suppression Aura";
        aura.isDebuff = true;
        aura.statModifiers.insert_or_assign("atk", negated(v));
        break;
    }
    if (aura.isDebuff) {
        aura.category = BuffDebuffCategory::curse;
        aura.iconId = "debuff_weak";
    }
    return aura;
}

bool isAuraRecord(const BuffDebuffInstance& instance) {
    // The "aura:" prefix is what marks a record as aura-made for the next clear. Asked of every
    // record of every unit on each pass: the five characters are compared in place, not through
    // a call.
    if (!instance.sourceCardId) {
        return false;
    }
    const std::string& id = *instance.sourceCardId;
    return id.size() >= 5 && id[0] == 'a' && id[1] == 'u' && id[2] == 'r' && id[3] == 'a' && id[4] == ':';
}

// Whether a recalculation has anything of an earlier one to take off the unit.
bool carriesAuraBonuses(const UnitOnBoard& unit) {
    static const StatLayer cleared;
    return !(unit.layer(StatLayerId::aura) == cleared) ||
           std::any_of(unit.buffs.begin(), unit.buffs.end(), isAuraRecord) ||
           std::any_of(unit.debuffs.begin(), unit.debuffs.end(), isAuraRecord);
}

// Makes the list's aura records recyclable, keeping the order of the others: left in place when
// they all come after the others, else moved to the end of taken in their list order. The list's
// records from the returned place on are the recyclable ones left in place.
std::size_t takeAuraRecords(BuffDebuffList& records, std::vector<BuffDebuffInstance>& taken) {
    const auto firstRead = std::find_if(records.begin(), records.end(), isAuraRecord);
    if (std::all_of(firstRead, records.end(), isAuraRecord)) {
        return static_cast<std::size_t>(firstRead - records.begin());
    }
    std::vector<BuffDebuffInstance>& list = records.edit();
    const auto first = list.begin() + (firstRead - records.begin());
    auto kept = first;
    for (auto it = first; it != list.end(); ++it) {
        if (isAuraRecord(*it)) {
            taken.push_back(std::move(*it));
        } else {
            if (kept != it) {
                *kept = std::move(*it);
            }
            ++kept;
        }
    }
    list.erase(kept, list.end());
    return list.size();
}

bool sameInOrder(const StatMap& a, const StatMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && x.second == y.second;
           });
}

// An equal map in the same order is left as it is, so that its entries are not built again. Most
// maps of a record are empty and stay so: that case is answered in line.
[[gnu::always_inline]] inline void assignStats(StatMap& to, const StatMap& from) {
    if ((!to.empty() || !from.empty()) && !sameInOrder(to, from)) {
        to = from;
    }
}

// Every field of a record is set here, a recycled record's as a new one's: a field added to the
// record has to be set here too; the size below fails to build until it is.
static_assert(sizeof(void*) != 8 || sizeof(BuffDebuffInstance) == 904,
              "a field was added to BuffDebuffInstance: set it in fillAuraRecord, then update this size");

// A recycled record mostly holds the very texts it is given again: those are left as they are.
void assignText(std::string& to, const std::string& from) {
    if (to != from) {
        to = from;
    }
}

void assignText(std::optional<std::string>& to, const std::string& from) {
    if (!to || *to != from) {
        to = from;
    }
}

// The record id: the head (the aura's prefix, the source id and "_", the same for every target of
// one source's aura) and the target id.
void assignAuraId(std::string& id, std::string_view head, const UnitOnBoard& target) {
    const std::string_view to = target.instanceId;
    // Compared in place: the record almost always holds this very id again.
    const bool same = id.size() == head.size() + to.size() && std::memcmp(id.data(), head.data(), head.size()) == 0 &&
                      (to.empty() || std::memcmp(id.data() + head.size(), to.data(), to.size()) == 0);
    if (!same) {
        id.assign(head).append(to);
    }
}

void fillAuraRecord(BuffDebuffInstance& record, const UnitOnBoard& source, const CardAuras& auras,
                    const AuraDefinition& aura, std::string_view idHead, const UnitOnBoard& target,
                    int64_t battlePhaseNumber, int64_t turnNumber) {
    assignAuraId(record.id, idHead, target);
    record.type = aura.isDebuff ? BuffDebuffType::debuff : BuffDebuffType::buff;
    record.category = aura.category;
    assignText(record.name, aura.name);
    assignText(record.description, aura.description);
    assignText(record.sourceCardId, auras.sourceCardId);
    assignText(record.sourceName, source.card->name);
    assignText(record.iconId, aura.iconId);
    record.durationMode = DurationMode::permanent;
    record.remainingDuration.reset();
    record.maxDuration.reset();
    record.stacks = 1;
    record.maxStacks.reset();
    record.canBeDispelled = true;
    assignStats(record.statModifiers, aura.statModifiers);
    assignStats(record.manifestAtkModifiers, aura.manifestAtkModifiers);
    assignStats(record.manifestDefModifiers, aura.manifestDefModifiers);
    record.grantedAbilities.clear();
    record.removedAbilities.clear();
    record.dotDamage.reset();
    record.dotManifest.reset();
    record.visibleToEnemy = true;
    record.combatCondition.reset();
    record.appliedTurn = turnNumber;
    record.appliedBattlePhase = battlePhaseNumber;
    record.applyVfxId.reset();
    record.tickVfxId.reset();
    record.expireVfxId.reset();
    record.onExpireEffect.reset();
}

} // namespace

std::optional<AuraTargetRule> auraTargetRuleFromName(std::string_view name) {
    static const std::pair<std::string_view, AuraTargetRule> rules[] = {
        {"adjacent_allies", AuraTargetRule::alliesInRange},
        {"allies_in_range", AuraTargetRule::alliesInRange},
        {"nearby_allies_range_2", AuraTargetRule::alliesWithinTwo},
        {"adjacent_units", AuraTargetRule::adjacentUnits},
        {"all_allies", AuraTargetRule::allAllies},
        {"all_allies_including_self", AuraTargetRule::allAlliesIncludingSelf},
        {"all_non_structure_allies", AuraTargetRule::allNonStructureAllies},
        {"all_white_units", AuraTargetRule::allWhiteUnits},
        {"all_black_units", AuraTargetRule::allBlackUnits},
        {"all_enemies", AuraTargetRule::allEnemies},
        {"adjacent_enemies", AuraTargetRule::adjacentEnemies},
    };
    for (const auto& [text, rule] : rules) {
        if (text == name) {
            return rule;
        }
    }
    return std::nullopt;
}

CardAuras CardAuras::read(const CardModel& card) {
    CardAuras result;
    result.sourceCardId = "aura:" + card.id;
    for (const auto& effect : card.effects) {
        if (!isAuraEffect(effect)) {
            continue;
        }
        if (auto aura = readAura(card, effect)) {
            result.auras.push_back(std::move(*aura));
        }
    }
    return result;
}

const AuraSystem::CachedAuras& AuraSystem::_cachedAurasOf(const CardModelPtr& card) {
    static const CachedAuras none{{}, std::make_shared<const CardAuras>(), 0};
    if (!card) {
        return none;
    }
    auto it = m_cardAuras.find(card.get());
    // A live entry is this card's: its address cannot belong to another card while it lives.
    if (it != m_cardAuras.end() && !it->second.card.expired()) {
        return it->second;
    }
    if (it == m_cardAuras.end() && m_cardAuras.size() >= m_sweepAt) {
        std::erase_if(m_cardAuras, [](const auto& entry) { return entry.second.card.expired(); });
        m_sweepAt = std::max<std::size_t>(kFirstSweep, 2 * m_cardAuras.size());
    }
    CachedAuras& entry = m_cardAuras[card.get()];
    entry.card = card;
    entry.auras = std::make_shared<const CardAuras>(CardAuras::read(*card));
    entry.serial = ++m_lastSerial;
    return entry;
}

const CardAuras& AuraSystem::aurasOf(const CardModelPtr& card) { return *_cachedAurasOf(card).auras; }

std::vector<UnitOnBoard*> AuraSystem::getAuraTargets(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                     const std::string& targetType, int64_t range) {
    const auto rule = auraTargetRuleFromName(targetType);
    return rule ? getAuraTargets(source, units, *rule, range) : std::vector<UnitOnBoard*>{};
}

std::vector<UnitOnBoard*> AuraSystem::getAuraTargets(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                     AuraTargetRule rule, int64_t range) {
    std::vector<UnitOnBoard*> targets;
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr && reaches(rule, source, *unit, range)) {
            targets.push_back(unit);
        }
    }
    return targets;
}

void AuraSystem::_applyAura(const UnitOnBoard& source, const CardAuras& auras, const AuraDefinition& aura,
                            std::string_view idHead, UnitOnBoard& target, RecycledRecords* recycled,
                            int64_t battlePhaseNumber, int64_t turnNumber) {
    if (aura.kind == AuraKind::heal) {
        target.layer(StatLayerId::aura).healPerTurn += aura.amount;
    } else if (aura.kind == AuraKind::damageReduction) {
        target.layer(StatLayerId::aura).damageReduction += aura.amount;
    }
    // Appended as they are, never merged by name: two sources give two records that add up.
    std::vector<BuffDebuffInstance>& list = (aura.isDebuff ? target.debuffs : target.buffs).edit();
    RecycledList* spare = nullptr;
    if (recycled != nullptr) {
        spare = aura.isDebuff ? &recycled->debuffs : &recycled->buffs;
    }
    BuffDebuffInstance* record = nullptr;
    if (spare != nullptr && spare->next < spare->staleEnd) {
        record = &list[spare->next++];
    } else if (spare != nullptr && spare->nextTaken < spare->taken.size()) {
        record = &list.emplace_back(std::move(spare->taken[spare->nextTaken++]));
    } else {
        record = &list.emplace_back(std::string(), BuffDebuffType::buff, aura.category, std::string(),
                                    DurationMode::permanent, turnNumber, battlePhaseNumber);
    }
    fillAuraRecord(*record, source, auras, aura, idHead, target, battlePhaseNumber, turnNumber);
}

AuraSystem::RecycledRecords* AuraSystem::_recycledFor(std::size_t index, const UnitOnBoard& unit) {
    if (index < m_recycled.size() && m_recycled[index].unit == &unit) {
        return &m_recycled[index];
    }
    for (RecycledRecords& entry : m_recycled) {
        if (entry.unit == &unit) {
            return &entry;
        }
    }
    return nullptr;
}

void AuraSystem::_releaseRecycled() {
    const auto release = [](BuffDebuffList& records, RecycledList& spare) {
        // Nothing was appended to a list while records of its own were left to write over.
        if (spare.next < spare.staleEnd) {
            std::vector<BuffDebuffInstance>& list = records.edit();
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(spare.next),
                       list.begin() + static_cast<std::ptrdiff_t>(spare.staleEnd));
        }
        spare.taken.clear();
        spare.nextTaken = 0;
        spare.next = 0;
        spare.staleEnd = 0;
    };
    for (RecycledRecords& entry : m_recycled) {
        if (entry.unit != nullptr) {
            release(entry.unit->buffs, entry.buffs);
            release(entry.unit->debuffs, entry.debuffs);
            entry.unit = nullptr;
        }
    }
}

void AuraSystem::_processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                       int64_t battlePhaseNumber, int64_t turnNumber) {
    // The running pass read every unit's auras once; any other call reads them here.
    const bool read = &units == m_passUnits && m_passSource < units.size() && units[m_passSource] == &source;
    if (read && m_passAuras[m_passSource] == nullptr) {
        return;
    }
    const CardAuras& auras = read ? *m_passAuras[m_passSource] : aurasOf(source.card);
    if (read) {
        // The pass found whom each aura reaches; only the units it writes again are given them.
        const auto [first, last] = m_hitsOf[m_passSource];
        const AuraDefinition* headOf = nullptr;
        for (std::size_t h = first; h < last; ++h) {
            const Hit hit = m_hits[h];
            if (m_rewrite[hit.target] == 0) {
                continue;
            }
            const AuraDefinition& aura = auras.auras[hit.aura];
            if (headOf != &aura) {
                m_idHead.assign(aura.idPrefix).append(source.instanceId).append("_");
                headOf = &aura;
            }
            _applyAura(source, auras, aura, m_idHead, *units[hit.target], _recycledFor(hit.target, *units[hit.target]),
                       battlePhaseNumber, turnNumber);
        }
        return;
    }
    for (const AuraDefinition& aura : auras.auras) {
        m_idHead.assign(aura.idPrefix).append(source.instanceId).append("_");
        for (std::size_t i = 0; i < units.size(); ++i) {
            UnitOnBoard* target = units[i];
            if (target != nullptr && reaches(aura.targets, source, *target, aura.range)) {
                _applyAura(source, auras, aura, m_idHead, *target, _recycledFor(i, *target), battlePhaseNumber,
                           turnNumber);
            }
        }
    }
}

void AuraSystem::_recalculate(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber) {
    // With nothing to apply and nothing of an earlier recalculation to take off, the pass would
    // change nothing. Once the last source has left, one more pass runs and takes its bonuses off.
    // Each unit's auras are read once here, for the sources' turn below as well. A unit that holds
    // the card the last pass found at its place needs no look-up: while that card lives, no other
    // card can have its address, and its kept auras stay.
    m_passAuras.assign(units.size(), nullptr);
    if (m_readAuras.size() < units.size()) {
        m_readAuras.resize(units.size());
    }
    bool anySource = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] == nullptr) {
            continue;
        }
        const CardModelPtr& card = units[i]->card;
        ReadAuras& read = m_readAuras[i];
        if (read.auras == nullptr || read.address != card.get() || read.card.expired()) {
            const CachedAuras& cached = _cachedAurasOf(card);
            read.auras = cached.auras.get();
            read.serial = cached.serial;
            read.address = card.get();
            read.card = card;
        }
        if (!read.auras->auras.empty()) {
            m_passAuras[i] = read.auras;
            anySource = true;
        }
    }
    const auto carriesBonuses = [](const UnitOnBoard* unit) { return unit && carriesAuraBonuses(*unit); };
    if (!anySource && std::none_of(units.begin(), units.end(), carriesBonuses)) {
        return;
    }
    if (_passChangesNothing(units, battlePhaseNumber, turnNumber)) {
        return;
    }
    _findReach(units);
    const bool remember = _chooseRewrites(units, battlePhaseNumber, turnNumber);
    // Every unit written again is cleared before any aura is applied, so no source sees a stale
    // bonus. What clearAuraBonuses does, less the rebuild of the buff layer, which is done once at
    // the end; the records taken off are kept for the ones applied again. Every entry was released
    // at the end of the last pass.
    if (m_recycled.size() < units.size()) {
        m_recycled.resize(units.size());
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        UnitOnBoard* unit = units[i];
        if (unit == nullptr || m_rewrite[i] == 0) {
            continue;
        }
        RecycledRecords& entry = m_recycled[i];
        unit->layer(StatLayerId::aura).clear();
        // Most debuff lists and many buff lists are empty.
        entry.buffs.next = unit->buffs.empty() ? 0 : takeAuraRecords(unit->buffs, entry.buffs.taken);
        entry.buffs.staleEnd = unit->buffs.size();
        entry.debuffs.next = unit->debuffs.empty() ? 0 : takeAuraRecords(unit->debuffs, entry.debuffs.taken);
        entry.debuffs.staleEnd = unit->debuffs.size();
        const bool leftInPlace = entry.buffs.next < entry.buffs.staleEnd || entry.debuffs.next < entry.debuffs.staleEnd;
        if (leftInPlace && std::find(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(i), unit) !=
                               units.begin() + static_cast<std::ptrdiff_t>(i)) {
            // A unit listed twice: its first entry holds its records, and all of its auras go
            // through that entry.
            entry.buffs.next = entry.buffs.staleEnd = 0;
            entry.debuffs.next = entry.debuffs.staleEnd = 0;
            continue;
        }
        entry.unit = unit;
    }
    m_passUnits = &units;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != nullptr) {
            m_passSource = i;
            _processAurasFromUnit(*units[i], units, battlePhaseNumber, turnNumber);
        }
    }
    m_passUnits = nullptr;
    _releaseRecycled();
    // A unit left as it was keeps a buff layer built from its lists as they are.
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr) {
            unit->recalculateBuffDebuffBonuses();
        }
    }
    if (remember) {
        _rememberPass(units, battlePhaseNumber, turnNumber);
    } else {
        _forgetPasses();
    }
}

void AuraSystem::_findReach(const std::vector<UnitOnBoard*>& units) {
    const std::size_t count = units.size();
    if (m_next.size() < count) {
        m_next.resize(count);
    }
    for (std::size_t j = 0; j < count; ++j) {
        m_next[j].unit = units[j];
        m_next[j].reachedBy.clear();
    }
    m_hits.clear();
    m_hitsOf.assign(count, {0, 0});
    m_sourceCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (units[i] == nullptr || m_passAuras[i] == nullptr) {
            continue;
        }
        const UnitOnBoard& source = *units[i];
        const std::size_t slot = m_sourceCount++;
        if (m_sources.size() < m_sourceCount) {
            m_sources.resize(m_sourceCount);
        }
        if (m_sourceChanged.size() < m_sourceCount) {
            m_sourceChanged.resize(m_sourceCount);
        }
        SourceKey& key = m_sources[slot];
        key.aurasSerial = m_readAuras[i].serial;
        if (key.instanceId != source.instanceId) {
            key.instanceId = source.instanceId;
        }
        m_sourceChanged[slot] = slot >= m_lastSourceCount || m_lastSources[slot].aurasSerial != key.aurasSerial ||
                                m_lastSources[slot].instanceId != key.instanceId;
        const std::vector<AuraDefinition>& auras = m_passAuras[i]->auras;
        m_hitsOf[i].first = m_hits.size();
        for (std::size_t a = 0; a < auras.size(); ++a) {
            const AuraDefinition& aura = auras[a];
            const uint64_t entry = uint64_t{slot} << 32 | a;
            forEachReached(aura.targets, source, units, aura.range, [&](std::size_t j) {
                m_hits.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(j)});
                m_next[j].reachedBy.push_back(entry);
            });
        }
        m_hitsOf[i].second = m_hits.size();
    }
}

namespace {

// Whether the aura layer holds the two integers and nothing else, as a pass leaves it. Field by
// field on purpose: comparing with a layer built to hold the two costs a few hundred instructions
// a unit and pass (its containers made, compared and destroyed). A field added to StatLayer is
// added here too, or a stray value in it would let the pass leave the unit alone.
[[gnu::always_inline]] inline bool auraLayerHolds(const StatLayer& layer, int64_t healPerTurn,
                                                  int64_t damageReduction) {
    return layer.healPerTurn == healPerTurn && layer.damageReduction == damageReduction && layer.hp == 0 &&
           layer.mana == 0 && layer.atk == 0 && layer.def == 0 && layer.speed == 0 && layer.move == 0 &&
           layer.vision == 0 && layer.stealthVision == 0 && layer.invisibilityVision == 0 &&
           layer.manifestAtk.empty() && layer.manifestDef.empty() && layer.effectiveness.empty() &&
           layer.abilities.empty() && layer.removedAbilities.empty();
}

// Compared in place: the texts are almost always the same, and short.
[[gnu::always_inline]] inline bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace

bool AuraSystem::_passChangesNothing(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber,
                                     int64_t turnNumber) {
    const std::size_t count = units.size();
    // The last pass met no unit twice (or it would not be trusted), and the list holds the same
    // units at the same places: this one meets none twice either.
    if (!m_leftValid || (m_leftCount != count && !_dropLeftUnits(units))) {
        return false;
    }
    // Records were stamped with the last pass's numbers.
    if (!m_hits.empty() && (m_leftBattlePhase != battlePhaseNumber || m_leftTurn != turnNumber)) {
        return false;
    }
    m_moved.clear();
    for (std::size_t j = 0; j < count; ++j) {
        const UnitOnBoard* unit = units[j];
        const LeftOnUnit& left = m_left[j];
        if (left.unit != unit) {
            return false;
        }
        if (unit == nullptr) {
            continue;
        }
        // Every id counts, a unit's no aura reaches too: one that took a source's id is no longer
        // reached by it (a source never reaches itself), and the other way round.
        const bool same = unit->buffs.stamp() == left.buffsStamp && unit->debuffs.stamp() == left.debuffsStamp &&
                          m_readAuras[j].serial == left.aurasSerial && unit->owner == left.owner &&
                          sameText(unit->instanceId, left.instanceId) &&
                          auraLayerHolds(unit->layer(StatLayerId::aura), left.healPerTurn, left.damageReduction);
        if (!same) {
            return false;
        }
        if (unit->position != left.position) {
            m_moved.push_back(static_cast<uint32_t>(j));
        }
    }
    if (!m_moved.empty() && !_movesLeaveReach(units)) {
        return false;
    }
    for (const uint32_t moved : m_moved) {
        m_left[moved].position = units[moved]->position;
    }
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr && !unit->buffLayerIsCurrent()) {
            unit->recalculateBuffDebuffBonuses();
        }
    }
    return true;
}

bool AuraSystem::_dropLeftUnits(const std::vector<UnitOnBoard*>& units) {
    const std::size_t count = units.size();
    if (count >= m_leftCount) {
        return false;
    }
    constexpr uint32_t gone = std::numeric_limits<uint32_t>::max();
    m_placeNow.assign(m_leftCount, gone);
    std::size_t j = 0;
    for (std::size_t k = 0; k < m_leftCount && j < count; ++k) {
        if (m_left[k].unit == units[j]) {
            m_placeNow[k] = static_cast<uint32_t>(j++);
        }
    }
    if (j != count) {
        return false;
    }
    for (std::size_t k = 0; k < m_leftCount; ++k) {
        if (m_placeNow[k] == gone && m_left[k].source) {
            return false;
        }
    }
    // The sources keep their order and their places among the sources, so the units' reach holds
    // as it was; the hits on the units gone are dropped and the others follow their targets. A
    // place only ever moves forward, and each is read before it is written.
    std::size_t out = 0;
    for (std::size_t k = 0; k < m_leftCount; ++k) {
        const uint32_t now = m_placeNow[k];
        if (now == gone) {
            continue;
        }
        const auto [first, last] = m_hitsOf[k];
        const std::size_t begin = out;
        for (std::size_t h = first; h < last; ++h) {
            const uint32_t target = m_placeNow[m_hits[h].target];
            if (target != gone) {
                m_hits[out++] = {m_hits[h].aura, target};
            }
        }
        m_hitsOf[now] = {begin, out};
        if (now != k) {
            std::swap(m_left[now], m_left[k]);
        }
    }
    m_hits.resize(out);
    m_hitsOf.resize(count);
    m_leftCount = count;
    return true;
}

namespace {

// Whether whom the rule reaches depends on where the source and the unit stand.
bool dependsOnPlace(AuraTargetRule rule) {
    using enum AuraTargetRule;
    return rule == alliesInRange || rule == alliesWithinTwo || rule == adjacentUnits || rule == adjacentEnemies;
}

} // namespace

bool AuraSystem::_movesLeaveReach(const std::vector<UnitOnBoard*>& units) const {
    // The sources are the last pass's, at the same places with the same auras, and nothing but
    // places changed: each place's range of the last pass's hits is that source's, holding its
    // auras' hits aura by aura, and a rule that asks no distance reaches whom it reached. Of the
    // others, a source that stayed can only gain or lose a unit that moved.
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] == nullptr || m_passAuras[i] == nullptr) {
            continue;
        }
        const UnitOnBoard& source = *units[i];
        const bool sourceMoved = source.position != m_left[i].position;
        const auto [first, last] = m_hitsOf[i];
        const std::vector<AuraDefinition>& auras = m_passAuras[i]->auras;
        std::size_t auraFirst = first;
        for (std::size_t a = 0; a < auras.size(); ++a) {
            std::size_t auraLast = auraFirst;
            while (auraLast < last && m_hits[auraLast].aura == a) {
                ++auraLast;
            }
            const AuraDefinition& aura = auras[a];
            if (!dependsOnPlace(aura.targets)) {
                auraFirst = auraLast;
                continue;
            }
            if (sourceMoved) {
                std::size_t h = auraFirst;
                bool same = true;
                forEachReached(aura.targets, source, units, aura.range, [&](std::size_t j) {
                    same = same && h < auraLast && m_hits[h].target == j;
                    ++h;
                });
                if (!same || h != auraLast) {
                    return false;
                }
            } else {
                for (const uint32_t moved : m_moved) {
                    const auto hitsBefore = m_hits.begin() + static_cast<std::ptrdiff_t>(auraFirst);
                    const auto hitsEnd = m_hits.begin() + static_cast<std::ptrdiff_t>(auraLast);
                    const bool before =
                        std::any_of(hitsBefore, hitsEnd, [moved](const Hit& hit) { return hit.target == moved; });
                    if (reaches(aura.targets, source, *units[moved], aura.range) != before) {
                        return false;
                    }
                }
            }
            auraFirst = auraLast;
        }
    }
    return true;
}

bool AuraSystem::_chooseRewrites(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber,
                                 int64_t turnNumber) {
    const std::size_t count = units.size();
    m_rewrite.assign(count, 1);
    ++m_passSerial;
    bool listedOnce = true;
    for (std::size_t j = 0; j < count; ++j) {
        const UnitOnBoard* unit = units[j];
        if (unit == nullptr) {
            continue;
        }
        LeftOnUnit* left = nullptr;
        if (m_leftValid) {
            if (j < m_leftCount && m_left[j].unit == unit) {
                left = &m_left[j];
            } else {
                for (std::size_t k = 0; k < m_leftCount; ++k) {
                    if (m_left[k].unit == unit) {
                        left = &m_left[k];
                        break;
                    }
                }
            }
        }
        if (left == nullptr) {
            // A unit the last pass did not meet: no entry of its to tell that it is listed twice.
            if (std::count(units.begin(), units.end(), unit) > 1) {
                listedOnce = false;
            }
            continue;
        }
        if (left->claimedBy == m_passSerial) {
            listedOnce = false;
            continue;
        }
        left->claimedBy = m_passSerial;
        // The records of the auras that reach the unit name it and carry the two numbers; a unit
        // no aura reaches holds none.
        const std::vector<uint64_t>& reachedBy = m_next[j].reachedBy;
        const auto sourceChanged = [this](uint64_t entry) {
            return m_sourceChanged[static_cast<std::size_t>(entry >> 32)] != 0;
        };
        const bool sameRecords =
            reachedBy == left->reachedBy &&
            (reachedBy.empty() ||
             (left->battlePhaseNumber == battlePhaseNumber && left->turnNumber == turnNumber &&
              unit->instanceId == left->instanceId && std::none_of(reachedBy.begin(), reachedBy.end(), sourceChanged)));
        const bool unchanged = unit->buffs.stamp() == left->buffsStamp && unit->debuffs.stamp() == left->debuffsStamp &&
                               sameRecords &&
                               auraLayerHolds(unit->layer(StatLayerId::aura), left->healPerTurn, left->damageReduction);
        m_rewrite[j] = unchanged ? 0 : 1;
    }
    if (!listedOnce) {
        m_rewrite.assign(count, 1);
    }
    return listedOnce;
}

void AuraSystem::_rememberPass(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber) {
    const std::size_t count = units.size();
    for (std::size_t j = 0; j < count; ++j) {
        LeftOnUnit& left = m_next[j];
        const UnitOnBoard* unit = units[j];
        left.claimedBy = 0;
        left.source = m_passAuras[j] != nullptr;
        if (unit == nullptr) {
            continue;
        }
        left.buffsStamp = unit->buffs.stamp();
        left.debuffsStamp = unit->debuffs.stamp();
        const StatLayer& aura = unit->layer(StatLayerId::aura);
        left.healPerTurn = aura.healPerTurn;
        left.damageReduction = aura.damageReduction;
        left.battlePhaseNumber = battlePhaseNumber;
        left.turnNumber = turnNumber;
        if (left.instanceId != unit->instanceId) {
            left.instanceId = unit->instanceId;
        }
        left.owner = unit->owner;
        left.position = unit->position;
        left.aurasSerial = m_readAuras[j].serial;
    }
    std::swap(m_left, m_next);
    m_leftCount = count;
    m_leftValid = true;
    m_leftBattlePhase = battlePhaseNumber;
    m_leftTurn = turnNumber;
    std::swap(m_lastSources, m_sources);
    m_lastSourceCount = m_sourceCount;
}

void AuraSystem::_forgetPasses() {
    m_leftValid = false;
    m_leftCount = 0;
    m_lastSourceCount = 0;
}

void AuraSystem::recalculateAuras(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber,
                                  int64_t turnNumber) {
    if (m_recalculating) {
        return;
    }
    m_recalculating = true;
    struct GuardReset {
        bool& flag;
        ~GuardReset() { flag = false; }
    } reset{m_recalculating};

    std::string failure;
    try {
        _recalculate(units, battlePhaseNumber, turnNumber);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // The turn goes on with whatever auras were applied; the layers at least agree with the
    // lists the units hold. The next pass trusts nothing of this one.
    m_passUnits = nullptr;
    _forgetPasses();
    try {
        _releaseRecycled();
        logLine("[AuraSystem] Aura recalculation failed: " + failure);
        for (UnitOnBoard* unit : units) {
            if (unit != nullptr) {
                unit->recalculateBuffDebuffBonuses();
            }
        }
    } catch (...) {
        // Nothing more can be done here, and the caller must never see it.
    }
}

void AuraSystem::recalculateAuras(const std::vector<std::shared_ptr<UnitOnBoard>>& units, int64_t battlePhaseNumber,
                                  int64_t turnNumber) {
    recalculateAuras(unitPointers(units), battlePhaseNumber, turnNumber);
}

AuraHealResult AuraSystem::processAuraHeals(const std::vector<std::shared_ptr<UnitOnBoard>>& units) const {
    return processAuraHeals(unitPointers(units));
}

AuraHealResult AuraSystem::processAuraHeals(const std::vector<UnitOnBoard*>& units) const {
    AuraHealResult result;
    for (UnitOnBoard* unit : units) {
        if (unit == nullptr) {
            continue;
        }
        const int64_t heal = unit->auraHealPerTurn();
        const int64_t maxHp = unit->maxHp();
        if (heal <= 0 || unit->currentHp >= maxHp) {
            continue;
        }
        const int64_t before = unit->currentHp;
        const int64_t sum = heal > maxHp - before ? maxHp : before + heal;
        unit->currentHp = std::min(std::max<int64_t>(sum, 0), maxHp);
        const int64_t gained = unit->currentHp - before;
        if (gained > 0) {
            result.healedAmounts.insert_or_assign(unit->instanceId, gained);
            result.messages.push_back(unit->card->name + " healed " + formatNumber(gained) + " HP from aura");
        }
    }
    return result;
}

} // namespace zd
