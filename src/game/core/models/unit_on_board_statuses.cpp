/*
 * Keeps a unit's buffs, debuffs, status names and shields, and turns hits and heals into changes
 * of its current HP. Records are taken out by id, by name or by a list of marks; statuses tied to
 * them end where needed, and the buff layer is then rebuilt so the effective stats agree. The
 * three expiry calls share expireWhere and differ only in the test and the filter they hand it.
 * Shields feed a layer of their own. Absorbing and losing HP are separate steps:
 * processShieldedDamage returns what got through, and the caller has to apply it.
 */
#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board_parts.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// A unit's statuses and shields: buffs, debuffs and statuses with their expiry, and damage, healing and shields.

namespace zd {

using namespace unit_on_board_detail;

namespace {

// Drops every copy of the name, where eraseFirst below takes one and leaves later duplicates.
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

// Records are matched by name, not id. On a match the incoming record gives only its stacks and is
// then dropped: the existing one keeps its own id and modifiers and has its duration refreshed. A
// record whose maxStacks is 1 gains no stacks, only the refresh. The returned reference points
// into the list, so use it before the list changes again.
const BuffDebuffInstance& stackOrAppend(BuffDebuffList& list, BuffDebuffInstance incoming) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name != incoming.name) {
            continue;
        }
        BuffDebuffInstance& existing = list.edit()[i];
        if (!existing.maxStacks || *existing.maxStacks > 1) {
            existing.addStacks(incoming.stacks);
        }
        existing.refreshDuration();
        return existing;
    }
    list.push_back(std::move(incoming));
    return list.back();
}

std::optional<BuffDebuffInstance> takeById(BuffDebuffList& list, const std::string& id) {
    const auto it = std::find_if(list.begin(), list.end(), [&id](const BuffDebuffInstance& b) { return b.id == id; });
    if (it == list.end()) {
        return std::nullopt;
    }
    std::vector<BuffDebuffInstance>& items = list.edit();
    // The iterator belongs to the read view of the list, so its offset is carried over to the
    // vector that edit() hands out.
    const auto place = items.begin() + (it - list.begin());
    BuffDebuffInstance removed = std::move(*place);
    items.erase(place);
    return removed;
}

// An endOfTurn record always ends here, as its count is set to 0 first. The counted modes end at 0
// or below, and a missing count reads as 0, so they end too. An untilAction record with no count
// stays, since only a count that ran out ends it.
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

// The records each expiry test (tickTurn, countsDownInBattle, expiresAtEndOfTurn) may change or
// remove; a list holding none of them is left as it is, and keeps its stamp.
bool countsDownEachTurn(const BuffDebuffInstance& instance) {
    return (instance.durationMode == DurationMode::turnBased || instance.durationMode == DurationMode::stacking) &&
           instance.remainingDuration && *instance.remainingDuration > 0;
}

bool countsDownEachBattle(const BuffDebuffInstance& instance) {
    return instance.durationMode == DurationMode::battleBased && instance.remainingDuration &&
           *instance.remainingDuration > 0;
}

// The widest of the three filters: one record that is not permanent is enough to have the whole
// list opened for writing, even if nothing ends.
bool mayEndWithTheTurn(const BuffDebuffInstance& instance) { return instance.durationMode != DurationMode::permanent; }

// True only on the step that reaches 0: a count of 2 goes to 1 and stays, then to 0 and ends. A
// count already at 0 is not reported here; expiresAtEndOfTurn picks it up.
bool countsDownInBattle(BuffDebuffInstance& instance) {
    if (instance.durationMode != DurationMode::battleBased || !instance.remainingDuration ||
        *instance.remainingDuration <= 0) {
        return false;
    }
    *instance.remainingDuration -= 1;
    return *instance.remainingDuration == 0;
}

} // namespace

// --- Buffs, debuffs and statuses ---

const BuffDebuffInstance& UnitOnBoard::addBuff(BuffDebuffInstance buff) {
    // The rebuild reads the lists and writes only the layer, so the reference is still good when
    // it is returned.
    const BuffDebuffInstance& result = stackOrAppend(buffs, std::move(buff));
    recalculateBuffDebuffBonuses();
    return result;
}

const BuffDebuffInstance& UnitOnBoard::addDebuff(BuffDebuffInstance debuff) {
    const BuffDebuffInstance& result = stackOrAppend(debuffs, std::move(debuff));
    recalculateBuffDebuffBonuses();
    return result;
}

// An unknown id gives nullopt and changes nothing, so no rebuild is needed.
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

// One status of the same name goes as well, even when no record matched. The result counts the
// records only, so 0 does not mean that the statuses were left alone.
int64_t UnitOnBoard::removeBuffsByName(const std::string& name) {
    const auto removed = buffs.eraseIf([&name](const BuffDebuffInstance& b) { return b.name == name; });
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

// Removes the marked instances; their ids in list order. A list with nothing marked is left as it
// is.
std::vector<std::string> removeMarked(BuffDebuffList& list, const std::vector<bool>& expired) {
    // The marks are matched to the list by position, so they must have been made from this same
    // list with no change in between.
    std::vector<std::string> ids;
    if (std::find(expired.begin(), expired.end(), true) == expired.end()) {
        return ids;
    }
    std::vector<BuffDebuffInstance>& items = list.edit();
    std::vector<BuffDebuffInstance> kept;
    kept.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (expired[i]) {
            // The id is copied from records that go, and only records that stay are moved from, so
            // no id is read out of a moved record.
            ids.push_back(items[i].id);
        } else {
            kept.push_back(std::move(items[i]));
        }
    }
    items = std::move(kept);
    return ids;
}

// Both conditions must hold: a record of the right category that cannot be dispelled stays
// unmarked.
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

namespace {

bool marksRecordNamed(const std::vector<BuffDebuffInstance>& list, const std::vector<bool>& marked,
                      const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (marked[i] && list[i].name == name) {
            return true;
        }
    }
    return false;
}

bool holdsRecordNamed(const std::vector<BuffDebuffInstance>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&name](const BuffDebuffInstance& b) { return b.name == name; });
}

// The "immobilized" status ends with the last debuff record of that name; a status that came
// with no record stays.
void endImmobilizedWithItsRecord(std::vector<std::string>& statuses, const std::vector<BuffDebuffInstance>& debuffs,
                                 bool recordRemoved) {
    // With two records of that name and one removed, the status stays; it ends when the second
    // goes. Call this after the removal, since it looks at what is left in the list.
    if (recordRemoved && !holdsRecordNamed(debuffs, kStatusImmobilized)) {
        eraseAll(statuses, kStatusImmobilized);
    }
}

} // namespace

std::vector<std::string> UnitOnBoard::cleanseDebuffs(BuffDebuffCategory category) {
    const std::vector<bool> marked = dispellable(debuffs, category);
    // Asked before the removal, because the marks fit the list only as it stands now.
    const bool freesTheUnit = marksRecordNamed(debuffs, marked, kStatusImmobilized);
    auto ids = removeMarked(debuffs, marked);
    endImmobilizedWithItsRecord(statusEffects, debuffs, freesTheUnit);
    if (!ids.empty()) {
        recalculateBuffDebuffBonuses();
    }
    return ids;
}

namespace {

// The test may change the records it looks at (a count going down): a list with a record it may
// touch is written, any other is left as it is.
std::vector<bool> markEach(BuffDebuffList& list, const std::function<bool(BuffDebuffInstance&)>& test,
                           bool (*touches)(const BuffDebuffInstance&)) {
    // All marks start false, so an untouched list leads removeMarked to do nothing. An empty list
    // also returns here, as none_of is true for it.
    std::vector<bool> marked(list.size(), false);
    if (std::none_of(list.begin(), list.end(), touches)) {
        return marked;
    }
    std::vector<BuffDebuffInstance>& items = list.edit();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Once the list is open every record is tested, not just those the filter picked, so the
        // test itself has to turn down records it does not concern.
        marked[i] = test(items[i]);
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

// The shared path of every expiry. Both lists are marked first, then the marks are searched for
// records that carry a status, and only then are the records removed, as removal would shift the
// positions the marks refer to. The returned ids list the buffs first, then the debuffs, each in
// list order.
std::vector<std::string> UnitOnBoard::expireWhere(const std::function<bool(BuffDebuffInstance&)>& test,
                                                  bool (*touches)(const BuffDebuffInstance&)) {
    auto buffMarks = markEach(buffs, test, touches);
    auto debuffMarks = markEach(debuffs, test, touches);
    // The "Invisible" status ends with the record that came with it.
    const bool endsInvisibility = removesInvisibleRecord(buffs, buffMarks);
    const bool freesTheUnit = marksRecordNamed(debuffs, debuffMarks, kStatusImmobilized);
    auto ids = removeMarked(buffs, buffMarks);
    auto debuffIds = removeMarked(debuffs, debuffMarks);
    ids.insert(ids.end(), debuffIds.begin(), debuffIds.end());
    if (endsInvisibility) {
        eraseAll(statusEffects, kStatusInvisible);
    }
    // Runs after the debuffs are gone, so another record of that name still in the list keeps the
    // unit held.
    endImmobilizedWithItsRecord(statusEffects, debuffs, freesTheUnit);
    if (!ids.empty()) {
        recalculateBuffDebuffBonuses();
    }
    return ids;
}

std::vector<std::string> UnitOnBoard::tickBuffsDebuffsTurn() {
    // tickTurn both counts down and answers whether the record ended, so calling this twice in a
    // turn counts twice.
    return expireWhere([](BuffDebuffInstance& instance) { return instance.tickTurn(); }, countsDownEachTurn);
}

std::vector<std::string> UnitOnBoard::tickBuffsDebuffsBattlePhase() {
    return expireWhere(countsDownInBattle, countsDownEachBattle);
}

std::vector<std::string> UnitOnBoard::expireEndOfTurnBuffs() {
    return expireWhere(expiresAtEndOfTurn, mayEndWithTheTurn);
}

void UnitOnBoard::addStatusEffect(const std::string& name) { appendUnique(statusEffects, name); }

// Each passive effect's name becomes a status. "feral" also sets feralBehavior: a missing or
// unknown behaviour counts as hostile, and with several feral effects the last one decides. The
// card must be set.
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

// Sums the attack modifiers afresh from the records and compares them with the buff layer; the
// other stats of the layer are not checked. Conditional bonuses are left out here just as in the
// rebuild, otherwise the two sums would differ.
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
    // The first loop sees only keys the layer has; this one finds those it lacks.
    for (const auto& [key, value] : expected) {
        if (!built.contains(key)) {
            return false;
        }
    }
    return true;
}

// --- Damage, healing and shields ---

namespace {

// The string form of one element of a list read from card data.
std::string plainTextOf(const Json& element) {
    if (element.is_string()) {
        return element.get<std::string>();
    }
    if (element.is_number_integer()) {
        // is_number_integer is true for unsigned values too, so the kind is asked again before the
        // value is read.
        return element.is_number_unsigned() ? formatNumber(static_cast<int64_t>(element.get<uint64_t>()))
                                            : formatNumber(element.get<int64_t>());
    }
    if (element.is_number_float()) {
        return formatNumber(element.get<double>());
    }
    return element.dump();
}

} // namespace

// A normal heal stops at the maximum: 8 of 10 HP healed by 5 gives 10. With allowOverheal the same
// heal gives 13.
void UnitOnBoard::heal(int64_t amount, bool allowOverheal) {
    if (allowOverheal) {
        currentHp += amount;
        return;
    }
    // The upper bound is raised to at least 0 because std::clamp is undefined when its bounds are
    // reversed.
    currentHp = std::clamp<int64_t>(currentHp + amount, 0, std::max<int64_t>(0, maxHp()));
}

// Takes no defence into account and returns the amount asked for, not the HP lost: 5 against 3 HP
// leaves 0 and returns 5. An immune unit returns 0.
int64_t UnitOnBoard::takeRawDamage(int64_t amount) {
    if (isDamageImmune()) {
        return 0;
    }
    currentHp = std::max<int64_t>(0, currentHp - amount);
    return amount;
}

// Subtracts the plain def field, without layers, and deals at least 1: 3 against a def of 5 still
// costs 1 HP.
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
    // Only a hit above 0 reveals the unit; takeRawDamage and takeDamage leave both statuses alone.
    if (amount > 0) {
        eraseFirst(statusEffects, kStatusStealthed);
        eraseFirst(statusEffects, kStatusInvisible);
    }
    return amount;
}

// Meant to run after the HP has been lowered: a unit already at 0 is left there, so absorption
// cannot bring it back. Damage without a manifest has nothing to match and is ignored.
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
            // List elements may be numbers as well as strings, so each is brought to text before
            // it is compared with the manifest.
            return plainTextOf(element) == *manifest;
        });
        if (absorbs) {
            // The loop goes on after a match, so two matching effects heal twice.
            heal(intOf(&values, "heal_amount", 1));
        }
    }
}

// Shields take damage in list order, the newest first, and those that do not absorb this manifest
// are passed over. With shields of 4 and 8, a hit of 10 empties the first, takes 6 from the
// second, which keeps 2, and returns 0. The unit's HP is not touched.
int64_t UnitOnBoard::processShieldedDamage(int64_t damage, const std::string& manifest) {
    if (shields.empty() || damage < 1) {
        return damage;
    }
    int64_t left = damage;
    // Ids are gathered and the shields erased afterwards, since erasing inside the loop would
    // upset the iteration.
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

// The same walk as processShieldedDamage without changing a shield, so a change to one has to be
// made in the other. It returns the part absorbed, then the rest: shields of 4 and 2 against 10
// give 6 and 4.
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
    // Put at the front so that the newest shield is hit first.
    shields.insert(shields.begin(), std::move(shield));
    recalculateShieldBonuses();
}

// Cleared and summed anew from all shields, so it can run any number of times without counting a
// grant twice. It must follow every change to the shield list.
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
    // Looked up after the erase, so it speaks of the shields that remain. One decaying shield
    // among them forces a rebuild even when none expired.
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
        // A shield without a manifest filter is reported as universal, with null as its filter.
        entry["isUniversal"] = !shield.manifestFilter.has_value();
        entry["manifestFilter"] = shield.manifestFilter ? Json(*shield.manifestFilter) : Json(nullptr);
        entry["duration"] = shield.durationDisplay();
        entry["displayName"] = shield.displayName ? Json(*shield.displayName) : Json(nullptr);
        breakdown.push_back(std::move(entry));
    }
    return breakdown;
}

// Only lists the hits and takes no HP. The damage counts per stack: 3 at 2 stacks is one hit of 6.
// A debuff with no damage or no stacks gives no hit.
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

} // namespace zd
