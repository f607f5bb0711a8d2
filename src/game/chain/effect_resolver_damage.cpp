/*
 * Resolves the chain effects that hurt, destroy, negate or shield units, turning one chain link
 * and the game state into a result that says whether the effect succeeded or fizzled. Effects on a
 * single unit first look that unit up again in the state, from the link's target or the event's
 * context, and fizzle when it is gone. Effects on several units gather candidates, apply the hits
 * while collecting the dead, and take the dead off the board only after the last hit. What the
 * rest of the chain has to act on, such as withheld damage, travels in the result's context map.
 * Hit numbers appear only when a hitsplat controller is set.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/core/systems/line_of_sight.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

namespace zd {

// Damage, destruction and negation. Chain damage is plainer than combat damage: no shield takes
// it, only "damage_immune" stops it, and a unit it brings below 1 hit point leaves the board at
// once, without death events, on-death effects or experience.

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// The damage type of the card's first damage effect that names one.
std::optional<std::string> cardDamageType(const CardModel& card) {
    for (const CardEffect& cardEffect : card.effects) {
        if (cardEffect.effect == "damage" || cardEffect.effect == "deal_damage") {
            // A damage effect that names no type does not end the search, so a later damage effect
            // on the same card can still supply one.
            if (auto type = damageManifestOf(cardEffect)) {
                return type;
            }
        }
    }
    return std::nullopt;
}

// An absent text becomes an explicit empty value, so the key stays in the result's context map
// either way.
ContextValue optionalText(const std::optional<std::string>& text) {
    return text ? ContextValue(*text) : ContextValue(std::monostate{});
}

// The units on the eight cells around the cell (up, down, left, right, then the diagonals),
// each once, at the first cell where it is met.
std::vector<UnitPtr> unitsAround(const Position& cell, const GameState& state) {
    std::vector<UnitPtr> found;
    std::set<std::string> seen;
    for (const Position& neighbour : cell.allNeighbors()) {
        const UnitPtr* unit = state.unitsByCell.get(neighbour);
        // The lookup can give no entry or an entry holding a null pointer, and both mean an empty
        // cell. The insert reports true only for an id not met before, which keeps a unit that
        // turns up on several cells from being hit several times.
        if (unit && *unit && seen.insert((*unit)->instanceId).second) {
            found.push_back(*unit);
        }
    }
    return found;
}

} // namespace

// Hits every non-building candidate and reports how many were hit and which fell below 1 hit
// point. It leaves the dead on the board: the caller must pass hits.dead to _removeAll afterwards.
// The amount is used as given, so callers clamp it to 0 or more first.
EffectResolver::EnemyHits EffectResolver::_damageEnemies(const std::vector<std::shared_ptr<UnitOnBoard>>& candidates,
                                                         int64_t amount,
                                                         const std::optional<std::string>& sourceId) const {
    EnemyHits hits;
    for (const UnitPtr& unit : candidates) {
        if (isBuilding(*unit)) {
            continue;
        }
        unit->takeRawDamage(amount);
        // Counts the unit even when it lost nothing, so the total in the result text is units
        // targeted, not units wounded.
        ++hits.hit;
        // The number shows the amount dealt, also on an immune unit that lost nothing.
        if (hitsplatController) {
            hitsplatController->addHitsplat(
                HitsplatEvent::rawDamage(amount, unit->position, unit->instanceId, sourceId));
        }
        if (unit->currentHp < 1) {
            hits.dead.push_back(unit);
        }
    }
    return hits;
}

// Hits the link's target once, typed if the card names a damage type and raw otherwise, then
// removes it if it died. The visual effect and the type both come from the card, so an effect
// without one plays nothing and deals raw damage.
EffectResolutionResult EffectResolver::_resolveDealDamage(const ChainLink& link, GameState& state) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const ActivatableEffect& effect = *link.effect;
    // A negative value must not reach takeRawDamage, so it becomes 0 here. Without a type that 0
    // is dealt as it stands.
    int64_t amount = std::max<int64_t>(0, _amountOf(effect.value, 0));
    if (effect.card) {
        const UnitPtr source = getCurrentUnit(effect.sourceUnit, state);
        _playDamageVfx(_impactVfxId(effect.card, "default_damage"), target->position,
                       source ? std::optional<Position>(source->position) : std::nullopt);
    }
    const std::optional<std::string> type = effect.card ? cardDamageType(*effect.card) : std::nullopt;
    if (type) {
        // A typed hit always does at least 1, whatever the target's defence against the type.
        amount = std::max<int64_t>(1, amount - target->getEffectiveManifestDef(*type));
    }
    target->takeRawDamage(amount);
    if (hitsplatController) {
        if (type) {
            hitsplatController->showDamage(amount, target->position, target->instanceId, type, _sourceIdOf(effect));
        } else {
            hitsplatController->showRawDamage(amount, target->position, target->instanceId, _sourceIdOf(effect));
        }
    }
    // Death and name are read before the removal, so the result text does not depend on what
    // leaving the board does to the unit.
    const bool killed = target->currentHp < 1;
    const std::string name = _nameOf(*target);
    if (killed) {
        state.removeUnit(target);
    }
    return EffectResolutionResult::succeeded("Dealt " + formatNumber(amount) + (type ? " " + *type : "") +
                                                 " damage to " + name + (killed ? " (destroyed)" : ""),
                                             ContextMap{{"killed", killed}, {"damage_type", optionalText(type)}});
}

// Hits the units of the link player's opponent wherever they stand, with no check of range or
// visibility. Buildings drop out in _damageEnemies and are not counted.
EffectResolutionResult EffectResolver::_resolveDealDamageAllEnemies(const ChainLink& link, GameState& state) {
    const int64_t amount = std::max<int64_t>(0, _amountOf(link.effect->value, 0));
    const EnemyHits hits =
        _damageEnemies(state.getPlayerUnits(chainOpponent(link.player)), amount, _sourceIdOf(*link.effect));
    // The dead leave together once all hits have landed, so no removal happens while candidates
    // are still being worked through.
    _removeAll(state, hits.dead);
    const auto killed = static_cast<int64_t>(hits.dead.size());
    return EffectResolutionResult::succeeded("Dealt " + formatNumber(amount) + " damage to " + formatNumber(hits.hit) +
                                                 " enemy units (" + formatNumber(killed) + " destroyed)",
                                             ContextMap{{"killed", killed}});
}

// Works like the hit on all enemies, but the candidates are only those enemies the state reports
// as visible to the link's player.
EffectResolutionResult EffectResolver::_resolveDamageAllVisibleEnemies(const ChainLink& link, GameState& state) {
    const int64_t amount = std::max<int64_t>(0, _amountOf(link.effect->value, 0));
    if (link.effect->card) {
        const UnitPtr& source = link.effect->sourceUnit;
        // The burst is drawn where the recorded source unit stands, or at cell (7, 7) when the
        // effect has no source. This affects the picture only, not who is hit.
        _playVfx(_impactVfxId(link.effect->card, "burst_plague_storm"), source ? source->position : Position(7, 7));
    }
    const EnemyHits hits = _damageEnemies(state.getVisibleEnemyUnits(link.player), amount, _sourceIdOf(*link.effect));
    _removeAll(state, hits.dead);
    const auto killed = static_cast<int64_t>(hits.dead.size());
    _log("Plague Storm: Dealt " + formatNumber(amount) + " damage to " + formatNumber(hits.hit) + " visible enemies");
    return EffectResolutionResult::succeeded("Dealt " + formatNumber(amount) + " damage to " + formatNumber(hits.hit) +
                                                 " visible enemy units (" + formatNumber(killed) + " destroyed)",
                                             ContextMap{{"killed", killed}});
}

// Damages enemies on the eight cells around the event's position, not around a unit, so it needs
// "effectPosition" in the context and fizzles without it.
EffectResolutionResult EffectResolver::_resolveDealDamageToEnemiesNearby(const ChainLink& link, GameState& state) {
    const ContextMap* context = _contextOf(link);
    const Position* cell = context ? contextGet<Position>(*context, "effectPosition") : nullptr;
    if (!cell) {
        return EffectResolutionResult::fizzled("No position for spirit release effect");
    }
    // A cell can only have come from a context, so past the check above the context pointer is
    // known to be set.
    const Player* itemOwner = contextGet<Player>(*context, "itemOwner");
    // Enemies are judged from the item owner's side when the event names one. If player A's item
    // is released by a link of player B, the units of B are hit.
    const Player enemy = chainOpponent(itemOwner ? *itemOwner : link.player);
    const int64_t amount = std::max<int64_t>(0, _amountOf(link.effect->value, 2));

    std::vector<UnitPtr> enemies;
    for (const UnitPtr& unit : unitsAround(*cell, state)) {
        // The owner may be empty, and an empty owner equals no player, so unowned units are left
        // out.
        if (unit->owner == enemy) {
            enemies.push_back(unit);
        }
    }
    _playDamageVfx(_cardVfxId(link.effect->card, "on_spirit_released", "explosion_shadow"), *cell, std::nullopt);
    // No source id is handed on, so the hit numbers are not tied to any unit.
    const EnemyHits hits = _damageEnemies(enemies, amount, std::nullopt);
    _removeAll(state, hits.dead);
    // Hitting nobody still counts as success, but this result carries no "killed" or "damage"
    // entry, so readers of the context must allow for their absence.
    if (hits.hit == 0) {
        return EffectResolutionResult::succeeded("Spirit released but no adjacent enemies to damage");
    }
    const auto killed = static_cast<int64_t>(hits.dead.size());
    return EffectResolutionResult::succeeded("Spirit released, dealt " + formatNumber(amount) + " damage to " +
                                                 formatNumber(hits.hit) + " adjacent enemies (" + formatNumber(killed) +
                                                 " destroyed)",
                                             ContextMap{{"killed", killed}, {"damage", amount}});
}

// Hits units of both sides around the source, narrowed by the options in the effect's value. An
// object value can set damage, range, type and filters; any other value is read as a plain amount
// with no filters. Champions and the source itself are spared, and buildings are too unless
// "hits_structures" is set.
EffectResolutionResult EffectResolver::_resolveDealDamageArea(const ChainLink& link, GameState& state) {
    const ActivatableEffect& effect = *link.effect;
    int64_t amount = 0;
    std::optional<int64_t> range;
    std::optional<std::string> type;
    bool blocking = false;
    bool hitsStructures = false;
    bool requiresVisibility = false;
    if (effect.value && effect.value->is_object()) {
        const Json& options = *effect.value;
        const auto flag = [&](std::string_view key) {
            // Only a real JSON true switches an option on; a missing key, the number 1 or the text
            // "true" all count as off.
            const Json* entry = entryOf(options, key);
            return entry && entry->is_boolean() && entry->get<bool>();
        };
        const Json* damage = entryOf(options, "damage");
        amount = damage ? truncatedInt(*damage).value_or(0) : 0;
        if (const Json* rangeEntry = entryOf(options, "range")) {
            // A range that cannot be read as a number stays empty, which means no limit rather
            // than a range of 0.
            range = truncatedInt(*rangeEntry);
        }
        if (const Json* typeEntry = entryOf(options, "damage_type")) {
            type = textForm(*typeEntry);
        }
        // Either key turns on the same line-of-sight test, in which every building blocks,
        // whichever of the two was set.
        blocking = flag("blocked_by_structures") || flag("blocked_by_walls");
        hitsStructures = flag("hits_structures");
        requiresVisibility = flag("requires_visibility");
    } else {
        amount = _amountOf(effect.value, 0);
    }
    // The lower bound matters beyond negative input: the clamp against defence below uses amount
    // as its upper limit and needs it to be at least 0.
    amount = std::clamp<int64_t>(amount, 0, 1'000'000'000);

    // The source as the effect recorded it; the area is centred where it stood.
    const UnitPtr& source = effect.sourceUnit;
    // Without a source there is no origin, and the range and line-of-sight filters are then
    // skipped, so the whole board is in reach.
    const std::optional<Position> origin = source ? std::optional<Position>(source->position) : std::nullopt;
    // Empty means no visibility filter at all, while a set with no cells means nothing is seen. A
    // source without an owner gets the latter and hits nobody; a missing source gets the former.
    std::optional<OrderedHashSet<Position>> seenCells;
    if (requiresVisibility && source) {
        seenCells = source->owner ? state.getVisiblePositions(*source->owner) : OrderedHashSet<Position>{};
    }
    const SightBlockingTest blocksAt = [&state](const Position& cell) {
        const UnitPtr* unit = state.unitsByCell.get(cell);
        return unit && *unit && isBuilding(**unit);
    };

    // The hits run over a copied list of unit pointers, so the loop does not depend on the state's
    // map staying unchanged.
    std::vector<UnitPtr> candidates;
    for (const auto& entry : state.unitsById) {
        candidates.push_back(entry.second);
    }
    int64_t hit = 0;
    std::vector<UnitPtr> dead;
    for (const UnitPtr& unit : candidates) {
        // There is no owner test here or below, so the source's own side is hit as well.
        if (unit->category == UnitCategory::champion || (isBuilding(*unit) && !hitsStructures) ||
            (source && unit->instanceId == source->instanceId)) {
            continue;
        }
        // The limit is inclusive: with range 3, a unit at distance 3 is hit and one at distance 4
        // is not.
        if (range && origin && origin->distanceTo(unit->position) > *range) {
            continue;
        }
        // Buildings skip the sight test because their own cell counts as blocking under blocksAt.
        // When they are allowed as targets, only range and visibility can rule them out.
        if (blocking && origin && !isBuilding(*unit) && !hasLineOfSight(*origin, unit->position, blocksAt)) {
            continue;
        }
        if (seenCells && !seenCells->contains(unit->position)) {
            continue;
        }
        // Unlike the single-target hit, defence can absorb everything here. Amount 5 against
        // defence 2 deals 3, and against defence 8 deals 0; a defence of -3 would give 8 but is
        // held to 5.
        const int64_t dealt = type ? std::clamp<int64_t>(amount - unit->getManifestDef(*type), 0, amount) : amount;
        if (dealt > 0) {
            unit->takeRawDamage(dealt);
            if (hitsplatController) {
                hitsplatController->addHitsplat(
                    HitsplatEvent::rawDamage(dealt, unit->position, unit->instanceId, _sourceIdOf(effect)));
            }
        }
        // Reached also when defence absorbed the whole hit, so "units" in the result text includes
        // those that took nothing.
        ++hit;
        if (unit->currentHp < 1) {
            dead.push_back(unit);
        }
    }
    _removeAll(state, dead);
    const auto killed = static_cast<int64_t>(dead.size());
    // The text gives the amount before defence, which can be more than single units lost.
    return EffectResolutionResult::succeeded(
        "Dealt " + formatNumber(amount) + (type ? " " + *type : "") + " damage to " + formatNumber(hit) + " units" +
            (range ? " within range " + formatNumber(*range) : "") + " (" + formatNumber(killed) + " destroyed)",
        ContextMap{{"killed", killed}, {"damage_type", optionalText(type)}});
}

// Damages enemies and heals allies around the event's position in one pass. The sides are taken
// from the item's owner, falling back to the link's player, and units belonging to neither side
// are untouched.
EffectResolutionResult EffectResolver::_resolveSpiritLightBurst(const ChainLink& link, GameState& state) {
    const ContextMap* context = _contextOf(link);
    const Position* cell = context ? contextGet<Position>(*context, "effectPosition") : nullptr;
    if (!cell) {
        return EffectResolutionResult::fizzled("No position for spirit light burst");
    }
    const Player* itemOwner = contextGet<Player>(*context, "itemOwner");
    const Player owner = itemOwner ? *itemOwner : link.player;
    const Player enemy = chainOpponent(owner);
    const int64_t* bonusEntry = contextGet<int64_t>(*context, "effectivenessBonus");
    // Bonus and base values are each held within a million either way, so adding them cannot
    // overflow.
    const int64_t bonus = bonusEntry ? std::clamp<int64_t>(*bonusEntry, -1'000'000, 1'000'000) : 0;

    int64_t baseDamage = 3;
    int64_t baseHealing = 3;
    std::string type = "shock";
    if (const std::optional<Json>& value = link.effect->value; value && value->is_object()) {
        if (const Json* entry = entryOf(*value, "base_damage")) {
            // An entry that is present but unreadable gives the same 3 as a missing one.
            baseDamage = std::clamp<int64_t>(truncatedInt(*entry).value_or(3), -1'000'000, 1'000'000);
        }
        if (const Json* entry = entryOf(*value, "base_healing")) {
            baseHealing = std::clamp<int64_t>(truncatedInt(*entry).value_or(3), -1'000'000, 1'000'000);
        }
        if (const Json* entry = entryOf(*value, "damage_type")) {
            // The type appears only in the result text; the hits below are raw and no defence is
            // subtracted.
            type = textForm(*entry);
        }
    }
    // The same bonus shifts damage and healing. Base 3 with bonus 2 gives 5, and with bonus -5
    // gives -2, which becomes 0 so that a hit never heals and a heal never hurts.
    const int64_t damage = std::max<int64_t>(0, baseDamage + bonus);
    const int64_t healing = std::max<int64_t>(0, baseHealing + bonus);

    _playVfx(_cardVfxId(link.effect->card, "on_spirit_released", "lightning_burst"), *cell);
    int64_t enemiesHit = 0;
    int64_t alliesHealed = 0;
    std::vector<UnitPtr> dead;
    for (const UnitPtr& unit : unitsAround(*cell, state)) {
        if (isBuilding(*unit)) {
            continue;
        }
        if (unit->owner == enemy) {
            unit->takeRawDamage(damage);
            ++enemiesHit;
            if (hitsplatController) {
                hitsplatController->showRawDamage(damage, unit->position, unit->instanceId);
            }
            if (unit->currentHp < 1) {
                dead.push_back(unit);
            }
        } else if (unit->owner == owner) {
            // An ally counts as healed only if it really gained hit points. The number on the
            // board is that gain, while the result text gives the full healing on offer.
            if (const int64_t gained = _healUnit(*unit, healing, false); gained > 0) {
                ++alliesHealed;
                if (hitsplatController) {
                    hitsplatController->showHealing(gained, unit->position, unit->instanceId);
                }
            }
        }
    }
    // Removal waits for the end of the pass, so an enemy's death cannot affect the units still to
    // be hit or healed.
    _removeAll(state, dead);
    if (enemiesHit == 0 && alliesHealed == 0) {
        return EffectResolutionResult::succeeded("Spirit light burst released but no adjacent units affected");
    }
    const auto killed = static_cast<int64_t>(dead.size());
    return EffectResolutionResult::succeeded("Spirit light burst: " + formatNumber(damage) + " " + type +
                                                 " damage to " + formatNumber(enemiesHit) + " enemies (" +
                                                 formatNumber(killed) + " killed), healed " +
                                                 formatNumber(alliesHealed) + " allies for " + formatNumber(healing),
                                             ContextMap{{"damage", damage},
                                                        {"healing", healing},
                                                        {"enemies_hit", enemiesHit},
                                                        {"allies_healed", alliesHealed},
                                                        {"killed", killed}});
}

// Strikes back at the unit that made a kill. The event's "killerUnit" comes first and the link's
// target serves as fallback; the effect fizzles only if neither is still there.
EffectResolutionResult EffectResolver::_resolveDamageKiller(const ChainLink& link, GameState& state) {
    const ContextMap* context = _contextOf(link);
    UnitPtr killer = _contextUnit(context, "killerUnit", state);
    if (!killer) {
        killer = getCurrentUnit(link.targetUnit, state);
    }
    if (!killer) {
        return EffectResolutionResult::fizzled("Killer unit no longer exists or not found");
    }
    const std::optional<Json>& value = link.effect->value;
    int64_t amount = 3;
    if (value && value->is_string() && value->get<std::string>() == "equal_to_unit_atk") {
        const int64_t* deadAtk = context ? contextGet<int64_t>(*context, "deadUnitAtk") : nullptr;
        const auto* deadUnit = context ? contextGet<std::shared_ptr<UnitOnBoard>>(*context, "deadUnit") : nullptr;
        // The attack recorded in the event wins over the one read from the dead unit. The test is
        // on the entry's presence, so a recorded 0 is used as 0. If neither entry is there, the
        // amount stays 3.
        if (deadAtk) {
            amount = *deadAtk;
            _log("Using dead unit ATK from context: " + formatNumber(amount));
        } else if (deadUnit && *deadUnit) {
            amount = (*deadUnit)->atk;
            _log("Using dead unit ATK from unit: " + formatNumber(amount));
        }
    } else {
        amount = _amountOf(value, 3);
    }
    // Covers all the ways the amount can be set, so a negative attack value becomes 0 instead of
    // reaching takeRawDamage.
    amount = std::clamp<int64_t>(amount, 0, 1'000'000'000);
    killer->takeRawDamage(amount);
    if (hitsplatController) {
        hitsplatController->showRawDamage(amount, killer->position, killer->instanceId);
    }
    const bool killed = killer->currentHp < 1;
    const std::string name = _nameOf(*killer);
    if (killed) {
        state.removeUnit(killer);
    }
    return EffectResolutionResult::succeeded("Dealt " + formatNumber(amount) + " vengeful damage to " + name +
                                                 (killed ? " (destroyed)" : ""),
                                             ContextMap{{"killed", killed}, {"damage", amount}});
}

// Removes the target outright without dealing damage, so its hit points and defence play no part
// and no hit number is shown.
EffectResolutionResult EffectResolver::_resolveDestroyTarget(const ChainLink& link, GameState& state) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const std::string name = _nameOf(*target);
    state.removeUnit(target);
    return EffectResolutionResult::succeeded("Destroyed " + name);
}

// Reads a stat by name, ignoring case, for _resolveDestroyIfCondition. Health means current hit
// points, not the maximum, and an unknown name reads as 0.
int64_t EffectResolver::_getUnitStat(const UnitOnBoard& unit, const std::string& name) {
    const std::string stat = lowerCase(name);
    if (stat == "atk" || stat == "attack") {
        return unit.atk;
    }
    if (stat == "def" || stat == "defense") {
        return unit.def;
    }
    if (stat == "hp" || stat == "health") {
        return unit.currentHp;
    }
    if (stat == "speed" || stat == "spd") {
        return unit.speed;
    }
    if (stat == "move") {
        return unit.move;
    }
    return 0;
}

// Accepts each operator as a symbol or a short word, in lower case only. An unknown operator gives
// false, so the condition counts as not met and the unit stays.
bool EffectResolver::_checkComparison(int64_t actual, const std::string& comparison, int64_t expected) {
    if (comparison == "<=" || comparison == "lte") {
        return actual <= expected;
    }
    if (comparison == "<" || comparison == "lt") {
        return actual < expected;
    }
    if (comparison == ">=" || comparison == "gte") {
        return actual >= expected;
    }
    if (comparison == ">" || comparison == "gt") {
        return actual > expected;
    }
    if (comparison == "==" || comparison == "eq") {
        return actual == expected;
    }
    if (comparison == "!=" || comparison == "ne") {
        return actual != expected;
    }
    return false;
}

// Destroys the target only if its stat passes the comparison in the effect's value. With stat
// "hp", comparison "<=" and value 3, a unit at 2 hit points is destroyed and one at 4 stays.
EffectResolutionResult EffectResolver::_resolveDestroyIfCondition(const ChainLink& link, GameState& state) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const std::string name = _nameOf(*target);
    bool met = false;
    if (const std::optional<Json>& value = link.effect->value; value && value->is_object()) {
        const Json* stat = entryOf(*value, "stat");
        const Json* comparison = entryOf(*value, "comparison");
        const Json* expected = entryOf(*value, "value");
        const std::optional<int64_t> expectedValue = expected ? wholeInt(*expected) : std::nullopt;
        // The order of the tests matters: each entry is checked for presence and kind before it is
        // read, and a missing or malformed one leaves the condition unmet.
        met = stat && stat->is_string() && comparison && comparison->is_string() && expectedValue &&
              _checkComparison(_getUnitStat(*target, stat->get<std::string>()), comparison->get<std::string>(),
                               *expectedValue);
    }
    if (!met) {
        // An unmet condition is a success that changes nothing; fizzling is kept for a target that
        // is gone.
        return EffectResolutionResult::succeeded("Condition not met for " + name + " - not destroyed");
    }
    state.removeUnit(target);
    return EffectResolutionResult::succeeded("Destroyed " + name + " (condition met)");
}

// Prefers the unit named by the summon event and turns to the link's target only when that one
// cannot be found.
EffectResolutionResult EffectResolver::_resolveDestroySummonedUnit(const ChainLink& link, GameState& state) {
    UnitPtr unit = _contextUnit(_contextOf(link), "summonedUnit", state);
    if (!unit) {
        unit = getCurrentUnit(link.targetUnit, state);
    }
    if (!unit) {
        return EffectResolutionResult::fizzled("Summoned unit no longer exists or not found");
    }
    const std::string name = _nameOf(*unit);
    state.removeUnit(unit);
    return EffectResolutionResult::succeeded("Destroyed " + name + " (Shadow Ambush)");
}

EffectResolutionResult EffectResolver::_resolveDestroyAllAttackingUnits(const ChainLink& link, GameState& state) {
    // The attack-declared event names its attacker; that unit is destroyed, and since it is gone
    // the attack deals no damage either.
    UnitPtr attacker = _contextUnit(_contextOf(link), "attacker", state);
    // There is no fallback to the link's target here: without a living attacker in the context the
    // effect fizzles.
    if (!attacker) {
        return EffectResolutionResult::fizzled("No attacking unit to destroy");
    }
    const std::string name = _nameOf(*attacker);
    state.removeUnit(attacker);
    _log("Destroyed attacking unit " + name);
    return EffectResolutionResult::succeeded(
        "Mirror Force activated - all attackers destroyed (" + name + ")",
        ContextMap{{"destroyAllAttackers", true}, {"killed", int64_t{1}}, {"preventDamage", true}});
}

EffectResolutionResult EffectResolver::_resolveDestroyZerithSocket(const ChainLink& /*link*/, GameState& /*state*/) {
    return EffectResolutionResult::fizzled("No socket target specified");
}

EffectResolutionResult EffectResolver::_resolveReviveCorpse(const ChainLink& /*link*/, GameState& /*state*/) {
    return EffectResolutionResult::fizzled("Corpse system not yet implemented");
}

// The three negations change nothing themselves: the chain marks the link just below as negated
// when a result carries "negatedEffect", and withholds the event's damage on "preventDamage".
EffectResolutionResult EffectResolver::_resolveNegateEffect(const ChainLink& /*link*/, GameState& /*state*/) {
    return EffectResolutionResult::succeeded("Effect negated", ContextMap{{"negatedEffect", true}});
}

EffectResolutionResult EffectResolver::_resolveNegateSpell(const ChainLink& /*link*/, GameState& /*state*/) {
    return EffectResolutionResult::succeeded("Spell negated",
                                             ContextMap{{"negatedSpell", true}, {"negatedEffect", true}});
}

EffectResolutionResult EffectResolver::_resolveNegateAttack(const ChainLink& /*link*/, GameState& /*state*/) {
    return EffectResolutionResult::succeeded(
        "Attack negated", ContextMap{{"negatedAttack", true}, {"negatedEffect", true}, {"preventDamage", true}});
}

// Changes no unit itself. "preventDamage" withholds the damage as a whole, which is why the text
// says 0 whatever amount is passed along.
EffectResolutionResult EffectResolver::_resolveReduceDamage(const ChainLink& link, GameState& /*state*/) {
    const int64_t amount = _amountOf(link.effect->value, 999);
    return EffectResolutionResult::succeeded("Damage reduced to 0",
                                             ContextMap{{"reduceDamage", amount}, {"preventDamage", true}});
}

// Finds the unit to protect and reports "preventDamage", leaving hit points alone. The unit is
// sought as the event's defender, then its champion, then the link's target.
EffectResolutionResult EffectResolver::_resolvePreventDamageToDefender(const ChainLink& link, GameState& state) {
    const ActivatableEffect& effect = *link.effect;
    const ContextMap* context = _contextOf(link);
    const auto describe = [](const std::optional<ContextMap>& map) { return map ? toString(*map) : "null"; };
    _log("=== _resolvePreventDamageToDefender CALLED ===");
    _log("  link.contextData: " + describe(link.contextData));
    _log("  effect.contextData: " + describe(effect.contextData));
    _log("  link.targetUnit: " + (link.targetUnit ? link.targetUnit->instanceId : std::string("null")));
    _log("  Merged context: " + (context ? toString(*context) : std::string("null")));

    UnitPtr unit;
    const auto* defender = context ? contextGet<std::shared_ptr<UnitOnBoard>>(*context, "defender") : nullptr;
    const auto* champion = context ? contextGet<std::shared_ptr<UnitOnBoard>>(*context, "champion") : nullptr;
    // The choice rests on which entry exists, not on whether its unit is still there. If a
    // defender is named but gone, the champion is not tried and the search goes straight to the
    // link's target.
    if (defender) {
        unit = getCurrentUnit(*defender, state);
        _log("  Found defender in context: " + (*defender ? (*defender)->instanceId : std::string("null")));
    } else if (champion) {
        unit = getCurrentUnit(*champion, state);
        _log("  Found champion in context: " + (*champion ? (*champion)->instanceId : std::string("null")));
    } else {
        _log("  No defender in context data");
    }
    if (!unit) {
        _log("  Trying fallback to link.targetUnit");
        unit = getCurrentUnit(link.targetUnit, state);
    }
    if (!unit) {
        _log("  ERROR: No defender found - effect fizzles");
        return EffectResolutionResult::fizzled("Defender no longer exists");
    }
    const std::string vfxId = _cardVfxId(effect.card, "trigger", "holy_barrier");
    _playVfx(vfxId, unit->position);
    _log("  VFX played: " + vfxId);
    // The blocked amount is for display only. When the event carries none, the protection still
    // holds, the hitsplat gets no number and the log shows "?".
    const int64_t* blocked = context ? contextGet<int64_t>(*context, "damage") : nullptr;
    if (hitsplatController) {
        hitsplatController->showBlocked(blocked ? std::optional<int64_t>(*blocked) : std::nullopt, unit->position,
                                        unit->instanceId);
    }
    const std::string name = _nameOf(*unit);
    _log("  SUCCESS: Damage prevented for " + name + " (blocked " + (blocked ? formatNumber(*blocked) : "?") +
         " damage)");
    _log("  Returning with preventDamage=true");
    return EffectResolutionResult::succeeded(
        effect.name + " protected " + name + " from damage",
        ContextMap{{"preventDamage", true}, {"protectedUnitId", unit->instanceId}});
}

} // namespace zd
