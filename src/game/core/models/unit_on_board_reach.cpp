/*
 * Adds up a unit's attack, defence and effectiveness per manifest and works out which manifests
 * reach a target. An effective value is the unit's own entry plus the entries of its stat layers,
 * and attack and defence may take a flat bonus as well. For reach, the distance between occupied
 * cells goes to manifestsReaching, and bestOf picks from its result; hasBestManifestWithin answers
 * whether there would be a pick without building the list. Whether manifestAtk has entries decides
 * throughout if a unit fights by manifest or with its plain ATK.
 */
#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board_parts.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// A unit's manifests and reach: its attack and defence per manifest, and which manifests reach a unit or a cell.

namespace zd {

using namespace unit_on_board_detail;

// --- Manifest stats ---

int64_t UnitOnBoard::getManifestAtk(const std::string& type) const { return statOf(manifestAtk, type); }

// Plain ATK from the layers counts in full for each basic attack manifest and not for others. With
// an own value of 4, a layer entry of 1 and a flat bonus of 2, a basic manifest has 7 and another
// one 5.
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
                // Assigning instead of adding gives a manifest its bonus once, even if the basic
                // list names it twice.
                flat.insert_or_assign(manifest, bonus);
            }
        }
        addStatsInto(total, flat);
    }
    return total;
}

int64_t UnitOnBoard::getManifestDef(const std::string& type) const { return statOf(manifestDef, type); }

// The switch is manifestAtk, not manifestDef: a unit with manifest defence but no manifest attack
// gets no flat part here.
int64_t UnitOnBoard::flatDefBonus() const {
    return hasManifestStats() ? layerSum(LayerTotals::def, &StatLayer::def) : 0;
}

int64_t UnitOnBoard::getEffectiveManifestDef(const std::string& type) const {
    return statOf(manifestDef, type) + layerEntrySum(LayerTotals::manifestDef, &StatLayer::manifestDef, type) +
           flatDefBonus();
}

StatMap UnitOnBoard::effectiveManifestDef() const {
    StatMap total = withLayers(manifestDef, LayerTotals::manifestDef, &StatLayer::manifestDef);
    // The flat part is added only to types that already have an entry. A type without one is not
    // listed, though getEffectiveManifestDef still returns the flat bonus for it.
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

// Removing zeros matters because hasManifestStats looks only at whether the map is empty: a
// leftover zero entry would keep the unit fighting by manifest, and clearing the last entry
// returns it to plain ATK.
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
    // Asked millions of times a match, mostly of lists that are empty: the emptiness is looked at
    // here, before a call that would find it.
    const auto holds = [name](const std::vector<std::string>& list) {
        return !list.empty() && listContains(list, name);
    };
    // Removals come first and win: an ability removed by one layer is gone, even if a status
    // effect or another layer grants it.
    for (StatLayerId id : LayerTotals::removedAbilities) {
        if (holds(layer(id).removedAbilities)) {
            return false;
        }
    }
    if (holds(statusEffects)) {
        return true;
    }
    for (StatLayerId id : LayerTotals::abilities) {
        if (holds(layer(id).abilities)) {
            return true;
        }
    }
    return false;
}

bool UnitOnBoard::isDamageImmune() const { return hasAnyAbility("damage_immune"); }

// --- Attack manifests ---

bool UnitOnBoard::hasOwnAttack() const {
    // Looks at the unit's own values and leaves the layers out, so that canDeclareAttacks can tell
    // a building that is armed by its card from one that merely receives a bonus.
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
    // A unit with manifest stats but no basic attack manifests cannot attack, whatever its plain
    // ATK.
    if (hasManifestStats()) {
        // getEffectiveManifestAtk of each basic manifest, with the flat bonus every basic manifest
        // gets summed once (the computer asks this of every unit many times a move).
        const int64_t flat = layerSum(LayerTotals::atk, &StatLayer::atk);
        return std::any_of(basicAttackManifests.begin(), basicAttackManifests.end(), [&](const std::string& m) {
            const int64_t own = statOf(manifestAtk, m);
            return own + layerEntrySum(LayerTotals::manifestAtk, &StatLayer::manifestAtk, m) + flat > 0;
        });
    }
    return effectiveAtkWithItems() > 0;
}

// A range configured for the manifest comes first, then the card's attackRange if the card lists
// the manifest as basic, and 1 in all other cases. The lists read are the card's, not the unit's
// own copies.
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

// Start value for the minimum searches below. It is also their result if a unit occupies no cells,
// and the largest distance they can return.
constexpr int64_t kFarAway = 999;

} // namespace

// Two units of one cell each are measured directly. Otherwise the nearest pair of cells counts, so
// two units of 2 by 2 compare 16 pairs, and a large unit reaches from whichever of its cells is
// closest.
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

// Keeps the order of basicAttackManifests, which bestOf relies on to settle ties.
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
        // The strict comparison from 0 gives a tie to the earlier manifest and leaves out those
        // without ATK: values of 3, 5 and 5 choose the second, and several that are all 0 choose
        // none.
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

// Must give the same yes or no as bestOf on the manifests that reach this distance, so a change to
// the rule there has to be made here too.
bool UnitOnBoard::hasBestManifestWithin(int64_t distance) const {
    // bestOf takes a single manifest in range whatever its ATK, and of several only one with
    // effective ATK above 0.
    std::size_t reaching = 0;
    // Only none, one or several matters, so the count stops at the second manifest that reaches.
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

// Judges range and manifest ATK only. The rules for buildings and for a unit without attack range
// are in canDeclareAttacks and are not asked here.
bool UnitOnBoard::canAttackUnit(const UnitOnBoard& other) const {
    return hasBestManifestWithin(minAttackDistanceToUnit(other));
}

bool UnitOnBoard::canAttackPosition(const Position& cell) const {
    return hasBestManifestWithin(minAttackDistanceToCell(cell));
}

std::optional<std::string> UnitOnBoard::selectRetaliateManifest(const UnitOnBoard& attacker) const {
    const CardStats* s = stats();
    // The card's manifest for striking back is preferred even when another in range has more ATK,
    // but it must reach the attacker; if it does not, the best one in range is used.
    if (s && s->retaliateManifest && listContains(getManifestsInRangeOfUnit(attacker), *s->retaliateManifest)) {
        return s->retaliateManifest;
    }
    return selectBestManifestForUnit(attacker);
}

// Returns only the part of the attack that depends on this defender, which getEffectiveManifestAtk
// does not look at. Buffs without a condition are passed over, and a modifier counts once per
// stack, so 2 with 3 stacks adds 6.
int64_t UnitOnBoard::getCombatConditionalManifestAtk(const std::string& manifest, const UnitOnBoard& defender) const {
    int64_t total = 0;
    for (const auto& buff : buffs) {
        if (buff.combatCondition && buff.combatCondition->isMet(defender)) {
            total += statOf(buff.manifestAtkModifiers, manifest) * buff.stacks;
        }
    }
    return total;
}

} // namespace zd
