/*
 * Runs an online match in which the computer plays both seats, and shows it from one of them.
 * startMatch connects a headless bot and then a viewer to the same server, waits for the viewer's
 * GameStart, builds the viewer's controller and bridge, and then completes m_viewerReady, which
 * lets the bot build its own match. Server messages reach the viewer through handleViewerMessage,
 * and its plays leave through sendFromViewer. A stop can fall into any wait, so the coroutines
 * check the run's generation when they resume, and stopMatchParts fails the completers they may be
 * waiting on.
 */
#include "screens/debug/online_bot_test_screen.h"

// The online bot test's match: the headless bot on one seat, the viewer's controller on the
// other, and the page that shows the viewer's match.

#include "data/database_helper.h"
#include "game/ai/ai_character.h"
#include "game/ai/ai_personality_manager.h"
#include "game/card_activation_manager.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_connection.h"
#include "game/network/network_game_state_bridge.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/match_from_game_start.h"
#include "game/simulation/online_bot_client.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/json_text.h"
#include "platform/log_tap.h"
#include "platform/retired_later.h"
#include "platform/timer_source.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/setup_form_look.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/auth_service.h"
#include "services/card_loader_service.h"
#include "services/http_request.h"
#include "services/online_reply.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

using namespace MaterialColors;

// Style sheets take colours as text, and HexArgb writes the alpha first: an opaque 0xff00ff00
// becomes "#ff00ff00".
QString botTestMatchCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

} // namespace

// --- The match: the headless bot and the viewer ---

QCoro::Task<void> OnlineBotTestScreen::startMatch(int generation, std::string serverUrl,
                                                  std::vector<CardModelPtr> cards, SyncedDeck viewerDeck,
                                                  SyncedDeck botDeck) {
    // The shared flag is copied into the coroutine and the callbacks so that it can still be read
    // when the screen no longer exists. Members may be touched only after it has been tested.
    const std::shared_ptr<bool> alive = m_alive;
    setStatus("Starting headless bot...");
    m_botClient = std::make_unique<OnlineBotClient>("Bot 2");
    m_botClient->onLog = [this, alive](const std::string& line) {
        if (*alive)
            addLog(line);
    };
    m_botClient->keepJournal = m_options.keepJournals;
    // Set before the bot is connected, because startHeadlessBotWhenReady, started from there,
    // reads this member as soon as the bot's GameStart has come.
    m_viewerReady = Completer<void>();
    QCoro::Task<void> connecting = connectHeadlessBotDirect(generation, serverUrl, *m_headlessSeat, cards, botDeck);
    co_await std::move(connecting);
    ensureCurrent(this, alive, generation);
    addLog("Headless bot connected");

    setStatus("Connecting viewer...");
    m_viewerConnection = std::make_unique<GameConnection>();
    // The completer and the message handler are both in place before the connection opens, so a
    // GameStart that comes early still finds something to complete.
    m_viewerGameStart = Completer<GameStartMessage>();
    setupViewerMessageHandler();
    QCoro::Task<bool> opening = m_viewerConnection->connect(serverUrl, false);
    const bool connected = co_await std::move(opening);
    ensureCurrent(this, alive, generation);
    if (!connected)
        throw OnlineBotTestFailure("Failed to connect viewer to game server");
    m_viewerConnection->send(JoinRequest("Bot 1 (Viewer)", "0.0.1", m_viewerGameToken, m_viewerSeat->roomId));
    addLog("Viewer connected, waiting for GameStart...");
    m_viewerConnection->send(
        PlayerReady(viewerDeck.championId, viewerDeck.castleId, viewerDeck.cardIds, viewerDeck.relicId));

    setStatus("Waiting for game start...");
    // Waits on a copy, since stopMatchParts resets the member during the wait. Copies of a
    // completer share one state, so the error set through the member still wakes this one.
    Completer<GameStartMessage> started = *m_viewerGameStart;
    const GameStartMessage start = co_await started;
    ensureCurrent(this, alive, generation);
    addLog("GameStart received! Seed: " + (start.seed() ? std::to_string(*start.seed()) : std::string("null")));

    m_viewerPlayerNumber = static_cast<int>(start.yourPlayer());
    const GameModeConfig config = GameModeConfig::onlineBotTest(m_bot1Personality, *m_viewerPlayerNumber, serverUrl)
                                      .copyWith(gameStartChanges(start));
    m_viewerController = std::make_unique<UnifiedGameController>(config);
    m_viewerController->onShowMessage = [this, alive](const std::string& text) {
        if (*alive)
            showSnack(text);
    };
    m_viewerController->onStateChanged = [this, alive]() {
        if (*alive && m_content)
            m_content->update();
    };
    // Set before initialize builds the match. The cast keeps the low 32 bits, so a seed of
    // 4294967301 (2^32 + 5) becomes 5. Without a seed the controller keeps the value it has.
    if (start.seed())
        m_viewerController->gameSeed = static_cast<uint32_t>(*start.seed());

    setStatus("Initializing game...");
    QCoro::Task<void> initializing = m_viewerController->initialize(cards);
    co_await std::move(initializing);
    ensureCurrent(this, alive, generation);
    // A failure that initialize leaves in errorMessage becomes an exception here, so the run ends
    // before anything is wired to a match that could not be built.
    if (m_viewerController->errorMessage)
        throw std::runtime_error(*m_viewerController->errorMessage);
    // Has to come before keepViewerJournal, which hooks the remote controller only if this call
    // has already created it.
    finishViewerSetup();
    // Until the bridge exists, handleViewerMessage drops draws and phase changes. It refers to the
    // game manager, so it can be built only after the controller and must be gone before it.
    m_viewerBridge = std::make_unique<NetworkGameStateBridge>(*m_viewerController->gameManager);
    // Nobody waits for a person: the computer plays the viewer's side, the server the other.
    m_viewerController->letComputerPlayLocalSide();
    installViewerActivationDisplay();
    // The viewer's phases beside the server's word of them; the journal, when kept, records them too.
    m_viewerController->onPhaseEntered = [this, alive](GamePhase phase) {
        if (*alive && m_viewerBridge)
            m_viewerBridge->localPhaseEntered(phase);
    };
    // Must follow the assignment of onPhaseEntered above: when a journal is kept, this call
    // replaces that handler with one that serves both the journal and the bridge. In the other
    // order the phases would go unrecorded.
    keepViewerJournal();
    // Releases the bot, which has been waiting in startHeadlessBotWhenReady. From here on its
    // moves can arrive, and they find the viewer's remote controller, bridge and journal hooks
    // installed.
    m_viewerReady->complete();

    QCoro::Task<void> setup = autoPlayViewerMulliganAndSetup(generation);
    co_await std::move(setup);
    ensureCurrent(this, alive, generation);
    // The flag covers the start of the run only; the match plays on after it is cleared.
    m_isRunning = false;
    rebuild();
    addLog("Game initialized, watching both AIs play!");
}

// Connects and joins the bot, then returns before the bot has a match: the rest happens in the
// detached startHeadlessBotWhenReady. The arguments are taken by value so that they live in the
// coroutine's own frame across the wait for the connection, whatever the caller does with its
// copies.
QCoro::Task<void> OnlineBotTestScreen::connectHeadlessBotDirect(int generation, std::string serverUrl,
                                                                OnlineBotSeat seat, std::vector<CardModelPtr> cards,
                                                                SyncedDeck deck) {
    const std::shared_ptr<bool> alive = m_alive;
    auto connection = std::make_unique<GameConnection>();
    Completer<GameStartMessage> started;
    // The member shares its state with the local copy, which gives stopMatchParts a way to fail
    // the wait from outside while the handler and the detached coroutine hold copies of their own.
    m_botGameStart = started;
    // Until the bot's match is built its first "game_start" is awaited; what comes after it is
    // kept for the bot (the viewer's keep may come first), what comes before it is dropped.
    OnlineBotClient* bot = m_botClient.get();
    // Touches no member of the screen, only the shared completer and the bot, which takes over
    // this connection below. The lambda is mutable because completing its own copy changes it.
    connection->onMessage = [started, bot](const GameMessage& message) mutable {
        if (const auto* start = message.as<GameStartMessage>())
            started.complete(*start);
        else if (started.isCompleted())
            bot->holdUntilInitialized(message);
    };
    // Taken before the move, which leaves the unique_ptr empty: connect still has to be called on
    // the object that now belongs to the bot.
    GameConnection* raw = connection.get();
    m_botClient->setConnection(std::move(connection));
    QCoro::Task<bool> opening = raw->connect(serverUrl, false);
    const bool connected = co_await std::move(opening);
    ensureCurrent(this, alive, generation);
    if (!connected)
        throw OnlineBotTestFailure("Headless bot failed to connect");
    m_botClient->send(JoinRequest("Bot 2 (Headless)", "0.0.1", seat.gameToken, seat.roomId));
    m_botClient->send(PlayerReady(deck.championId, deck.castleId, deck.cardIds, deck.relicId));
    // Not awaited: the run goes on with the viewer.
    detach(startHeadlessBotWhenReady(generation, started, static_cast<int>(seat.playerNumber), std::move(cards)),
           "online bot test headless bot");
}

// Waits twice, first for the bot's own GameStart and then for the viewer to be ready, and only
// then builds the bot's match. Since it runs detached, no caller could handle an exception, so a
// stopped run, whose completers fail with RunAbandoned, ends in the catch blocks below.
QCoro::Task<void> OnlineBotTestScreen::startHeadlessBotWhenReady(int generation, Completer<GameStartMessage> started,
                                                                 int playerNumber, std::vector<CardModelPtr> cards) {
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const GameStartMessage start = co_await started;
        ensureCurrent(this, alive, generation);
        // The viewer's first messages must find the bot's handler in place: the bot's match is
        // built only once the viewer's is.
        Completer<void> ready = *m_viewerReady;
        // The wait is on a local copy, as stopMatchParts resets m_viewerReady while this may still
        // be suspended.
        co_await ready;
        ensureCurrent(this, alive, generation);
        if (!m_botClient)
            co_return;
        if (m_options.placementRandom) {
            // Copied out of the options so that the bot's callback does not reach back into the
            // screen. It is bound to the bot's player number; the viewer's placement asks the same
            // function with its own number.
            const auto random = m_options.placementRandom;
            m_botClient->placementRandom = [random, playerNumber] { return random(playerNumber); };
        }
        // The bot's side is the one its match reply gave, whatever its "game_start" says.
        m_botClient->initialize(start, playerNumber, cards, m_bot2Personality);
    } catch (const RunAbandoned&) {
    } catch (const std::exception&) {
        // Stopped before the bot's match began.
    }
}

void OnlineBotTestScreen::sendFromViewer(const GameMessage& message) {
    if (m_viewerConnection)
        m_viewerConnection->send(message);
}

void OnlineBotTestScreen::setupViewerMessageHandler() {
    const std::shared_ptr<bool> alive = m_alive;
    m_viewerConnection->onMessage = [this, alive](const GameMessage& message) {
        if (*alive)
            handleViewerMessage(message);
    };
}

// Tries the message types one after another; each branch returns, and a type not listed is
// dropped. Of the action results, only those of the other side are replayed on the viewer's board.
// The viewer's own are not applied again, merely logged when the server calls them invalid.
void OnlineBotTestScreen::handleViewerMessage(const GameMessage& message) {
    if (const auto* start = message.as<GameStartMessage>()) {
        // A later one is ignored.
        if (m_viewerGameStart)
            m_viewerGameStart->complete(*start);
        return;
    }
    if (const auto* over = message.as<GameOverMessage>()) {
        addLog("GAME OVER: winner=" + std::to_string(over->winner()) + ", reason=" + printableForLog(over->reason()));
        // Without a built match there is no board to show a result on, so an early end of the game
        // is only logged.
        if (m_viewerController && m_viewerController->gameManager->gameState) {
            const GameManager& manager = *m_viewerController->gameManager;
            std::optional<Player> winner;
            std::string text = "Draw";
            // Any number other than 1 or 2, such as 0, leaves the winner empty and the text at
            // "Draw".
            if (over->winner() == 1 || over->winner() == 2) {
                winner = over->winner() == 1 ? Player::player1 : Player::player2;
                text = manager.getPlayerName(*winner);
            }
            m_viewerController->presentResult(text, winner, over->reason());
            m_viewerController->notifyListeners();
        }
        return;
    }
    if (const auto* drew = message.as<OpponentDrewMessage>()) {
        if (m_viewerBridge)
            m_viewerBridge->applyOpponentDrew(*drew);
        return;
    }
    if (const auto* drawn = message.as<CardDrawnMessage>()) {
        if (m_viewerBridge)
            m_viewerBridge->applyCardDrawn(*drawn);
        return;
    }
    if (const auto* phase = message.as<PhaseChangeMessage>()) {
        if (m_viewerBridge)
            m_viewerBridge->applyPhaseChange(*phase);
        return;
    }
    const auto* result = message.as<ActionResultMessage>();
    if (!result)
        return;
    // Seat 1 is assumed until GameStart has told the viewer its number.
    const int local = m_viewerPlayerNumber.value_or(1);
    const std::string action = printableForLog(result->action());
    if (result->player() == local) {
        if (result->result() == "invalid")
            addLog("Viewer action rejected: " + action + " — " + printableForLog(result->reason().value_or("")));
        return;
    }
    // The card is named only where the viewer's side may know it (a card set face down, a summon
    // into its fog is left out).
    const GameState* state = m_viewerController ? m_viewerController->gameManager->gameState.get() : nullptr;
    const Player viewerSide = local == 1 ? Player::player1 : Player::player2;
    const std::string card = actionCardSeenBy(state, *result, viewerSide)
                                 ? ", cardId=" + printableForLog(result->cardId().value_or("null"))
                                 : std::string();
    addLog("[Viewer] Routing opponent action: " + action + " (player=" + std::to_string(result->player()) + card + ")");
    // The action is logged in any case, but it can be replayed only once finishViewerSetup has
    // installed the remote controller.
    if (m_viewerController && m_viewerController->remoteController) {
        // Set before the action is handed over, so that it already holds while this action is
        // replayed.
        m_viewerController->remoteController->suppressResults = true;
        m_viewerController->remoteController->handleGameAction(GameActionMessage::fromActionResult(*result));
    }
    if (m_content)
        m_content->update();
}

// Puts a RemotePlayerController on the seat the viewer does not play and connects both directions:
// replayed actions of the other side refresh the controller's listeners, and local actions go out
// to the server. Does nothing unless both the connection and the controller exist.
void OnlineBotTestScreen::finishViewerSetup() {
    if (!m_viewerConnection || !m_viewerController)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    const int local = m_viewerPlayerNumber.value_or(1);
    const Player remoteSide = local == 1 ? Player::player2 : Player::player1;
    auto remote = std::make_shared<RemotePlayerController>(*m_viewerController->gameManager, remoteSide,
                                                           [this, alive](const GameMessage& message) {
                                                               // UnitTurnMessage is held back here; the other
                                                               // messages this controller sends go on to the
                                                               // server.
                                                               if (*alive && !message.as<UnitTurnMessage>())
                                                                   sendFromViewer(message);
                                                           });
    // The callbacks below are stored in the remote controller, which the viewer's controller
    // holds, so they refer back to it by plain pointer and add no ownership.
    UnifiedGameController* controller = m_viewerController.get();
    remote->onMulliganComplete = [controller]() { controller->notifyListeners(); };
    remote->onActionApplied = [controller](const GameActionMessage&) { controller->notifyListeners(); };
    m_viewerController->remoteController = std::move(remote);
    // The viewer's computer player reaches the game server this way.
    m_viewerController->onLocalAction = [this, alive](const GameMessage& message) {
        if (*alive)
            sendFromViewer(message);
    };
}

void OnlineBotTestScreen::installViewerActivationDisplay() {
    // Around the controller's own display, which shows the card, tells the server of the
    // viewer's own plays and ends the display after its time.
    const std::shared_ptr<bool> alive = m_alive;
    CardActivationManager& activations = *m_viewerController->gameManager->activationManager;
    // The handlers found here are called at the end of the new ones, even when the screen's own
    // part is skipped. Without that call the controller's display would no longer start or end.
    // They are copied before the fields are overwritten, or the new handlers would call
    // themselves.
    const auto shown = activations.onActivationStarted;
    const auto resolved = activations.onActivationResolved;
    // A card the other side plays face down is named to no one.
    const auto cardName = [this](const CardActivation& activation) -> std::string {
        const bool hidden = activation.type == CardActivationType::trap &&
                            playerNumber(activation.player) != m_viewerPlayerNumber.value_or(1);
        // An activation without a card gets the same words, so the log lines need no null check of
        // their own.
        return hidden || !activation.card ? std::string("a hidden card") : activation.card->name;
    };
    // A match that was stopped may still finish a display: only the current viewer's lines count.
    const UnifiedGameController* viewer = m_viewerController.get();
    activations.onActivationStarted = [this, alive, shown, cardName, viewer](const CardActivationPtr& activation) {
        if (*alive && activation && m_viewerController.get() == viewer) {
            UnifiedGameController& controller = *m_viewerController;
            addLog("[ActivationOverlay] STARTED: " + cardName(*activation) + " by " +
                   std::string(toString(activation->player)) + " (type: " + std::string(toString(activation->type)) +
                   ")");
            // Read before the controller's own handler runs below, so the flag still tells of an
            // earlier display and not of this activation.
            if (controller.showActivationOverlay)
                addLog("[ActivationOverlay] WARNING: overlay already showing when new activation started!");
            const GameState* state = controller.gameManager->gameState.get();
            // Compares the name given with the card's real one, which leaves cardName as the one
            // place that decides what is hidden. With no card the text differs from "", so that
            // case counts as hidden too.
            const bool hidden = cardName(*activation) != (activation->card ? activation->card->name : "");
            // The card view follows the same secrecy as the log line, or it would show the card
            // the log has just withheld. Activations in the battle phase do not change the viewed
            // card.
            if (state && state->phase != GamePhase::battlePhase && controller.state && activation->card && !hidden)
                controller.state->setViewingCard(activation->card,
                                                 controller.gameManager->getPlayerName(activation->player));
        }
        if (shown)
            shown(activation);
    };
    activations.onActivationResolved = [this, alive, resolved, cardName, viewer](const CardActivationPtr& activation) {
        if (*alive && activation && m_viewerController.get() == viewer)
            addLog("[ActivationOverlay] RESOLVED: " + cardName(*activation) + " by " +
                   std::string(toString(activation->player)));
        if (resolved)
            resolved(activation);
    };
}

// Keeps a journal when the options ask for one or a journal file is set for testing; otherwise it
// returns and leaves the handlers as they are. The other side's actions are recorded once settled,
// the viewer's own once applied, and both pass through the same record function.
void OnlineBotTestScreen::keepViewerJournal() {
    if (!m_options.keepJournals && !MatchJournal::fileForTesting())
        return;
    m_viewerJournal = std::make_unique<MatchJournal>();
    const std::shared_ptr<bool> alive = m_alive;
    UnifiedGameController& controller = *m_viewerController;
    const Player local = controller.localPlayer();
    const Player remote = local == Player::player1 ? Player::player2 : Player::player1;
    // Tests the journal, the controller and the state on each call, because a callback may come
    // after stopMatchParts has emptied them.
    const auto record = [this, alive](Player side, const GameActionMessage& action) {
        if (*alive && m_viewerJournal && m_viewerController && m_viewerController->gameManager->gameState &&
            MatchJournal::journals(action.action()))
            m_viewerJournal->recordAction(side, action.action(), *m_viewerController->gameManager->gameState);
    };
    if (controller.remoteController) {
        // A refused action changed nothing.
        controller.remoteController->onActionSettled = [record, remote](const GameActionMessage& action,
                                                                        const RemoteActionOutcome& outcome) {
            if (!outcome.refusal)
                record(remote, action);
        };
    }
    controller.onLocalActionApplied = [record, local](const GameActionMessage& action) { record(local, action); };
    // Replaces the handler set in startMatch and therefore repeats its call to the bridge. The
    // phase is recorded first, before the bridge can act on it.
    controller.onPhaseEntered = [this, alive](GamePhase phase) {
        if (*alive && m_viewerJournal && m_viewerController && m_viewerController->gameManager->gameState)
            m_viewerJournal->recordPhase(phase, *m_viewerController->gameManager->gameState);
        if (*alive && m_viewerBridge)
            m_viewerBridge->localPhaseEntered(phase);
    };
}

// Suspends the calling coroutine for one step without blocking the event loop: the timer completes
// a copy of the completer awaited here. The timer is a local of the coroutine, so it lives until
// the wait is over; destroyed earlier, it could not fire.
QCoro::Task<void> OnlineBotTestScreen::waitSetupStep() {
    Completer<void> done;
    // Real time: the wait is for the other programs' messages, which take the time they take.
    std::unique_ptr<Timer> timer = TimerSource::real().makeTimer(false, [done]() mutable { done.complete(); });
    timer->start(kSetupWaitStepMs);
    co_await done;
}

// Plays the viewer's part up to the end of placement: it keeps the hand, polls until the match is
// in the setup phase, then places champion and castle and reports each step to the server.
// startMatch waits for it. A timeout or a failed placement returns early without an exception, so
// startMatch carries on as after a success.
QCoro::Task<void> OnlineBotTestScreen::autoPlayViewerMulliganAndSetup(int generation) {
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_viewerController || !m_viewerController->gameManager->gameState)
        co_return;
    const int number = m_viewerPlayerNumber.value_or(1);
    const Player side = number == 1 ? Player::player1 : Player::player2;
    // The hand stays as dealt. The viewer ends its own mulligan; the bot's keep, replayed from
    // the server's result, ends the other side's, as on every program of the match.
    GameState& state = *m_viewerController->gameManager->gameState;
    (side == Player::player1 ? state.player1 : state.player2).hasUsedMulligan = true;
    sendFromViewer(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
    addLog("Viewer auto-kept hand, sent mulligan_done");
    m_viewerController->gameManager->endMulliganPhase();
    m_viewerController->notifyListeners();

    // Looks the controller up afresh on each call, as a stop during a wait takes it away.
    const auto inSetup = [this] {
        return m_viewerController && m_viewerController->gameManager->gameState &&
               m_viewerController->gameManager->gameState->phase == GamePhase::setup;
    };
    // Waits at most kSetupWaitSteps times kSetupWaitStepMs, and not at all when setup has already
    // begun. The generation is checked after each step, so a stopped run does not poll on.
    for (int step = 0; step < kSetupWaitSteps && !inSetup(); ++step) {
        QCoro::Task<void> waiting = waitSetupStep();
        co_await std::move(waiting);
        ensureCurrent(this, alive, generation);
    }
    // Asked again because the loop also ends when its steps run out.
    if (!inSetup()) {
        addLog("WARNING: Timed out waiting for setup phase");
        co_return;
    }
    addLog("Setup phase started, auto-placing champion and castle");
    GameManager& manager = *m_viewerController->gameManager;
    // One generator serves both placements, so the castle's draw continues where the champion's
    // left off. With placementRandom set, the viewer's generator comes from its own player number.
    SeededRandom random = m_options.placementRandom ? m_options.placementRandom(number) : SeededRandom::unseeded();
    const auto lineOut = [this](const std::string& line) { addLog(line); };
    // The flag tells the two placements apart: false for the champion, true for the castle. The
    // champion is placed and sent first, and if no position comes back the castle is not tried.
    const std::optional<Position> champion =
        OnlineBotClient::placeDuringSetup(manager, side, false, random, {}, lineOut,
                                          "Viewer champion placement error: ", "ERROR: No valid champion positions");
    if (!champion)
        co_return;
    sendFromViewer(GameActionMessage::placeChampion(champion->row, champion->col));
    const std::optional<Position> castle =
        OnlineBotClient::placeDuringSetup(manager, side, true, random, {}, lineOut,
                                          "Viewer castle placement error: ", "ERROR: No valid castle positions");
    if (!castle)
        co_return;
    sendFromViewer(GameActionMessage::placeCastle(castle->row, castle->col));
    addLog("Viewer auto-placed champion at " + champion->toString() + ", castle at " + castle->toString());
    if (m_viewerController)
        m_viewerController->notifyListeners();
}

void OnlineBotTestScreen::showSnack(const std::string& text) { showMatchSnack(this, text); }

// Takes the match apart in a fixed order: the bot, the pending waits, the viewer's connection, the
// bridge, the controller. The null checks allow for a stop in the middle of the start, when only
// some of these parts exist.
void OnlineBotTestScreen::stopMatchParts() {
    // The bot first: its engine, computer player and turn loop end with it.
    if (m_botClient) {
        m_botClient->stop();
        // Freed on a later step: the stop may come from inside one of the bot's callbacks.
        std::shared_ptr<OnlineBotClient> bot(std::move(m_botClient));
        // The task does nothing but hold the last reference: the bot is destroyed when the loop
        // lets go of the task.
        postToLoop([bot]() {});
    }
    // Failing the completers wakes the coroutines still waiting on them, which otherwise would
    // stay suspended for good once nobody is left to complete them.
    const auto abandoned = std::make_exception_ptr(RunAbandoned{});
    if (m_botGameStart)
        m_botGameStart->completeError(abandoned);
    if (m_viewerReady && !m_viewerReady->isCompleted())
        m_viewerReady->completeError(abandoned);
    if (m_viewerGameStart)
        m_viewerGameStart->completeError(abandoned);
    // The members are emptied only after the errors are set. The waiting coroutines hold copies,
    // so the shared state outlasts this reset.
    m_botGameStart.reset();
    m_viewerReady.reset();
    m_viewerGameStart.reset();
    retireLater(std::move(m_viewerConnection));
    // Goes before the controller, because it was built on that controller's game manager.
    m_viewerBridge.reset();
    if (m_viewerController) {
        // The remote controller also refers to the game manager and calls back into the viewer's
        // controller, so it is disposed while both still stand.
        if (m_viewerController->remoteController)
            m_viewerController->remoteController->dispose();
        m_viewerController->dispose();
        // Freed on a later step: a callback of the match may be what stopped it.
        std::shared_ptr<UnifiedGameController> controller(std::move(m_viewerController));
        postToLoop([controller]() {});
    }
    m_viewerJournal.reset();
    m_viewerPlayerNumber.reset();
}

void OnlineBotTestScreen::stopTest() {
    // Raised before anything is taken away, so that a coroutine woken by the stop already finds
    // its own generation out of date.
    ++m_generation;
    if (m_view == View::match && m_content) {
        // The match body goes before the controller it shows.
        delete m_content;
        // The log strip was a child of the deleted page, so this pointer would otherwise dangle
        // for the next line logged.
        m_logBox = nullptr;
    }
    stopMatchParts();
    m_isRunning = false;
    m_showSetup = true;
    rebuild();
}

// --- The running match's page ---

namespace {

// A one-line title that ends in an ellipsis when it does not fit.
class BotTestElidedTitle : public QLabel {
public:
    BotTestElidedTitle(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
        // With no minimum and an ignored width hint the layout may make the title narrower than
        // its text. By default a label asks for its full text width, and there would be nothing to
        // cut.
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from the full text in m_full each time, so a wider label gets its letters back.
        // Working from the text on display would lose them for good.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The side panel of the running match: the title and the stop button over the match's log.
class BotTestActionPanel : public QWidget {
public:
    BotTestActionPanel(UnifiedGameController& controller, std::function<void()> onStop, QWidget* parent)
        : QWidget(parent), m_controller(controller) {
        setObjectName("OnlineBotTestActionPanel");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(6);
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        auto* icon = setupFormIcon(MaterialIcons::lan, 18, green.shade(400), this);
        icon->setObjectName("OnlineBotTestPanelIcon");
        row->addWidget(icon);
        auto* title = new BotTestElidedTitle(QStringLiteral("Online Bot Test"), this);
        title->setObjectName("OnlineBotTestPanelTitle");
        title->setFont(setupFormFont(15, true));
        title->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(botTestMatchCss(green.shade(400))));
        row->addWidget(title, 1);
        auto* stop = new PanelButton(this);
        stop->setObjectName("OnlineBotTestStopButton");
        stop->setToolTip(QStringLiteral("Stop Test"));
        stop->setAccessibleName(QStringLiteral("Stop Test"));
        stop->setCursor(Qt::PointingHandCursor);
        PanelButton::Look look;
        look.fill = QColor(0, 0, 0, 0);
        look.disabledFill = QColor(0, 0, 0, 0);
        look.text = QColor::fromRgba(red.shade(400));
        look.icon = MaterialIcons::stop;
        look.iconSize = 22;
        look.iconGap = 0;
        look.radius = 14;
        stop->setLook(look);
        stop->setFixedSize(28, 28);
        connect(stop, &QAbstractButton::clicked, this, [onStop = std::move(onStop)] { onStop(); });
        row->addWidget(stop);
        column->addLayout(row);
        m_log = new InlineActionLogWidget(this);
        m_log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_log, 1);
        refresh();
    }

    // Fetches the state again on each call, since the panel keeps no pointer of its own to it.
    // Without a state the log widget gets null for both inputs.
    void refresh() {
        DebugGameplayState* state = m_controller.state.get();
        m_log->setInputs(state ? &state->actionLog() : nullptr, state);
    }

private:
    // The panel must not outlive this controller, which is why stopTest deletes the page before it
    // stops the match parts.
    UnifiedGameController& m_controller;
    InlineActionLogWidget* m_log = nullptr;
};

} // namespace

// Searches the page by type, so there is no second pointer to keep in step with the page's
// lifetime. Returns null outside the match view or when the page is gone.
UnifiedGameScreenBody* OnlineBotTestScreen::matchBody() const {
    return m_view == View::match && m_content ? m_content->findChild<UnifiedGameScreenBody*>() : nullptr;
}

QWidget* OnlineBotTestScreen::buildMatchView() {
    auto* page = new QWidget(this);
    page->setObjectName("OnlineBotTestMatchView");
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::black);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    MatchPageChoices choices;
    choices.actionPanel = [this](UnifiedGameScreenBody& body) -> MatchActionPanel {
        // The stop waits for the next turn of the event loop, because stopTest deletes the page
        // with the very button whose click is being handled. With the screen as the timer's
        // context, the call is dropped if the screen is destroyed first.
        auto* panel = new BotTestActionPanel(
            body.controller(), [this] { QTimer::singleShot(0, this, [this] { stopTest(); }); }, nullptr);
        return {panel, [panel] { panel->refresh(); }};
    };
    // A restart ends this match and goes back to the setup form; it does not start a new match by
    // itself.
    choices.onRestart = [this] { QTimer::singleShot(0, this, [this] { stopTest(); }); };
    // Put off in the same way, as leaving the route may take down the page this callback was
    // called from.
    choices.onBack = [this] {
        QTimer::singleShot(0, this, [this] {
            if (Navigator* navigator = Navigator::of(this))
                navigator->pop();
        });
    };
    // Needs a live m_viewerController, so the match view can be built only while a match exists.
    // The stretch of 1 gives this part the height that the fixed log strip leaves over.
    column->addWidget(buildMatchPage(*m_viewerController, std::move(choices), page), 1);

    auto* strip = new QPlainTextEdit(page);
    strip->setObjectName("OnlineBotTestLogStrip");
    strip->setReadOnly(true);
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setFixedHeight(kLogStripHeight);
    strip->setLineWrapMode(QPlainTextEdit::NoWrap);
    strip->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 8));
    strip->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: black; color: %1; border: none; padding: 2px 6px; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 50); border-radius: 3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar:horizontal { height: 0; }")
            .arg(botTestMatchCss(greenAccent.shade(400))));
    column->addWidget(strip);
    // The pointer has to name this page's strip before the refresh below; stopTest clears it when
    // it deletes the page.
    m_logBox = strip;
    refreshLogBox();
    return page;
}

} // namespace zd
