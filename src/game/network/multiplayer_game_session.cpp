/*
 * Runs one match for this program's player, from loading cards to the end of play, alone, as LAN
 * host, as LAN client or online. Construction takes over the host's or connection's callbacks and
 * posts the start, which loads cards and deck, agrees on a seed with the peer and builds the
 * controller. Peer messages then pass through the routing methods into the controller's remote
 * player, the state bridge or the owner's callbacks, while local actions leave through the send
 * function installed beside that remote player. Coroutines and stored callbacks hold a LifeGuard
 * and test it after a wait or an outward call, because the owner may destroy the session there. A
 * client can hear from its peer before its match exists, so early actions are held and replayed
 * once the remote player and the journal hooks are in place.
 */
#include "game/network/multiplayer_game_session.h"

#include "data/database_helper.h"
#include "game/ai/ai_personality_manager.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/network/network_game_state_bridge.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/match_from_game_start.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/retired_later.h"
#include "platform/timer_source.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/debug/debug_gameplay_state.h"
#include "services/card_loader_service.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace zd {

namespace {

// One value for the whole process, made on first use. It stays set for later sessions until
// fixStartForTesting replaces it.
std::optional<MultiplayerGameSession::FixedStart>& fixedStart() {
    static std::optional<MultiplayerGameSession::FixedStart> fixed;
    return fixed;
}

// Player 1 is Sun; any other number reads as Moon, so callers pass 1 or 2.
std::string sessionSideName(int number) { return number == 1 ? "Sun" : "Moon"; }

std::string sessionFlag(bool value) { return value ? "true" : "false"; }

// The first card of the pool with the id; none for an empty id or one the pool lacks.
CardModelPtr sessionPoolCard(const std::vector<CardModelPtr>& pool, const std::string& id) {
    if (id.empty()) {
        return nullptr;
    }
    // A linear search that steps over null entries. The result points to the pool's own card, so
    // several copies in a deck are the same pointer repeated.
    const auto found =
        std::find_if(pool.begin(), pool.end(), [&id](const CardModelPtr& card) { return card && card->id == id; });
    return found == pool.end() ? nullptr : *found;
}

// Absent when no avatar is active or its loadout is missing, in which case the messages carry no
// avatar for this side.
std::optional<Json> activeAvatarJson() {
    const AvatarService& avatars = AvatarService::instance();
    if (!avatars.hasActiveAvatar() || !avatars.loadout()) {
        return std::nullopt;
    }
    return avatars.loadout()->toJson();
}

// A failed start; its text is "Exception: " followed by the message.
[[noreturn]] void failStart(const std::string& message) { throw std::runtime_error(message); }

} // namespace

// The value is read when a host start picks its side and seed, not at construction, so it must
// still be set after the cards and deck have loaded. Passing nothing brings back the random
// choice.
void MultiplayerGameSession::fixStartForTesting(std::optional<FixedStart> fixed) { fixedStart() = fixed; }

namespace {
// A process-wide switch that the constructor combines with the session's own argument; either one
// is enough to let the computer play.
bool& sessionComputerPlaysEverywhere() {
    static bool computerPlays = false;
    return computerPlays;
}
} // namespace

// Affects sessions constructed afterwards. A running session copied the switch into
// m_computerPlays and keeps that value.
void MultiplayerGameSession::letComputerPlayForTesting(bool computerPlays) {
    sessionComputerPlaysEverywhere() = computerPlays;
}

// Shortens an id for an error text to at most 128 bytes without splitting a UTF-8 character. If a
// three-byte character fills bytes 126 to 128, the cut moves from 128 back to 126 and the
// character is left out whole.
std::string MultiplayerGameSession::shortenedCardId(const std::string& id) {
    constexpr std::size_t kMaxBytes = 128;
    if (id.size() <= kMaxBytes) {
        return id;
    }
    // The loop inspects the first byte that would be cut off. Index 128 exists because shorter ids
    // have already returned.
    std::size_t end = kMaxBytes;
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) {
        --end;
    }
    return id.substr(0, end);
}

// The peer's callbacks are taken over here, before the start runs, so a "game_start" that arrives
// while cards are still loading completes m_gameStartCompleter and is there when the client start
// comes to wait for it.
MultiplayerGameSession::MultiplayerGameSession(Arguments arguments)
    : m_config(std::move(arguments.config)), m_deckId(arguments.deckId),
      m_castleCardId(std::move(arguments.castleCardId)), m_relicCardId(std::move(arguments.relicCardId)),
      m_side(arguments.side), m_lanHost(std::move(arguments.lanHost)), m_connection(std::move(arguments.connection)),
      m_computerPlays(arguments.computerPlaysForTesting || sessionComputerPlaysEverywhere()),
      m_keepJournal(arguments.keepJournal) {
    // With neither a host nor a connection, no network callback is installed and the session
    // relies on the controller alone.
    if (m_lanHost) {
        _takeOverLanHost();
    }
    if (m_connection) {
        _takeOverConnection();
    }
    // On the next loop step: the owner sets its hooks first and hears every step of the start.
    const LifeGuard life = m_life.guard();
    // The guard is tested in the posted step because the owner may destroy the session before the
    // loop gets to it.
    postToLoop([this, life]() {
        if (life) {
            detach(_initializeGame(), "MultiplayerGameSession._initializeGame");
        }
    });
}

// Ending the life comes first. The completers below may resume waiting coroutines, and those must
// find their guards false and return without touching members that are being torn down.
MultiplayerGameSession::~MultiplayerGameSession() {
    m_life.end();
    // The start may be waiting for "game_start": it resumes, finds the session gone and ends.
    m_gameStartCompleter.completeError(std::make_exception_ptr(std::runtime_error("The match was closed")));
    // Releases whoever awaits startFinished, even if the start never got to its end.
    m_startDone.complete();
    // The bridge was made on the controller's game manager, so it goes before the controller does.
    m_stateBridge.reset();
    // The owner may be destroying the session from inside a callback of the controller, the host
    // or the connection: each is stopped now and freed on a later loop step.
    if (m_controller) {
        // The remote player works on the controller's match, so it is stopped while that match is
        // still whole.
        if (m_controller->remoteController) {
            m_controller->remoteController->dispose();
        }
        m_controller->dispose();
        // The posted lambda has an empty body and exists to hold the last reference: the
        // controller is freed when the loop drops the lambda. A shared pointer is used because a
        // lambda holding a unique pointer could not be copied.
        std::shared_ptr<UnifiedGameController> controller(std::move(m_controller));
        postToLoop([controller]() {});
    }
    if (m_lanHost) {
        // The host lives on until a later loop step, so its callbacks are cleared now to keep it
        // from calling into a session that is gone.
        m_lanHost->onPlayerJoined = nullptr;
        m_lanHost->onClientDisconnected = nullptr;
        m_lanHost->onGameAction = nullptr;
        m_lanHost->onClientGameOver = nullptr;
        std::shared_ptr<LanGameHost> host(std::move(m_lanHost));
        postToLoop([host]() {});
    }
    retireLater(std::move(m_connection));
}

QCoro::Task<void> MultiplayerGameSession::startFinished() const {
    // The completer is copied into the coroutine's frame, so the wait does not depend on the
    // session's members and survives its destruction.
    const Completer<void> done = m_startDone;
    co_await done;
}

// The owner may destroy the session inside this callback. Code that goes on afterwards must test
// its guard before it uses a member.
void MultiplayerGameSession::_notify() {
    if (onChanged) {
        onChanged();
    }
}

// Ends in a notification, which is why the start tests its guard after each new status.
void MultiplayerGameSession::_setLoadingStatus(const std::string& text) {
    m_loadingStatus = text;
    _notify();
}

// m_effectiveConfig is set once the start has worked out this match's settings. Until then the
// caller's fallback number stands in.
int MultiplayerGameSession::_effectiveLocalNumber(int fallback) const {
    return m_effectiveConfig ? m_effectiveConfig->localPlayerNumber : fallback;
}

// --- The start ---

QCoro::Task<void> MultiplayerGameSession::_initializeGame() {
    // The guard lives in the coroutine's frame and can still be read after the session is gone.
    // Errors from the steps below gather in one variable and are published together at the end.
    const LifeGuard life = m_life.guard();
    std::optional<std::string> failure;
    try {
        m_isLoading = true;
        m_error.reset();
        _notify();
        if (!life) {
            co_return;
        }

        _setLoadingStatus("Loading cards...");
        if (!life) {
            co_return;
        }
        // The pool stays in this frame and is handed on by value, so the coroutines below each
        // work on their own copy across their waits.
        std::vector<CardModelPtr> pool = co_await _loadCardPool();
        if (!life) {
            co_return;
        }

        _setLoadingStatus("Loading AI data...");
        if (!life) {
            co_return;
        }
        co_await AIPersonalityManager::instance().loadAll();
        if (!life) {
            co_return;
        }

        _setLoadingStatus("Loading deck...");
        if (!life) {
            co_return;
        }
        SavedDeckChoice choice = co_await _loadSavedDeck(pool);
        if (!life) {
            co_return;
        }

        // Each branch must leave a built controller behind. A host deals and then tells the
        // client, while both kinds of client wait to be told before they build anything.
        switch (m_config.networkMode) {
        case NetworkMode::lanHost:
            co_await _startLanHost(pool, choice, life);
            break;
        case NetworkMode::lanClient:
        case NetworkMode::online:
            co_await _startClient(pool, choice, life);
            break;
        case NetworkMode::none:
            m_effectiveConfig = m_config;
            _buildController(m_config);
            co_await m_controller->initialize(pool);
            break;
        }
        if (!life) {
            co_return;
        }
        // The controller reports its own failure as a message instead of throwing, so that text is
        // shown without the "Exception: " prefix.
        if (m_controller && m_controller->errorMessage) {
            failure = *m_controller->errorMessage;
        }
    } catch (const std::exception& error) {
        // A failStart text such as "Host did not provide a game seed — cannot sync" is shown to
        // the user as "Exception: Host did not provide a game seed — cannot sync".
        failure = std::string("Exception: ") + error.what();
    } catch (...) {
        failure = "Exception: unknown error";
    }
    // Also covers destruction during the wait for "game_start": the destructor's error lands in
    // the handler above, and this test keeps the lines below from writing to a dead session.
    if (!life) {
        co_return;
    }
    // The result is stored before anyone is told, so the owner reads a finished state. Clearing
    // m_isLoading also stops _holdEarlyAction from collecting more actions after a failed start.
    m_isLoading = false;
    m_error = failure;
    m_startDone.complete();
    _notify();
}

// Loading fills the loader and a second call reads the cards out. The loader is a local of this
// coroutine, so it lasts through both waits.
QCoro::Task<std::vector<CardModelPtr>> MultiplayerGameSession::_loadCardPool() {
    CardLoaderService loader(DatabaseHelper::instance());
    co_await loader.loadAllCards();
    co_return co_await loader.getAllCards();
}

// No deck id, a missing row or a read error all give an empty choice, and the start goes on.
// _sendPlayerReadyToServer reads the same row but lets a read error end the start.
QCoro::Task<SavedDeckChoice> MultiplayerGameSession::_loadSavedDeck(std::vector<CardModelPtr> pool) {
    if (!m_deckId) {
        co_return SavedDeckChoice{};
    }
    const LifeGuard life = m_life.guard();
    try {
        const std::optional<SavedDeck> row = co_await DatabaseHelper::instance().loadDeckById(*m_deckId);
        // The guard comes first because the lines below read members of the session, which may
        // have gone during the database wait.
        if (!life || !row) {
            co_return SavedDeckChoice{};
        }
        SavedDeckChoice choice;
        // An id that the pool lacks gives a null card here, not an error.
        choice.champion = sessionPoolCard(pool, row->kingCardId);
        // A castle chosen on the screen replaces the deck's outright. If the pool lacks the chosen
        // one the result is no castle, not a return to the deck's; the relic follows the same
        // rule.
        choice.castle = sessionPoolCard(pool, m_castleCardId ? *m_castleCardId : row->castleCardId.value_or(""));
        choice.relic = sessionPoolCard(pool, m_relicCardId ? *m_relicCardId : row->relicCardIds.value_or(""));
        // A row without counts leaves the card list of the choice untouched instead of assigning
        // an empty one.
        if (!row->cardCounts.empty()) {
            std::vector<CardModelPtr> cards;
            for (const auto& [cardId, count] : row->cardCounts) {
                const CardModelPtr card = sessionPoolCard(pool, cardId);
                if (!card) {
                    // Unknown cards are skipped, so the deck may come out smaller than saved:
                    // three copies of a known card and two of an unknown one give 3 cards.
                    continue;
                }
                // A count of zero or less adds nothing.
                for (int64_t copy = 0; copy < count; ++copy) {
                    cards.push_back(card);
                }
            }
            logLine("[Multiplayer] Loaded saved deck with " + std::to_string(cards.size()) + " cards");
            choice.cards = std::move(cards);
        }
        co_return choice;
    } catch (const std::exception& error) {
        logLine(std::string("[Multiplayer] Failed to load saved deck: ") + error.what() + ", using random");
    }
    co_return SavedDeckChoice{};
}

GameModeConfig MultiplayerGameSession::_withSavedDeck(const GameModeConfig& base, const SavedDeckChoice& choice,
                                                      std::optional<int> localPlayerNumber) const {
    // Values left unset keep what the base holds. The host passes its number here, while a client
    // passes none because "game_start" assigns it later.
    return base.copyWith({.localPlayerNumber = localPlayerNumber,
                          .selectedChampion = choice.champion,
                          .selectedCastle = choice.castle,
                          .selectedDeckCards = choice.cards,
                          .selectedRelic = choice.relic});
}

// Used by all three kinds of start. The seed and the remote player are not set here; network
// starts add them once this returns.
void MultiplayerGameSession::_buildController(GameModeConfig config) {
    m_controller = std::make_unique<UnifiedGameController>(std::move(config));
    const LifeGuard life = m_life.guard();
    // onShowError is looked up when a message comes, so the owner may set or replace it after the
    // controller is built.
    m_controller->onShowMessage = [this, life](const std::string& text) {
        if (life && onShowError) {
            onShowError(text);
        }
    };
    m_controller->onStateChanged = [this, life]() {
        if (life) {
            _notify();
        }
    };
}

// Adds what needs a dealt match: the journal, the phase hook and the computer player. The hooks go
// in before the computer's first step, so its placements are recorded like a person's.
void MultiplayerGameSession::_afterMatchBuilt() {
    if (!m_controller || !m_controller->gameManager->gameState) {
        return;
    }
    const LifeGuard life = m_life.guard();
    const Player local = m_controller->localPlayer();
    const Player remote = local == Player::player1 ? Player::player2 : Player::player1;
    // Without a journal neither action hook is installed, and _journalAction is not reached from
    // them.
    if (m_keepJournal || MatchJournal::fileForTesting()) {
        m_journal = std::make_unique<MatchJournal>();
        if (m_controller->remoteController) {
            // A refused action changed nothing: the peer never applied it either, or it lied.
            m_controller->remoteController->onActionSettled = [this, life, remote](const GameActionMessage& action,
                                                                                   const RemoteActionOutcome& outcome) {
                if (life && !outcome.refusal) {
                    _journalAction(remote, action);
                }
            };
        }
        // Local actions come from the controller and the peer's from the remote player, so each
        // hook knows its side and records under that player.
        m_controller->onLocalActionApplied = [this, life, local](const GameActionMessage& action) {
            if (life) {
                _journalAction(local, action);
            }
        };
    }
    m_controller->onPhaseEntered = [this, life](GamePhase phase) {
        if (!life) {
            return;
        }
        // Phases stop being recorded once the match was ended from outside its rules, even if the
        // controller still enters more of them.
        if (m_journal && m_controller && m_controller->gameManager->gameState && !m_journalEnded) {
            m_journal->recordPhase(phase, *m_controller->gameManager->gameState);
        }
        // The client's phases beside the host's word of them.
        if (m_stateBridge) {
            m_stateBridge->localPhaseEntered(phase);
        }
    };
    if (m_computerPlays) {
        m_controller->letComputerPlayLocalSide();
        // No context object is given, so this connection lasts as long as the controller. The
        // guard covers the time in which the controller outlives the session.
        QObject::connect(m_controller.get(), &UnifiedGameController::changed, [this, life]() {
            // m_computerSetupPosted folds a burst of change signals into one posted step. Outside
            // the mulligan and the set-up this does nothing.
            if (!life || m_computerSetupPosted || !m_controller || !m_controller->gameManager->gameState ||
                !(m_controller->gameManager->isInMulliganPhase() || m_controller->gameManager->isInSetup())) {
                return;
            }
            // Never inside the change itself: the step may change the match again.
            m_computerSetupPosted = true;
            postToLoop([this, life]() {
                if (life) {
                    // Cleared before the step, so a change made by the step itself can post the
                    // next one; cleared afterwards, that request would be lost.
                    m_computerSetupPosted = false;
                    _computerSetupStep();
                }
            });
        });
        // The match may already be waiting in the mulligan with no further change signal to come,
        // so the first step is taken directly.
        _computerSetupStep();
    }
}

// True means the message has been dealt with and the caller must stop, even when it was dropped
// because the store was full. False means there is nothing to wait for and the caller routes it as
// usual.
bool MultiplayerGameSession::_holdEarlyAction(const GameMessage& message) {
    // Between "game_start" and the built match the peer may already act (a fast peer keeps its
    // hand at once): its actions wait here, in order, rather than being lost, which would leave
    // this program in the mulligan for ever. Before "game_start" there is no match to hold for.
    if (!m_gameStartCompleter.isCompleted() || (m_controller && m_controller->remoteController) || !m_isLoading) {
        return false;
    }
    if (m_heldEarlyActions.size() < kMaxHeldEarlyActions) {
        // The caller owns the message and may free it after this call. The trip through JSON makes
        // a separate copy that keeps its real message type.
        m_heldEarlyActions.push_back(GameMessage::fromJson(message.toJson()));
    } else {
        logLine("[Multiplayer] Too many opponent actions before the match was built; dropped: " +
                printableForLog(std::string(message.type())));
    }
    return true;
}

void MultiplayerGameSession::_routeHeldEarlyActions() {
    // The list is moved to a local first, so the loop walks something that routing cannot change.
    std::vector<std::unique_ptr<GameMessage>> held = std::move(m_heldEarlyActions);
    m_heldEarlyActions.clear();
    const LifeGuard life = m_life.guard();
    for (const std::unique_ptr<GameMessage>& message : held) {
        // Tested for every message, because handling one may lead the owner to destroy the session
        // or leave no remote player to take the next.
        if (!life || !m_controller || !m_controller->remoteController) {
            return;
        }
        // Online the opponent's actions arrive as action results, on a LAN as plain actions, so
        // each kind goes back into the route that held it. The remote player now exists, so
        // neither route holds it again.
        if (_isOnline()) {
            if (const auto* result = message->as<ActionResultMessage>()) {
                _routeOnlineActionResult(*result);
            }
        } else {
            _routeLanClientMessage(*message);
        }
    }
}

// Records the action beside the match's current state. It is skipped without a journal or a match,
// for kinds of action the journal does not keep, and after the journal was ended.
void MultiplayerGameSession::_journalAction(Player side, const GameActionMessage& action) {
    if (m_journal && m_controller && m_controller->gameManager->gameState && MatchJournal::journals(action.action()) &&
        !m_journalEnded) {
        m_journal->recordAction(side, action.action(), *m_controller->gameManager->gameState);
    }
}

// Takes at most one step of the local side's preparation and returns: end the mulligan, place the
// champion or place the castle. A call at the wrong moment does nothing, so it can be made after
// any change.
void MultiplayerGameSession::_computerSetupStep() {
    if (!m_computerPlays || !m_controller || m_controller->isDisposed || !m_controller->gameManager->gameState) {
        return;
    }
    GameManager& manager = *m_controller->gameManager;
    GameState& state = *manager.gameState;
    const Player local = m_controller->localPlayer();
    PlayerState& own = local == Player::player1 ? state.player1 : state.player2;
    if (manager.isInMulliganPhase()) {
        // The hand stays as dealt.
        if (!own.hasUsedMulligan) {
            // The test above keeps this from being sent again while the other side is still in its
            // mulligan.
            m_controller->endMulliganPhase();
        }
        return;
    }
    SetupExecutor* setup = manager.setupExecutor();
    // While the opponent is placing there is nothing to do; the change signal after its placement
    // brings the next call.
    if (!manager.isInSetup() || !setup || state.currentPlayer != local) {
        return;
    }
    // A choice of its own, reproducible from the seed: the same seed places the same way.
    SeededRandom choice(m_controller->gameSeed.value_or(0) * 2654435761u + (local == Player::player1 ? 1u : 2u) +
                        (setup->subPhase == SetupSubPhase::placeCastle ? 16u : 0u));
    // With seed 1, player 1's champion draws from 2654435761 + 1 = 2654435762 and its castle from
    // 16 more, 2654435778. Player 2 adds 2 instead of 1, so sides and placements use different
    // streams. The sum wraps at 32 bits.
    std::vector<Position> cells;
    if (setup->subPhase == SetupSubPhase::placeChampion) {
        cells = manager.getValidChampionPositions();
    } else if (setup->subPhase == SetupSubPhase::placeCastle) {
        cells = manager.getValidCastlePositions();
    } else {
        // Other set-up steps need no cell from this side.
        return;
    }
    // The draw below takes the number of cells as its bound and then indexes the list, so an empty
    // list has to stop here.
    if (cells.empty()) {
        logLine("[Multiplayer] ERROR: No valid set-up positions for the computer");
        return;
    }
    const Position cell = cells[static_cast<std::size_t>(choice.nextInt(static_cast<int64_t>(cells.size())))];
    // The placement tells the controller, which asks for the next step.
    detach(m_controller->handleSetupTap(cell), "MultiplayerGameSession.computerSetup");
}

// --- The LAN host ---

QCoro::Task<void> MultiplayerGameSession::_startLanHost(std::vector<CardModelPtr> pool, SavedDeckChoice choice,
                                                        LifeGuard life) {
    // The order is fixed: side, controller, seed, remote player, deal, message. The message
    // describes the dealt match, so it cannot go out earlier, and the deal needs the seed.
    const std::optional<FixedStart>& fixed = fixedStart();
    int hostNumber = 1;
    if (m_side == PlayerSide::moon) {
        hostNumber = 2;
    } else if (m_side != PlayerSide::sun) {
        // Reached when the host asked for neither side. Heads makes the host Player 1 (Sun), tails
        // Player 2 (Moon).
        const bool coin = fixed ? fixed->coin : SeededRandom::unseeded().nextBool();
        hostNumber = coin ? 1 : 2;
    }
    logLine("[LanHost] Host is Player " + std::to_string(hostNumber) + " (" + sessionSideName(hostNumber) + ")");

    // The chosen number goes into the configuration before the controller takes its copy.
    // _setupLanHost later reads it back to find the remote side.
    m_effectiveConfig = _withSavedDeck(m_config, choice, hostNumber);
    _buildController(*m_effectiveConfig);

    // Uniform over all 2^32 values.
    const uint32_t seed = fixed ? fixed->seed : QRandomGenerator::system()->generate();
    // Set before initialize, and the same value goes to the client, which also sets it before its
    // own initialize so that both sides start from one seed.
    m_controller->gameSeed = seed;
    logLine("[LanHost] Generated shared game seed: " + std::to_string(seed));

    // The client's actions reach the remote player from here on, before the match is dealt.
    _setupLanHost();

    _setLoadingStatus("Initializing game...");
    if (!life) {
        co_return;
    }
    co_await m_controller->initialize(pool);
    // On a failed deal nothing is sent to the client. _initializeGame picks up the controller's
    // error text after this returns.
    if (!life || m_controller->errorMessage || !m_controller->gameManager->gameState) {
        co_return;
    }

    GameStartFields fields;
    // The client gets the number the host did not take: a host playing as 2 sends 1.
    fields.yourPlayer = hostNumber == 1 ? 2 : 1;
    fields.seed = seed;
    describeDealtMatch(*m_controller->gameManager->gameState, fields);
    // Only the host's own slot carries an avatar: the client's is never known here.
    (hostNumber == 1 ? fields.p1Avatar : fields.p2Avatar) = activeAvatarJson();
    // Both deck lists are dereferenced here, so describeDealtMatch must have filled them in.
    logLine("[LanHost] Sending GameStartMessage to client (P1 deck: " + std::to_string(fields.p1Deck->size()) +
            ", P2 deck: " + std::to_string(fields.p2Deck->size()) + ")...");
    // "game_start" goes out before _afterMatchBuilt, whose computer step may act at once. The
    // client should learn of the match before it receives an action in it.
    if (m_lanHost) {
        m_lanHost->sendToClient(GameStartMessage(std::move(fields)));
        m_lanHost->matchUnderWay = true;
    }
    logLine("[LanHost] GameStartMessage sent");
    _afterMatchBuilt();
}

void MultiplayerGameSession::_setupLanHost() {
    if (!m_lanHost || !m_controller) {
        return;
    }
    // The remote player is whichever side the host did not take.
    const Player remote = _effectiveLocalNumber(1) == 1 ? Player::player2 : Player::player1;
    // The send function keeps a plain pointer to the host. The destructor therefore stops the
    // controller first and posts its release ahead of the host's.
    LanGameHost* host = m_lanHost.get();
    _installRemotePlayer(remote, [host](const GameMessage& message) { host->sendToClient(message); });
}

// Replaces the callbacks of the screen that waited for a player. A client action that arrives
// before _setupLanHost has installed the remote player is dropped.
void MultiplayerGameSession::_takeOverLanHost() {
    const LifeGuard life = m_life.guard();
    m_lanHost->onPlayerJoined = nullptr;
    // Results are not suppressed: the host answers every action of its client.
    m_lanHost->onGameAction = [this, life](const GameActionMessage& action) {
        if (life && m_controller && m_controller->remoteController) {
            m_controller->remoteController->handleGameAction(action);
        }
    };
    // Actions already received may still be waiting to be applied when the link closes, so the
    // departure is not reported straight away.
    m_lanHost->onClientDisconnected = [this, life]() {
        if (!life) {
            return;
        }
        logLine("[LanHost] Client disconnected during game");
        _departAfterArrivedActions();
    };
    m_lanHost->onClientGameOver = [this, life]() {
        if (life) {
            _endOnUnappliableAction(std::string(RemotePlayerController::kUnappliableAction));
        }
    };
}

// --- A client (LAN or online) ---

QCoro::Task<void> MultiplayerGameSession::_startClient(std::vector<CardModelPtr> pool, SavedDeckChoice choice,
                                                       LifeGuard life) {
    const bool online = _isOnline();
    if (online) {
        // The server is told this player's deck before the wait begins. Reading the deck row takes
        // a wait of its own, hence the test that follows.
        co_await _sendPlayerReadyToServer();
        if (!life) {
            co_return;
        }
    }
    // The match controller is built once "game_start" has told the match: its configuration
    // never changes once built.
    m_effectiveConfig = _withSavedDeck(m_config, choice, std::nullopt);

    _setLoadingStatus(online ? "Waiting for opponent..." : "Waiting for host to start game...");
    if (!life) {
        co_return;
    }
    logLine(online ? "[Online] Waiting for GameStartMessage from server..."
                   : "[LanClient] Waiting for GameStartMessage from host...");
    // This wait has no time limit. It ends with the first "game_start" or with the error set by
    // the destructor. The message is copied, so it stays valid through the waits below.
    const GameStartMessage start = co_await m_gameStartCompleter;
    if (!life) {
        co_return;
    }

    const std::string sender = online ? "Server" : "Host";
    // The seed and the cards are checked before anything is built. Each failure throws, and
    // _initializeGame turns it into the shown error.
    if (!start.seed()) {
        failStart(sender + " did not provide a game seed — cannot sync");
    }
    // The message carries a wider integer, while the controller takes 32 bits. 4294967295 passes
    // and 4294967296 is refused, so the later cast cannot change the value.
    if (*start.seed() < 0 || *start.seed() > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        failStart(sender + " sent an invalid game seed — cannot sync");
    }
    // A card this program does not know would leave the two sides with different matches, so the
    // start fails and names the card.
    if (const std::optional<std::string> unknown = firstUnknownStartCard(start, pool)) {
        failStart("Card " + shortenedCardId(*unknown) + " is not in this program's card set — cannot sync");
    }
    m_effectiveConfig = _configFromGameStart(start, pool);
    // The peer's avatar is in the other player's slot: Player 1 reads p2's, Player 2 reads p1's.
    m_peerAvatar = static_cast<int>(start.yourPlayer()) == 1 ? start.p2Avatar() : start.p1Avatar();
    _logGameStart(start);

    _buildController(*m_effectiveConfig);
    // Must precede initialize, as on the host.
    m_controller->gameSeed = static_cast<uint32_t>(*start.seed());
    _setLoadingStatus("Initializing game...");
    if (!life) {
        co_return;
    }
    co_await m_controller->initialize(pool);
    if (!life || m_controller->errorMessage) {
        co_return;
    }
    // The remote player comes first, since the journal hooks attach to it, and the held actions
    // come last so that they pass through those hooks. No co_await separates these calls, so a
    // later message from the loop cannot overtake the held ones.
    _finishClientSetup();
    _createStateBridge();
    _afterMatchBuilt();
    _routeHeldEarlyActions();
}

GameModeConfig MultiplayerGameSession::_configFromGameStart(const GameStartMessage& start,
                                                            const std::vector<CardModelPtr>& pool) const {
    // Builds on the saved-deck configuration and lays the host's or server's values over it. This
    // side's champion and castle are looked up as pool cards, the ones in the message being ids.
    const bool isPlayer1 = start.yourPlayer() == 1;
    const CardModelPtr ownChampion = sessionPoolCard(pool, isPlayer1 ? start.p1Champion() : start.p2Champion());
    const CardModelPtr ownCastle = sessionPoolCard(pool, isPlayer1 ? start.p1Castle() : start.p2Castle());
    GameModeConfig::Changes changes = gameStartChanges(start);
    changes.localPlayerNumber = static_cast<int>(start.yourPlayer());
    changes.selectedChampion = ownChampion;
    changes.selectedCastle = ownCastle;
    GameModeConfig config = m_effectiveConfig->copyWith(changes);
    // The host's castle wins over the saved deck's, none included: the copy keeps an unset one.
    config.selectedCastle = ownCastle;
    // Each side's relic is the host's for that side alone, absent meaning none.
    config.p1RelicId = start.p1Relic();
    config.p2RelicId = start.p2Relic();
    return config;
}

// Dereferences the seed, so it may be called only after the start has checked that one was sent.
void MultiplayerGameSession::_logGameStart(const GameStartMessage& start) const {
    const int number = static_cast<int>(start.yourPlayer());
    const std::string tag = _isOnline() ? "[Online] " : "[LanClient] ";
    logLine(tag + "Assigned Player " + std::to_string(number) + " (" + sessionSideName(number) + ")");
    logLine(tag + "Received shared game seed: " + std::to_string(*start.seed()));
    if (!_isOnline()) {
        logLine(tag + "P1 champion: " + start.p1Champion() + ", castle: " + start.p1Castle());
        logLine(tag + "P2 champion: " + start.p2Champion() + ", castle: " + start.p2Castle());
    }
    if (start.p1Relic()) {
        logLine(tag + "P1 relic: " + *start.p1Relic());
    }
    if (start.p2Relic()) {
        logLine(tag + "P2 relic: " + *start.p2Relic());
    }
    if (!_isOnline()) {
        if (start.p1Deck()) {
            logLine(tag + "Host provided P1 deck: " + std::to_string(start.p1Deck()->size()) + " cards");
        }
        if (start.p2Deck()) {
            logLine(tag + "Host provided P2 deck: " + std::to_string(start.p2Deck()->size()) + " cards");
        }
    }
}

void MultiplayerGameSession::_finishClientSetup() {
    if (!m_connection || !m_controller) {
        return;
    }
    const bool online = _isOnline();
    // The fallbacks differ, 1 online and 2 on a LAN, but the number assigned by "game_start" is
    // used once it is in m_effectiveConfig.
    const int local = _effectiveLocalNumber(online ? 1 : 2);
    const Player remote = local == 1 ? Player::player2 : Player::player1;
    if (online) {
        logLine("[Online] _finishOnlineClientSetup: localPlayerNumber=" + std::to_string(local) +
                ", remotePlayer=" + std::string(toString(remote)));
    } else {
        logLine("[LanClient] _finishLanClientSetup: localPlayerNumber=" + std::to_string(local) +
                ", remotePlayer=" + std::string(toString(remote)) +
                ", config.localPlayerNumber=" + std::to_string(m_controller->config.localPlayerNumber) +
                ", state.humanPlayer=" + std::string(toString(m_controller->state->humanPlayer)));
    }
    // The send function keeps a plain pointer, so the connection must outlast the controller's use
    // of it. The destructor stops the controller before it retires the connection.
    GameConnection* connection = m_connection.get();
    _installRemotePlayer(remote, [connection](const GameMessage& message) { connection->send(message); });
}

// Called on the client paths alone. A host has no bridge, which is why the users of m_stateBridge
// test it first.
void MultiplayerGameSession::_createStateBridge() {
    if (m_controller) {
        m_stateBridge = std::make_unique<NetworkGameStateBridge>(*m_controller->gameManager);
    }
}

QCoro::Task<void> MultiplayerGameSession::_sendPlayerReadyToServer() {
    if (!m_connection) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    // Uses the connection without a test, so each caller must have checked it since the last wait.
    const auto sendEmpty = [this]() { m_connection->send(PlayerReady("", "", {})); };
    if (!m_deckId) {
        logLine("[Online] No deck ID, sending empty PlayerReady");
        sendEmpty();
        co_return;
    }
    // A failure to read the row is not caught here: it ends the start.
    const std::optional<SavedDeck> row = co_await DatabaseHelper::instance().loadDeckById(*m_deckId);
    // Both may have changed while the database was read, and the lines below use the connection.
    if (!life || !m_connection) {
        co_return;
    }
    if (!row) {
        logLine("[Online] Could not load deck, sending empty PlayerReady");
        sendEmpty();
        co_return;
    }
    // The ids go out as saved, without a look in the card pool, so a card unknown here is still
    // sent to the server.
    const std::string championId = row->kingCardId;
    const std::string castleId = m_castleCardId ? *m_castleCardId : row->castleCardId.value_or("");
    // The counts are written out as a flat list: two of card a and one of card b become a, a, b.
    std::vector<std::string> deckIds;
    for (const auto& [cardId, count] : row->cardCounts) {
        for (int64_t copy = 0; copy < count; ++copy) {
            deckIds.push_back(cardId);
        }
    }
    // The relic chosen on the screen, else the saved deck's, else the configuration's.
    std::optional<std::string> relicId = m_relicCardId;
    if (!relicId && row->relicCardIds && !row->relicCardIds->empty()) {
        relicId = row->relicCardIds;
    }
    if (!relicId && m_config.selectedRelic) {
        relicId = m_config.selectedRelic->id;
    }
    logLine("[Online] Sending PlayerReady (champion: " + championId + ", castle: " + castleId +
            ", deck: " + std::to_string(deckIds.size()) + " cards, relic: " + relicId.value_or("null") + ")");
    m_connection->send(PlayerReady(championId, castleId, std::move(deckIds), relicId, activeAvatarJson()));
}

// --- Routing ---

void MultiplayerGameSession::_takeOverConnection() {
    // The network mode is read once here and kept by the callbacks, so a connection stays on the
    // LAN route or the online route for its whole life.
    const LifeGuard life = m_life.guard();
    const bool online = _isOnline();
    m_connection->onMessage = [this, life, online](const GameMessage& message) {
        if (!life) {
            return;
        }
        if (online) {
            _routeOnlineMessage(message);
        } else {
            _routeLanClientMessage(message);
        }
    };
    m_connection->onDisconnected = [this, life, online](const std::string& reason) {
        if (!life) {
            return;
        }
        logLine(online ? "[Online] Server disconnected during game: " + reason
                       : "[LanClient] Host disconnected during game: " + reason);
        // Only the host decides a LAN match: a link that fails without its "game_over" ends
        // the client's match with no winner.
        if (!online && m_controller && !m_controller->isDisposed && !m_controller->winnerText &&
            m_controller->gameManager->gameState) {
            // The turn loop and the remote player stop before the result is shown, so play does
            // not go on behind it. This path returns without calling onOpponentDisconnected, since
            // the result has already been presented.
            _stopMatch();
            m_controller->presentResult("Draw", std::nullopt, "Connection to the host lost");
            _notify();
            return;
        }
        // Taken online, before a match is dealt, and when a result is already shown.
        _opponentDisconnected();
    };
    // The connection logs its own errors; a loss reaches onDisconnected.
    m_connection->onError = [](const std::string&) {};
}

// The journal is closed before the owner hears, and the callback is the last thing done because
// the owner may destroy the session in it.
void MultiplayerGameSession::_opponentDisconnected() {
    _endJournalHere();
    if (onOpponentDisconnected) {
        onOpponentDisconnected();
    }
}

// Reports the client's departure once its received actions are applied, or sooner if the match
// needs this side's input or the time limit passes.
void MultiplayerGameSession::_departAfterArrivedActions() {
    // The limit timer doubles as the mark that a departure is being settled, so a second report of
    // the same loss is ignored.
    if (m_departureLimit) {
        return;
    }
    RemotePlayerController* remote = m_controller ? m_controller->remoteController.get() : nullptr;
    // With no remote player, a decided match, nothing left to apply or a person to wait for, there
    // is no reason to delay the report.
    if (!remote || m_controller->winnerText || !remote->hasUnappliedActions() || m_controller->awaitingHumanInput()) {
        _opponentDisconnected();
        return;
    }
    logLine("[LanHost] Applying the client's last actions before its departure");
    // Nobody is left to hear the answers.
    remote->suppressResults = true;
    const LifeGuard life = m_life.guard();
    // The match waits on this side's person: the rest (an action the client sent ahead of a
    // turn this program has not reached) stays unapplied.
    m_departureWatch = std::make_unique<QObject>();
    // m_departureWatch is the context of this connection, so deleting that object cuts it.
    QObject::connect(m_controller.get(), &UnifiedGameController::awaitedInputChanged, m_departureWatch.get(),
                     [this, life](AwaitedInput input) {
                         // Posted, because the signal comes from inside the controller's own step.
                         // Several posts do no harm: the first to run clears the timer and the
                         // others return.
                         if (input != AwaitedInput::none) {
                             postToLoop([this, life] {
                                 if (life) {
                                     _departureSettled(false);
                                 }
                             });
                         }
                     });
    // Covers actions that never settle, so the owner still learns that the client has gone.
    m_departureLimit = TimerSource::real().makeTimer(false, [this, life] {
        if (life) {
            _departureSettled(true);
        }
    });
    m_departureLimit->start(kDepartureSettleLimitMs);
    // Told in the step in which the last action settled, before the turn loop plays on from it:
    // the match the host records ends with the client's last action, on every run.
    remote->whenArrivedApplied([this, life] {
        if (life) {
            _departureSettled(false);
        }
    });
}

// Three routes lead here: the actions were applied, input was awaited or time ran out. The first
// one empties m_departureLimit and the later ones return, so the departure is reported once.
void MultiplayerGameSession::_departureSettled(bool byLimit) {
    if (!m_departureLimit) {
        return;
    }
    // Either may be the caller: both go on a later step.
    if (m_departureWatch) {
        m_departureWatch.release()->deleteLater();
    }
    retireLater(std::move(m_departureLimit));
    // Whole seconds by integer division: 2500 ms would read as 2 s.
    logLine(byLimit ? "[LanHost] The client's last actions did not settle within " +
                          std::to_string(kDepartureSettleLimitMs / 1000) + " s"
                    : std::string("[LanHost] The client's last actions are applied"));
    _opponentDisconnected();
}

// Needs a built controller and must run before peer actions are routed. The remote player and the
// controller's local actions share one send function, so all of this side's traffic takes the same
// way out.
void MultiplayerGameSession::_installRemotePlayer(Player remote, std::function<void(const GameMessage&)> send) {
    auto remoteController = std::make_shared<RemotePlayerController>(*m_controller->gameManager, remote, send);
    // A plain pointer is enough for these callbacks because the controller itself holds the remote
    // player that owns them.
    UnifiedGameController* controller = m_controller.get();
    remoteController->onMulliganComplete = [controller]() { controller->notifyListeners(); };
    remoteController->onActionApplied = [controller](const GameActionMessage&) { controller->notifyListeners(); };
    _wireUnappliableAction(*remoteController);
    // From this assignment on _holdEarlyAction holds nothing more, and peer actions go straight to
    // the remote player.
    m_controller->remoteController = std::move(remoteController);
    m_controller->onLocalAction = std::move(send);
}

void MultiplayerGameSession::_wireUnappliableAction(RemotePlayerController& remote) {
    const LifeGuard life = m_life.guard();
    remote.onUnappliableAction = [this, life](const std::string& text) {
        if (!life) {
            return;
        }
        // Not inside the remote player's own step: the end stops it.
        postToLoop([this, life, text]() {
            if (life) {
                _endOnUnappliableAction(text);
            }
        });
    };
}

void MultiplayerGameSession::_endJournalHere() {
    // A LAN match decided outside its rules (the peer went, the link failed, or an action could
    // not be applied) ends here, while its state could play on: what this program's computer
    // still finishes afterwards is no part of the match, and the peer never hears of it. Online
    // the service decides, and its word of the end may come before the opponent's last actions
    // are shown here: those still belong to the match.
    if (!_isOnline()) {
        // Not cleared again by this method: later phases and actions of this session stay out of
        // the journal.
        m_journalEnded = true;
    }
}

// Stops play but does not dispose the controller, because callers still present a result through
// it. The journal is ended first, so nothing set off by the stop is recorded.
void MultiplayerGameSession::_stopMatch() {
    _endJournalHere();
    if (!m_controller || m_controller->isDisposed) {
        return;
    }
    if (m_controller->remoteController) {
        m_controller->remoteController->dispose();
    }
    // The turn manager may be absent, so it is tested before the reset.
    if (m_controller->gameManager->turnManager) {
        m_controller->gameManager->turnManager->reset();
    }
}

void MultiplayerGameSession::_endOnUnappliableAction(const std::string& text) {
    // The first end counts. Once a winner text is set, a second report of the same trouble changes
    // nothing, so the two sides cannot keep answering each other.
    if (!m_controller || m_controller->isDisposed || m_controller->winnerText ||
        !m_controller->gameManager->gameState) {
        return;
    }
    const std::string tag = m_lanHost ? "[LanHost] " : _isOnline() ? "[Online] " : "[LanClient] ";
    logLine(tag + text);
    const GameState& game = *m_controller->gameManager->gameState;
    const Player local = m_controller->localPlayer();
    // Copied while the match is still untouched, for use after it has been stopped.
    const std::string localName = local == Player::player1 ? game.player1.name : game.player2.name;
    _stopMatch();
    if (m_lanHost) {
        // Only the host decides a LAN match.
        const int64_t winner = local == Player::player1 ? 1 : 2;
        // The host declares itself the winner and sends its own number, for example 2 when it
        // plays Moon. The client compares the reason with kUnappliableAction to know that it must
        // stop its match too.
        m_lanHost->sendToClient(GameOverMessage(winner, text));
        m_controller->presentResult(localName, local, text);
    } else {
        if (!_isOnline() && m_connection) {
            // Winner 0 names nobody, because a LAN client does not decide. The host's
            // onClientGameOver leads it through this same method, and its decision comes back as a
            // "game_over". Online nothing is sent.
            m_connection->send(GameOverMessage(0, text));
        }
        m_controller->presentResult("Draw", std::nullopt, text);
    }
    _notify();
}

// Handles what LAN and online clients have in common. True means the message is used up, even if
// it had no effect, and the caller returns at once.
bool MultiplayerGameSession::_routeSharedClientMessage(const GameMessage& message) {
    if (const auto* start = message.as<GameStartMessage>()) {
        // A later one is ignored.
        m_gameStartCompleter.complete(*start);
        return true;
    }
    if (const auto* phase = message.as<PhaseChangeMessage>()) {
        // The bridge exists only once the match is built, so a phase or draw message that comes
        // earlier is dropped, not held.
        if (m_stateBridge) {
            m_stateBridge->applyPhaseChange(*phase);
        }
        return true;
    }
    if (const auto* drawn = message.as<CardDrawnMessage>()) {
        if (m_stateBridge) {
            m_stateBridge->applyCardDrawn(*drawn);
        }
        return true;
    }
    if (const auto* drew = message.as<OpponentDrewMessage>()) {
        if (m_stateBridge) {
            m_stateBridge->applyOpponentDrew(*drew);
        }
        return true;
    }
    if (const auto* over = message.as<GameOverMessage>()) {
        // The side that decides ended the match on an action it refused: this match parts from
        // its match there, so its turn loop and the peer's player stop before the end is shown
        // (an end the rules reached here too has stopped them already).
        if (over->reason() == RemotePlayerController::kUnappliableAction) {
            _stopMatch();
        }
        // The result is not shown here but left to the owner. Both callers return straight
        // afterwards, since the owner may close the session in this callback.
        if (onGameOver) {
            onGameOver(*over);
        }
        return true;
    }
    return false;
}

void MultiplayerGameSession::_routeLanClientMessage(const GameMessage& message) {
    if (_routeSharedClientMessage(message)) {
        return;
    }
    if (const auto* action = message.as<GameActionMessage>()) {
        // Tried before the remote player is looked up, so an action that arrives during the deal
        // is kept and not dropped by the test below.
        if (_holdEarlyAction(message)) {
            return;
        }
        if (m_controller && m_controller->remoteController) {
            // A client sends no verdicts on the host's actions, whereas the host does answer its
            // client's.
            m_controller->remoteController->suppressResults = true;
            m_controller->remoteController->handleGameAction(*action);
        }
        _notify();
        return;
    }
    if (const auto* result = message.as<ActionResultMessage>()) {
        // A rejection is logged and nothing is rolled back; results other than "invalid" pass
        // silently.
        if (result->result() == "invalid") {
            logLine("[LanClient] Action rejected by host: " + printableForLog(result->action()) + " — " +
                    printableForLog(result->reason().value_or("")));
        }
        return;
    }
    // Written to the log only; the match is not changed by it.
    if (const auto* turn = message.as<UnitTurnMessage>()) {
        logLine("[LanClient] Unit turn notification: " + printableForLog(turn->unitId()) +
                ", config.localPlayerNumber=" + std::to_string(_effectiveLocalNumber(m_config.localPlayerNumber)) +
                ", networkMode=" + std::string(toString(m_config.networkMode)));
    }
}

void MultiplayerGameSession::_routeOnlineMessage(const GameMessage& message) {
    const std::string type(message.type());
    logLine("[Online] onMessage: " + printableForLog(type) +
            " (runtimeType=" + std::string(messageClassName(type).value_or("GameMessage")) + ")");
    // Shared messages are used up here, so what follows sees action results and unit turns.
    if (_routeSharedClientMessage(message)) {
        return;
    }
    if (const auto* result = message.as<ActionResultMessage>()) {
        _routeOnlineActionResult(*result);
        return;
    }
    if (const auto* turn = message.as<UnitTurnMessage>()) {
        logLine("[Online] Unit turn notification: " + printableForLog(turn->unitId()));
    }
    // "game_action" is ignored: the server confirms every action with "action_result" instead.
}

// Results for both players come through here. With local number 1, a result for player 1 is the
// verdict on an own action, and one for player 2 is an opponent action to replay.
void MultiplayerGameSession::_routeOnlineActionResult(const ActionResultMessage& result) {
    const int local = _effectiveLocalNumber(1);
    // Everything of the message is peer text: printed only in its printable form.
    const std::string action = printableForLog(result.action());
    const std::string reason = printableForLog(result.reason().value_or(""));
    logLine("[Online] ActionResult: player=" + std::to_string(result.player()) + ", action=" + action +
            ", result=" + printableForLog(result.result()) + ", localNum=" + std::to_string(local) + ", cardIndex=" +
            messageFieldText(result.cardIndex()) + ", cardId=" + printableForLog(messageFieldText(result.cardId())) +
            ", pos=" + printableForLog(messageFieldText(result.position())));
    if (result.player() == local) {
        // The verdict on an own action; nothing is undone either way.
        if (result.result() == "invalid") {
            logLine("[Online] Action rejected by server: " + action + " — " + reason);
        } else {
            logLine("[Online] Own action confirmed: " + action);
        }
        return;
    }
    // Own verdicts have returned by now, so only opponent actions are ever held here.
    if (_holdEarlyAction(result)) {
        return;
    }
    const bool hasRemote = m_controller && m_controller->remoteController;
    logLine("[Online] Routing opponent action: " + action + ", controller=" + sessionFlag(m_controller != nullptr) +
            ", rc=" + sessionFlag(hasRemote));
    // Reached outside the holding time, for example after a start that failed. The action is
    // logged and dropped.
    if (!hasRemote) {
        logLine("[Online] WARNING: RemotePlayerController is null! Cannot route opponent action: " + action);
        return;
    }
    // The opponent applied it before sending: it is replayed whatever the verdict, and this
    // program's own checks refuse it again when it is illegal.
    if (result.result() == "invalid") {
        logLine("[Online] Opponent action refused by server: " + action + " — " + reason);
    }
    // The server has already given its verdict, so the remote player must not send one. The result
    // is turned back into an action, which lets online and LAN play share handleGameAction.
    m_controller->remoteController->suppressResults = true;
    m_controller->remoteController->handleGameAction(GameActionMessage::fromActionResult(result));
    _notify();
}

} // namespace zd
