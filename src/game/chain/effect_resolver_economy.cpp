/*
 * Resolves the effects that restore hit points, shift gold, refund Flow, pin a unit in place and
 * remove an enemy trap. Heals go through _healUnit, which returns the hit points really gained,
 * and that gain feeds the numbers shown on the board. Draining and stealing gold work the same
 * way, by comparing the opponent's gold before and after spending. Units named by a link are
 * looked up in the state at resolution, since they may have gone in the meantime. One heal shows
 * its numbers in a delayed callback, which therefore carries its own copies of the data.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

// Healing, gold, Flow, immobilizing and trap disarming. None of these writes data the chain acts
// on. Healing never fizzles for lack of an amount: each action has its own default.

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

struct Healed {
    UnitPtr unit;
    int64_t gain = 0;
};

} // namespace

int64_t EffectResolver::_healUnit(UnitOnBoard& unit, int64_t amount, bool overheal) {
    // A unit at 0 or below is not brought back by a heal. Callers see the same gain of 0 as for a
    // unit that had nothing to regain.
    if (unit.currentHp <= 0) {
        return 0;
    }
    // The gain is measured, not assumed equal to amount: if heal takes a unit from 8 to 10 when
    // asked for 5, the result is 2.
    const int64_t before = unit.currentHp;
    unit.heal(amount, overheal);
    return unit.currentHp - before;
}

EffectResolutionResult EffectResolver::_resolveHealTarget(const ChainLink& link, GameState& state) {
    UnitPtr target = _aidTarget(link, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    _playVfx(_impactVfxId(link.effect->card, "heal_burst"), target->position);
    const int64_t gain = _healUnit(*target, _amountOf(link.effect->value, 0), link.effect->overheal);
    // The number is shown even when the gain is 0; the heals over several units leave such units
    // out.
    if (hitsplatController) {
        hitsplatController->showHealing(gain, target->position, target->instanceId, _sourceIdOf(*link.effect));
    }
    return EffectResolutionResult::succeeded("Healed " + _nameOf(*target) + " for " + formatNumber(gain) + " HP");
}

EffectResolutionResult EffectResolver::_resolveHealAllAllies(const ChainLink& link, GameState& state) {
    const int64_t amount = _amountOf(link.effect->value, 0);
    int64_t count = 0;
    for (const UnitPtr& unit : state.getPlayerUnits(link.player)) {
        // Buildings are passed over before any healing, so they add nothing to the count either.
        if (isBuilding(*unit)) {
            continue;
        }
        if (const int64_t gain = _healUnit(*unit, amount, link.effect->overheal); gain > 0) {
            ++count;
            if (hitsplatController) {
                hitsplatController->showHealing(gain, unit->position, unit->instanceId, _sourceIdOf(*link.effect));
            }
        }
    }
    // The count holds only units that gained something, but the amount is the one asked for. If
    // one ally of three gains 2 from a heal of 3, the text speaks of 1 allies and 3 HP.
    return EffectResolutionResult::succeeded("Healed " + formatNumber(count) + " allies for " + formatNumber(amount) +
                                             " HP");
}

EffectResolutionResult EffectResolver::_resolveHealLowestAlly(const ChainLink& link, GameState& state) {
    const UnitPtr source = getCurrentUnit(link.effect->sourceUnit, state);
    // The source's present owner decides which side is healed. The link's player stands in when
    // the source is off the board or has no owner, so a missing source does not make this heal
    // fizzle.
    const Player side = source && source->owner ? *source->owner : link.player;
    const int64_t amount = _amountOf(link.effect->value, 1);

    // Lowest current hit points, not the most missing; the earlier unit wins a tie.
    UnitPtr chosen;
    for (const UnitPtr& unit : state.getPlayerUnits(side)) {
        // Units at 0 or below must be left out: they would win the search for the lowest value,
        // and _healUnit would then give them nothing.
        if (isBuilding(*unit) || unit->currentHp <= 0 || (source && unit->instanceId == source->instanceId)) {
            continue;
        }
        // The strict comparison is what keeps the earlier unit on a tie. Between units at 4 of 20
        // and 3 of 3 hit points the second is chosen, even though it misses none.
        if (!chosen || unit->currentHp < chosen->currentHp) {
            chosen = unit;
        }
    }
    if (!chosen) {
        return EffectResolutionResult::succeeded("No ally to heal");
    }
    const int64_t gain = _healUnit(*chosen, amount, link.effect->overheal);
    if (hitsplatController) {
        hitsplatController->showHealing(gain, chosen->position, chosen->instanceId,
                                        source ? std::optional<std::string>(source->instanceId) : std::nullopt);
    }
    return EffectResolutionResult::succeeded("Healed " + _nameOf(*chosen) + " (lowest HP ally) for " +
                                             formatNumber(gain) + " HP");
}

EffectResolutionResult EffectResolver::_resolveHealAdjacent(const ChainLink& link, GameState& state) {
    const UnitPtr source = getCurrentUnit(link.effect->sourceUnit, state);
    if (!source) {
        return EffectResolutionResult::fizzled("Source unit no longer exists");
    }
    const int64_t amount = _amountOf(link.effect->value, 2);
    const std::vector<HealRecord> healed = _healAdjacentAllies(*source, amount, link.effect->overheal, state);
    if (hitsplatController) {
        for (const HealRecord& record : healed) {
            hitsplatController->showHealing(record.gain, record.position, record.unitId, source->instanceId);
        }
    }
    // This counts heals and not distinct units: an ally found on two neighbouring cells adds two
    // records when it gained both times.
    const auto count = static_cast<int64_t>(healed.size());
    if (count == 0) {
        return EffectResolutionResult::succeeded(_nameOf(*source) + " heal resolved but no adjacent allies to heal");
    }
    return EffectResolutionResult::succeeded(_nameOf(*source) + " healed " + formatNumber(count) +
                                             " adjacent allies for " + formatNumber(amount) + " HP");
}

// Returns one record for each heal that gained something and leaves showing the numbers to the
// caller, since one caller shows them at once and the other later.
std::vector<EffectResolver::HealRecord> EffectResolver::_healAdjacentAllies(const UnitOnBoard& source, int64_t amount,
                                                                            bool overheal, GameState& state) const {
    std::vector<HealRecord> healed;
    // Cell by cell: an ally covering two of these cells is healed once for each.
    for (const Position& cell : source.position.allNeighbors()) {
        const UnitPtr* unit = state.unitsByCell.get(cell);
        // A cell may have no entry or hold an empty pointer, and both are ruled out before the
        // unit is read. The source is skipped by its id, so the caller decides whether it is
        // healed. Unlike the heals over a player's units, this one does not leave out buildings.
        if (!unit || !*unit || (*unit)->owner != source.owner || (*unit)->instanceId == source.instanceId) {
            continue;
        }
        if (const int64_t gain = _healUnit(**unit, amount, overheal); gain > 0) {
            // Id and position are copied into the record, so it can be shown later without the
            // unit.
            healed.push_back({gain, (*unit)->instanceId, (*unit)->position});
            _log("Healed " + _nameOf(**unit) + " for " + formatNumber(gain) + " HP");
        }
    }
    return healed;
}

EffectResolutionResult EffectResolver::_resolveHealSelfAndAdjacent(const ChainLink& link, GameState& state) {
    const UnitPtr source = getCurrentUnit(link.effect->sourceUnit, state);
    if (!source) {
        return EffectResolutionResult::fizzled("Source unit no longer exists");
    }
    const int64_t amount = _amountOf(link.effect->value, 1);
    const std::string& sourceName = _nameOf(*source);

    // The source is healed here once; the neighbour pass below skips it by id and cannot heal it
    // again.
    const int64_t selfGain = _healUnit(*source, amount, link.effect->overheal);
    const bool healedSelf = selfGain > 0;
    std::vector<HealRecord> records;
    if (healedSelf) {
        records.push_back({selfGain, source->instanceId, source->position});
        _log("Healed self (" + sourceName + ") for " + formatNumber(selfGain) + " HP");
    }
    const std::vector<HealRecord> neighbours = _healAdjacentAllies(*source, amount, link.effect->overheal, state);
    const auto others = static_cast<int64_t>(neighbours.size());
    // The source's own record, if there is one, stays in front, so its number is shown first.
    records.insert(records.end(), neighbours.begin(), neighbours.end());
    if (!records.empty() && hitsplatController) {
        // The numbers follow the heal's own effect; they show where the units stood when healed,
        // whatever happened to them since.
        std::weak_ptr<bool> alive = m_alive;
        HitsplatController* hitsplats = hitsplatController;
        const std::string sourceId = source->instanceId;
        // The callback runs after this function has returned, so it captures the records and the
        // id by value and none of the locals by reference.
        runAfter(500, [alive, hitsplats, records, sourceId]() {
            // The token expires once the last owner of m_alive lets go of it; the callback then
            // ends without touching the controller pointer.
            if (alive.expired()) {
                return;
            }
            for (const HealRecord& record : records) {
                hitsplats->showHealing(record.gain, record.position, record.unitId, sourceId);
            }
        });
    }
    if (!healedSelf && others == 0) {
        return EffectResolutionResult::succeeded(sourceName + " heal resolved but no units needed healing");
    }

    // Only those who gained hit points are named.
    std::string parts = healedSelf ? "self" : "";
    // With the source and two others healed, parts becomes "self and 2 adjacent allies"; with a
    // single neighbour and no gain for the source it is "1 adjacent ally".
    if (others > 0) {
        parts += (healedSelf ? " and " : "") + formatNumber(others) + " adjacent " + (others == 1 ? "ally" : "allies");
    }
    const std::string amountText = " for " + formatNumber(amount) + " HP";
    const std::string text = sourceName + " Flow Resonance: healed " + parts + amountText;
    state.messages.push_back("  → " + text);
    // The structured log is optional. Its second argument tells whether the source belongs to
    // player1, and a source without an owner counts as not.
    if (state.structuredLog) {
        state.structuredLog->logEffect(text, source->owner == Player::player1, source->card);
    }
    return EffectResolutionResult::succeeded(sourceName + " healed " + parts + amountText,
                                             ContextMap{{"healedSelf", healedSelf}, {"alliesHealed", others}});
}

EffectResolutionResult EffectResolver::_resolveHealEquippedUnit(const ChainLink& link, GameState& state) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Equipped unit no longer exists");
    }
    // The animation is tied to the effect's card, so an effect without one still heals but plays
    // nothing.
    if (link.effect->card) {
        _playVfx(_cardVfxId(link.effect->card, "activate", "heal_burst"), target->position);
    }
    // A gain of 0 does not make the effect fail: it succeeds and carries "healed" as 0 in its
    // data.
    const int64_t gain = _healUnit(*target, _amountOf(link.effect->value, 0), link.effect->overheal);
    if (hitsplatController) {
        hitsplatController->showHealing(gain, target->position, target->instanceId);
    }
    return EffectResolutionResult::succeeded("Healed " + _nameOf(*target) + " for " + formatNumber(gain) +
                                                 " HP (Health Potion)",
                                             ContextMap{{"healed", gain}});
}

EffectResolutionResult EffectResolver::_resolveGainGold(const ChainLink& link, GameState& state) {
    PlayerState& side = _sideOf(state, link.player);
    const int64_t amount = _amountOf(link.effect->value, 1);
    side.addGold(amount);
    _log(side.name + " gained " + formatNumber(amount) + " Gold (now " + formatNumber(side.gold) + ")");
    return EffectResolutionResult::succeeded(side.name + " gained " + formatNumber(amount) + " Gold");
}

EffectResolutionResult EffectResolver::_resolveDrainGold(const ChainLink& link, GameState& state) {
    PlayerState& opponent = _opponentSideOf(state, link.player);
    const int64_t before = opponent.gold;
    opponent.spendGold(_amountOf(link.effect->value, 1));
    // The loss is read from the gold itself, so the report stays true whatever spendGold does with
    // an amount above the holding. If 5 is asked and the gold goes from 2 to 0, lost is 2; if it
    // stays at 2, lost is 0.
    const int64_t lost = before - opponent.gold;
    _log(opponent.name + " lost " + formatNumber(lost) + " Gold");
    return EffectResolutionResult::succeeded("Drained " + formatNumber(lost) + " Gold from " + opponent.name);
}

EffectResolutionResult EffectResolver::_resolveStealGold(const ChainLink& link, GameState& state) {
    PlayerState& side = _sideOf(state, link.player);
    PlayerState& opponent = _opponentSideOf(state, link.player);
    const int64_t before = opponent.gold;
    opponent.spendGold(_amountOf(link.effect->value, 1));
    // Only what the opponent really lost changes hands.
    const int64_t stolen = before - opponent.gold;
    // Taking and giving use the same measured number, so the sum of both players' gold is kept: an
    // opponent dropping from 3 to 0 gives 3, even when 5 was asked.
    side.addGold(stolen);
    _log(side.name + " stole " + formatNumber(stolen) + " Gold from " + opponent.name);
    return EffectResolutionResult::succeeded(side.name + " stole " + formatNumber(stolen) + " Gold");
}

EffectResolutionResult EffectResolver::_resolveRefundFlow(const ChainLink& link, GameState& state) {
    PlayerState& side = _sideOf(state, link.player);
    const int64_t amount = _amountOf(link.effect->value, 1);
    // A refund is no payment: it may lift Flow above the side's maximum.
    side.currentFlow += amount;
    _log(side.name + " refunded " + formatNumber(amount) + " Flow (now " + formatNumber(side.currentFlow) + ")");
    return EffectResolutionResult::succeeded(side.name + " refunded " + formatNumber(amount) + " Flow");
}

EffectResolutionResult EffectResolver::_resolveImmobilize(const ChainLink& link, GameState& state) {
    UnitPtr unit;
    const ContextMap* context = _contextOf(link);
    // A unit named by the link's context goes before the link's own target. If that id is on no
    // cell any more, the search leaves unit empty and the target below is used instead.
    if (const std::string* id = context ? contextGet<std::string>(*context, "triggeringUnitId") : nullptr) {
        for (const auto& entry : state.unitsByCell) {
            // The map is keyed by cell and may hold empty pointers. The first cell with the id is
            // enough, because it already leads to the unit.
            if (entry.second && entry.second->instanceId == *id) {
                unit = entry.second;
                break;
            }
        }
    }
    if (!unit) {
        unit = getCurrentUnit(link.targetUnit, state);
    }
    if (!unit) {
        return EffectResolutionResult::fizzled("No target unit for immobilize");
    }
    // Pinned until the end of the next battle phase: caught during a battle phase, the unit stays
    // put through the one after it too. The status ends with its record (and with a cleanse).
    const bool inBattle = state.phase == GamePhase::preCombatPhase || state.phase == GamePhase::battlePhase;
    BuffDebuffInstance snare(generateBuffDebuffId(), BuffDebuffType::debuff, BuffDebuffCategory::physical,
                             "immobilized", DurationMode::battleBased, state.turnNumber, state.turnNumber);
    snare.description = "Cannot move until the end of the next battle phase";
    if (link.effect->card) {
        snare.sourceCardId = link.effect->card->id;
        snare.sourceName = link.effect->card->name;
    }
    // Counted in battle phases: a snare set during pre-combat or battle gets 2, because the phase
    // at hand uses up the first, and one set at another time gets 1.
    snare.remainingDuration = inBattle ? 2 : 1;
    snare.maxDuration = snare.remainingDuration;
    snare.maxStacks = 1;
    unit->addDebuff(std::move(snare));
    // The record and the status are added as a pair under one name. Only the record carries a
    // duration; the status is given none here.
    unit->addStatusEffect("immobilized");
    _log("Immobilized " + _nameOf(*unit));
    return EffectResolutionResult::succeeded(_nameOf(*unit) + " immobilized");
}

EffectResolutionResult EffectResolver::_resolveDisarmTrap(const ChainLink& link, GameState& state) {
    // The side is judged by the effect's owner and not by the link's player, whom the gold effects
    // go by.
    const ActivatableEffect& effect = *link.effect;
    if (!effect.position) {
        return EffectResolutionResult::fizzled("No target position for disarm_trap");
    }
    // Two different failures are told apart: a position with no tile behind it, and a tile that
    // holds no trap of the other side.
    Tile* tile = state.getTile(*effect.position);
    if (!tile) {
        return EffectResolutionResult::fizzled("Invalid tile position");
    }
    // Only the other side's trap: the disarmer's own traps on the cell stay.
    const std::optional<TileTrap> trap = tile->removeTrap(chainOpponent(effect.owner));
    if (!trap) {
        return EffectResolutionResult::fizzled("No enemy trap at target position");
    }
    _log("Disarmed trap \"" + trap->cardName + "\" at (" + formatNumber(effect.position->row) + ", " +
         formatNumber(effect.position->col) + ")");
    return EffectResolutionResult::succeeded("Disarmed " + trap->cardName);
}

} // namespace zd
