/*
 * Plays one board unit's turn for the AI as a chain of coroutines. processBattleUnit catches what
 * _playBattleUnit throws; the latter tries the battle ability, then an attack, then a move, and
 * for units that may attack a second try from the new cell. Plain const helpers and choosers score
 * the options from gameManager's state, while the acting coroutines carry them out and report
 * successes through onAction. Members are shared across waits during which the controller may be
 * destroyed, so a LifeGuard is taken before the first wait and tested afterwards, before any
 * member is touched.
 */
#include "animation/animation_queue.h"
#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_effect_evaluator.h"
#include "game/ai/ai_tactics.h"
#include "game/ai_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/core/systems/combat_system.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

constexpr std::string_view kRule = "========================================";

// Returns a reference into the card or the unit, so it lasts only as long as they do; code that
// needs the name across a wait keeps a copy.
const std::string& nameOf(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

// Neither attacked nor tapped.
bool canStillAttack(const UnitOnBoard& unit) { return !unit.hasAttacked && !unit.isTapped; }
// Unlike canStillAttack this also asks for remaining HP, so a unit that died from the outcome of
// its own attack is not sent on a step back.
bool canStillMove(const UnitOnBoard& unit) { return unit.canMove() && unit.currentHp > 0; }

// The caller picks the fallback to suit its sum: 10 where the result divides current HP or threat,
// the target's current HP where missing HP is worked out, so that a unit without stats counts as
// missing nothing.
int64_t cardHpOr(const UnitOnBoard& unit, int64_t fallback) {
    return unit.card && unit.card->stats ? unit.card->stats->hp : fallback;
}

// The first effect with the matching trigger wins; later ones are not looked at. The pointer leads
// into the card's effects list and is valid only while that list is unchanged and alive.
const CardEffect* battleAbilityEffectOf(const UnitOnBoard& unit) {
    if (!unit.card) {
        return nullptr;
    }
    for (const CardEffect& effect : unit.card->effects) {
        if (effect.trigger == "battle_ability") {
            return &effect;
        }
    }
    return nullptr;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

std::string preferenceList(const std::vector<AITargetPreference>& preferences) {
    std::string text = "[";
    for (std::size_t i = 0; i < preferences.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += aiTargetPreferenceName(preferences[i]);
    }
    return text + "]";
}

std::string manifestSuffix(const std::optional<std::string>& manifest) {
    return manifest ? " with " + *manifest : std::string();
}

// What an attack on the target is worth, to weigh a battle ability against: a champion or a
// castle by its kind, any other unit by whether the unit's plain hit kills it and its threat.
int64_t attackEstimate(const UnitOnBoard& unit, const UnitOnBoard& target) {
    if (isChampion(target)) {
        return 180;
    }
    if (target.isCastle()) {
        return 100;
    }
    // The inner min keeps negative defence from raising the hit above atk, and the outer max makes
    // every hit worth at least 1. With atk 5 against def 2 the damage is 3; a target with 3 HP
    // dies, so with threat 4 the estimate is 45 + 12 = 57. With 4 HP it survives and the estimate
    // is 20 + 12 = 32.
    const int64_t damage = std::max<int64_t>(1, std::min(unit.atk - target.def, unit.atk));
    const int64_t threat = target.card ? AICardEvaluator::getThreatLevel(target.card) : 1;
    return (damage < target.currentHp ? 20 : 45) + 3 * threat;
}

} // namespace

// The outer edge of the turn: exceptions stop here, including the runtime errors _playBattleUnit
// throws for a missing unit, card or game state. The failure text is kept in a local, and logging
// it needs a living controller, because the throw may come after a wait that the controller did
// not outlast.
QCoro::Task<void> AIController::processBattleUnit(std::shared_ptr<UnitOnBoard> unit) {
    const LifeGuard guard = m_life.guard();
    std::optional<std::string> failure;
    try {
        co_await _playBattleUnit(std::move(unit));
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    if (failure && guard.isAlive()) {
        _logError("Exception during battle unit processing", *failure);
    }
}

// --- What the battle turn weighs ---
// Worked out in plain functions rather than in the turn itself: what a coroutine holds lives in
// its frame, and the turn's frame, made for every unit on every turn, stays small enough for the
// allocator's quick path.

const CardEffect* AIController::_usableBattleAbility(const UnitOnBoard& acting) const {
    // Null means the ability is out of the question this turn: the unit has none, it has already
    // attacked or is tapped, or the game manager refuses it. It can also be null after all three
    // checks pass, when no effect on the card carries the trigger, so callers must test the
    // pointer.
    if (!BattleAbilitySystem::hasBattleAbility(acting) || !canStillAttack(acting) ||
        !gameManager.canUseBattleAbility(acting).canUse) {
        return nullptr;
    }
    return battleAbilityEffectOf(acting);
}

double AIController::_scoreBattleAbility(const UnitOnBoard& acting, const CardEffect& effect,
                                         const AIPersonality* shaped) const {
    return AIEffectEvaluator::scoreBattleAbility(gameManager.getBattleAbilityTargets(acting), aiPlayer, effect,
                                                 goalManager, shaped, gameManager.getBattleAbilityPlacements(acting),
                                                 *gameManager.gameState, acting);
}

bool AIController::_championCornered(const std::shared_ptr<UnitOnBoard>& acting) const {
    // A champion trades itself for its target only when neither staying nor any cell it may still
    // move to keeps it out of lethal reach.
    if (!isChampion(*acting)) {
        return false;
    }
    // The current cell goes in first, so staying put is weighed along with the moves and the list
    // is never empty, even for a champion that can no longer move.
    std::vector<Position> cells{acting->position};
    if (canStillMove(*acting)) {
        const std::vector<Position> moves = gameManager.getValidMovePositions(acting);
        cells.insert(cells.end(), moves.begin(), moves.end());
    }
    return !AITactics::championCanStayAlive(aiPlayer, *gameManager.gameState, *acting, cells);
}

// Serves both attack attempts. An empty choice, one without a target, means no attack. Only the
// first attempt checks here that the unit can still attack; for the attempt after a move the
// caller has to check that beforehand, as _playBattleUnit does.
AttackChoice AIController::_chooseBattleAttack(const std::shared_ptr<UnitOnBoard>& unit, const AIPersonality* shaped,
                                               bool afterMove) const {
    const std::vector<UnitPtr> targets = gameManager.getValidAttackTargets(unit);
    if (afterMove) {
        _log([&] { return "Attack targets after move: " + std::to_string(targets.size()); });
        if (targets.empty()) {
            _log("No attack targets after move - turn ends");
            return {};
        }
    } else {
        _log([&] { return "Attack targets in range: " + std::to_string(targets.size()); });
        if (targets.empty() || !canStillAttack(*unit)) {
            return {};
        }
    }
    return AITactics::chooseBestAttackWithManifest(*unit, shaped, targets, _championCornered(unit));
}

// Two different outcomes both return no cell, and anyCell tells them apart: false when the unit
// had nowhere to go, true when cells existed but none was chosen. The caller logs a decision to
// stay only in the second case.
std::optional<Position> AIController::_chooseBattleMove(const std::shared_ptr<UnitOnBoard>& unit,
                                                        const AIPersonality* shaped, const ThreatHeatmap* heatmap,
                                                        bool& anyCell) {
    const std::vector<Position> candidates = gameManager.getValidMovePositions(unit);
    _log([&] { return "Valid move positions: " + std::to_string(candidates.size()); });
    anyCell = !candidates.empty();
    if (!anyCell) {
        return std::nullopt;
    }
    const GameState& state = *gameManager.gameState;
    const StrategicStance stance = AITactics::evaluateStrategicStance(aiPlayer, shaped, state);
    std::optional<Position> cell;
    if (config.mode == AIMode::random) {
        // In random mode the unit moves in about 60% of turns and otherwise stays. Only the choice
        // of cell is random: the ability and attack decisions around it do not look at this mode.
        if (random.nextDouble() < 0.6) {
            cell = candidates[static_cast<std::size_t>(random.nextInt(static_cast<int64_t>(candidates.size())))];
            _log([&] { return "Random move: " + cell->toString(); });
        }
    } else {
        cell =
            AITactics::chooseBestMovePosition(aiPlayer, goalManager, heatmap, shaped, candidates, stance, state, *unit);
    }
    return cell;
}

std::optional<Position> AIController::_chooseSupportMove(const std::shared_ptr<UnitOnBoard>& unit,
                                                         const AIPersonality* shaped,
                                                         const ThreatHeatmap* heatmap) const {
    if (!canStillMove(*unit)) {
        return std::nullopt;
    }
    const std::vector<Position> candidates = gameManager.getValidMovePositions(unit);
    if (candidates.empty()) {
        return std::nullopt;
    }
    // The stance is fixed to defensive instead of being evaluated from the state, and random mode
    // has no say here, so a support unit's move is chosen the same way in both.
    return AITactics::chooseBestMovePosition(aiPlayer, goalManager, heatmap, shaped, candidates,
                                             StrategicStance::defensive, *gameManager.gameState, *unit);
}

// Gives 0 when nothing is in reach, so any ability with a positive score then beats attacking. The
// estimate only sets the bar for the ability; which target is really attacked is decided
// separately by _chooseBattleAttack.
int64_t AIController::_bestAttackEstimate(const std::shared_ptr<UnitOnBoard>& unit) const {
    int64_t bestAttack = 0;
    for (const UnitPtr& target : gameManager.getValidAttackTargets(unit)) {
        bestAttack = std::max(bestAttack, attackEstimate(*unit, *target));
    }
    return bestAttack;
}

// Dereferences the card without a check, so it may be called only once the unit is known to have
// one.
void AIController::_logBattleUnitStart(const UnitOnBoard& unit) const {
    const CardModel& card = *unit.card;
    _log([&card] {
        return "Unit role: " + std::string(AIRoleExtension::name(AICardEvaluator::getRole(card))) +
               ", movement: " + std::string(AIMovementStyleExtension::name(AICardEvaluator::getMovementStyle(card)));
    });
    _log([&card] { return "Preferences: " + preferenceList(AICardEvaluator::getTargetPreferences(card)); });
    _log([&unit] {
        return "Position: " + unit.position.toString() + ", canMove: " + boolText(unit.canMove()) +
               ", canAttack: " + boolText(canStillAttack(unit));
    });
}

// Either a used ability or a successful attack ends the turn, apart from a possible step back
// after the attack. A refused ability or attack does not end it: control falls through to the next
// option. After each wait the coroutine returns at once if the controller is gone, touching no
// member on the way out.
QCoro::Task<void> AIController::_playBattleUnit(std::shared_ptr<UnitOnBoard> unit) {
    const LifeGuard guard = m_life.guard();
    if (!unit || !unit->card) {
        throw std::runtime_error("No unit to play");
    }
    // A copy, because the turn logs this name after many waits.
    const std::string name = nameOf(*unit);
    _log(kRule);
    _log([&] { return "BATTLE PHASE - " + name + "'s turn"; });
    _log(kRule);

    // Both modes pass without acting, but still wait first: half a step when skipping, a full step
    // when passive. Nothing follows the wait, so no check of the guard is needed after it.
    if (config.mode == AIMode::skip || config.mode == AIMode::passive) {
        const bool skipping = config.mode == AIMode::skip;
        _log(skipping ? "Skip mode - passing" : "Passive mode - waiting");
        co_await _delay(skipping ? config.stepDelayMs / 2 : config.stepDelayMs);
        co_return;
    }
    if (!gameManager.gameState) {
        throw std::runtime_error("Game not initialized");
    }
    // Held for the whole turn: a personality set meanwhile cannot pull it away.
    const AIPersonalityPtr held = m_personality;
    const AIPersonality* shaped = held ? held.get() : &AIPersonality::sharedDefault();
    _logBattleUnitStart(*unit);
    const ThreatHeatmap* heatmap = threatHeatmap ? &*threatHeatmap : nullptr;

    // --- The battle ability: for a unit that only looks after allies whenever it is worth
    // anything, for any other when it is worth more than the best attack in reach ---
    const bool allyFocused = AITactics::isAllyFocusedSupport(unit->card);
    if (allyFocused) {
        _log("Ally-focused support unit - checking for battle ability first");
    }
    // The effect pointer is used for scoring only, before any wait; _useBattleAbilityAI looks the
    // ability up again for itself.
    if (const CardEffect* effect = _usableBattleAbility(*unit)) {
        const double score = _scoreBattleAbility(*unit, *effect, shaped);
        bool worthIt = false;
        if (allyFocused) {
            _log([&] { return "Support unit ability score: " + formatNumber(score); });
            worthIt = score > 0;
        } else {
            const int64_t bestAttack = _bestAttackEstimate(unit);
            _log([&] {
                return "Battle ability score: " + formatNumber(score) +
                       " vs best attack: " + std::to_string(bestAttack);
            });
            // An ability must strictly beat the best attack: a score of 45 against an estimate of
            // 45 leaves the unit attacking. The two numbers are compared directly, so changing the
            // weights in attackEstimate also changes how often abilities are used.
            worthIt = score > static_cast<double>(bestAttack) && score > 0;
        }
        if (worthIt) {
            // A false result is no error. The ability may have been refused or have found no
            // target, and the unit then goes on to attack or move as if it had not tried.
            const bool used = co_await _useBattleAbilityAI(unit);
            if (!_alive(guard, this)) {
                co_return;
            }
            if (used) {
                // Using the ability counts as the activation step of a stealth goal, so the goal
                // advances, but only if it is waiting at exactly that phase. Ally-focused units
                // are not looked up.
                AIUnitGoal* goal = allyFocused ? nullptr : goalManager.getGoal(unit->instanceId);
                if (goal && goal->stealthPhase == StealthApproachPhase::activateStealth) {
                    goal->advanceStealthPhase();
                    _log([&] { return name + " stealth goal → advancing phase"; });
                }
                _log([&] { return name + " used battle ability - turn complete"; });
                co_return;
            }
        }
    }

    // The cell the unit moves to: for a unit that only looks after allies a careful one (it never
    // attacks), for any other one after the attack, if it did not attack.
    std::optional<Position> cell;
    // One choice and one refusal serve the attack before the move and the one after it.
    AttackChoice choice;
    std::optional<std::string> refusal;
    if (allyFocused) {
        cell = _chooseSupportMove(unit, shaped, heatmap);
    } else {
        // --- The attack, and a step back out of reach after it ---
        choice = _chooseBattleAttack(unit, shaped, false);
        if (choice.target) {
            co_await _delay(config.stepDelayMs);
            if (!_alive(guard, this)) {
                co_return;
            }
            _log([&] { return "ATTACKING " + nameOf(*choice.target) + manifestSuffix(choice.manifest); });
            refusal = co_await _attackWithBattleUnit(unit, choice.target, choice.manifest);
            if (!_alive(guard, this)) {
                co_return;
            }
            if (refusal) {
                _log([&] { return "Attack failed: " + *refusal; });
            } else {
                // The end of the game is tested before the step back, so a unit whose attack won
                // does not try to move on a finished board.
                if (gameManager.gameState->isGameOver()) {
                    _log("Attack ended the game!");
                    co_return;
                }
                if (canStillMove(*unit) && _shouldDisengageAfterAttack(*unit)) {
                    _log([&] { return name + " attempting hit-and-run disengage..."; });
                    co_await _tryDisengageMove(unit);
                    if (!_alive(guard, this)) {
                        co_return;
                    }
                }
                _log([&] { return name + "'s turn complete (attacked)"; });
                co_return;
            }
        }
        // Reached when there was nothing to attack or the attack was refused. A refused attacker
        // can still move and, if it remains untapped and has not attacked, try again from the new
        // cell.
        if (canStillMove(*unit)) {
            bool anyCell = false;
            cell = _chooseBattleMove(unit, shaped, heatmap, anyCell);
            if (anyCell && !cell) {
                _log("Decided not to move");
            }
        }
    }

    // --- The move, and for a unit that may attack an attack from the new cell ---
    if (cell) {
        // An empty success text means success goes unlogged. A refused move returns false, which
        // also rules out the second attack, since that one depends on having changed cells.
        const bool moved = co_await _stepBattleUnit(
            unit, *cell, allyFocused ? "MOVING defensively" : "MOVING",
            "Move failed: ", allyFocused ? std::nullopt : std::optional<std::string_view>("Move successful!"));
        if (!_alive(guard, this)) {
            co_return;
        }
        if (moved && !allyFocused) {
            co_await _waitForAnimations();
            if (!_alive(guard, this)) {
                co_return;
            }
            if (canStillAttack(*unit)) {
                co_await _delay(config.stepDelayMs / 2);
                if (!_alive(guard, this)) {
                    co_return;
                }
                // Targets are queried anew because reach depends on the cell the unit now stands
                // on; the choice made before the move no longer applies. No step back follows this
                // attack, as the move has already been made.
                choice = _chooseBattleAttack(unit, shaped, true);
                if (choice.target) {
                    _log([&] {
                        return "ATTACKING " + nameOf(*choice.target) + " after move" + manifestSuffix(choice.manifest);
                    });
                    refusal = co_await _attackWithBattleUnit(unit, choice.target, choice.manifest);
                    if (!_alive(guard, this)) {
                        co_return;
                    }
                    if (refusal) {
                        _log([&] { return "Attack failed: " + *refusal; });
                    } else if (gameManager.gameState->isGameOver()) {
                        _log("Attack ended the game!");
                        co_return;
                    }
                }
            }
        }
    }
    if (allyFocused) {
        _log([&] { return name + "'s turn complete (ally-focused support)"; });
    } else {
        _log([&] { return name + "'s turn complete"; });
    }
}

// --- Acting ---

QCoro::Task<std::optional<std::string>> AIController::_moveBattleUnit(std::shared_ptr<UnitOnBoard> unit,
                                                                      Position cell) {
    if (onMoveUnitAnimated) {
        // A copy: the walk may outlive a hook that is replaced while it runs.
        const auto walk = onMoveUnitAnimated;
        co_return co_await walk(std::move(unit), cell);
    }
    co_return gameManager.moveUnit(std::move(unit), cell);
}

// One logged and reported step, used for ordinary, defensive and disengaging moves. The texts are
// views held across waits, so callers must pass strings that outlive the call; the present ones
// pass literals. False covers both a refusal and a controller that is gone, so callers test the
// guard before they read anything into it.
QCoro::Task<bool> AIController::_stepBattleUnit(std::shared_ptr<UnitOnBoard> unit, Position cell,
                                                std::string_view moving, std::string_view failed,
                                                std::optional<std::string_view> succeeded) {
    const LifeGuard guard = m_life.guard();
    co_await _delay(config.stepDelayMs / 2);
    if (!_alive(guard, this)) {
        co_return false;
    }
    // Logged before the move, while the unit's position still names the cell it is leaving.
    _log([&] { return std::string(moving) + " from " + unit->position.toString() + " to " + cell.toString(); });
    const std::optional<std::string> refusal = co_await _moveBattleUnit(unit, cell);
    if (!_alive(guard, this)) {
        co_return false;
    }
    if (refusal) {
        _log([&] { return std::string(failed) + *refusal; });
        co_return false;
    }
    if (succeeded) {
        _log(*succeeded);
    }
    // Sent only after the move was accepted, so a refused move is not reported to the listener.
    _sendMove(*unit, cell);
    co_return true;
}

void AIController::_sendMove(const UnitOnBoard& unit, const Position& cell) {
    if (onAction) {
        onAction(GameActionMessage::move(unit.instanceId, cell.row, cell.col));
    }
}

// Empty stands for success, but it is also returned when the controller died during an attack that
// was not refused. Callers therefore have to test the guard before treating an empty result as
// success.
QCoro::Task<std::optional<std::string>> AIController::_attackWithBattleUnit(std::shared_ptr<UnitOnBoard> unit,
                                                                            std::shared_ptr<UnitOnBoard> target,
                                                                            std::optional<std::string> manifest) {
    const LifeGuard guard = m_life.guard();
    std::optional<std::string> refusal = co_await gameManager.attackWithUnitAnimated(unit, target, manifest);
    if (refusal || !_alive(guard, this)) {
        co_return refusal;
    }
    _log("Attack successful!");
    if (goalManager.removeGoal(unit->instanceId)) {
        _log([&] { return nameOf(*unit) + " stealth approach goal completed → cleared"; });
    }
    if (onAction) {
        // The message goes out before the wait for animations, so reporting the attack does not
        // depend on how long they run or on the controller surviving them.
        onAction(GameActionMessage::attack(unit->instanceId, target->instanceId, manifest));
    }
    co_await _waitForAnimations();
    co_return std::nullopt;
}

// Returns at once without a queue. It touches no member after the wait, but the caller may resume
// on a dead controller and must check its own guard before going on.
QCoro::Task<void> AIController::_waitForAnimations() {
    if (animationQueue) {
        co_await animationQueue->waitForAllAnimations();
    }
}

// --- The battle ability ---

QCoro::Task<bool> AIController::_useBattleAbilityAI(std::shared_ptr<UnitOnBoard> unit) {
    const LifeGuard guard = m_life.guard();
    std::optional<std::string> failure;
    bool used = false;
    try {
        const std::optional<BattleAbility> ability =
            unit ? BattleAbilitySystem::getBattleAbility(*unit) : std::optional<BattleAbility>();
        // This raw pointer is read only before the first wait below; a use added after a wait
        // would have to fetch it again.
        PlayerState* own = _ownState();
        if (!ability || own == nullptr) {
            co_return false;
        }
        const std::string& kind = ability->effect;

        CardModelPtr discard;
        if (ability->costType == "discard_card") {
            // The cost is paid only from a hand of two or more, so at least one card is left after
            // the discard.
            if (own->hand.size() < 2) {
                _log("  Cannot afford discard cost (hand too small)");
                co_return false;
            }
            discard = _selectDiscardForAbility(own->hand);
            _log([&] { return "  Discarding " + (discard ? discard->name : std::string()) + " for ability cost"; });
        }

        std::optional<Position> cell;
        std::optional<int64_t> chosenCost;
        if (kind == "heal_target") {
            const UnitPtr target = _selectBestHealTarget(gameManager.getBattleAbilityHealTargets(*unit), unit->owner);
            if (target) {
                const std::string printed =
                    target->card && target->card->stats ? std::to_string(target->card->stats->hp) : "?";
                _log([&] {
                    return "  Heal target: " + nameOf(*target) + " (" + std::to_string(target->currentHp) + "/" +
                           printed + " HP)";
                });
                cell = target->position;
                if (ability->isVariableCost) {
                    // Pay for what the target is missing, no more than the Flow at hand.
                    const int64_t missing = cardHpOr(*target, target->currentHp) - target->currentHp;
                    const int64_t perFlow = std::max<int64_t>(1, ability->scaleEffect.value_or(1));
                    const int64_t low = ability->minCost.value_or(1);
                    // Raising the upper bound to at least the lower one is needed because
                    // std::clamp has undefined behaviour when its bounds are reversed, for
                    // instance with a minimum of 4 and the default maximum of 3.
                    const int64_t high = std::max(low, ability->maxCost.value_or(3));
                    const auto within = [low, high](int64_t amount) { return std::clamp(amount, low, high); };
                    const auto needed =
                        static_cast<int64_t>(std::ceil(static_cast<double>(missing) / static_cast<double>(perFlow)));
                    // Rounding up covers the last missing points. Missing 5 HP at 2 per Flow needs
                    // 3; with bounds 1 to 3 and 2 Flow at hand the cost is min(2, 3) = 2, which
                    // heals 4. A target missing nothing still yields the lower bound, not 0.
                    chosenCost = std::min(within(own->currentFlow), within(needed));
                    _log([&] {
                        return "  Variable cost: " + std::to_string(*chosenCost) + " Flow -> Heal " +
                               std::to_string(perFlow * *chosenCost) + " HP (missing " + std::to_string(missing) +
                               " HP)";
                    });
                }
            }
        } else if (kind == "apply_debuff") {
            if (const UnitPtr target = _selectBestDebuffTarget(gameManager.getBattleAbilityTargets(*unit))) {
                _log([&] { return "  Debuff target: " + nameOf(*target); });
                cell = target->position;
            }
        } else if (kind == "summon_token") {
            const std::vector<Position> placements = gameManager.getBattleAbilityPlacements(*unit);
            if (!placements.empty()) {
                // The first placement offered is taken without scoring. With none the cell stays
                // empty, and the check below still lets the call through, leaving the verdict to
                // the game manager.
                cell = placements.front();
                _log([&] { return "  Summon position: " + cell->toString(); });
            }
        } else if (kind == "line_aoe_damage") {
            cell = _selectBestLineAoeDirection(*unit, *ability);
            if (cell) {
                _log([&] { return "  Flame Wave direction: " + cell->toString(); });
            }
        } else {
            // Any kind without its own chooser takes the first target in the list, whatever its
            // threat or HP.
            const std::vector<UnitPtr> targets = gameManager.getBattleAbilityTargets(*unit);
            if (!targets.empty()) {
                cell = targets.front()->position;
            }
        }

        // A line ability always needs a direction; without one worth taking it is not used.
        const bool needsCell = kind == "line_aoe_damage" || (ability->target && *ability->target != "self");
        // An ability aimed at the unit itself, or one that names no target, goes ahead without a
        // cell.
        if (!cell && kind != "summon_token" && needsCell) {
            _log("  No valid target for battle ability");
            co_return false;
        }

        co_await _delay(config.stepDelayMs);
        if (!_alive(guard, this)) {
            co_return false;
        }
        _log([&] { return "  USING BATTLE ABILITY: " + kind + (cell ? " at " + cell->toString() : std::string()); });
        const std::optional<std::string> refusal =
            co_await gameManager.useBattleAbility(unit, discard, cell, chosenCost);
        if (!_alive(guard, this)) {
            co_return false;
        }
        if (refusal) {
            _log([&] { return "  Battle ability failed: " + *refusal; });
            co_return false;
        }
        _log("  Battle ability used successfully!");
        if (onAction) {
            GameActionFields fields;
            fields.action = std::string(action_kind::battleAbility);
            fields.unitId = unit->instanceId;
            if (cell) {
                fields.position = messagePosition(cell->row, cell->col);
            }
            // The Flow chosen for a variable cost travels in this field. It is empty unless the
            // ability was a heal with such a cost.
            fields.cardIndex = chosenCost;
            // The discarded card travels by id, so the peer discards that very card.
            if (discard) {
                fields.cardId = discard->id;
            }
            onAction(GameActionMessage(std::move(fields)));
        }
        co_await _waitForAnimations();
        used = true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    if (failure && guard.isAlive()) {
        _logError("Exception during battle ability", *failure);
    }
    co_return used && !failure;
}

// --- Choosers ---

std::shared_ptr<UnitOnBoard> AIController::_selectBestHealTarget(const std::vector<UnitPtr>& targets,
                                                                 std::optional<Player> owner) const {
    UnitPtr best;
    double lowest = 0.0;
    for (const UnitPtr& target : targets) {
        if (!target || (owner && target->owner != owner)) {
            continue;
        }
        double ratio = static_cast<double>(target->currentHp) / static_cast<double>(cardHpOr(*target, 10));
        if (ratio >= 0.8) {
            continue;
        }
        if (isChampion(*target)) {
            ratio -= 0.5;
        }
        if (!best || ratio < lowest) {
            best = target;
            lowest = ratio;
        }
    }
    return best;
}

// The first champion in the list wins outright. Otherwise the highest threat is taken, a unit
// without a card counting as 1, and ties keep the earlier one. Null only if the list holds no
// unit.
std::shared_ptr<UnitOnBoard> AIController::_selectBestDebuffTarget(const std::vector<UnitPtr>& targets) const {
    UnitPtr best;
    int64_t highest = 0;
    for (const UnitPtr& target : targets) {
        if (!target) {
            continue;
        }
        if (isChampion(*target)) {
            return target;
        }
        const int64_t threat = target->card ? AICardEvaluator::getThreatLevel(target->card) : 1;
        if (!best || threat > highest) {
            best = target;
            highest = threat;
        }
    }
    return best;
}

// Scores the line in each of the four directions and returns the first cell of the best one, or
// nothing when no line comes out above zero. Equal scores keep the direction tried first. The game
// state must exist, as it is dereferenced unchecked.
std::optional<Position> AIController::_selectBestLineAoeDirection(const UnitOnBoard& unit,
                                                                  const BattleAbility& ability) const {
    const GameState& state = *gameManager.gameState;
    const std::string damageType = ability.lineDamageType();
    const int64_t damage = ability.lineDamage();
    static constexpr std::array<std::pair<int, int>, 4> kDirections = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    double bestScore = -999.0;
    std::optional<Position> best;
    for (const auto& [rowStep, colStep] : kDirections) {
        const Position clicked(unit.position.row + rowStep, unit.position.col + colStep);
        const std::vector<Position> line =
            BattleAbilitySystem::getLineFromClickedPosition(unit, state, ability, clicked);
        if (line.empty()) {
            continue;
        }
        double score = 0.0;
        for (const Position& cell : line) {
            // The lookup can fail in two ways, with no entry for the cell or with an entry holding
            // a null unit, and both count as empty ground.
            const UnitPtr* hit = state.unitsByCell.get(cell);
            if (!hit || !*hit) {
                continue;
            }
            const UnitOnBoard& struck = **hit;
            // The lower bound of 1 keeps high defence from turning a hit into nothing or a
            // negative score: damage 3 against defence 5 still counts as 1.
            const int64_t dealt = std::clamp<int64_t>(damage - struck.getEffectiveManifestDef(damageType), 1, 999);
            const bool kills = dealt >= struck.currentHp;
            if (struck.owner == unit.owner) {
                // Harm to the own side weighs half as much again as harm to the enemy. If 3 damage
                // kills an enemy, that is 30 + 30 = 60; the same 3 on a surviving ally costs 45,
                // so the line nets 15 and is still worth taking. Striking an own champion costs
                // another 100 and sinks it.
                score += -15.0 * static_cast<double>(dealt) - (isChampion(struck) ? 100.0 : 0.0) - (kills ? 60.0 : 0.0);
            } else {
                score += 10.0 * static_cast<double>(dealt) + (isChampion(struck) ? 50.0 : 0.0) + (kills ? 30.0 : 0.0);
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = line.front();
        }
    }
    if (!best || bestScore <= 0) {
        return std::nullopt;
    }
    return best;
}

// --- Hit and run ---

bool AIController::_shouldDisengageAfterAttack(const UnitOnBoard& unit) const {
    if (!unit.card || AICardEvaluator::getMovementStyle(unit.card) != AIMovementStyle::flanking || isChampion(unit) ||
        unit.effectiveMoveWithItems() <= 2) {
        return false;
    }
    // The enemy is the side opposite the unit's owner, not worked out from aiPlayer.
    const Player enemySide = unit.owner == Player::player1 ? Player::player2 : Player::player1;
    int64_t threat = 0;
    int64_t adjacent = 0;
    gameManager.gameState->forEachPlayerUnit(enemySide, [&](const UnitPtr& enemy) {
        if (enemy->currentHp <= 0 || enemy->position.distanceTo(unit.position) > 1) {
            return;
        }
        ++adjacent;
        // A neighbour that cannot declare attacks adds no threat but still counts as adjacent, so
        // it can trigger the retreat on low HP.
        if (enemy->canDeclareAttacks()) {
            threat += calculateBasicAttackDamage(*enemy, unit);
        }
    });
    if (adjacent == 0) {
        return false;
    }
    const int64_t maxHp = cardHpOr(unit, 10);
    const double threatRatio = static_cast<double>(threat) / static_cast<double>(maxHp);
    // With 10 full HP, a threat of 3 gives 0.3 and is enough by itself. A threat of 2 gives 0.2,
    // and the decision then falls to the health check, where 4 HP left (0.4) retreats and 5 HP
    // (0.5) stays.
    if (threatRatio > 0.25) {
        _log([&] {
            return "Disengage check: adjacent threat " + std::to_string(threat) + " / " + std::to_string(maxHp) +
                   " HP = " + std::to_string(static_cast<int64_t>(threatRatio * 100)) + "% — retreating";
        });
        return true;
    }
    const double healthRatio = static_cast<double>(unit.currentHp) / static_cast<double>(maxHp);
    if (healthRatio < 0.5) {
        _log([&] {
            return "Disengage check: low HP (" + std::to_string(static_cast<int64_t>(healthRatio * 100)) + "%) with " +
                   std::to_string(adjacent) + " adjacent enemies — retreating";
        });
        return true;
    }
    return false;
}

// Reports nothing back, because the turn ends after it whether or not the unit got away. The cell
// is picked with the defensive stance whatever the overall position on the board.
QCoro::Task<void> AIController::_tryDisengageMove(std::shared_ptr<UnitOnBoard> unit) {
    const LifeGuard guard = m_life.guard();
    const std::vector<Position> candidates = gameManager.getValidMovePositions(unit);
    if (candidates.empty()) {
        _log("No disengage positions available");
        co_return;
    }
    const AIPersonalityPtr held = m_personality;
    const std::optional<Position> cell =
        AITactics::chooseBestMovePosition(aiPlayer, goalManager, threatHeatmap ? &*threatHeatmap : nullptr,
                                          held ? held.get() : &AIPersonality::sharedDefault(), candidates,
                                          StrategicStance::defensive, *gameManager.gameState, *unit);
    // The chooser may answer with the cell the unit already stands on; that means staying, so no
    // move is attempted.
    if (!cell || *cell == unit->position) {
        _log("No good disengage position found");
        co_return;
    }
    const bool moved =
        co_await _stepBattleUnit(unit, *cell, "DISENGAGING", "Disengage move failed: ", "Disengage successful!");
    if (!_alive(guard, this) || !moved) {
        co_return;
    }
    co_await _waitForAnimations();
}

} // namespace zd
