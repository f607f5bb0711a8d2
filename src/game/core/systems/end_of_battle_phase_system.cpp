/*
 * Settles the "end_of_battle_phase" effects of a list of units, changing their HP directly and
 * returning amounts, messages and visual effects for what happened. The main loop goes through the
 * units in list order and each card's effects in card order, handing every known effect to its own
 * helper. Changes take hold at once, so a unit whose HP has dropped to 0 before its turn in the
 * list no longer acts, and the order of the list affects the outcome. Random numbers are drawn
 * only to break ties between heal targets.
 */
#include "game/core/systems/end_of_battle_phase_system.h"

#include "game/core/systems/effect_values.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

const std::string kEndOfBattleTag = "[EndOfBattlePhaseSystem] ";

// These defaults apply in full when the effect has no value.
struct HealParameters {
    int64_t amount = 1;
    int64_t range = 1;
    bool excludeFullHp = true;
    bool randomOnTie = true;
};

// A map may set all four fields, and each fallback here repeats the default in the struct, so
// change them together. A bare number sets only the amount and must be whole: 3 heals 3 at range
// 1, while 3.5 leaves the amount at 1. Under "heal_amount" the same 3.5 is truncated to 3.
HealParameters healParametersOf(const std::optional<Json>& value) {
    HealParameters parameters;
    if (!value) {
        return parameters;
    }
    if (value->is_object()) {
        parameters.amount = optionalInt(*value, "heal_amount").value_or(1);
        parameters.range = optionalInt(*value, "aura_range").value_or(1);
        parameters.excludeFullHp = optionalBool(*value, "exclude_full_hp").value_or(true);
        parameters.randomOnTie = optionalBool(*value, "random_on_tie").value_or(true);
    } else if (auto whole = wholeInt(*value)) {
        parameters.amount = *whole;
    }
    return parameters;
}

} // namespace

EndOfBattlePhaseSystem::EndOfBattlePhaseSystem(SeededRandom& random, RuleLogCallback log)
    : m_random(random), m_log(std::move(log)) {}

// Without a callback the messages are dropped, so logging is optional for whoever creates the
// system.
void EndOfBattlePhaseSystem::_log(const std::string& text) const {
    if (m_log) {
        m_log(kEndOfBattleTag + text);
    }
}

// The first key present decides, even if its entry is not a number: {"amount": "x", "damage": 4}
// gives 0, not 4. Anything unreadable also gives 0, where the heal falls back to 1.
int64_t EndOfBattlePhaseSystem::parseIntValue(const std::optional<Json>& value) {
    if (!value) {
        return 0;
    }
    if (auto number = truncatedInt(*value)) {
        return *number;
    }
    if (value->is_object()) {
        for (const char* key : {"amount", "damage", "heal_amount"}) {
            if (const Json* entry = entryOf(*value, key)) {
                return truncatedInt(*entry).value_or(0);
            }
        }
    }
    return 0;
}

// Ownership stays with the caller's shared pointers; the raw pointers serve only for the duration
// of this call.
EndOfBattlePhaseResult
EndOfBattlePhaseSystem::processEndOfBattlePhaseEffects(const std::vector<std::shared_ptr<UnitOnBoard>>& units) {
    return processEndOfBattlePhaseEffects(unitPointers(units));
}

// Null entries are tolerated here and in both helpers. Each helper receives the whole list and
// picks its own targets from it.
EndOfBattlePhaseResult EndOfBattlePhaseSystem::processEndOfBattlePhaseEffects(const std::vector<UnitOnBoard*>& units) {
    EndOfBattlePhaseResult result;
    _log("Processing end_of_battle_phase effects for " + formatNumber(static_cast<int64_t>(units.size())) + " units");
    for (UnitOnBoard* unit : units) {
        if (unit == nullptr || unit->currentHp <= 0) {
            continue;
        }
        for (const auto& effect : unit->card->effects) {
            if (effect.trigger != "end_of_battle_phase") {
                continue;
            }
            _log("  Processing " + effect.effect + " from " + unit->card->name);
            if (effect.effect == "heal_lowest_hp_ally") {
                if (auto heal = _processHealLowestHpAlly(*unit, units, effect)) {
                    result.healedAmounts.insert_or_assign(heal->targetId, heal->amount);
                    result.messages.push_back(heal->message);
                    result.vfxByUnit.insert_or_assign(heal->targetId, heal->vfxId);
                }
            } else if (effect.effect == "damage_all_enemies") {
                for (auto& hit : _processDamageAllEnemies(*unit, units, effect)) {
                    result.damageAmounts.insert_or_assign(hit.targetId, hit.amount);
                    result.messages.push_back(std::move(hit.message));
                }
            } else {
                _log("    Unknown end_of_battle_phase effect: " + effect.effect);
            }
        }
    }
    return result;
}

// The lowest current HP decides, not the share of the maximum: an ally at 5 of 20 loses out to one
// at 3 of 4. The target is healed here, and the record only reports it.
std::optional<EndOfBattlePhaseSystem::HealRecord>
EndOfBattlePhaseSystem::_processHealLowestHpAlly(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                 const CardEffect& effect) {
    const HealParameters parameters = healParametersOf(effect.value);
    _log("    Heal amount: " + formatNumber(parameters.amount) + ", range: " + formatNumber(parameters.range) +
         ", excludeFullHp: " + (parameters.excludeFullHp ? "true" : "false"));

    std::vector<UnitOnBoard*> candidates;
    for (UnitOnBoard* unit : units) {
        // The source never heals itself. The distance is the larger of the row and column gaps, so
        // a range of 1 also takes in the diagonal neighbours.
        if (unit == nullptr || unit->owner != source.owner || unit->instanceId == source.instanceId ||
            unit->currentHp <= 0 || source.position.chebyshevDistanceTo(unit->position) > parameters.range ||
            (parameters.excludeFullHp && unit->currentHp >= unit->maxHp())) {
            continue;
        }
        candidates.push_back(unit);
    }
    // This return must precede the search below, since std::min_element on an empty range gives
    // the end iterator, which must not be dereferenced.
    if (candidates.empty()) {
        _log("    No valid targets found");
        return std::nullopt;
    }
    _log("    Found " + formatNumber(static_cast<int64_t>(candidates.size())) + " candidates");

    const int64_t lowest =
        (*std::min_element(candidates.begin(), candidates.end(), [](const UnitOnBoard* a, const UnitOnBoard* b) {
            return a->currentHp < b->currentHp;
        }))->currentHp;
    // The copy keeps list order, so when random choice is switched off the earliest tied unit in
    // the list is healed.
    std::vector<UnitOnBoard*> tied;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(tied),
                 [lowest](const UnitOnBoard* unit) { return unit->currentHp == lowest; });
    UnitOnBoard* target = tied.front();
    // A number is drawn only for a real tie, so an undisputed heal leaves the seeded sequence
    // where it was. With HP of 4, 4 and 7, two units are tied and the draw is made with 2.
    if (tied.size() > 1 && parameters.randomOnTie) {
        target = tied[static_cast<std::size_t>(m_random.nextInt(static_cast<int64_t>(tied.size())))];
    }

    // Read before healing so that the difference gives the HP really gained: if heal takes the
    // unit from 8 to 10, 2 is reported whatever amount was asked for. A gain of 0 still returns a
    // record.
    const int64_t before = target->currentHp;
    target->heal(parameters.amount);
    const int64_t amount = target->currentHp - before;
    const std::string& targetName = target->card->name;
    _log("    Healed " + targetName + " for " + formatNumber(amount) + " HP");
    return HealRecord{target->instanceId, amount,
                      source.card->name + " healed " + targetName + " for " + formatNumber(amount) + " HP",
                      "heal_pulse"};
}

// Reaches every living unit of another owner, with no limit on range. An amount of 0 is still
// recorded as a hit.
std::vector<EndOfBattlePhaseSystem::DamageRecord>
EndOfBattlePhaseSystem::_processDamageAllEnemies(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                 const CardEffect& effect) const {
    const int64_t amount = parseIntValue(effect.value);
    std::vector<DamageRecord> hits;
    for (UnitOnBoard* unit : units) {
        if (unit == nullptr || unit->owner == source.owner || unit->currentHp <= 0) {
            continue;
        }
        const std::string& targetName = unit->card->name;
        // An immune unit takes nothing, so nothing is reported as dealt to it.
        if (unit->isDamageImmune()) {
            _log("    " + targetName + " is immune to damage");
            continue;
        }
        // The record holds the full amount even when the unit had less HP left, unlike the heal,
        // which reports the measured change.
        unit->takeRawDamage(amount);
        hits.push_back(DamageRecord{unit->instanceId, amount,
                                    source.card->name + " dealt " + formatNumber(amount) + " damage to " + targetName});
    }
    return hits;
}

} // namespace zd
