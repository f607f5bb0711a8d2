/*
 * Scores what a unit's ability is worth at this moment. Both public scorers take the same path:
 * find the intent, answer -1 when the cost cannot be paid, then branch on the intent. In battle,
 * heal, damage and debuff are weighed target by target and the best target's score counts;
 * activated abilities mostly get flat values chosen from the hand, the Flow and the enemies in
 * sight. Stealth goes through one helper for both. Nothing is stored between calls and the game
 * state is only read, so the result depends on the arguments and the shared default personality.
 */
#include "game/ai/ai_effect_evaluator.h"

#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_personality.h"
#include "game/ai/ai_unit_goals.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>

namespace zd {

namespace {

// Returns a reference, not a copy, so a personality passed in must outlive its use by the scorer.
const AIPersonality& orDefault(const AIPersonality* personality) {
    return personality ? *personality : AIPersonality::sharedDefault();
}

// A hint that is absent or is not a JSON object counts as no hint, so the two readers below need
// only a null check. The pointer leads into the effect itself and is valid only as long as the
// effect is.
const Json* hintOf(const CardEffect& effect) {
    return effect.ai_hint && effect.ai_hint->is_object() ? &*effect.ai_hint : nullptr;
}

std::optional<std::string> hintText(const CardEffect& effect, std::string_view key) {
    const Json* hint = hintOf(effect);
    return hint ? optionalString(*hint, key) : std::nullopt;
}

std::optional<double> hintNumber(const CardEffect& effect, std::string_view key) {
    const Json* hint = hintOf(effect);
    const Json* entry = hint ? entryOf(*hint, key) : nullptr;
    // Whole numbers and fractions are both accepted and read as double; a number written as text
    // is ignored as if the entry were absent.
    if (entry && entry->is_number()) {
        return entry->get<double>();
    }
    return std::nullopt;
}

// The hit points printed on the unit's card; 10 when it has none.
int64_t printedHp(const UnitOnBoard& unit) {
    return unit.card && unit.card->stats && unit.card->stats->hp > 0 ? unit.card->stats->hp : 10;
}

Player evaluatedOpponent(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

} // namespace

std::string AIEffectEvaluator::inferIntent(const CardEffect& effect) {
    // The hinted text is returned as it stands, without a check against the known intents. An
    // unknown word matches no branch in the scorers and ends in their fallback value.
    if (auto hinted = hintText(effect, "intent")) {
        return *hinted;
    }
    const std::string key = lowerCase(effect.effect);
    // The order of the tests from here on is part of the rule, because many keys contain one
    // another's words. The first match wins, so a narrow key must be tested before the wider word
    // it contains.
    if (containsAny(key, {"heal"})) {
        return "heal";
    }
    // Has to come before the damage test: "prevent_damage" contains "damage" and the socket keys
    // contain "destroy", yet they are meant to count as control.
    if (containsAny(key, {"prevent_damage"}) ||
        equalsAny(key, {"destroy_zerith_socket", "destroy_two_zerith_sockets"})) {
        return "control";
    }
    if (containsAny(key, {"damage", "destroy"}) || key == "thorns") {
        return "damage";
    }
    // Must precede the buff test, since "debuff" contains "buff" and would otherwise be taken for
    // a buff.
    if (containsAny(key, {"debuff"}) || equalsAny(key, {"poison", "curse", "freeze"})) {
        return "debuff";
    }
    if (containsAny(key, {"buff", "grant_stats", "apply_shield", "aura_atk", "aura_def", "aura_manifest",
                          "aura_damage_reduction"}) ||
        key == "rally") {
        return "buff";
    }
    if (containsAny(key, {"summon"})) {
        return "summon";
    }
    if (containsAny(key, {"flow", "draw_card", "discard_for", "cost_reduction"}) || key == "sacrifice_hp_draw") {
        return "resource";
    }
    if (containsAny(key, {"negate", "push", "pull", "move_unit", "swap_positions", "banish", "return_to_hand"}) ||
        equalsAny(key, {"immobilize", "disarm_trap"})) {
        return "control";
    }
    // The vision keys contain "stealth" and "invisibility", so they are picked out as detection
    // before the stealth test can claim them.
    if (containsAny(key, {"stealth_vision", "invisibility_vision"})) {
        return "detection";
    }
    if (containsAny(key, {"stealth", "invisible", "invisibility"})) {
        return "stealth";
    }
    if (containsAny(key, {"detection", "reveal"})) {
        return "detection";
    }
    return "utility";
}

bool AIEffectEvaluator::_canAffordAbilityCost(const UnitOnBoard& unit, const CardEffect& effect, const GameState& state,
                                              Player player) {
    // A player without a state has 0 Flow here and cannot pay gold or discard costs. The loop
    // stops at the first cost that fails; an effect without costs is affordable.
    const PlayerState* side = state.playerStateOrNull(player);
    const int64_t flow = side ? side->currentFlow : 0;
    for (const EffectCost& cost : effect.effectiveCosts()) {
        const std::string& type = cost.type;
        // A cost type that none of the branches knows stays payable and does not block the
        // ability.
        bool payable = true;
        if (type == "pay_flow" || type == "flow") {
            payable = flow >= cost.amount;
        } else if (type == "pay_flow_variable") {
            // A variable Flow cost is payable as soon as its smallest amount is: "min" from its
            // parameters, or 1 when none is given.
            const std::optional<int64_t> minimum = cost.params ? optionalInt(*cost.params, "min") : std::nullopt;
            payable = flow >= minimum.value_or(1);
        } else if (type == "pay_gold" || type == "gold") {
            payable = side && side->gold >= cost.amount;
        } else if (type == "pay_mana" || type == "mana") {
            // The test on the maximum refuses units without a mana pool, even for a cost of 0.
            payable = unit.maxMana() > 0 && unit.currentMana >= cost.amount;
        } else if (type == "discard_card" || type == "discard") {
            // The comparison is strict, so a card must remain after the discard: a hand of 2 pays
            // for 1 but not for 2.
            payable = side && static_cast<int64_t>(side->hand.size()) > cost.amount;
        } else if (type == "sacrifice_hp" || type == "hp") {
            // Strict as well, so that the unit survives its own payment: with 3 hit points it can
            // give up 2, not 3.
            payable = unit.currentHp > cost.amount;
        } else if (type == "tap") {
            payable = !unit.isTapped;
        }
        if (!payable) {
            return false;
        }
    }
    return true;
}

double AIEffectEvaluator::scoreBattleAbility(const std::vector<std::shared_ptr<UnitOnBoard>>& targets, Player player,
                                             const CardEffect& effect, const AIGoalManager& goals,
                                             const AIPersonality* personality, const std::vector<Position>& placements,
                                             const GameState& state, const UnitOnBoard& unit) {
    const std::string intent = inferIntent(effect);
    const AIPersonality& judged = orDefault(personality);
    if (!_canAffordAbilityCost(unit, effect, state, player)) {
        return -1;
    }
    // The priority hint reaches only two results: it scales a heal score, and it replaces the
    // value of 10 for intents without a scorer of their own, such as control or resource. The
    // other intents ignore it.
    const std::optional<double> priorityHint = hintNumber(effect, "priority");
    if (intent == "heal") {
        return _scoreHealAbility(effect, targets, player, priorityHint);
    }
    if (intent == "damage") {
        return _scoreDamageAbility(targets, judged);
    }
    if (intent == "debuff") {
        return _scoreDebuffAbility(effect, targets, state, player);
    }
    if (intent == "summon") {
        return _scoreSummonAbility(placements, state, player);
    }
    if (intent == "buff") {
        return _scoreBuffAbility(targets);
    }
    if (intent == "stealth") {
        return _scoreStealthAbility(unit, state, player, judged, goals);
    }
    return priorityHint.value_or(10.0);
}

double AIEffectEvaluator::_scoreHealAbility(const CardEffect& effect,
                                            const std::vector<std::shared_ptr<UnitOnBoard>>& targets, Player player,
                                            std::optional<double> priorityHint) {
    if (targets.empty()) {
        return -1;
    }
    // An effect without a whole-number value is weighed as a heal of 3.
    const int64_t amount = effect.effectiveIntValue().value_or(3);
    double best = -1;
    for (const auto& target : targets) {
        if (!target || target->owner != player) {
            continue;
        }
        const int64_t maximum = printedHp(*target);
        // printedHp never returns 0 or less, so the division is sound. A unit at 80% or more of
        // its printed hit points is passed over, which also guarantees that some hit points are
        // missing in the score below.
        const double ratio = static_cast<double>(target->currentHp) / static_cast<double>(maximum);
        if (ratio >= 0.8) {
            continue;
        }
        // Only hit points that can really be restored count. A champion at 5 of 20 with a heal of
        // 6 gets min(6, 15) * 8 = 48, tripled to 144, plus 20 for being under 30%, which makes
        // 164.
        double score = static_cast<double>(std::min(amount, maximum - target->currentHp)) * 8.0;
        if (isChampion(*target)) {
            score *= 3.0;
        }
        if (ratio < 0.3) {
            score += 20.0;
        }
        best = std::max(best, score);
    }
    // A priority of 5 is neutral: 10 doubles the score and 2.5 halves it. The test on best keeps
    // the -1 for "no target worth healing" from being scaled.
    if (priorityHint && best > 0) {
        best *= *priorityHint / 5.0;
    }
    return best;
}

double AIEffectEvaluator::_scoreDamageAbility(const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                              const AIPersonality& personality) {
    if (targets.empty()) {
        return -1;
    }
    // Starting at minus infinity, rather than -1, separates "no usable target" from a score that a
    // negative priority pushed below -1. Owners are not looked at, so the caller must pass only
    // units that are meant to be hit.
    double best = -std::numeric_limits<double>::infinity();
    for (const auto& target : targets) {
        if (!target) {
            continue;
        }
        double score = 0;
        if (isChampion(*target)) {
            score = personality.targeting.championPriority * 120.0;
        } else if (target->isCastle()) {
            score = personality.targeting.castlePriority * 60.0;
        } else {
            // Ordinary units start at 15 and gain 3 per threat level, so a threat of 4 gives 27.
            // At a priority of 1.0 a champion gives 120 and a castle 60.
            score = static_cast<double>(AICardEvaluator::getThreatLevel(target->card)) * 3.0 + 15.0;
        }
        best = std::max(best, score);
    }
    return best == -std::numeric_limits<double>::infinity() ? -1 : best;
}

std::optional<std::string> AIEffectEvaluator::_getDebuffName(const CardEffect& effect) {
    const auto value = effect.effectiveValue();
    // The value can hold other types than JSON, so the type is checked before std::get, which
    // would throw on a mismatch.
    if (!value || !std::holds_alternative<Json>(*value)) {
        return std::nullopt;
    }
    const Json& map = std::get<Json>(*value);
    return map.is_object() ? optionalString(map, "name") : std::nullopt;
}

double AIEffectEvaluator::_scoreDebuffAbility(const CardEffect& effect,
                                              const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                              const GameState& state, Player player) {
    if (targets.empty()) {
        return -1;
    }
    const std::optional<std::string> name = _getDebuffName(effect);
    const PlayerState* side = state.playerStateOrNull(player);
    // A fallen or absent champion leaves this null, and the bonus for enemies close to it is then
    // never given.
    const UnitOnBoard* champion =
        side && side->championUnit && side->championUnit->currentHp > 0 ? side->championUnit.get() : nullptr;
    double best = -1;
    for (const auto& target : targets) {
        // A target that already carries the named debuff is skipped. Without a name no such check
        // is possible and all targets remain open.
        if (!target || (name && target->hasDebuffNamed(*name))) {
            continue;
        }
        // For example, a champion with an attack of 5 and a threat of 3, standing 2 away from the
        // player's own champion, gets 80 + 20 + 30 + 6 = 136.
        double score = isChampion(*target) ? 80.0 : 40.0;
        if (target->atk > 4) {
            score += 20.0;
        }
        if (champion && target->position.distanceTo(champion->position) <= 2) {
            score += 30.0;
        }
        score += static_cast<double>(AICardEvaluator::getThreatLevel(target->card)) * 2.0;
        best = std::max(best, score);
    }
    return best;
}

double AIEffectEvaluator::_scoreSummonAbility(const std::vector<Position>& placements, const GameState& state,
                                              Player player) {
    if (placements.empty()) {
        return -1;
    }
    // A further unit is worth less once the side has more than two: 35 with two units, 25 with
    // three.
    return state.getPlayerUnits(player).size() > 2 ? 25.0 : 35.0;
}

double AIEffectEvaluator::_scoreBuffAbility(const std::vector<std::shared_ptr<UnitOnBoard>>& targets) {
    if (targets.empty()) {
        return -1;
    }
    const bool championAmong =
        std::any_of(targets.begin(), targets.end(), [](const auto& target) { return target && isChampion(*target); });
    return championAmong ? 35.0 : 20.0;
}

// Rates hiding by what it would lead to, testing the strongest reasons first: 2 when already
// hidden, 80 times the personality's weight when the unit's goal calls for it now, 35 times the
// weight for an ambush with a target in reach, and 8 otherwise. The unit must have a card, since
// its name and effects are read here.
double AIEffectEvaluator::_scoreStealthAbility(const UnitOnBoard& unit, const GameState& state, Player player,
                                               const AIPersonality& personality, const AIGoalManager& goals) {
    const double weight = personality.strategy.stealthPlanningWeight;
    const std::string& name = unit.card->name;
    if (unit.hasStealth()) {
        AIDecisionLogger::logVerbose([&] { return name + ": already stealthed, skip re-stealth"; });
        return 2.0;
    }
    const AIUnitGoal* goal = goals.getGoal(unit.instanceId);
    if (goal && goal->stealthPhase == StealthApproachPhase::activateStealth) {
        AIDecisionLogger::logVerbose([&] {
            return name +
                   ": stealth approach goal active \u2192 high priority activation (weight: " + formatFixed(weight, 2) +
                   ")";
        });
        return weight * 80.0;
    }
    // An ambusher is recognised by its effects, not by a name: one that triggers at the start of
    // the battle phase on condition that enemies do not see the unit.
    const bool ambush = std::any_of(unit.card->effects.begin(), unit.card->effects.end(), [](const CardEffect& e) {
        return e.trigger == "on_battle_phase_start" && e.effect_condition &&
               e.effect_condition->type == "not_visible_to_enemies";
    });
    if (ambush) {
        const int64_t speed = unit.card->stats ? unit.card->stats->speed.value_or(2) : 2;
        // Counts targets up to three times the speed away, with a speed of 2 when the card gives
        // none. Chebyshev distance is the larger of the two axis differences, so at speed 2 a
        // castle 4 columns and 6 rows off is at 6 and just in reach.
        const int64_t reach = 3 * speed;
        const auto enemies = state.getPlayerUnits(evaluatedOpponent(player));
        const bool viableTarget = std::any_of(enemies.begin(), enemies.end(), [&](const auto& enemy) {
            return enemy->currentHp > 0 && (isChampion(*enemy) || enemy->isCastle()) &&
                   enemy->position.chebyshevDistanceTo(unit.position) <= reach;
        });
        if (viableTarget) {
            AIDecisionLogger::logVerbose(
                [&] { return name + ": has Ambush passive + viable target \u2192 moderate stealth value"; });
            return weight * 35.0;
        }
    }
    AIDecisionLogger::logVerbose([&] { return name + ": stealth with no plan \u2192 low value"; });
    return 8.0;
}

double AIEffectEvaluator::scoreActivatedAbility(const ActivatedAbility& ability, Player player,
                                                const CardEffect& effect, const AIGoalManager& goals,
                                                const AIPersonality* personality, const GameState& state,
                                                const UnitOnBoard& unit) {
    const std::string intent = inferIntent(effect);
    if (!_canAffordAbilityCost(unit, effect, state, player)) {
        return -1;
    }
    const std::optional<std::string> preferWhen = hintText(effect, "prefer_when");
    // Comparing an empty optional with a text gives false, so an effect without this hint passes
    // on.
    if (preferWhen == "never") {
        return -1;
    }
    const PlayerState* side = state.playerStateOrNull(player);
    const int64_t handSize = side ? static_cast<int64_t>(side->hand.size()) : 0;
    const int64_t flow = side ? side->currentFlow : 0;
    const int64_t maxFlow = side ? side->maxFlow : 0;
    // A lambda, so the search for visible enemies runs only in the branches that ask for it.
    const auto enemyInSight = [&] { return !state.getVisibleEnemyUnits(player).empty(); };

    if (intent == "resource") {
        if (ability.effect == "draw_cards") {
            return handSize <= 3 ? 18.0 : handSize <= 5 ? 10.0 : 0.0;
        }
        // Doubling the Flow avoids integer division: 3 of 6 counts as half or less, 3 of 5 does
        // not. Three cards in hand are required as well, so that there is something to spend the
        // Flow on.
        if (flow * 2 <= maxFlow && handSize >= 3) {
            return 15.0;
        }
        if (preferWhen == "low_flow" && flow <= 2 && handSize >= 3) {
            return 20.0;
        }
        return 0.0;
    }
    if (intent == "heal") {
        const auto units = state.getPlayerUnits(player);
        const bool hurt = std::any_of(units.begin(), units.end(), [](const auto& own) {
            // Any one unit below 70% of its printed hit points is enough: 6 of 10 counts as hurt,
            // 7 of 10 does not.
            return static_cast<double>(own->currentHp) < 0.7 * static_cast<double>(printedHp(*own));
        });
        return hurt ? 20.0 : 0.0;
    }
    if (intent == "buff") {
        return 15.0;
    }
    if (intent == "damage") {
        return enemyInSight() ? 15.0 : 0.0;
    }
    if (intent == "debuff") {
        return enemyInSight() ? 18.0 : 0.0;
    }
    if (intent == "summon") {
        if (ability.effect == "summon_token") {
            return enemyInSight() ? 18.0 : 10.0;
        }
        return 12.0;
    }
    if (intent == "stealth") {
        return _scoreStealthAbility(unit, state, player, orDefault(personality), goals);
    }
    if (intent == "detection") {
        const TerritoryConfig& territory = orDefault(personality).territory;
        // The mean of the two awareness values is held between 0.3 and 1.5, so detection scores
        // from 4.5 to 22.5 and never drops to a score that would rule it out.
        const double awareness =
            std::clamp((territory.stealthAwareness + territory.invisibilityAwareness) / 2.0, 0.3, 1.5);
        return awareness * 15.0;
    }
    // Control, utility and any unknown hinted intent end here with a small positive score, which
    // keeps them usable but behind most better-founded choices.
    return 5.0;
}

} // namespace zd
