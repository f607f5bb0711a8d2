/*
 * Chooses which enemy one unit should attack and, when the unit has several attack options, the
 * damage type to use. Target choice narrows the list in stages: it drops the dead, drops targets
 * that would cost a champion its life, takes an enemy champion or a wanted castle outright, and
 * scores what is left. Each forecast picks its damage type through quietManifestChoice, which has
 * to follow the same rule as chooseBestAttackManifest, or the scores would describe a different
 * attack from the one chosen. An empty target means the unit should not attack. Exceptions are
 * logged here and replaced by a simple fallback.
 */
#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_tactics.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/combat_system.h"

#include <algorithm>
#include <exception>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// Printed hit points, not the unit's current maximum, with 10 standing in when there is no card or
// no stats. A unit with bonus hit points can therefore show a health ratio above 1 in
// scoreAttackTarget.
int64_t cardHp(const UnitOnBoard& unit) { return unit.card && unit.card->stats ? unit.card->stats->hp : 10; }

const std::string& cardName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

bool prefers(const std::vector<AITargetPreference>& preferences, AITargetPreference wanted) {
    return std::find(preferences.begin(), preferences.end(), wanted) != preferences.end();
}

// A unit no personality leaves standing: one to remove at once, very threatening or hitting hard.
bool isDangerous(const UnitOnBoard& unit) {
    // A unit without a card can qualify by its attack alone. Both limits are exclusive: threat 7
    // or attack 5 is not enough.
    return (unit.card &&
            (AICardEvaluator::getMustRemove(unit.card) || AICardEvaluator::getThreatLevel(unit.card) > 7)) ||
           unit.atk > 5;
}

// The options in the order the log shows them: highest score first, equal scores as they came.
std::vector<ScoredOption> rankedForLog(std::vector<ScoredOption> options) {
    // Sorts its own by-value copy, so the caller's list keeps its order and the pointer to the
    // best option passed to the logger still points at the right entry.
    std::stable_sort(options.begin(), options.end(),
                     [](const ScoredOption& a, const ScoredOption& b) { return a.score > b.score; });
    return options;
}

// The damage type chooseBestAttackManifest settles on, without its log: the most damage of the
// choices of a unit with several, the earlier of equals; none for a unit with one.
std::optional<std::string> quietManifestChoice(const UnitOnBoard& attacker, const UnitOnBoard& target) {
    if (!hasMultipleAttackOptions(attacker)) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    int64_t bestDamage = 0;
    for (const auto& [manifest, damage] : getAttackDamageOptions(attacker, target)) {
        // Testing for an empty best lets the first option in even when its damage is 0. The strict
        // comparison then keeps the earlier of two equals.
        if (!best || damage > bestDamage) {
            best = manifest;
            bestDamage = damage;
        }
    }
    return best;
}

// The attack as the engine would resolve it: the damage type the computer picks and the one
// attack plan, so that a counter that lands on a killed target without first strike is seen.
CombatResult forecastChosenAttack(const UnitOnBoard& attacker, const UnitOnBoard& target) {
    return forecastAttack(attacker, target, planAttack(attacker, target, quietManifestChoice(attacker, target)));
}

// The fallback after an exception: list order decides, with no scoring. Null entries are skipped,
// and the result is null when nobody is alive.
UnitPtr firstLiving(const std::vector<UnitPtr>& targets) {
    for (const auto& target : targets) {
        if (target && target->currentHp > 0) {
            return target;
        }
    }
    return nullptr;
}

} // namespace

// The target has to be settled first, because the damage of each manifest depends on it. Without a
// target the manifest is left at its default.
AttackChoice AITactics::chooseBestAttackWithManifest(const UnitOnBoard& attacker, const AIPersonality* personality,
                                                     const std::vector<UnitPtr>& targets, bool championCornered) {
    AttackChoice choice;
    choice.target = chooseBestAttackTarget(attacker, personality, targets, championCornered);
    if (choice.target) {
        choice.manifest = chooseBestAttackManifest(attacker, *choice.target);
    }
    return choice;
}

// Returns null when there is nothing to attack or when holding back is better, so callers must
// check the result. A missing personality is replaced by the shared default.
UnitPtr AITactics::chooseBestAttackTarget(const UnitOnBoard& attacker, const AIPersonality* personality,
                                          const std::vector<UnitPtr>& targets, bool championCornered) {
    try {
        if (targets.empty()) {
            return nullptr;
        }
        const AIPersonality& shaped = personality ? *personality : AIPersonality::sharedDefault();
        const TargetingConfig& targeting = shaped.targeting;
        std::vector<UnitPtr> living;
        for (const auto& target : targets) {
            if (target && target->currentHp > 0) {
                living.push_back(target);
            }
        }
        if (living.empty()) {
            return nullptr;
        }

        // A champion never attacks into an answer that kills it while the target lives; a trade
        // that kills both it takes only when nothing else it may do keeps it alive.
        if (isChampion(attacker)) {
            // Returning true drops the target. A champion that survives keeps it; if both would
            // die it stays only when championCornered is set; if only the champion would die it
            // goes, cornered or not.
            std::erase_if(living, [&attacker, championCornered](const UnitPtr& target) {
                const CombatResult forecast = forecastChosenAttack(attacker, *target);
                if (!forecast.attackerDied || (forecast.defenderDied && championCornered)) {
                    return false;
                }
                AIDecisionLogger::log("CHAMPION ATTACK BLOCKED: Attacking " + cardName(*target) +
                                      " would kill our champion!");
                return true;
            });
            if (living.empty()) {
                return nullptr;
            }
        }

        // An enemy champion still in reach is attacked.
        const auto champion =
            std::find_if(living.begin(), living.end(), [](const UnitPtr& t) { return isChampion(*t); });
        // Comes after the filter above, so an attacking champion does not pick an enemy champion
        // whose counter was ruled out. With several in reach, the first in list order is taken.
        if (champion != living.end()) {
            return *champion;
        }

        const auto castle = std::find_if(living.begin(), living.end(), [](const UnitPtr& t) { return t->isCastle(); });
        // Below 0.5 the castle is not skipped; it competes with the other targets in the scoring.
        if (castle != living.end() && targeting.castlePriority >= 0.5) {
            return *castle;
        }

        // A personality set on the champion or the castle keeps its units for them while only
        // harmless units are in reach.
        if ((targeting.championPriority >= 2.0 || targeting.castlePriority >= 2.0) && champion == living.end() &&
            castle == living.end() && targeting.unitPriority < 0.8 &&
            std::none_of(living.begin(), living.end(), [](const UnitPtr& t) { return isDangerous(*t); })) {
            // One dangerous unit in reach is enough to prevent this and send the whole list on to
            // scoring.
            return nullptr;
        }

        std::vector<ScoredOption> options;
        options.reserve(living.size());
        std::size_t best = 0;
        for (std::size_t i = 0; i < living.size(); ++i) {
            // Options are added in step with living, so index i means the same unit in both lists
            // and best can be used on either.
            options.emplace_back(cardName(*living[i]), scoreAttackTarget(attacker, shaped, *living[i]));
            // The strict comparison keeps the earlier target on equal scores. For i = 0 the entry
            // is compared with itself and best stays 0.
            if (options[i].score > options[best].score) {
                best = i;
            }
        }
        // Decided at compile time, so the title and the ranked copy are built only when verbose
        // logging is enabled.
        if constexpr (AIDecisionLogger::verboseEnabled) {
            AIDecisionLogger::logPositionScores(&options[best], "ATTACK TARGET for " + cardName(attacker),
                                                rankedForLog(options));
        } else {
            AIDecisionLogger::logPositionScores(&options[best], {}, {});
        }
        return living[best];
    } catch (const std::exception& error) {
        AIDecisionLogger::logError("Exception choosing attack target", error);
    } catch (...) {
        AIDecisionLogger::logError("Exception choosing attack target", "unknown error");
    }
    // Reached only after an exception. It searches the original list because living belongs to the
    // try block.
    return firstLiving(targets);
}

// Sums named terms into one score. Personality weights scale most of them, while must_remove and
// the role bonuses are flat. The target must have hit points left, since its current hit points
// are a divisor below.
ScoreBreakdown AITactics::scoreAttackTarget(const UnitOnBoard& attacker, const AIPersonality& personality,
                                            const UnitOnBoard& target) {
    const TargetingConfig& targeting = personality.targeting;
    const RiskToleranceConfig& risk = personality.riskTolerance;
    const double protection = personality.strategy.championProtection;
    // Without a card the attacker counts as a plain attacker, and a target without one as threat
    // 1.
    const AIRole role = attacker.card ? AICardEvaluator::getRole(attacker.card) : AIRole::attacker;
    const int64_t threat = target.card ? AICardEvaluator::getThreatLevel(target.card) : 1;

    // The forecast of the attack the engine would resolve: the hit, the kill, and the counter,
    // which lands on a killed target too unless the attacker strikes first.
    const CombatResult forecast = forecastChosenAttack(attacker, target);
    const int64_t damage = forecast.toDefender;
    const bool kill = forecast.defenderDied;
    // Stays empty when no counter lands or the target is a building, which skips all the counter
    // penalties. Lifesteal is included: 5 hit points, 2 healed and 6 taken leave 1, which is under
    // 30% of 5 and so counts as risky.
    std::optional<int64_t> hpAfter;
    if (forecast.toAttacker >= 1 && !isBuilding(target)) {
        hpAfter = attacker.currentHp + forecast.lifesteal - forecast.toAttacker;
    }
    const double ratio = static_cast<double>(target.currentHp) / static_cast<double>(cardHp(target));

    ScoreBreakdown score;
    if (isChampion(target)) {
        const bool striker = role == AIRole::finisher || role == AIRole::attacker;
        score.add("is_champion", (striker ? 200.0 : 160.0) * targeting.championPriority);
    }
    if (target.isCastle()) {
        const bool wantsCastles =
            attacker.card && prefers(AICardEvaluator::getTargetPreferences(*attacker.card), AITargetPreference::castle);
        // When called from chooseBestAttackTarget, castlePriority is below 0.5 here, so this adds
        // less than 60.
        score.add("is_castle", (wantsCastles ? 120.0 : 80.0) * targeting.castlePriority);
    }
    if (kill) {
        score.add("will_kill", 30.0 * targeting.killSecureBonus);
        const int64_t cost = target.card ? target.card->cost : 0;
        // With killSecureBonus 1, killing a unit of cost 4 is worth 30 + 8 = 38.
        score.add("kill_value", static_cast<double>(cost) * 2.0 * targeting.killSecureBonus);
    }
    score.add("threat_level", static_cast<double>(threat) * 3.0 * targeting.highThreatBonus);
    if (target.card && AICardEvaluator::getMustRemove(target.card)) {
        score.add("must_remove", 50.0);
    }
    if (ratio < 0.5) {
        // A target at 3 of 12 hit points has ratio 0.25 and adds 0.75 * 15 = 11.25 at lowHpBonus
        // 1.
        score.add("low_hp_target", (1.0 - ratio) * 15.0 * targeting.lowHpBonus);
    }
    if (hpAfter) {
        const bool ownChampion = isChampion(attacker);
        if (*hpAfter > 0 && static_cast<double>(*hpAfter) < 0.3 * static_cast<double>(attacker.currentHp)) {
            const double stake = ownChampion ? protection * 6.0 + 2.0 : 1.0;
            // A tolerance of 1 cancels the penalty. At tolerance 0.4 an ordinary unit loses 9, and
            // a champion with protection 0.5 loses five times that, 45.
            score.add("risky_counter", (1.0 - risk.counterAttackTolerance) * -15.0 * stake);
        }
        if (*hpAfter <= 0 && !ownChampion) {
            // The base halves once the threshold passes 0.5, so the penalty jumps there: 0.5 gives
            // -20, while 0.6 gives -8.
            const double base = risk.suicideAttackThreshold > 0.5 ? -20.0 : -40.0;
            score.add("suicide_attack", base * (1.0 - risk.suicideAttackThreshold));
        }
        if (*hpAfter <= 0 && ownChampion) {
            // Costs 600 even at protection 0, and 1000 at protection 0.5, to outweigh the ordinary
            // bonuses.
            score.add("champion_suicide_attack", -1000.0 * (protection * 0.8 + 0.6));
        }
    }
    // Comes on top of low_hp_target, whose limit of 0.5 is already met here.
    if (ratio < 0.4 && role == AIRole::finisher) {
        score.add("finisher_low_hp", 10.0);
    }
    if (threat > 6 && role == AIRole::control) {
        score.add("control_high_threat", 10.0);
    }
    if (target.card && AICardEvaluator::getRole(target.card) == AIRole::support && !isChampion(target) &&
        !isBuilding(target)) {
        score.add("target_support", 8.0);
    }
    // Measured against current hit points, so the same hit counts for more on a weakened target: 3
    // damage against 4 hit points adds 3.75.
    score.add("damage_efficiency", static_cast<double>(damage) / static_cast<double>(target.currentHp) * 5.0);
    if (!isChampion(target) && !target.isCastle() && !isBuilding(target)) {
        score.add("unit_priority", targeting.unitPriority * 5.0);
    }
    return score;
}

// An empty result means that there is no choice to make or that an exception was logged. Any
// change to how the winner is picked must also be made in quietManifestChoice.
std::optional<std::string> AITactics::chooseBestAttackManifest(const UnitOnBoard& attacker, const UnitOnBoard& target) {
    try {
        if (!hasMultipleAttackOptions(attacker)) {
            return std::nullopt;
        }
        const StatMap options = getAttackDamageOptions(attacker, target);
        if (options.empty()) {
            return std::nullopt;
        }
        if (options.size() == 1) {
            return options.begin()->first;
        }
        std::vector<ScoredOption> scored;
        std::optional<std::string> best;
        int64_t bestDamage = 0;
        std::size_t bestIndex = 0;
        for (const auto& [manifest, damage] : options) {
            if (!best || damage > bestDamage) {
                best = manifest;
                bestDamage = damage;
                // Taken before the entry is appended below, so the current size is the index that
                // entry will get.
                bestIndex = scored.size();
            }
            ScoreBreakdown terms;
            terms.add("damage", static_cast<double>(damage) * 10.0);
            // The bonus affects the logged score, not the choice, which goes by damage alone. The
            // two agree because both rise with damage: against 4 hit points, 3 damage scores 30
            // and 5 damage scores 70.
            if (damage >= target.currentHp) {
                terms.add("kill_bonus", 20.0);
            }
            scored.emplace_back(manifest + " (dmg: " + std::to_string(damage) + ")", terms);
        }
        if constexpr (AIDecisionLogger::verboseEnabled) {
            AIDecisionLogger::logPositionScores(
                &scored[bestIndex], "MANIFEST SELECTION for " + cardName(attacker) + " vs " + cardName(target),
                rankedForLog(scored));
        } else {
            AIDecisionLogger::logPositionScores(&scored[bestIndex], {}, {});
        }
        return best;
    } catch (const std::exception& error) {
        AIDecisionLogger::logError("Exception choosing attack manifest", error);
    } catch (...) {
        AIDecisionLogger::logError("Exception choosing attack manifest", "unknown error");
    }
    // After an exception the chosen target still stands; it just comes without a damage type.
    return std::nullopt;
}

} // namespace zd
