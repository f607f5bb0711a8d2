#include "game/sim/headless_computer_match.h"

#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_personality_manager.h"
#include "game/ai/personality_deck.h"
#include "game/ai_controller.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "game/utils/poker_hand_evaluator.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "platform/random.h"
#include "screens/debug/debug_gameplay_state.h"

#include <chrono>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>

namespace zd {

namespace {

using Clock = std::chrono::steady_clock;

int64_t microsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// The computer's decisions of one main phase, timed from the call to its end.
QCoro::Task<void> timedMainPhase(std::function<QCoro::Task<void>()> call,
                                 std::shared_ptr<HeadlessComputerMatch::DecisionTimes> times) {
    const Clock::time_point start = Clock::now();
    co_await call();
    times->mainPhaseMicros.push_back(microsSince(start));
}

QCoro::Task<void> timedBattleUnit(std::function<QCoro::Task<void>(const TurnManager::UnitPtr&)> call,
                                  TurnManager::UnitPtr unit,
                                  std::shared_ptr<HeadlessComputerMatch::DecisionTimes> times) {
    const Clock::time_point start = Clock::now();
    co_await call(unit);
    times->battleUnitMicros.push_back(microsSince(start));
}

// The dialog between two computers only shows the contest and closes by itself, without a
// choice: the spell has kept the cards before it opened.
QCoro::Task<void> closePokerGambitLater(Completer<PokerGambitDialogResult> answer) {
    co_await pause(HeadlessComputerMatch::kPokerGambitAutoCloseMs);
    PokerGambitDialogResult closed;
    closed.dismissed = true;
    answer.complete(closed);
}

// The computer-deck catalogue of the assets folder, read by the first computer match of the
// process and shared by the later ones: a run of many matches reads the shipped decks once, not
// once a match. Read again when the process-wide bundle points at another root.
struct SharedDeckCatalog {
    std::string readFrom;
    std::shared_ptr<const InsertionOrderedMap<AiDeck>> decks;
};

SharedDeckCatalog& sharedDeckCatalog() {
    static SharedDeckCatalog shared;
    return shared;
}

QCoro::Task<std::shared_ptr<const InsertionOrderedMap<AiDeck>>> sharedAiDeckCatalog() {
    SharedDeckCatalog& shared = sharedDeckCatalog();
    const std::string root = AssetBundle::instance().root();
    if (!shared.decks || shared.readFrom != root) {
        InsertionOrderedMap<AiDeck> decks = co_await loadAiDeckCatalog();
        shared.decks = std::make_shared<const InsertionOrderedMap<AiDeck>>(std::move(decks));
        shared.readFrom = root;
    }
    // A copy handed out: QCoro 0.8 moves from a non-const lvalue named in a co_return.
    std::shared_ptr<const InsertionOrderedMap<AiDeck>> decks = shared.decks;
    co_return decks;
}

std::string actionLine(const GameAction& action) {
    std::string line(toString(action.category));
    line += " | " + action.message + " | " + action.details.value_or("") + " | ";
    line += action.isPlayer1 ? "P1" : "P2";
    line += " | " + (action.card ? action.card->id : std::string());
    return line;
}

bool hasText(std::string_view line, std::string_view fragment) { return line.find(fragment) != std::string::npos; }

// Whether the line holds one of the texts of a fault anywhere in it. Every line of a match comes
// here, so the bracketed texts are tried only where the line has a '[', and the two waits only
// when it says "timed out", which both end with.
bool isFaultLine(std::string_view line) {
    constexpr std::string_view kBracketed[] = {"[Async] ", "[AIController] ERROR: ", "[AIController] Exception: "};
    constexpr std::string_view kTimeouts[] = {"waitForDisplayComplete timed out", "Animation wait timed out"};
    for (std::size_t at = line.find('['); at != std::string_view::npos; at = line.find('[', at + 1)) {
        const std::string_view rest = line.substr(at);
        for (const std::string_view fault : kBracketed) {
            if (rest.starts_with(fault)) {
                return true;
            }
        }
    }
    if (!hasText(line, "timed out")) {
        return false;
    }
    for (const std::string_view fault : kTimeouts) {
        if (hasText(line, fault)) {
            return true;
        }
    }
    return false;
}

} // namespace

HeadlessComputerMatch::HeadlessComputerMatch(const HeadlessCardSet& cards, HeadlessMatchOptions options)
    : m_cards(cards), m_options(std::move(options)), m_times(std::make_shared<DecisionTimes>()) {
    m_result.seed = m_options.seed;
    if (m_options.keepLogs) {
        m_capture = std::make_unique<LogCapture>();
    }
}

HeadlessComputerMatch::~HeadlessComputerMatch() {
    if (m_controller) {
        m_controller->dispose();
    }
}

void HeadlessComputerMatch::stop(const std::string& why) {
    if (!m_result.error) {
        m_result.error = why;
    }
    if (m_stopping) {
        return;
    }
    m_stopping = true;
    // Not inside the hook or notification that noticed it: the turn loop is stopped between
    // two of its steps, and the match ends after that.
    postToLoop([this, life = m_life.guard()]() {
        if (!life) {
            return;
        }
        if (m_controller && m_controller->gameManager->turnManager) {
            m_controller->gameManager->turnManager->reset();
        }
        m_ended.complete();
    });
}

QCoro::Task<void> HeadlessComputerMatch::play() {
    try {
        co_await _play();
    } catch (const std::exception& failure) {
        m_result.error = std::string("exception: ") + failure.what();
    } catch (...) {
        m_result.error = "unknown exception";
    }
    _finish();
    m_done = true;
}

QCoro::Task<void> HeadlessComputerMatch::_play() {
    co_await AIPersonalityManager::instance().loadAll();
    if (const auto refusal = _choosePersonalities()) {
        m_result.error = *refusal;
        co_return;
    }
    AIPersonalityManager& personalities = AIPersonalityManager::instance();
    const auto played = [&personalities](const AIPersonalityPtr& record, const std::string& id) {
        return record ? record : personalities.getPersonality(id);
    };
    GameModeConfig config = GameModeConfig::aiVsAi(false, played(m_options.player1Record, m_result.player1Personality),
                                                   played(m_options.player2Record, m_result.player2Personality), 1.0);
    // Each personality plays the deck the computer-deck catalogue names it for, as against a
    // person; the others (the fixed person among them) play random decks.
    const std::shared_ptr<const InsertionOrderedMap<AiDeck>> decks = co_await sharedAiDeckCatalog();
    config = withPersonalityDecks(std::move(config), *decks, m_cards.all());
    m_controller = std::make_unique<UnifiedGameController>(std::move(config));
    m_controller->gameSeed = m_options.seed;
    _stopFeedingPresentation();
    // Every notification, straight from the controller rather than through its signal: the match
    // is told hundreds of thousands of times a run.
    m_controller->onNotified = [this]() { _onChanged(); };

    QCoro::Task<void> initializing = m_controller->initialize(m_cards.all());
    co_await std::move(initializing);
    if (m_controller->errorMessage) {
        m_result.error = *m_controller->errorMessage;
        co_return;
    }
    // Wired by the match's start: the sync of the overlays after the buffs tick.
    m_controller->gameManager->turnManager->onBuffsTicked = nullptr;
    if (m_options.onMatchInitialized) {
        m_options.onMatchInitialized(*m_controller->gameManager);
    }
    if (m_options.computerMode) {
        for (AIController* ai : {m_controller->player1AI.get(), m_controller->player2AI.get()}) {
            if (ai != nullptr) {
                ai->config.mode = *m_options.computerMode;
            }
        }
    }
    if (m_options.timeDecisions) {
        _timeDecisions();
    }
    _openMatch();
    if (m_controller->gameManager->isInSetup()) {
        m_result.error = "setup did not complete";
        co_return;
    }
    QCoro::Task<void> starting = m_controller->startTurnProcessing();
    co_await std::move(starting);
    // The result is shown, or the match was stopped.
    if (!m_controller->winnerText) {
        co_await m_ended;
    }
}

std::optional<std::string> HeadlessComputerMatch::_choosePersonalities() {
    const AIPersonalityManager& manager = AIPersonalityManager::instance();
    const std::vector<AIPersonalityPtr> enabled = manager.enabled();
    if (enabled.empty()) {
        return std::string("no computer personality could be read");
    }
    // Its own generator: the choice never moves the match's draws.
    SeededRandom choice(m_options.seed * 2246822519u + 7u);
    const auto chosen = [&](const std::string& given) -> std::optional<std::string> {
        if (given.empty()) {
            return enabled[static_cast<std::size_t>(choice.nextInt(static_cast<int64_t>(enabled.size())))]->id;
        }
        if (!manager.getPersonality(given)) {
            return std::nullopt;
        }
        return given;
    };
    const auto first = m_options.player1Record ? m_options.player1Record->id : chosen(m_options.player1Personality);
    const auto second = m_options.player2Record ? m_options.player2Record->id : chosen(m_options.player2Personality);
    if (!first || !second) {
        return "unknown personality: " + (first ? m_options.player2Personality : m_options.player1Personality);
    }
    m_result.player1Personality = *first;
    m_result.player2Personality = *second;
    return std::nullopt;
}

void HeadlessComputerMatch::_openMatch() {
    GameManager& manager = *m_controller->gameManager;
    GameState& state = *manager.gameState;
    state.player1.hasUsedMulligan = true;
    state.player2.hasUsedMulligan = true;
    m_controller->endMulliganPhase();
    // Entering the setup places the computer sides by themselves; these only act for a side
    // that is still waiting, and their refusals change nothing.
    if (manager.isInSetup()) {
        manager.placeKingDuringSetup();
        manager.placeCastleDuringSetup(Position{14, 7});
    }
    m_controller->notifyListeners();
}

void HeadlessComputerMatch::_stopFeedingPresentation() {
    // Nobody sees this match: the overlays of its units, its floating numbers and the info
    // panel's selection are not kept up to date, and a walk jumps to its last cell instead of
    // stepping through its frames. Nothing of the match reads them, so it plays the same.
    // Detached before the match is built, so none of its executors is handed the overlays.
    GameManager& manager = *m_controller->gameManager;
    manager.unitOverlayController = nullptr;
    manager.chainController().effectResolver.unitOverlayController = nullptr;
    manager.hitsplatController()->setShown(false);
    m_controller->followsPlayInInfoPanel = false;
    m_controller->showsWalks = false;
}

void HeadlessComputerMatch::_timeDecisions() {
    TurnManager& turns = *m_controller->gameManager->turnManager;
    if (auto mainPhase = turns.onAIMainPhase) {
        turns.onAIMainPhase = [mainPhase, times = m_times]() { return timedMainPhase(mainPhase, times); };
    }
    if (auto battleUnit = turns.onAIBattleUnit) {
        turns.onAIBattleUnit = [battleUnit, times = m_times](const TurnManager::UnitPtr& unit) {
            return timedBattleUnit(battleUnit, unit, times);
        };
    }
}

void HeadlessComputerMatch::_onChanged() {
    if (!m_controller || m_controller->isDisposed) {
        return;
    }
    _drainLog();
    _answerPokerGambit();
    if (m_controller->pendingDiscardRequest != nullptr) {
        // Only a person's main phase asks for the hand-limit discard; a computer side's hand is
        // trimmed by the turn loop. Answered so the match goes on, and reported.
        m_controller->pendingDiscardRequest = nullptr;
        m_result.faults.push_back("a hand-limit discard was asked of a computer side");
        if (m_controller->discardCompleter) {
            m_controller->discardCompleter->complete(true);
        }
    }
    const GameState* state = m_controller->gameManager->gameState.get();
    if (m_controller->winnerText) {
        m_ended.complete();
    } else if (state && state->turnNumber > m_options.maxTurns) {
        stop("no winner after " + std::to_string(m_options.maxTurns) + " turns (seed " +
             std::to_string(m_options.seed) + ")");
    }
}

void HeadlessComputerMatch::_answerPokerGambit() {
    if (!m_controller->pendingPokerGambit || !m_controller->pokerGambitCompleter ||
        m_controller->pokerGambitCompleter->isCompleted()) {
        return;
    }
    m_controller->pendingPokerGambit.reset();
    detach(closePokerGambitLater(*m_controller->pokerGambitCompleter), "pokerGambitDialog");
}

void HeadlessComputerMatch::_drainLog() {
    if (!m_capture) {
        return;
    }
    for (const std::string& line : m_capture->lines()) {
        _readLine(line);
    }
    m_capture->clear();
}

void HeadlessComputerMatch::_readLine(const std::string& line) {
    if (isFaultLine(line)) {
        m_result.faults.push_back(line);
    }
    if (line.starts_with("[Async] turnProcessing failed")) {
        stop("the turn loop failed: " + line);
    }
    if (!line.starts_with(AIDecisionLogger::kPrefix)) {
        return;
    }
    m_result.decisionLog.push_back(line);
    const std::string_view text = std::string_view(line).substr(AIDecisionLogger::kPrefix.size());
    if (text.starts_with("MOVING")) {
        m_lastMove = LastMove::started;
    } else if (text.starts_with("Move failed: ")) {
        m_lastMove = LastMove::refused;
        m_lastRefusal = line;
    } else if (text == "Move successful!") {
        if (m_lastMove == LastMove::refused) {
            m_result.faults.push_back("a refused move was reported made: " + m_lastRefusal + " / " + line);
        }
        m_lastMove = LastMove::none;
    }
}

void HeadlessComputerMatch::_finish() {
    m_result.mainPhaseMicros = m_times->mainPhaseMicros;
    m_result.battleUnitMicros = m_times->battleUnitMicros;
    if (!m_controller) {
        return;
    }
    _drainLog();
    m_result.winnerText = m_controller->winnerText;
    m_result.gameOverReason = m_controller->gameOverReason;
    if (m_options.keepLogs) {
        for (const GameAction& action : m_controller->state->actionLog().actions()) {
            m_result.actionLog.push_back(actionLine(action));
        }
    }
    if (const GameState* state = m_controller->gameManager->gameState.get()) {
        m_result.finished = state->phase == GamePhase::gameOver && m_result.winnerText.has_value();
        m_result.winner = state->getWinner();
        m_result.reason = state->getGameOverReason().value_or("");
        m_result.turns = state->turnNumber;
        m_result.messages = state->messages;
        m_result.finalState = headlessStateDigest(*state);
    }
    if (!m_result.finished && !m_result.error) {
        m_result.error = "the turn loop stopped before the game was over (seed " + std::to_string(m_options.seed) + ")";
    }
    m_controller->dispose();
    m_controller.reset();
}

} // namespace zd
