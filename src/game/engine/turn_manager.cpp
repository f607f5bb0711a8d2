/*
 * Drives a match turn by turn as one long coroutine: each active player's draw, standby, main and
 * end phases, then a battle phase shared by the sides' units, then the clean-up. processTurn loops
 * until the state's phase is gameOver; processBattlePhaseOnly plays a single prepared battle.
 * Where a person must choose, a step parks on a Signal that endMainPhase, completeBattleAction or
 * the closing of a response window completes. A guard tied to the run is tested after awaits, so
 * reset or destruction stops old steps. setGameState must come first, since the phases do nothing
 * without a state.
 */
#include "game/engine/turn_manager.h"

#include "game/game_state.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace zd {

namespace {

const std::string kGameReset = "Game reset";

std::string num(int64_t value) { return std::to_string(value); }

std::string flagText(bool value) { return value ? "true" : "false"; }

std::string side(Player player) { return std::string(toString(player)); }

// Returns a reference into the unit's card, so the caller must keep the unit alive while using it.
const std::string& turnUnitName(const UnitOnBoard& unit) { return unit.card->name; }

} // namespace

// Takes over the response manager's callbacks. The log callback looks at onLog when a line
// arrives, so a listener set after construction still gets the lines.
TurnManager::TurnManager(ResponseManager& responseManager) : responseManager(responseManager) {
    responseManager.onWindowOpened = [this](const ResponseWindowPtr& window) { _handleResponseWindowOpened(window); };
    responseManager.onWindowClosed = [this]() { _handleResponseWindowClosed(); };
    responseManager.onLog = [this](const std::string& line) {
        if (onLog) {
            onLog(line);
        }
    };
}

// The response manager must look at the same state as the turn loop, so both pointers change
// together. Missed draws belong to one match and start again from 0.
void TurnManager::setGameState(GameState* state) {
    gameState = state;
    responseManager.gameState = state;
    m_missedDraws.clear();
}

int64_t TurnManager::missedDraws(Player player) const {
    const auto found = m_missedDraws.find(player);
    return found == m_missedDraws.end() ? 0 : found->second;
}

void TurnManager::_log(const std::string& line) const {
    if (onLog) {
        onLog(line);
    }
}

std::string TurnManager::_playerName(Player player) const {
    if (!gameState) {
        return side(player);
    }
    const PlayerState* state = gameState->playerStateOrNull(player);
    return state ? state->name : side(player);
}

// Throws once the run that took the guard is over, which unwinds the nested phase tasks up to the
// loop that began the run. The guard must be taken before the await: one taken after it would
// belong to whatever run is current then.
void TurnManager::_checkRun(const LifeGuard& run) {
    // Reads only the guard: when the run is over, this manager may be gone already.
    if (!run) {
        throw TurnInterrupted(kGameReset);
    }
}

TurnManager::RunPause TurnManager::_pause(int64_t ms) {
    LifeGuard run = _run.guard();
    Pause wait = pause(ms, run);
    return RunPause(std::move(wait), std::move(run));
}

// Parks the caller until the signal in the slot is completed. The slot is filled before announce
// runs, so an answer given from within announce finds this wait's signal. The local copy is needed
// because _interruptRun empties the slot while this step is still suspended.
QCoro::Task<void> TurnManager::_waitOn(std::optional<Signal>& slot, std::function<void()> announce) {
    const LifeGuard run = _run.guard();
    slot.emplace();
    Signal signal = *slot;
    if (announce) {
        announce();
    }
    co_await signal;
    _checkRun(run);
}

// --- The game-turn loop ---

QCoro::Task<void> TurnManager::processTurn() {
    // A second call while a run is going is ignored, so at most one loop works on the state.
    if (!gameState || isProcessingTurn || gameState->phase == GamePhase::gameOver) {
        co_return;
    }
    isProcessingTurn = true;
    const LifeGuard run = _beginRun(RunKind::turnLoop);
    try {
        while (gameState && gameState->phase != GamePhase::gameOver) {
            if (!isProcessingTurn) {
                break;
            }
            co_await _checkForZerithShift();
            _checkRun(run);
            if (onBattleTriggerTurnStart) {
                onBattleTriggerTurnStart(gameState->turnNumber, Player::player1);
            }
            const bool sun = gameState->isSunPhase();
            std::vector<Player> players = gameState->activePlayers();
            // With two players the sun order is player 1, player 2, and the moon order player 2,
            // player 1.
            if (!sun) {
                std::reverse(players.begin(), players.end());
            }
            bool over = false;
            for (size_t i = 0; i < players.size(); ++i) {
                const Player player = players[i];
                // Entering at the main phase of a moon turn: player 2 comes up first, player 1 is
                // still ahead in the list, so player 2 is skipped and player 1 then takes the
                // entry. In a sun turn player 1 takes it at once and player 2 plays a full turn.
                if (_firstTurnEntry && player != Player::player1 &&
                    std::find(players.begin() + static_cast<std::ptrdiff_t>(i), players.end(), Player::player1) !=
                        players.end()) {
                    // A match set up mid-turn: this side's part of the turn came before its start.
                    continue;
                }
                gameState->currentPlayer = player;
                std::string label = "ZERITH";
                // The label follows the place in the order, not the player: the first is SOLAR
                // under the sun and LUNAR under the moon, the second the reverse, and a later
                // place keeps ZERITH.
                if (i == 0) {
                    label = sun ? "SOLAR" : "LUNAR";
                } else if (i == 1) {
                    label = sun ? "LUNAR" : "SOLAR";
                }
                const PlayerState* state = gameState->playerStateOrNull(player);
                if (!state) {
                    throw TurnInterrupted("No PlayerState for " + side(player));
                }
                const std::string suffix =
                    i == 0 ? std::string(" (goes first in ") + (sun ? "Sun" : "Moon") + " Phase)" : std::string();
                _log("=== " + label + " TURN: " + state->name + suffix + " ===");
                co_await _processPlayerTurnPhases(player);
                _checkRun(run);
                // Game over is carried by the phase field, and entering another phase would
                // overwrite it. That is why the loop looks after each step, here and below, before
                // it starts the next.
                if (gameState->phase == GamePhase::gameOver) {
                    over = true;
                    break;
                }
            }
            if (over) {
                break;
            }
            co_await _processPreCombatPhase();
            _checkRun(run);
            if (gameState->phase == GamePhase::gameOver) {
                break;
            }
            co_await processSharedBattlePhase();
            _checkRun(run);
            if (gameState->phase == GamePhase::gameOver) {
                break;
            }
            co_await processPostCombatPhase();
            _checkRun(run);
            if (gameState->phase == GamePhase::gameOver) {
                break;
            }
            // The turn number rises after the last phase, so the phases of a cycle share one
            // number: cycle 3 logs as complete and the state then stands at 4.
            const int64_t ended = gameState->turnNumber;
            gameState->turnNumber += 1;
            _log("=== Zerith Cycle " + num(ended) + " Complete ===");
        }
        // Covers a match that ended by a phase change made elsewhere. After _checkGameOver the
        // listener hears of the end a second time, so it must bear a repeat.
        if (gameState && gameState->phase == GamePhase::gameOver && onPhaseChanged) {
            onPhaseChanged(GamePhase::gameOver);
        }
    } catch (const TurnInterrupted& interruption) {
        // A run that was ended (reset, a new run, the manager gone) ends quietly: reset has said
        // so already, and this manager may be gone.
        if (run) {
            logLine(std::string("[TurnManager] Turn processing interrupted: ") + interruption.what());
            _endOfRun();
        }
        co_return;
    } catch (...) {
        // Other exceptions go on to the caller, but the flag is cleared first, or processTurn
        // would ignore later calls. A run that is over leaves the flag alone, as a newer run may
        // own it.
        if (run) {
            _endOfRun();
        }
        throw;
    }
    if (run) {
        _endOfRun();
    }
}

QCoro::Task<void> TurnManager::_checkForZerithShift() {
    if (!gameState) {
        co_return;
    }
    const bool sun = gameState->isSunPhase();
    // With no earlier phase on record the first turn counts as a shift, so the bonuses and vision
    // are computed at the start of a match as well.
    if (_lastSunPhase && *_lastSunPhase == sun) {
        co_return;
    }
    _lastSunPhase = sun;
    _log(std::string("=== ZERITH SHIFT: ") + (sun ? "Sun" : "Moon") + " Phase begins! ===");
    gameState->recalculateAllUnitBonuses();
    gameState->calculateVisionForBothSides();
    if (onZerithShift) {
        const LifeGuard run = _run.guard();
        co_await onZerithShift(sun);
        _checkRun(run);
    }
}

void TurnManager::_checkGameOver() {
    if (!gameState || !gameState->isGameOver()) {
        return;
    }
    gameState->phase = GamePhase::gameOver;
    if (onPhaseChanged) {
        onPhaseChanged(GamePhase::gameOver);
    }
    _log(gameState->getGameOverReason().value_or("Game Over"));
}

// --- Phase response windows ---

QCoro::Task<void> TurnManager::_openPhaseResponseWindow(PhaseResponsePoint point) {
    const LifeGuard run = _run.guard();
    co_await responseManager.openPhaseResponseWindow(point);
    _checkRun(run);
    co_await _waitForResponseWindow();
}

QCoro::Task<void> TurnManager::_waitForResponseWindow() {
    // With no window, or one that has closed already, there would be nobody left to complete the
    // signal and the loop would hang, so it returns at once.
    if (!responseManager.hasActiveWindow()) {
        co_return;
    }
    co_await _waitOn(_responseWindowSignal);
    _setWaiting(isWaitingForResponse, false);
}

void TurnManager::_handleResponseWindowOpened(const ResponseWindowPtr& window) {
    (void)window;
    // The passing is put off until the response manager has finished the opening step that made
    // this call. The guard is tested first because the run, and this object with it, may be gone
    // by then.
    microtask([this, run = _run.guard()]() {
        if (run) {
            _autoPassResponseWindowIfNeeded();
        }
    });
}

void TurnManager::_handleResponseWindowClosed() {
    // The flag drops before the signal completes, so the resumed step finds the wait already over.
    _setWaiting(isWaitingForResponse, false);
    if (_responseWindowSignal) {
        _responseWindowSignal->complete();
    }
}

void TurnManager::_autoPassResponseWindowIfNeeded() {
    // Bounded: every pass moves the window on, and a window ends after two passes in a row.
    for (int guard = 0; guard < 64 && responseManager.hasActiveWindow(); ++guard) {
        const ResponseWindowPtr window = responseManager.chainManager.currentWindow;
        const Player priority = window->priorityPlayer;
        const bool nonLocal = _sidePlayerOf(priority) || (isPlayerAI && isPlayerAI(priority));
        // The two lists are kept from the turn player's view: if player 1 has the turn and player
        // 2 holds priority, the opponent list is the one offered.
        const auto& offered = priority == window->turnPlayer ? window->turnPlayerEffects : window->opponentEffects;
        if (!nonLocal && !offered.empty() && !passEveryResponseWindow) {
            // A local human with something to use: the window waits for the human's choice
            // (an activation, or passResponseWindow).
            _setWaiting(isWaitingForResponse, true);
            logLine("[TurnManager] Waiting for " + side(priority) + " to respond or pass");
            if (onWaitingForResponse) {
                onWaitingForResponse();
            }
            return;
        }
        const char* why = nonLocal ? "AI player" : passEveryResponseWindow ? "networked match" : "no available effects";
        logLine("[TurnManager] Auto-passing for " + side(priority) + " (" + why + ")");
        responseManager.passPriority();
    }
}

void TurnManager::passResponseWindow() {
    if (!responseManager.hasActiveWindow()) {
        return;
    }
    _setWaiting(isWaitingForResponse, false);
    responseManager.passPriority();
    // After the person's pass the priority may lie with a side that is passed for, so the
    // automatic passing takes up from there; otherwise the window would stay open with nobody to
    // answer.
    _autoPassResponseWindowIfNeeded();
}

std::vector<ActivatableEffectPtr> TurnManager::offeredResponseEffects() const {
    const ResponseWindowPtr window = responseManager.chainManager.currentWindow;
    if (!isWaitingForResponse || !window) {
        return {};
    }
    return window->priorityPlayer == window->turnPlayer ? window->turnPlayerEffects : window->opponentEffects;
}

void TurnManager::activateResponseEffect(const ActivatableEffectPtr& effect) {
    // An effect outside the present offer is ignored, which covers a choice made after the window
    // moved on. The comparison is by pointer, so the caller must hand back an object from
    // offeredResponseEffects.
    const std::vector<ActivatableEffectPtr> offered = offeredResponseEffects();
    if (!effect || std::find(offered.begin(), offered.end(), effect) == offered.end()) {
        return;
    }
    const Player priority = responseManager.chainManager.currentWindow->priorityPlayer;
    _setWaiting(isWaitingForResponse, false);
    logLine("[TurnManager] " + side(priority) + " responds with " + effect->name);
    responseManager.chainManager.activateEffect(priority, effect);
    _autoPassResponseWindowIfNeeded();
}

// --- One player's turn ---

void TurnManager::_resetTurnFlags(Player player) {
    // Run in the standby phase and again in the end phase, so units come to the shared battle
    // phase with nothing marked as spent. Needs a game state; the callers check it.
    gameState->forEachPlayerUnit(player, [](const UnitPtr& unit) {
        unit->hasMoved = false;
        unit->hasAttacked = false;
        unit->isTapped = false;
        unit->bonusAttacks = 0;
    });
}

bool TurnManager::_isLocalCurrentPlayer() const {
    // A side player outranks the callback. With no callback, or one that gives no answer, the side
    // counts as local and the loop waits for a person.
    if (gameState && _sidePlayerOf(gameState->currentPlayer)) {
        return false;
    }
    if (!isCurrentPlayerAI) {
        return true;
    }
    const std::optional<bool> answer = isCurrentPlayerAI();
    return !answer.value_or(false);
}

// The side entered is player 1, the first side; a side that goes before it in that game turn (player
// 2 in a Moon turn) has had its part of the turn already.
void TurnManager::enterFirstTurnAt(std::optional<GamePhase> phase) {
    const bool midTurn = phase && (*phase == GamePhase::drawPhase || *phase == GamePhase::standbyPhase ||
                                   *phase == GamePhase::mainPhase || *phase == GamePhase::endPhase);
    _firstTurnEntry = midTurn ? phase : std::nullopt;
}

QCoro::Task<void> TurnManager::_processPlayerTurnPhases(Player player) {
    if (!gameState) {
        co_return;
    }
    const LifeGuard run = _run.guard();
    // A turn entered mid-way (a match set up in its main phase, say) has had its start and the
    // phases before its entry already: it neither draws nor gains Flow nor runs its start effects.
    std::optional<GamePhase> entry;
    // The exchange empties the member as it is read, so the entry serves one turn and player 1's
    // next turn starts normally.
    if (_firstTurnEntry && player == Player::player1) {
        entry = std::exchange(_firstTurnEntry, std::nullopt);
    }
    // Tells whether a phase lies at or after the entry. For an entry at the main phase, rank 2,
    // draw (0) and standby (1) are passed over while main (2) runs; without an entry every phase
    // runs.
    const auto reached = [&entry](GamePhase phase) {
        constexpr GamePhase order[] = {GamePhase::drawPhase, GamePhase::standbyPhase, GamePhase::mainPhase,
                                       GamePhase::endPhase};
        const auto rank = [&order](GamePhase each) { return std::find(std::begin(order), std::end(order), each); };
        return !entry || rank(phase) >= rank(*entry);
    };
    gameState->currentPlayer = player;
    if (onPlayerTurnStart) {
        onPlayerTurnStart(player);
    }
    if (onRecalculateAuras) {
        onRecalculateAuras();
    }
    PlayerState& state = player == Player::player1 ? gameState->player1 : gameState->player2;
    if (entry) {
        // The turn's Flow is as the match was set; its next turn is not its first.
        state.isFirstTurn = false;
        state.cardsDrawnThisTurn = 0;
        _log(_playerName(player) + " resumes turn in " + std::string(toString(*entry)) +
             " (Flow: " + num(state.currentFlow) + "/" + num(state.maxFlow) + ")");
    } else {
        // Flow comes first, then the flags, the turn start effects, the item cooldowns and last
        // the damage over time, so a start effect acts before that damage can kill its unit.
        state.startZerithTurn(gameState->cycleNumber());
        // The list is taken before the start effects, so a unit they bring in gets no cooldown
        // step this turn.
        const auto units = gameState->getPlayerUnits(player);
        for (const auto& unit : units) {
            unit->hasMoved = false;
            unit->hasAttacked = false;
            unit->isTapped = false;
            unit->bonusAttacks = 0;
        }
        if (onTurnStartEffects) {
            onTurnStartEffects(player);
        }
        for (const auto& unit : units) {
            for (EquippedItem* item : unit->getAllEquippedItems()) {
                // Stops at 0: a cooldown of 2 reads 1 this turn, 0 the next and then stays.
                if (item->currentCooldown > 0) {
                    item->currentCooldown -= 1;
                }
            }
        }
        _processDotDamage(player);
        _log(_playerName(player) + " starts turn (Flow: " + num(state.currentFlow) + "/" + num(state.maxFlow) + ")");
    }

    if (gameState->phase == GamePhase::gameOver) {
        co_return;
    }
    if (reached(GamePhase::drawPhase)) {
        co_await _processDrawPhase();
        _checkRun(run);
        if (gameState->phase == GamePhase::gameOver) {
            co_return;
        }
    }
    if (reached(GamePhase::standbyPhase)) {
        co_await _processStandbyPhase();
        _checkRun(run);
        if (gameState->phase == GamePhase::gameOver) {
            co_return;
        }
    }
    if (reached(GamePhase::mainPhase)) {
        co_await _processMainPhase();
        _checkRun(run);
        if (gameState->phase == GamePhase::gameOver) {
            co_return;
        }
    }
    // The end phase needs no test, as it ranks last and every possible entry lies at or before it.
    co_await _processEndPhase();
    _checkRun(run);
}

void TurnManager::_processDotDamage(Player player) {
    if (!gameState) {
        return;
    }
    std::vector<UnitPtr> killed;
    for (const auto& unit : gameState->getPlayerUnits(player)) {
        if (unit->currentHp <= 0 || unit->debuffs.empty()) {
            continue;
        }
        for (const DamageOverTimeHit& hit : unit->calculateDoT()) {
            if (hit.damage <= 0) {
                continue;
            }
            if (!unit->hasAnyAbility("damage_immune")) {
                unit->currentHp = std::max<int64_t>(0, unit->currentHp - hit.damage);
            }
            _log(turnUnitName(*unit) + " takes " + num(hit.damage) + " " + hit.manifest.value_or("DOT") + " damage");
            // A unit that fell to an earlier hit still runs through its remaining ones, so it is
            // looked up first to keep it from being listed and removed twice.
            if (unit->currentHp < 1 && std::find(killed.begin(), killed.end(), unit) == killed.end()) {
                killed.push_back(unit);
            }
        }
    }
    for (const auto& unit : killed) {
        _log(turnUnitName(*unit) + " was killed by damage over time!");
        gameState->removeUnit(unit);
    }
    if (!killed.empty()) {
        _checkGameOver();
    }
}

// Common opening of the draw, standby, main and end phases: set the phase, tell the listeners,
// pause for a side that is not local, wait for the announcement, log. Returns whether the side is
// local, so the phase uses the same answer that chose the pause. The banner text must outlive the
// awaits; the callers pass literals.
QCoro::Task<bool> TurnManager::_enterPhase(GamePhase phase, const char* banner) {
    const LifeGuard run = _run.guard();
    gameState->phase = phase;
    if (onPhaseChanged) {
        onPhaseChanged(phase);
    }
    const bool local = _isLocalCurrentPlayer();
    if (!local) {
        co_await _pause(aiPhasePauseMs);
    }
    if (onPhaseAnnouncement) {
        co_await onPhaseAnnouncement(phase);
        _checkRun(run);
    }
    _log(banner);
    co_return local;
}

QCoro::Task<void> TurnManager::_processDrawPhase() {
    if (!gameState) {
        co_return;
    }
    const bool local = co_await _enterPhase(GamePhase::drawPhase, "=== Draw Phase ===");
    if (!local) {
        co_await _pause(kNonLocalDrawBannerPauseMs);
    }
    PlayerState& state = gameState->getCurrentPlayerState();
    if (state.drawCard()) {
        _log(state.name + " drew a card");
    } else {
        // An empty deck costs the side Flow cap at its turn start, and each draw it misses costs
        // its champion one hit point more than the last, so a match whose decks have run out
        // still comes to an end, even against a healer. Nothing shields it: the loss is not
        // damage a unit can be immune to.
        _log(state.name + " has no card to draw (deck out)");
        // A new entry starts at 0, so the first miss costs 1. A champion with 5 hit points goes to
        // 4, then 2, and the third miss takes min(3, 2) = 2 and ends at 0. The count rises even
        // while no champion stands.
        const int64_t missed = ++m_missedDraws[state.player];
        if (const auto& champion = state.championUnit; champion && champion->currentHp > 0) {
            const int64_t loss = std::min(missed, champion->currentHp);
            champion->currentHp -= loss;
            _log(state.name + " takes " + num(missed) + " damage (deck out)");
            gameState->messages.push_back(state.name + "'s Champion loses " + num(loss) + " HP: the deck is empty");
        }
        _checkGameOver();
    }
    if (gameState->phase == GamePhase::gameOver) {
        co_return;
    }
    co_await _openPhaseResponseWindow(PhaseResponsePoint::drawPhaseEnd);
}

void TurnManager::_processStandbyEffects() {
    if (gameState) {
        _resetTurnFlags(gameState->currentPlayer);
    }
}

bool TurnManager::_checkForOptionalPhaseEffects() const {
    if (!gameState) {
        return false;
    }
    // Both parts are needed: a trigger that names the start of a turn, and the word of choice in
    // the trigger or the text. An each_turn_start effect reading "You may heal 2" counts; the same
    // effect without "you may" does not.
    const bool optionalUnitEffect = gameState->anyPlayerUnit(gameState->currentPlayer, [](const UnitOnBoard& unit) {
        return std::any_of(unit.card->effects.begin(), unit.card->effects.end(), [](const CardEffect& effect) {
            const std::string trigger = lowerCase(effect.trigger);
            const bool phaseWord = trigger.find("standby") != std::string::npos ||
                                   trigger.find("upkeep") != std::string::npos ||
                                   trigger.find("each_turn_start") != std::string::npos;
            return phaseWord && (trigger.find("may") != std::string::npos ||
                                 lowerCase(effect.description).find("you may") != std::string::npos);
        });
    });
    if (optionalUnitEffect) {
        return true;
    }
    for (const CardModelPtr& card : gameState->getCurrentPlayerState().hand) {
        if (!card || card->type != "spell") {
            continue;
        }
        for (const CardEffect& effect : card->effects) {
            if (effect.trigger == "quick") {
                return true;
            }
        }
    }
    return false;
}

QCoro::Task<void> TurnManager::_processStandbyPhase() {
    if (!gameState) {
        co_return;
    }
    const bool local = co_await _enterPhase(GamePhase::standbyPhase, "=== Standby Phase ===");
    _processStandbyEffects();
    if (_checkForOptionalPhaseEffects()) {
        // In a networked match the optional effects are never offered: both programs pass alike.
        if (!local || passEveryResponseWindow) {
            co_await _pause(aiActionPauseMs);
        } else {
            co_await _waitForPhaseEnd();
        }
    }
}

QCoro::Task<void> TurnManager::_waitForPhaseEnd() {
    // The optional effects are offered in a response window at the start of the standby phase,
    // the same window the person answers at every other phase point: a use or PASS
    // (passResponseWindow, or endStandbyPhase) moves it on, and the phase ends when it closes.
    // With nothing the person could use now no window opens and the phase ends at once.
    const LifeGuard run = _run.guard();
    co_await responseManager.openPhaseResponseWindow(PhaseResponsePoint::standbyPhaseStart);
    _checkRun(run);
    if (!responseManager.hasActiveWindow()) {
        co_return;
    }
    _setWaiting(isWaitingForStandby, true);
    logLine("[TurnManager] Standby: waiting for " + side(gameState->currentPlayer) + " to end the standby phase");
    co_await _waitForResponseWindow();
    _setWaiting(isWaitingForStandby, false);
}

// The waiting flags are changed through here, so the listener hears of real changes only: clearing
// a flag that is already down makes no call.
void TurnManager::_setWaiting(bool& flag, bool value) {
    if (flag == value) {
        return;
    }
    flag = value;
    if (onWaitStateChanged) {
        onWaitStateChanged();
    }
}

void TurnManager::endStandbyPhase() {
    // Until the window has reached a local person the response flag is down and the call does
    // nothing, so it cannot pass for somebody else.
    if (isWaitingForStandby && isWaitingForResponse) {
        passResponseWindow();
    }
}

QCoro::Task<void> TurnManager::_processMainPhase() {
    if (!gameState) {
        co_return;
    }
    const LifeGuard run = _run.guard();
    logLine("[TurnManager] _processMainPhase: currentPlayer=" + side(gameState->currentPlayer) +
            ", isAI=" + flagText(!_isLocalCurrentPlayer()));
    const bool local = co_await _enterPhase(GamePhase::mainPhase, "=== Main Phase ===");
    // The main phase proper sits between two response windows, and both are awaited to their end,
    // so play starts after the first has closed.
    co_await _openPhaseResponseWindow(PhaseResponsePoint::mainPhaseStart);
    _checkRun(run);
    if (local) {
        co_await _waitForLocalMainPhase();
    } else {
        co_await _playNonLocalMainPhase();
    }
    logLine("[TurnManager] About to open mainPhaseEnd response window...");
    co_await _openPhaseResponseWindow(PhaseResponsePoint::mainPhaseEnd);
    _checkRun(run);
    logLine("[TurnManager] mainPhaseEnd response window completed");
}

QCoro::Task<void> TurnManager::_playNonLocalMainPhase() {
    const LifeGuard run = _run.guard();
    // The shared pointer is held across the await, so replacing or removing the side player
    // meanwhile does not destroy the one still playing.
    if (const std::shared_ptr<SidePlayer> player = _sidePlayerOf(gameState->currentPlayer)) {
        logLine("[TurnManager] Handing the main phase to the side player...");
        co_await player->playMainPhase();
        _checkRun(run);
        logLine("[TurnManager] Side player's main phase completed");
    } else if (!onAIMainPhase) {
        logLine("[TurnManager] Calling onAIMainPhase...");
        co_await _pause(aiActionPauseMs);
    } else {
        logLine("[TurnManager] Calling onAIMainPhase...");
        co_await onAIMainPhase();
        _checkRun(run);
        logLine("[TurnManager] onAIMainPhase completed");
    }
    PlayerState& state = gameState->getCurrentPlayerState();
    if (static_cast<int64_t>(state.hand.size()) > kHandLimit) {
        co_await _pause(aiActionPauseMs);
        PlayerState& trimmed = gameState->getCurrentPlayerState();
        while (static_cast<int64_t>(trimmed.hand.size()) > kHandLimit) {
            // Cards go from the back of the hand: a hand two over the limit loses its last two.
            CardModelPtr card = trimmed.hand.back();
            trimmed.hand.pop_back();
            trimmed.discardPile.push_back(card);
            _log(trimmed.name + " discards " + (card ? card->name : std::string()));
        }
    }
}

QCoro::Task<void> TurnManager::_waitForLocalMainPhase() {
    const LifeGuard run = _run.guard();
    // Each round waits for endMainPhase and then looks at the hand. Within the limit the phase
    // ends; over it the discard is asked for, and a false answer brings the person back to the
    // main phase for another round.
    while (gameState->phase != GamePhase::gameOver) {
        try {
            co_await _waitOn(_actionSignal, [this] { _setWaiting(isWaitingForPlayerAction, true); });
        } catch (...) {
            // An ended run leaves the flags to reset (and to the run after it).
            if (run) {
                _setWaiting(isWaitingForPlayerAction, false);
            }
            throw;
        }
        _setWaiting(isWaitingForPlayerAction, false);
        PlayerState& state = gameState->getCurrentPlayerState();
        const auto count = static_cast<int64_t>(state.hand.size());
        if (count <= kHandLimit) {
            break;
        }
        _log(state.name + " must discard to hand limit (" + num(count) + "/6)");
        if (!onHandLimitDiscard) {
            break;
        }
        const bool discarded = co_await onHandLimitDiscard(state);
        _checkRun(run);
        if (discarded) {
            break;
        }
        _log(state.name + " returned to main phase");
    }
}

void TurnManager::endMainPhase() {
    // Resumes the step parked in _waitForLocalMainPhase. Without such a wait the call changes
    // nothing, and it is logged when a run is in progress.
    if (isWaitingForPlayerAction && _actionSignal) {
        logLine("[TurnManager] endMainPhase: completing action completer (currentPlayer=" +
                (gameState ? side(gameState->currentPlayer) : std::string("none")) + ")");
        _actionSignal->complete();
        return;
    }
    if (isProcessingTurn) {
        logLine("[TurnManager] WARNING: endMainPhase called but not waiting for player action! isProcessingTurn=" +
                flagText(isProcessingTurn) + ", isWaitingForPlayerAction=" + flagText(isWaitingForPlayerAction) +
                ", phase=" + (gameState ? std::string(toString(gameState->phase)) : std::string("none")) +
                ", currentPlayer=" + (gameState ? side(gameState->currentPlayer) : std::string("none")));
    }
}

QCoro::Task<void> TurnManager::_processEndPhase() {
    if (!gameState) {
        co_return;
    }
    const LifeGuard run = _run.guard();
    co_await _enterPhase(GamePhase::endPhase, "=== End Phase ===");
    // The end of turn effects run before the ticks, so a buff in its last turn still counts for
    // them. Clearing the flags comes after them too, so they can see what a unit did.
    if (onEndOfTurn) {
        co_await onEndOfTurn(gameState->currentPlayer);
        _checkRun(run);
    }
    _resetTurnFlags(gameState->currentPlayer);
    _tickPlayerUnitBuffsDebuffsTurn(gameState->currentPlayer);
}

void TurnManager::_tickPlayerUnitBuffsDebuffsTurn(Player player) {
    if (!gameState) {
        return;
    }
    bool ticked = false;
    for (const auto& unit : gameState->getPlayerUnits(player)) {
        if (unit->currentHp <= 0 || (unit->buffs.empty() && unit->debuffs.empty())) {
            continue;
        }
        ticked = true;
        // The tick sits in the loop's start clause and so runs once; the loop then logs one line
        // for each effect it reports as expired.
        for (size_t i = 0, n = unit->tickBuffsDebuffsTurn().size(); i < n; ++i) {
            _log(turnUnitName(*unit) + ": Effect expired");
        }
    }
    if (ticked && onBuffsTicked) {
        onBuffsTicked();
    }
}

// --- The shared battle phase ---

QCoro::Task<void> TurnManager::_processPreCombatPhase() {
    if (!gameState) {
        co_return;
    }
    const LifeGuard run = _run.guard();
    gameState->phase = GamePhase::preCombatPhase;
    if (onPhaseChanged) {
        onPhaseChanged(GamePhase::preCombatPhase);
    }
    if (onPhaseAnnouncement) {
        co_await onPhaseAnnouncement(GamePhase::preCombatPhase);
        _checkRun(run);
    }
    _log("=== PRE-COMBAT PHASE ===");
    co_await _pause(kCombatPhasePauseMs);
}

void TurnManager::_beginUnitTurn(const UnitOnBoard& unit) {
    std::string ownerName = "Neutral";
    // The current player moves to the unit's owner, so code that asks for the current player
    // during the battle gets the side acting. A neutral unit leaves the previous value.
    if (unit.owner) {
        ownerName = *unit.owner == Player::player1 ? gameState->player1.name : gameState->player2.name;
        gameState->currentPlayer = *unit.owner;
    }
    _log("--- " + turnUnitName(unit) + " [" + ownerName + "] (Speed: " + num(unit.speed) + ") ---");
}

bool TurnManager::_isEligible(const UnitOnBoard& unit) const {
    // The card's skip mark wins over everything. A building has a turn only if it can attack or
    // must erupt, while other units qualify as they are.
    if (unit.card->stats && unit.card->stats->skipBattlePhaseTurn) {
        return false;
    }
    return unit.category != UnitCategory::building || unit.canDeclareAttacks() || unit.hasStatus("auto_nova");
}

std::vector<TurnManager::UnitPtr> TurnManager::buildSharedBattleOrder() const {
    std::vector<UnitPtr> order;
    if (!gameState) {
        return order;
    }
    for (Player player : gameState->activePlayers()) {
        gameState->forEachPlayerUnit(player, [&](const UnitPtr& unit) {
            if (unit->currentHp > 0 && _isEligible(*unit)) {
                order.push_back(unit);
            }
        });
    }
    // Units without an owner join only if they are feral, since no side decides for them.
    gameState->forEachPlayerUnit(std::nullopt, [&](const UnitPtr& unit) {
        if (unit->currentHp > 0 && unit->feralBehavior && _isEligible(*unit)) {
            order.push_back(unit);
        }
    });
    // Stable, with the instance id as the last key, so every program of a networked match
    // orders units equal in speed, ATK and name alike.
    std::stable_sort(order.begin(), order.end(), [](const UnitPtr& a, const UnitPtr& b) {
        // Fast before slow, then strong before weak, then by name. Speed 5 with ATK 2, speed 3
        // with ATK 9 and speed 5 with ATK 4 come out as 5/4, 5/2, 3/9.
        if (a->speed != b->speed) {
            return a->speed > b->speed;
        }
        if (a->atk != b->atk) {
            return a->atk > b->atk;
        }
        if (a->card->name != b->card->name) {
            return a->card->name < b->card->name;
        }
        return a->instanceId < b->instanceId;
    });
    return order;
}

namespace {

std::string orderLabels(const std::vector<TurnManager::UnitPtr>& order) {
    std::string text;
    for (const auto& unit : order) {
        if (!text.empty()) {
            text += ", ";
        }
        const std::string owner = unit->owner ? "P" + std::to_string(static_cast<int>(*unit->owner) + 1) : "N";
        text += unit->card->name + "(" + owner + "," + std::to_string(unit->speed) + ")";
    }
    return text;
}

} // namespace

// Plays one unit's turn by the first rule that fits: eruption, no owner or feral, side player,
// computer player, berserk, person. Each rule returns, so no two of them act. The unit reference
// and the name taken from it stay good across the awaits because _playBattleOrder holds the
// pointer.
QCoro::Task<void> TurnManager::_unitTurn(const UnitPtr& unit, bool scenario) {
    const LifeGuard run = _run.guard();
    const std::string& name = turnUnitName(*unit);
    if (unit->hasStatus("auto_nova") && onAutoNovaAction) {
        _log(name + " erupts with flame!");
        co_await onAutoNovaAction(unit);
        _checkRun(run);
        co_return;
    }
    if (onBattlePhaseUnitTurn) {
        onBattlePhaseUnitTurn(unit);
    }
    if (onBattleUnitTurnStart) {
        co_await onBattleUnitTurnStart(unit);
        _checkRun(run);
    }
    // Read after the turn start callbacks, so a change of owner made by them decides who plays the
    // unit.
    const std::optional<Player> owner = unit->owner;
    // A unit without an owner takes this path in both modes; an owned feral unit does so in the
    // turn loop, while a scenario leaves it to its side.
    if (!owner || (!scenario && unit->feralBehavior)) {
        _log(name + " is " + (owner ? "FERAL" : "NEUTRAL FERAL") + "!");
        if (onBerserkAction) {
            co_await onBerserkAction(unit);
            _checkRun(run);
        }
        co_return;
    }
    if (const std::shared_ptr<SidePlayer> player = _sidePlayerOf(*owner)) {
        if (!scenario && logListening()) {
            logLine("[TurnManager] Battle: " + name + " owner=" + side(*owner) + ", played by its side player");
        }
        co_await player->playBattleUnit(unit);
        _checkRun(run);
        co_return;
    }
    bool nonLocal = false;
    if (!isPlayerAI) {
        nonLocal = *owner == Player::player2;
        if (!scenario) {
            logLine("[TurnManager] WARNING: isPlayerAI callback not set! Falling back to P2=AI assumption");
        }
    } else {
        nonLocal = isPlayerAI(*owner);
        // Told of every unit's battle turn: the line is built only when it goes out.
        if (!scenario && logListening()) {
            logLine("[TurnManager] Battle: " + name + " owner=" + side(*owner) + ", isPlayerAI=" + flagText(nonLocal));
        }
    }
    if (nonLocal) {
        if (onAIBattleUnit) {
            co_await onAIBattleUnit(unit);
            _checkRun(run);
        } else {
            co_await _pause(aiActionPauseMs);
        }
        co_return;
    }
    // Reached only by a local side's unit: a berserk unit of the computer has gone to
    // onAIBattleUnit above.
    if (!scenario && unit->hasStatus("berserk") && onBerserkAction) {
        _log(name + " is BERSERKED!");
        co_await onBerserkAction(unit);
        _checkRun(run);
        co_return;
    }
    if (!scenario) {
        logLine("[TurnManager] Battle: Waiting for human to act with " + name);
    }
    try {
        // The same handshake as in the main phase: the signal first, then the flag, then the
        // callback, so an action taken inside the callback can already end the wait.
        co_await _waitOn(_battleActionSignal, [this] {
            _setWaiting(isWaitingForBattleAction, true);
            if (onWaitingForBattleAction) {
                onWaitingForBattleAction();
            }
        });
    } catch (...) {
        if (run) {
            _setWaiting(isWaitingForBattleAction, false);
        }
        throw;
    }
    _setWaiting(isWaitingForBattleAction, false);
}

QCoro::Task<void> TurnManager::processSharedBattlePhase() {
    if (!gameState) {
        co_return;
    }
    const LifeGuard run = _run.guard();
    gameState->phase = GamePhase::battlePhase;
    if (onPhaseChanged) {
        onPhaseChanged(GamePhase::battlePhase);
    }
    if (onRecalculateAuras) {
        onRecalculateAuras();
    }
    // Done before the battle order is built and before the first unit acts, so socket triggers can
    // answer from the first action on.
    gameState->player1.exitAllSocketCooldowns();
    gameState->player2.exitAllSocketCooldowns();
    _log("Socket triggers now active");
    if (onPhaseAnnouncement) {
        co_await onPhaseAnnouncement(GamePhase::battlePhase);
        _checkRun(run);
    }
    _log("=== BATTLE PHASE (All Units) ===");
    // The order is fixed here, after the announcement: a speed change during the battle does not
    // move a unit, and one that arrives later gets no turn until the next battle.
    _battleOrder = buildSharedBattleOrder();
    currentBattleIndex = 0;
    if (_battleOrder.empty()) {
        _log("No units to act");
        co_return;
    }
    _log("Battle order: " + orderLabels(_battleOrder));
    co_await _playBattleOrder(BattleMode::turnLoop);
}

QCoro::Task<void> TurnManager::_playBattleOrder(BattleMode mode) {
    const LifeGuard run = _run.guard();
    const bool scenario = mode == BattleMode::scenario;
    // A copy, because reset clears the member while this loop may be suspended.
    const std::vector<UnitPtr> order = _battleOrder;
    for (size_t index = 0; index < order.size(); ++index) {
        if (!gameState || !isProcessingTurn) {
            co_return;
        }
        // A scenario's index names the unit acting; the turn loop's counts the turns played.
        if (scenario) {
            currentBattleIndex = static_cast<int64_t>(index);
        }
        const UnitPtr unit = order[index];
        currentBattleUnit = unit;
        // Earlier turns may have killed a unit or changed its eligibility since the order was
        // built, so both are tested again when its turn comes.
        if (unit->currentHp <= 0) {
            _log(turnUnitName(*unit) + " is dead, skipping");
            continue;
        }
        if (!_isEligible(*unit)) {
            continue;
        }
        _beginUnitTurn(*unit);
        co_await _unitTurn(unit, scenario);
        _checkRun(run);
        // Animations finish before buffs run out and before the end of the match is judged, so the
        // screen has caught up with the state.
        if (waitForAnimations) {
            co_await waitForAnimations();
            _checkRun(run);
        }
        if (!scenario) {
            _expireEndOfTurnBuffs();
        }
        co_await _pause(kUnitTurnPauseMs);
        // Leaves the loop but not the method: the closing steps below still run after a decided
        // match.
        if (gameState->isGameOver()) {
            _checkGameOver();
            break;
        }
        if (!scenario) {
            // Skipped units do not write the index: with the second of three dead it reads 1 after
            // the first, stays 1, and becomes 3 after the third.
            currentBattleIndex = static_cast<int64_t>(index) + 1;
        }
    }

    // The end of the battle phase.
    if (waitForAnimations) {
        co_await waitForAnimations();
        _checkRun(run);
    }
    co_await _pause(kBattlePhaseEndPauseMs);
    if (onBattlePhaseEnd) {
        co_await onBattlePhaseEnd();
        _checkRun(run);
    }
    currentBattleUnit = nullptr;
    _battleOrder.clear();
    currentBattleIndex = 0;
    _log("Battle Phase complete");
}

void TurnManager::_expireEndOfTurnBuffs() {
    // Reads the unit from currentBattleUnit, so it must run before the next unit is set. A unit
    // that died in its own turn is left alone.
    if (!currentBattleUnit || currentBattleUnit->currentHp <= 0) {
        return;
    }
    const auto expired = currentBattleUnit->expireEndOfTurnBuffs();
    if (expired.empty()) {
        return;
    }
    std::string ids;
    for (const auto& id : expired) {
        ids += (ids.empty() ? "" : ", ") + id;
    }
    _log(turnUnitName(*currentBattleUnit) + ": buffs expired: " + ids);
}

QCoro::Task<void> TurnManager::processPostCombatPhase() {
    if (!gameState) {
        co_return;
    }
    const LifeGuard run = _run.guard();
    gameState->phase = GamePhase::postCombatPhase;
    if (onPhaseChanged) {
        onPhaseChanged(GamePhase::postCombatPhase);
    }
    if (onPhaseAnnouncement) {
        co_await onPhaseAnnouncement(GamePhase::postCombatPhase);
        _checkRun(run);
    }
    _log("=== POST-COMBAT PHASE ===");
    _tickAllUnitShields();
    _tickAllUnitBuffsDebuffsBattlePhase();
    co_await _pause(kCombatPhasePauseMs);
}

void TurnManager::_tickAllUnitShields() {
    if (!gameState) {
        return;
    }
    for (const auto& unit : gameState->allUnits()) {
        if (unit->currentHp < 1 || unit->shields.empty()) {
            continue;
        }
        for (const auto& id : unit->tickShieldsBattlePhase()) {
            _log(turnUnitName(*unit) + ": Shield expired (" + id + ")");
        }
        for (const ShieldInstance& shield : unit->shields) {
            if (shield.type == ShieldType::decaying) {
                _log(turnUnitName(*unit) + ": " + shield.displayName.value_or(shield.id) + " decayed to " +
                     num(shield.currentValue));
            }
        }
    }
}

void TurnManager::_tickAllUnitBuffsDebuffsBattlePhase() {
    if (!gameState) {
        return;
    }
    bool ticked = false;
    std::vector<UnitPtr> crumbling;
    for (const auto& unit : gameState->allUnits()) {
        if (unit->currentHp < 1 || (unit->buffs.empty() && unit->debuffs.empty())) {
            continue;
        }
        // Looked up before the tick, which would use up the duration. A battle-based buff at 2
        // falls to 1 now; at the next battle it is found at 1 and the unit crumbles.
        const bool selfDestructs = std::any_of(unit->buffs.begin(), unit->buffs.end(), [](const auto& buff) {
            return buff.durationMode == DurationMode::battleBased && buff.remainingDuration == 1 &&
                   buff.onExpireEffect == "destroy_unit";
        });
        if (selfDestructs) {
            crumbling.push_back(unit);
        }
        for (size_t i = 0, n = unit->tickBuffsDebuffsBattlePhase().size(); i < n; ++i) {
            _log(turnUnitName(*unit) + ": Effect expired");
        }
        ticked = true;
    }
    for (const auto& unit : crumbling) {
        if (unit->currentHp <= 0) {
            continue;
        }
        _log(turnUnitName(*unit) + " crumbles away!");
        gameState->messages.push_back(turnUnitName(*unit) + " self-destructed!");
        gameState->removeUnit(unit);
    }
    if (ticked && onBuffsTicked) {
        onBuffsTicked();
    }
}

void TurnManager::skipBattleAction() {
    if (currentBattleUnit) {
        _log(turnUnitName(*currentBattleUnit) + " waits");
    }
    completeBattleAction();
}

void TurnManager::completeBattleAction() {
    if (isWaitingForBattleAction && _battleActionSignal) {
        _battleActionSignal->complete();
    }
}

// --- Scenario mode ---

void TurnManager::initializeBattlePhase() {
    if (!gameState) {
        return;
    }
    // Prepares the order for processBattlePhaseOnly, which returns at once if this was not called
    // or found no units.
    _battleOrder = buildSharedBattleOrder();
    currentBattleIndex = 0;
    _log("Battle Phase initialized with " + num(static_cast<int64_t>(_battleOrder.size())) + " units");
    _log("Battle order: " + orderLabels(_battleOrder));
}

QCoro::Task<void> TurnManager::processBattlePhaseOnly() {
    if (!gameState) {
        co_return;
    }
    if (_battleOrder.empty()) {
        _log("No units to act in battle phase");
        co_return;
    }
    if (isProcessingTurn) {
        co_return;
    }
    isProcessingTurn = true;
    const LifeGuard run = _beginRun(RunKind::scenarioBattle);
    try {
        gameState->player1.exitAllSocketCooldowns();
        gameState->player2.exitAllSocketCooldowns();
        _log("Socket triggers now active");
        if (onPhaseAnnouncement) {
            co_await onPhaseAnnouncement(GamePhase::battlePhase);
            _checkRun(run);
        }
        _log("=== BATTLE PHASE (Scenario Mode) ===");
        co_await _playBattleOrder(BattleMode::scenario);
    } catch (const TurnInterrupted& interruption) {
        // As in processTurn: an ended run ends quietly.
        if (run) {
            logLine(std::string("[TurnManager] Battle phase processing interrupted: ") + interruption.what());
        }
    } catch (...) {
        if (run) {
            _endOfRun();
        }
        throw;
    }
    if (run) {
        _endOfRun();
    }
}

// --- Side players ---

void TurnManager::setSidePlayer(Player side, std::shared_ptr<SidePlayer> player) {
    // Replaces an earlier player of that side; a null pointer takes it away and hands the side
    // back to the callbacks.
    if (player) {
        _sidePlayers.insert_or_assign(side, std::move(player));
    } else {
        _sidePlayers.erase(side);
    }
}

SidePlayer* TurnManager::sidePlayer(Player side) const { return _sidePlayerOf(side).get(); }

std::shared_ptr<SidePlayer> TurnManager::_sidePlayerOf(Player side) const {
    const auto it = _sidePlayers.find(side);
    return it == _sidePlayers.end() ? nullptr : it->second;
}

// --- Reset ---

LifeGuard TurnManager::_beginRun(RunKind kind) {
    // Whatever still runs of an earlier run stops at its next step.
    _run.renew();
    _runKind = kind;
    return _run.guard();
}

// Called only where the run's guard still holds, so an old run does not clear the state of a new
// one.
void TurnManager::_endOfRun() {
    isProcessingTurn = false;
    _runKind.reset();
}

void TurnManager::_interruptRun() {
    // The run's pauses end with its life, and every wait for a human is answered with the
    // interruption: each waiting step resumes, finds its run over and ends.
    _run.renew();
    for (std::optional<Signal>* slot : {&_responseWindowSignal, &_actionSignal, &_battleActionSignal}) {
        // A completed signal is left as it is. Emptying the slot afterwards keeps a late
        // endMainPhase or completeBattleAction from reaching an ended wait.
        if (*slot && !(*slot)->isCompleted()) {
            (*slot)->completeError(std::make_exception_ptr(TurnInterrupted(kGameReset)));
        }
        slot->reset();
    }
}

TurnManager::~TurnManager() {
    // Nothing of a run may resume into this manager once it is gone.
    _interruptRun();
}

void TurnManager::reset() {
    // Said here rather than by the stopped loop, which ends without a word: by the time it
    // resumes, its match may have been replaced or this manager destroyed.
    if (isProcessingTurn && _runKind) {
        logLine(std::string("[TurnManager] ") +
                (*_runKind == RunKind::turnLoop ? "Turn processing" : "Battle phase processing") +
                " interrupted: " + kGameReset);
    }
    // The run ends before the flags are cleared: waits that resume find it over and leave the
    // flags to the lines below.
    _interruptRun();
    _runKind.reset();
    isProcessingTurn = false;
    _setWaiting(isWaitingForPlayerAction, false);
    _setWaiting(isWaitingForBattleAction, false);
    _setWaiting(isWaitingForResponse, false);
    _setWaiting(isWaitingForStandby, false);
    currentBattleUnit = nullptr;
    _battleOrder.clear();
    currentBattleIndex = 0;
    _lastSunPhase.reset();
    _firstTurnEntry.reset();
    // Comes after the signals are gone, so a close reported from here has no step to wake.
    responseManager.reset();
}

} // namespace zd
