/*
 * Plays one side of a networked match with no screen. initialize deals the match from the start
 * message, hooks up the computer player, the remote player and the turn loop, keeps the hand, and
 * places champion and castle. From then on the turn loop asks for each phase or battle unit: the
 * own side's are played by the computer and sent out through _sendAction, the other side's wait
 * for the remote player, which handleMessage feeds with confirmed results. An optional journal
 * gets its entries once the effects of an action are over. Callbacks and coroutines hold a guard
 * of m_life and test it after anything that may have stopped the bot.
 */
#include "game/simulation/online_bot_client.h"

#include "game/ai/ai_config.h"
#include "game/ai_controller.h"
#include "game/card_activation_manager.h"
#include "game/chain/chain_controller.h"
#include "game/chain/continuous_socket_system.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/game_start_executor.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/match_from_game_start.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/retired_later.h"

#include <map>
#include <utility>

namespace zd {

namespace {

// The numbering of the messages: player1 is 1, player2 is 2. handleMessage compares it with a
// result's player to tell the bot's own actions from the opponent's.
int botSideNumber(Player side) { return side == Player::player1 ? 1 : 2; }

Player botOtherSide(Player side) { return side == Player::player1 ? Player::player2 : Player::player1; }

// An absent id, an empty id and an id the map lacks all give null, so callers need a single test
// for "no such card".
CardModelPtr botCard(const std::map<std::string, CardModelPtr>& byId, const std::optional<std::string>& id) {
    if (!id || id->empty()) {
        return nullptr;
    }
    const auto found = byId.find(*id);
    return found == byId.end() ? nullptr : found->second;
}

} // namespace

OnlineBotClient::OnlineBotClient(std::string botName) : name(std::move(botName)) {}

OnlineBotClient::~OnlineBotClient() { _dispose(); }

void OnlineBotClient::log(const std::string& text) { say("[Bot:" + name + "] " + text); }

void OnlineBotClient::say(const std::string& line) {
    logLine(line);
    // The callback is copied before the call, so one that replaces or clears onLog does not
    // destroy the function that is still running.
    if (onLog) {
        const auto told = onLog;
        told(line);
    }
}

void OnlineBotClient::stop() {
    log("Bot stopped");
    _dispose();
}

// Shared by stop and the destructor; m_stopped lets the teardown run once, so a destructor after
// stop does nothing more.
void OnlineBotClient::_dispose() {
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    // The guards go false before anything is torn down, so a callback set off by the disposals
    // below finds its guard ended and returns.
    m_life.end();
    onSent = nullptr;
    // Stopped now, freed on a later step: the stop may come from inside a callback of the
    // connection, the turn loop or the remote player.
    if (m_remote) {
        m_remote->dispose();
    }
    if (m_manager) {
        m_manager->onGameStarted = nullptr;
        if (m_manager->turnManager) {
            m_manager->turnManager->reset();
        }
        if (m_manager->activationManager) {
            m_manager->activationManager->reset();
        }
    }
    if (m_ai) {
        m_ai->onAction = nullptr;
    }
    retireLater(std::move(m_connection));
    // Moving the members out makes isInitialized false at once, while the objects live on until
    // the posted step. They become shared pointers so that the closure can be copied; the journal
    // is freed with the closure.
    std::shared_ptr<AIController> ai(std::move(m_ai));
    std::shared_ptr<RemotePlayerController> remote = std::move(m_remote);
    std::shared_ptr<GameManager> manager(std::move(m_manager));
    std::shared_ptr<MatchJournal> journal(std::move(m_journal));
    postToLoop([ai, remote, manager, journal]() mutable {
        // The computer and the remote player go before the match they play in.
        ai.reset();
        remote.reset();
        manager.reset();
    });
}

void OnlineBotClient::setConnection(std::unique_ptr<GameConnection> connection) {
    m_connection = std::move(connection);
}

void OnlineBotClient::send(const GameMessage& message) {
    if (m_stopped) {
        return;
    }
    // onSent hears the message first and may stop the bot. That empties m_connection, which is why
    // the connection is tested after this call and not before it.
    if (onSent) {
        const auto told = onSent;
        told(message);
    }
    if (m_connection) {
        m_connection->send(message);
    }
}

// A failure before m_manager is set returns false and leaves no match behind; once the match is
// built the answer is true, even if a callback stops the bot further down. A second call is
// refused while a match exists. setConnection must come first, since the connection's messages are
// hooked up here.
bool OnlineBotClient::initialize(const GameStartMessage& start, int playerNumber,
                                 const std::vector<CardModelPtr>& cards, AIPersonalityPtr personality) {
    if (m_stopped || m_manager) {
        return false;
    }
    std::map<std::string, CardModelPtr> byId;
    for (const CardModelPtr& card : cards) {
        if (card) {
            // emplace keeps the first card of an id; a later card with the same id is ignored.
            byId.emplace(card->id, card);
        }
    }
    if (!botCard(byId, start.p1Champion()) || !botCard(byId, start.p2Champion())) {
        say("ERROR: Could not resolve headless bot champions");
        return false;
    }
    if (!start.seed()) {
        say("[HeadlessBot] ERROR: game_start carries no seed");
        return false;
    }
    // Any number other than 1 counts as player 2.
    const Player own = playerNumber == 1 ? Player::player1 : Player::player2;
    // The manager stays local until the deal succeeds. m_manager is what marks the bot as
    // initialized, so a refused start must not leave a half-built one there.
    auto manager = std::make_unique<GameManager>();
    MatchFromGameStartOptions options;
    options.localPlayerNumber = botSideNumber(own);
    options.followDealtLists = true;
    // The bot's own side is named "Bot 2" and the opponent "Bot 1", whichever seat it has: as
    // player 1 it gives player1Name "Bot 2" and player2Name "Bot 1".
    options.player1Name = own == Player::player1 ? "Bot 2" : "Bot 1";
    options.player2Name = own == Player::player2 ? "Bot 2" : "Bot 1";
    if (const std::optional<std::string> refusal = buildMatchFromGameStart(*manager, start, cards, options)) {
        say("[HeadlessBot] ERROR: " + *refusal);
        return false;
    }
    m_manager = std::move(manager);
    m_side = own;
    if (const CardModelPtr relic = botCard(byId, start.p1Relic())) {
        say("[HeadlessBot] P1 relic: " + relic->name);
    }
    if (const CardModelPtr relic = botCard(byId, start.p2Relic())) {
        say("[HeadlessBot] P2 relic: " + relic->name);
    }
    std::size_t tokens = 0;
    for (const CardModelPtr& card : cards) {
        tokens += card && card->isToken() ? 1 : 0;
    }
    if (tokens > 0) {
        say("[HeadlessBot] Registered " + std::to_string(tokens) + " token cards");
    }
    if (keepJournal || MatchJournal::fileForTesting()) {
        m_journal = std::make_unique<MatchJournal>();
    }

    const LifeGuard life = m_life.guard();
    // The bot shows nothing: every activation's display is over as soon as it starts.
    CardActivationManager& activations = *m_manager->activationManager;
    // Own activations are counted before the display is signalled as complete, so a resolution
    // that follows from the signal finds its activation in the count.
    activations.onActivationStarted = [this, life](const CardActivationPtr& activation) {
        if (!life) {
            return;
        }
        if (activation && activation->player == m_side) {
            ++m_openActivations;
        }
        m_manager->activationManager->signalDisplayComplete();
    };
    activations.onActivationResolved = [this, life](const CardActivationPtr& activation) {
        if (!life) {
            return;
        }
        // A phase change sets the count back to zero, so an activation that resolves after one
        // must not take it below zero.
        if (activation && activation->player == m_side && m_openActivations > 0) {
            --m_openActivations;
            _journalOwnActions();
        }
    };

    // The cast keeps the value: buildMatchFromGameStart has already refused a seed outside 32
    // bits.
    const uint32_t seed = static_cast<uint32_t>(*start.seed());
    m_ai = std::make_unique<AIController>(own, *m_manager, AIController::randomFor(seed, own), AIConfig::matchBasic(),
                                          std::move(personality));
    m_ai->networked = true;
    m_ai->onAction = [this, life](const GameActionMessage& action) {
        if (life) {
            _sendAction(action);
        }
    };
    // What the remote player wants to send goes out through the bot, except unit turn messages,
    // which are dropped here.
    m_remote = std::make_shared<RemotePlayerController>(*m_manager, botOtherSide(own),
                                                        [this, life](const GameMessage& message) {
                                                            if (life && !message.as<UnitTurnMessage>()) {
                                                                send(message);
                                                            }
                                                        });
    // The game server answers every action itself.
    m_remote->suppressResults = true;
    m_remote->onActionSettled = [this, life](const GameActionMessage& action, const RemoteActionOutcome& outcome) {
        // A refused action changed nothing here.
        if (life && m_journal && !outcome.refusal && m_manager->gameState && MatchJournal::journals(action.action())) {
            m_journal->recordAction(botOtherSide(*m_side), action.action(), *m_manager->gameState);
        }
    };
    // The opponent's keep may arrive before or after the bot's own, so _setUp is tried from here
    // and again at the end of initialize; its stage check lets the placements run once.
    m_remote->onMulliganComplete = [this, life]() {
        if (life) {
            _setUp();
        }
    };
    // The opponent's action in its awaited turn was refused: the matches differ, so the bot's
    // match ends here (the server decides the result); it stays connected to hear it.
    m_remote->onUnappliableAction = [this, life](const std::string& text) {
        if (!life) {
            return;
        }
        // The report comes from the remote player itself, so disposing of it waits for a later
        // step. The bot may have been stopped by then, hence the second test.
        postToLoop([this, life, text]() {
            if (!life || !m_manager) {
                return;
            }
            say("[HeadlessBot] " + text);
            if (m_remote) {
                m_remote->dispose();
            }
            if (m_manager->turnManager) {
                m_manager->turnManager->reset();
            }
        });
    };
    if (m_connection) {
        m_connection->onMessage = [this, life](const GameMessage& message) {
            if (life) {
                handleMessage(message);
            }
        };
    }
    // The hooks must be in place before the mulligan ends, because the set-up that follows can
    // lead straight to onGameStarted.
    _wireTurnLoop();

    // The hand stays as dealt: the keep goes to the server, and the mulligan ends here the way
    // the other programs end it when they replay this keep.
    _sendAction(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
    // Sending the keep runs onSent, which may have stopped the bot; m_manager is then null, so the
    // guard is tested first.
    if (life && m_manager->gameState) {
        m_manager->endMulliganPhase();
        _setUp();
    }
    // What the server told while the match was being built, the other side's keep among it.
    std::vector<std::unique_ptr<GameMessage>> held = std::move(m_held);
    m_held.clear();
    for (const std::unique_ptr<GameMessage>& message : held) {
        // Handling one message may stop the bot; the rest are then dropped.
        if (!life) {
            break;
        }
        handleMessage(*message);
    }
    return true;
}

// Once the match exists a message is not kept here, since the connection then delivers straight to
// handleMessage.
void OnlineBotClient::holdUntilInitialized(const GameMessage& message) {
    if (m_stopped || m_manager) {
        return;
    }
    if (m_held.size() < kMaxHeldMessages) {
        // The caller keeps its message, so a copy of the same concrete type is made by way of
        // JSON. With 256 already held, the next one is logged and dropped, and the earlier ones
        // stay in order.
        m_held.push_back(GameMessage::fromJson(message.toJson()));
    } else {
        say("[HeadlessBot] Too many messages before the match was built; dropped: " +
            printableForLog(std::string(message.type())));
    }
}

void OnlineBotClient::_wireTurnLoop() {
    const LifeGuard life = m_life.guard();
    TurnManager& turns = *m_manager->turnManager;
    // Nobody waits for a person here: the own side is the computer's, the other the remote's.
    turns.isCurrentPlayerAI = []() -> std::optional<bool> { return true; };
    turns.isPlayerAI = [](Player) { return true; };
    turns.onAIMainPhase = [this]() { return _playMainPhase(); };
    turns.onAIBattleUnit = [this](const std::shared_ptr<UnitOnBoard>& unit) { return _playBattleUnit(unit); };
    // The match's rules, as every program of a networked match runs them.
    m_manager->installPlayedMatchTurnRules();
    // This hook and the next wrap what the match's rules have installed, so they must be taken
    // after that call; each captured copy then runs inside its wrapper.
    turns.onTurnStartEffects = [life, rules = turns.onTurnStartEffects](Player player) {
        if (life) {
            rules(player);
        }
    };
    turns.onBattleUnitTurnStart = [this, life, rules = turns.onBattleUnitTurnStart](
                                      const std::shared_ptr<UnitOnBoard>& unit) {
        // The remote player learns that the turn has moved on before the rules act on the new
        // unit.
        if (life && m_remote) {
            m_remote->turnMoved();
        }
        return rules(unit);
    };
    turns.onPhaseChanged = [this, life](GamePhase phase) {
        if (!life) {
            return;
        }
        // Whatever the own side sent in the phase before has taken effect by now.
        m_openActivations = 0;
        _journalOwnActions();
        if (m_journal && m_manager->gameState) {
            m_journal->recordPhase(phase, *m_manager->gameState);
        }
        if (m_remote) {
            m_remote->turnMoved();
        }
    };
    m_manager->onGameStarted = [this, life]() {
        if (!life) {
            return;
        }
        say("[HeadlessBot] Game ready, starting turn processing");
        // The manager and guard are passed as parameters because a coroutine keeps those in its
        // own frame, whereas captures would die with this temporary lambda.
        detach(
            [](GameManager* manager, LifeGuard guard) -> QCoro::Task<void> {
                // On a step of its own, after the placement that ended the set-up.
                co_await yieldNow();
                // A stop during the yield has handed the manager over to be freed, so the pointer
                // may be used only while the guard holds.
                if (guard) {
                    co_await manager->startTurnProcessing();
                }
            }(m_manager.get(), life),
            "OnlineBotClient turns");
    };
}

// Plays the main phase of whoever is the current player. The own side's ends with an end-phase
// action sent after the computer is done; the other side's lasts until the remote player's
// coroutine completes.
QCoro::Task<void> OnlineBotClient::_playMainPhase() {
    const LifeGuard life = m_life.guard();
    if (!life || !m_manager || !m_manager->gameState) {
        co_return;
    }
    if (m_manager->gameState->currentPlayer == m_side) {
        AIController* ai = m_ai.get();
        co_await ai->processTurn();
        // The bot may have been stopped while the computer was thinking; nothing of it may be
        // touched then.
        if (!life) {
            co_return;
        }
        _sendAction(GameActionMessage::endPhase());
        co_return;
    }
    // The local copy keeps the remote player alive across the wait, even when a stop moves
    // m_remote away meanwhile.
    const std::shared_ptr<RemotePlayerController> remote = m_remote;
    co_await remote->processRemoteMainPhase();
}

QCoro::Task<void> OnlineBotClient::_playBattleUnit(std::shared_ptr<UnitOnBoard> unit) {
    const LifeGuard life = m_life.guard();
    if (!life || !unit) {
        co_return;
    }
    if (unit->owner == m_side) {
        AIController* ai = m_ai.get();
        // Cleared for each own unit and set by _sendAction when an action ends the battle turn. A
        // unit that attacks in a way that ends its turn leaves it true and no skip follows; a unit
        // that merely moves leaves it false and "skip_battle" is sent.
        m_battleTurnEndSent = false;
        co_await ai->processBattleUnit(unit);
        if (!life) {
            co_return;
        }
        // Nothing the unit did ended its turn on the other programs (it only moved, or it had
        // attacked in an earlier turn of the phase and did nothing): they hear that it is over.
        if (!m_battleTurnEndSent) {
            _sendAction(GameActionMessage({.action = "skip_battle", .unitId = unit->instanceId}));
        }
        co_return;
    }
    const std::shared_ptr<RemotePlayerController> remote = m_remote;
    co_await remote->processRemoteBattleUnit(std::move(unit));
}

void OnlineBotClient::_sendAction(const GameActionMessage& action) {
    // Once set, the flag survives later actions of the same unit that do not end the turn.
    m_battleTurnEndSent = m_battleTurnEndSent || RemoteActionHandlers::endsBattleTurn(action.action());
    send(action);
    // Tested after the send, since onSent may have stopped the bot and taken the journal away.
    if (!m_journal || m_stopped || !MatchJournal::journals(action.action())) {
        return;
    }
    m_unjournaled.push_back(action.action());
    if (action.action() == "socket" && action.faceUp().value_or(false)) {
        // A face-up card's activation starts right after its message, in this same step.
        const LifeGuard life = m_life.guard();
        // Written at once, the entry would find no open activation yet and record the state before
        // the card's effect. One step later the activation is counted and the entry waits for it
        // to resolve.
        postToLoop([this, life]() {
            if (life) {
                _journalOwnActions();
            }
        });
        return;
    }
    _journalOwnActions();
}

// Writes the waiting entries in the order sent, but not while an own activation is open. Entries
// released together share one state: two actions queued during one activation are both recorded
// with the state after it resolves.
void OnlineBotClient::_journalOwnActions() {
    if (m_openActivations > 0 || !m_journal || !m_manager || !m_manager->gameState) {
        return;
    }
    while (!m_unjournaled.empty()) {
        // The name is moved out first because pop_front destroys the element.
        const std::string kind = std::move(m_unjournaled.front());
        m_unjournaled.pop_front();
        m_journal->recordAction(*m_side, kind, *m_manager->gameState);
    }
}

// Places the champion, then the castle, each sent after the engine has accepted it. Calls that
// come too early, or after the champion stands, return without effect because the own stage must
// be placeChampion.
void OnlineBotClient::_setUp() {
    if (m_stopped || !m_manager || !m_manager->gameState || !m_manager->isInSetup()) {
        return;
    }
    SetupExecutor* setup = m_manager->setupExecutor();
    if (!setup) {
        return;
    }
    const Player own = *m_side;
    const SetupSubPhase stage = own == Player::player1 ? setup->player1SubPhase : setup->player2SubPhase;
    if (stage != SetupSubPhase::placeChampion) {
        return;
    }
    // One generator serves both placements, so with a fixed placementRandom the castle's draw
    // depends on how many draws the champion took.
    SeededRandom random = placementRandom ? placementRandom() : SeededRandom::unseeded();
    const auto lineOut = [this](const std::string& line) { say(line); };
    const LifeGuard life = m_life.guard();
    const std::optional<Position> champion = placeDuringSetup(
        *m_manager, own, false, random, chooseCell, lineOut,
        "[HeadlessBot] Champion placement error: ", "[HeadlessBot] ERROR: No valid champion positions");
    // Without a champion nothing is sent and the castle is not tried.
    if (!champion || !life) {
        return;
    }
    _sendAction(GameActionMessage::placeChampion(champion->row, champion->col));
    // Sending the champion may have stopped the bot or changed the match, so the set-up is checked
    // again before the castle.
    if (!life || !m_manager || !m_manager->isInSetup()) {
        return;
    }
    const std::optional<Position> castle =
        placeDuringSetup(*m_manager, own, true, random, chooseCell, lineOut,
                         "[HeadlessBot] Castle placement error: ", "[HeadlessBot] ERROR: No valid castle positions");
    if (!castle || !life) {
        return;
    }
    // If the castle ended the set-up, the turns still begin on a later step, so this message
    // leaves before the first action of a turn.
    _sendAction(GameActionMessage::placeCastle(castle->row, castle->col));
    if (life) {
        say("[HeadlessBot] Initialized — champion at " + champion->toString() + ", castle at " + castle->toString());
    }
}

std::optional<Position>
OnlineBotClient::placeDuringSetup(GameManager& manager, Player side, bool castle, SeededRandom& random,
                                  const std::function<Position(const std::vector<Position>&, SeededRandom&)>& choose,
                                  const std::function<void(const std::string&)>& log, const std::string& refusalPrefix,
                                  const std::string& noCellLine) {
    // Each try reads the valid cells afresh and draws again from the same generator. A refused
    // cell is not excluded, so it can be drawn twice if it is still listed.
    for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
        if (!manager.gameState) {
            return std::nullopt;
        }
        GameState& state = *manager.gameState;
        // The valid cells are the current player's: the side's own are read, and the current
        // player is left as it was.
        const Player remembered = state.currentPlayer;
        state.currentPlayer = side;
        const std::vector<Position> cells =
            castle ? manager.getValidCastlePositions() : manager.getValidChampionPositions();
        state.currentPlayer = remembered;
        // The current player has already been put back here, so this early return leaves the state
        // as it was found.
        if (cells.empty()) {
            log(noCellLine);
            return std::nullopt;
        }
        // The draw is bounded by the number of cells: with 12 cells the index runs from 0 to 11.
        // The list is not empty at this point.
        const Position cell = choose
                                  ? choose(cells, random)
                                  : cells[static_cast<std::size_t>(random.nextInt(static_cast<int64_t>(cells.size())))];
        const std::optional<std::string> refusal =
            castle ? manager.placeCastleDuringSetup(cell, side) : manager.placeChampionDuringSetup(cell, side);
        if (!refusal) {
            return cell;
        }
        log(refusalPrefix + *refusal);
    }
    return std::nullopt;
}

// Sorts out what the server tells: the end of the game is logged, the opponent's results are
// replayed, and other kinds of message are ignored.
void OnlineBotClient::handleMessage(const GameMessage& message) {
    if (m_stopped || !m_manager || !m_side) {
        return;
    }
    if (const auto* over = message.as<GameOverMessage>()) {
        say("[HeadlessBot] Game over: winner=" + std::to_string(over->winner()));
        return;
    }
    const auto* result = message.as<ActionResultMessage>();
    if (!result) {
        return;
    }
    // Replaying an own result would carry out the same action twice in this match.
    if (result->player() == botSideNumber(*m_side)) {
        // The bot applied its own action before it sent it; only a refusal is worth a line.
        if (result->result() == "invalid") {
            say("[HeadlessBot] Action rejected: " + printableForLog(result->action()));
        }
        return;
    }
    if (m_remote) {
        m_remote->suppressResults = true;
        // The result is turned back into the action it confirms, the form in which the remote
        // player takes the opponent's moves.
        m_remote->handleGameAction(GameActionMessage::fromActionResult(*result));
    }
}

} // namespace zd
