/*
 * Runs the computer side's main phase as a chain of coroutines. processTurn refuses overlapping
 * calls and contains exceptions, _playTurn rebuilds the threat map and writes the log header, and
 * _processMainPhaseActions updates the goals and then awaits the steps one by one, activated
 * abilities last. While one of these coroutines waits, the controller or its match can go away, so
 * each keeps a LifeGuard and asks _alive() before it touches members again. The decisions share
 * the configuration, the personality, the goal manager and the controller's own random source.
 */
#include "game/ai_controller.h"

#include "animation/animation_config.h"
#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_effect_evaluator.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/async.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace zd {

namespace {

std::string qualifiedPlayer(Player player) { return "Player." + std::string(toString(player)); }

std::string qualifiedMode(AIMode mode) { return "AIMode." + std::string(toString(mode)); }

std::string nameAndId(const AIPersonality& personality) {
    return personality.character.name + " (" + personality.id + ")";
}

// The card effects that are activated abilities, in card order: the i-th belongs to ability i.
std::vector<const CardEffect*> activatedEffectsOf(const UnitOnBoard& unit) {
    // The pointers lead into unit.card->effects, so they hold only while that card and its effect
    // list stay as they are. With the triggers on_play, activated_ability, activated_ability the
    // list has two entries, and ability 0 pairs with the card's second effect. A unit without a
    // card yields an empty list.
    std::vector<const CardEffect*> effects;
    if (unit.card) {
        for (const CardEffect& effect : unit.card->effects) {
            if (effect.trigger == "activated_ability") {
                effects.push_back(&effect);
            }
        }
    }
    return effects;
}

// The smallest hand that may pay an ability's discard cost.
constexpr std::size_t kMinHandForDiscard = 3;

} // namespace

AIController::AIController(Player player, GameManager& manager, SeededRandom random, AIConfig config,
                           AIPersonalityPtr personality)
    : aiPlayer(player), gameManager(manager), random(std::move(random)), config(config),
      m_personality(std::move(personality)) {
    // Plain config is the parameter inside this constructor, so the member needs this->. The
    // replacement comes before the log lines below, which therefore report the mode that will
    // really be played.
    if (m_personality) {
        this->config = m_personality->toAIConfig();
    }
    _log([&] {
        return "Created AIController for " + qualifiedPlayer(aiPlayer) +
               " with mode: " + qualifiedMode(this->config.mode);
    });
    if (m_personality) {
        _log([&] { return "  Personality: " + nameAndId(*m_personality); });
    }
}

AIController::~AIController() = default;

SeededRandom AIController::randomFor(std::optional<uint32_t> matchSeed, Player side) {
    if (!matchSeed) {
        return SeededRandom::unseeded();
    }
    // A fixed odd multiplier spreads neighbouring seeds apart; the side keeps the two computer
    // players of one match from rolling alike.
    const uint32_t sideIndex = static_cast<uint32_t>(side) + 1;
    // The products wrap at 32 bits, and multiplication binds tighter than ^. For seed 1, side
    // index 1 gives 0x9E3779B1 ^ 0x9E3779B9 = 0x00000008, while side index 2 gives 0x9E3779B1 ^
    // 0x3C6EF372 = 0xA2598AC3. Changing either constant changes how every seeded match between
    // computers plays out.
    return SeededRandom(*matchSeed * 2654435761u ^ sideIndex * 0x9E3779B9u);
}

// The result refers to the stored personality when there is one, so a caller should not hold on to
// it across setPersonality, which replaces that pointer.
const AIPersonality& AIController::personality() const {
    return m_personality ? *m_personality : AIPersonality::sharedDefault();
}

// Passing null drops the stored personality but leaves config as it was: decisions then follow the
// built-in default while the mode and delays stay those of the previous setting.
void AIController::setPersonality(AIPersonalityPtr personality) {
    m_personality = std::move(personality);
    if (m_personality) {
        config = m_personality->toAIConfig();
        _log([&] { return "Personality set to: " + nameAndId(*m_personality); });
    }
}

// Null entries are skipped. White cards costing 3 and 1 with a black card costing 5 give 3 + 1 - 5
// = -1, so a negative score means that black outweighs white.
int64_t AIController::calculateKarmaScore(const std::vector<CardModelPtr>& cards) {
    int64_t score = 0;
    for (const auto& card : cards) {
        if (!card) {
            continue;
        }
        if (card->karma == "white") {
            score += card->cost;
        } else if (card->karma == "black") {
            score -= card->cost;
        }
    }
    return score;
}

int64_t AIController::scaledDelayMs(int64_t ms) {
    return ms <= 0 ? 0 : AnimationConfig::instance().getScaledDuration(ms);
}

// --- Log and pauses ---

void AIController::_log(std::string_view line) const { AIDecisionLogger::log(line); }

bool AIController::_logListening() { return AIDecisionLogger::listening(); }

void AIController::_logError(std::string_view context, const std::exception& error) const {
    AIDecisionLogger::logError(context, error);
}

void AIController::_logError(std::string_view context, std::string_view error) const {
    AIDecisionLogger::logError(context, error);
}

Pause AIController::_delay(int64_t ms) {
    const int64_t scaled = scaledDelayMs(ms);
    // Tested after scaling, so a positive base time that scales down to 0 also goes without a
    // wait.
    if (scaled <= 0) {
        return Pause::none();
    }
    return _sleep(scaled);
}

Pause AIController::_sleep(int64_t scaledMs) { return pause(scaledMs, m_life.guard()); }

bool AIController::_alive(const LifeGuard& guard, const AIController* self) {
    // The && stops at a dead guard, so self is dereferenced only while the controller exists. The
    // gameManager reference must still be valid at that point, which requires the manager to
    // outlive the controller.
    return guard.isAlive() && self->gameManager.gameState != nullptr;
}

CardModelPtr AIController::_selectDiscardForAbility(const std::vector<CardModelPtr>& hand) const {
    CardModelPtr chosen;
    int64_t lowest = 0;
    for (const CardModelPtr& card : hand) {
        if (!card) {
            continue;
        }
        const int64_t priority = AICardEvaluator::getPriority(*card);
        // The first card is taken through !chosen, so the starting 0 in lowest is not compared
        // with anything. The strict < then keeps the earlier of equals: priorities 4, 2, 2 choose
        // the second card. A hand holding nothing but null entries gives null, as an empty one
        // does.
        if (!chosen || priority < lowest) {
            chosen = card;
            lowest = priority;
        }
    }
    return chosen;
}

PlayerState* AIController::_ownState() const {
    return gameManager.gameState ? gameManager.gameState->playerStateOrNull(aiPlayer) : nullptr;
}

// --- The turn ---

QCoro::Task<void> AIController::processTurn() {
    // No co_await lies between this test and setting the flag, so a second call cannot slip in
    // between. The refused call returns before ProcessingReset is constructed and so leaves the
    // running turn's flag alone.
    if (m_isProcessing) {
        _log("processTurn called but already processing - skipping");
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    m_isProcessing = true;
    unitsSummonedThisTurn = 0;
    // Clears the flag however the turn ends, even when logging an error throws; not when the
    // controller itself has gone.
    struct ProcessingReset {
        AIController* self;
        LifeGuard guard;
        ~ProcessingReset() {
            if (guard.isAlive()) {
                self->m_isProcessing = false;
                self->_log("Processing flag reset to false");
            }
        }
    } reset{this, guard};

    try {
        co_await _playTurn();
    } catch (const std::exception& error) {
        // Logging goes through a member function, so an error that surfaces after the controller
        // has gone is swallowed without a line.
        if (guard.isAlive()) {
            _logError("Exception during processTurn", error);
        }
    } catch (...) {
        // The handlers inside the main phase and the ability step catch only std::exception;
        // anything else thrown there ends up here.
        if (guard.isAlive()) {
            _logError("Exception during processTurn", "unknown exception");
        }
    }
}

QCoro::Task<void> AIController::_playTurn() {
    const LifeGuard guard = m_life.guard();
    // state and own are raw pointers into the current match. They are used only before the first
    // co_await of this function, since the match may have gone after a wait.
    const GameState* state = gameManager.gameState.get();
    const PlayerState* own = _ownState();
    if (state == nullptr || own == nullptr) {
        throw std::runtime_error("Game not initialized");
    }
    // Created on the first turn and kept, so that later turns can reuse its storage. The maps are
    // rebuilt before the mode is looked at, hence also for the skip and passive modes.
    if (!threatHeatmap) {
        threatHeatmap.emplace();
    }
    threatHeatmap->recompute(state->boardSquareSize(), aiPlayer, personality(), *state);

    const int64_t turn = state->turnNumber;
    AIDecisionLogger::logTurnStart(own->currentFlow, state->cycleNumber(), static_cast<int64_t>(own->hand.size()),
                                   own->maxFlow, toString(config.mode), aiPlayer, turn,
                                   static_cast<int64_t>(state->getPlayerUnits(aiPlayer).size()));
    if (m_personality) {
        _log([&] { return "Personality: " + m_personality->character.name; });
        _log([&] { return "  Aggression: " + formatNumber(m_personality->strategy.aggressionLevel); });
        _log([&] { return "  Champion Priority: " + formatNumber(m_personality->targeting.championPriority); });
        _log([&] {
            return "  Timing: " + std::string(toString(m_personality->timing.getPhaseForTurn(turn))) + " game";
        });
    }

    // Skip ends the turn here, without a goal update or a turn-end line. Passive mode is handled
    // inside the main phase and returns to the closing pause below: with a stepDelayMs of 800,
    // skip waits 800 and passive 800 + 400 = 1200, before scaling.
    if (config.mode == AIMode::skip) {
        _log("Skip mode - doing nothing");
        co_await _delay(config.stepDelayMs);
        if (!_alive(guard, this)) {
            co_return;
        }
        _log("Skip mode complete");
        co_return;
    }

    co_await _processMainPhaseActions();
    if (!_alive(guard, this)) {
        co_return;
    }
    co_await _delay(config.stepDelayMs / 2);
    if (!_alive(guard, this)) {
        co_return;
    }
    AIDecisionLogger::logTurnEnd();
}

QCoro::Task<void> AIController::_processMainPhaseActions() {
    const LifeGuard guard = m_life.guard();
    AIDecisionLogger::logPhaseStart("Main Phase Actions");
    try {
        if (config.mode == AIMode::passive) {
            _log("Passive mode - doing nothing");
            co_await _delay(config.stepDelayMs);
            co_return;
        }
        PlayerState* own = _ownState();
        if (own == nullptr) {
            throw std::runtime_error("Game not initialized");
        }
        // Must precede the steps, because scores such as those of the activated abilities are
        // taken against goalManager.
        _updateGoals();
        AIDecisionLogger::logHandContents(own->hand);

        // Called outside the table below because it takes no PlayerState and so does not fit the
        // Step type.
        co_await _tryDemolishWalls();
        if (!_alive(guard, this)) {
            co_return;
        }
        using Step = QCoro::Task<void> (AIController::*)(PlayerState&);
        // The row order is the order of play. Calls through these member pointers still dispatch
        // virtually, so a subclass's override of a step is the one that runs. Keep the 6 equal to
        // the number of rows: a larger size would add a null step that the loop would try to call.
        static constexpr std::array<std::pair<std::string_view, Step>, 6> kSteps = {{
            {"Summon Phase", &AIController::_trySummonUnits},
            {"Spell Phase", &AIController::_tryCastSpells},
            {"Item Phase", &AIController::_tryPlayItems},
            {"Trap Phase", &AIController::_tryPlaceTraps},
            {"Socket Phase", &AIController::_trySocketCards},
            {"Activated Ability Phase", &AIController::_tryActivatedAbilities},
        }};
        for (const auto& [name, step] : kSteps) {
            AIDecisionLogger::logPhaseStart(name);
            co_await (this->*step)(*own);
            if (!_alive(guard, this)) {
                co_return;
            }
        }
        AIDecisionLogger::logPhaseEnd();
    } catch (const std::exception& error) {
        // An exception that escapes a step drops the steps after it, but _playTurn still goes on
        // to its closing pause and turn-end line.
        if (guard.isAlive()) {
            _logError("Exception during main phase actions", error);
        }
    }
}

// Dereferences gameState unchecked, so a match must exist; the main phase has made sure of that
// through _ownState() just before calling.
void AIController::_updateGoals() { goalManager.updateGoals(aiPlayer, personality(), *gameManager.gameState); }

// --- Activated abilities ---

QCoro::Task<void> AIController::_tryActivatedAbilities(PlayerState&) {
    const LifeGuard guard = m_life.guard();
    try {
        const GameState& state = *gameManager.gameState;
        // Asked again here because the steps before this one may have ended the game.
        if (state.isGameOver()) {
            _log("Game is over - skipping activated ability phase");
            co_return;
        }
        // A copy of the list, holding the units by shared pointer: abilities may summon or remove
        // units while the loop waits, and that neither upsets the iteration nor gives a fresh
        // token a turn in this pass.
        const std::vector<std::shared_ptr<UnitOnBoard>> units = state.getPlayerUnits(aiPlayer);
        _log([&] { return "Checking " + std::to_string(units.size()) + " units for activated abilities"; });
        for (const auto& unit : units) {
            // Most units have none: their turn here costs the one look.
            std::vector<ActivatedAbility> abilities = gameManager.getUnitActivatedAbilities(unit);
            if (abilities.empty()) {
                continue;
            }
            co_await _useAbilitiesOf(unit, std::move(abilities), guard);
            if (!_alive(guard, this)) {
                co_return;
            }
        }
        _log("Activated ability phase complete");
    } catch (const std::exception& error) {
        if (guard.isAlive()) {
            _logError("Exception during activated ability phase", error);
        }
    }
}

// The parameters are taken by value because a coroutine keeps those in its own frame, where they
// last across the pauses whatever happens to the caller's objects.
QCoro::Task<void> AIController::_useAbilitiesOf(std::shared_ptr<UnitOnBoard> unit,
                                                std::vector<ActivatedAbility> abilities, LifeGuard guard) {
    const std::string name = unit->card ? unit->card->name : unit->instanceId;
    _log([&] { return name + " has " + std::to_string(abilities.size()) + " activated abilities"; });
    const std::vector<const CardEffect*> effects = activatedEffectsOf(*unit);

    for (std::size_t index = 0; index < abilities.size(); ++index) {
        const ActivatedAbility& ability = abilities[index];
        const auto slot = static_cast<int64_t>(index);
        const std::string prefix = "  Ability " + std::to_string(index);
        const GameState& state = *gameManager.gameState;
        // Asked anew for each ability, since using the previous one may have changed the match.
        // The same index serves as the slot here, in the placement query and in the final call, so
        // the order of abilities must not be altered.
        const AbilityCheckResult check =
            gameManager.activatedAbilitySystem.canUseAbility(*unit, slot, state, state.phase);
        if (!check.canUse) {
            _log([&] { return prefix + " (" + ability.effect + ") cannot be used: " + check.reason.value_or(""); });
            continue;
        }
        // Guards the effects[index] read below. With two listed abilities but one matching effect,
        // index 0 is scored and index 1 is skipped; a unit without a card has all its abilities
        // skipped.
        if (index >= effects.size()) {
            _log([&] { return prefix + " has no matching CardEffect, skipping"; });
            continue;
        }
        const double score = AIEffectEvaluator::scoreActivatedAbility(ability, aiPlayer, *effects[index], goalManager,
                                                                      &personality(), state, *unit);
        _log([&] { return prefix + " (" + ability.effect + ") score: " + formatNumber(score); });
        if (score <= 0) {
            _log("  -> Not worth using");
            continue;
        }

        CardModelPtr discard;
        if (!ability.costs.empty() && ability.costs.front().type == AbilityCostType::discardCard) {
            const PlayerState* own = _ownState();
            const std::size_t handSize = own ? own->hand.size() : 0;
            // A hand of 3 may pay and keeps 2 cards, while a hand of 2 may not. A missing own
            // state counts as an empty hand, so own is not null once this test has passed.
            if (handSize < kMinHandForDiscard) {
                _log([&] { return "  -> Would discard, but hand too small (" + std::to_string(handSize) + ")"; });
                continue;
            }
            discard = _selectDiscardForAbility(own->hand);
            _log([&] { return "  -> Discarding " + (discard ? discard->name : std::string()) + " for cost"; });
        }

        // The discard is already chosen, but nothing has been spent yet: leaving after this pause
        // gives up the ability without having paid for it.
        co_await _delay(config.stepDelayMs / 2);
        if (!_alive(guard, this)) {
            co_return;
        }
        _log([&] { return "  -> USING activated ability: " + ability.effect; });

        std::optional<Position> placement;
        std::optional<std::string> refusal;
        if (ability.effect == "summon_token") {
            // Queried after the pause, so the cells fit the board as it is at the moment of use.
            const std::vector<Position> placements = gameManager.getValidActivatedAbilityPlacements(unit, slot);
            // _selectBestTokenPlacement needs at least one cell, as it takes the front of the list
            // or draws an index below its size.
            if (placements.empty()) {
                _log("  -> No valid placement positions");
                continue;
            }
            placement = _selectBestTokenPlacement(placements);
            _log([&] { return "  -> Selected placement: " + placement->toString(); });
            refusal = gameManager.useActivatedAbilityWithPlacement(unit, slot, *placement, discard);
        } else {
            refusal = gameManager.useActivatedAbility(unit, slot, discard);
        }
        // A set value is the reason for failure and an empty one means success. A refused ability
        // sends no message, so the peer hears only of actions that were carried out.
        if (refusal) {
            _log([&] { return "  -> Failed: " + *refusal; });
            continue;
        }
        _log("  -> SUCCESS! Activated ability used");
        if (onAction) {
            GameActionFields fields;
            fields.action = std::string(action_kind::activateAbility);
            fields.unitId = unit->instanceId;
            fields.slotIndex = slot;
            // Position and card id are filled in only when the ability used them; the receiver can
            // tell a plain activation from one with a token or a discard by their absence.
            if (placement) {
                fields.position = messagePosition(placement->row, placement->col);
            }
            if (discard) {
                fields.cardId = discard->id;
            }
            onAction(GameActionMessage(std::move(fields)));
        }
    }
}

Position AIController::_selectBestTokenPlacement(const std::vector<Position>& placements) {
    const Player opponent = aiPlayer == Player::player1 ? Player::player2 : Player::player1;
    const std::vector<std::shared_ptr<UnitOnBoard>> enemies = gameManager.gameState->getPlayerUnits(opponent);
    if (enemies.empty()) {
        // The random source is drawn from only in this branch, so whether the enemy has units
        // affects the later rolls of a seeded match.
        return placements[static_cast<std::size_t>(random.nextInt(static_cast<int64_t>(placements.size())))];
    }
    Position best = placements.front();
    // Stands for a distance greater than any on the board; if no enemy were nearer than this, the
    // first cell would stay chosen.
    int bestDistance = 999;
    for (const Position& cell : placements) {
        for (const auto& enemy : enemies) {
            // With cells (2,2) and (4,4) and an enemy at (5,4), the distances are 3 + 2 = 5 and 1
            // + 0 = 1, so (4,4) wins. The strict comparison below keeps the earlier cell on a tie.
            const int distance = std::abs(cell.row - enemy->position.row) + std::abs(cell.col - enemy->position.col);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = cell;
            }
        }
    }
    return best;
}

} // namespace zd
