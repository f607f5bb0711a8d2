#pragma once

// The start-up and the message routing of one networked match, without a widget: the networked
// match screen owns one and draws what it holds, and two of them can play each other in one
// process. It takes over the LAN host or the connection it is given (only it sets their callbacks
// from then on), loads the cards, the personalities and the saved deck, builds the match the way
// its network role asks (the LAN host deals and sends "game_start"; a LAN or online client waits
// for it and builds the very same match), and from then on routes every message of the peer.
//
// Both programs of a match must hold the same match: the same sides, cards, hands, piles and
// seed. On a LAN the host decides everything (its side, the seed drawn fresh, the client's cards
// drawn with that seed) and sends it; a client refuses a start it could not follow exactly (no
// seed or one outside 32 bits, a card its own card set lacks) rather than play another match.
//
// Lifetime: the start may wait for ever (for "game_start"); the session may be destroyed during
// any wait. Its start checks a guard of the session's life after every wait and ends there.

#include "game/unified/game_mode_config.h"
#include "models/card_model.h"
#include "models/json_value.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "screens/debug/models/game_mode_selection.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class ActionResultMessage;
class GameActionMessage;
class Timer;
class GameConnection;
class GameMessage;
class GameOverMessage;
class GameStartMessage;
class LanGameHost;
class MatchJournal;
class NetworkGameStateBridge;
class RemotePlayerController;
class UnifiedGameController;

// The saved deck's cards that the start uses; an absent part leaves the match controller's own
// choice (at random) for it.
struct SavedDeckChoice {
    std::optional<std::vector<CardModelPtr>> cards;
    CardModelPtr castle;
    CardModelPtr champion;
    CardModelPtr relic;
};

class MultiplayerGameSession {
public:
    struct Arguments {
        // Built by GameModeConfig::lanHost, lanClient or online.
        GameModeConfig config;
        // The running host of a LAN host's match.
        std::unique_ptr<LanGameHost> lanHost;
        // The open connection of a LAN client's or an online match.
        std::unique_ptr<GameConnection> connection;
        // The player's saved deck in the local database.
        std::optional<int64_t> deckId;
        // Chosen before; each wins over the saved deck's own.
        std::optional<std::string> castleCardId;
        std::optional<std::string> relicCardId;
        // The LAN host's side; none counts as random.
        std::optional<PlayerSide> side;
        // Tests: the computer plays this program's side (keeps the hand, places champion and
        // castle, then plays every turn), each action reaching the peer as a person's would.
        bool computerPlaysForTesting = false;
        // Tests: keep a journal of the match (also kept while MatchJournal's file is set).
        bool keepJournal = false;
    };

    // What a test fixes of a LAN host's start: the shared seed and the coin of a random side
    // (true makes the host player 1). Nothing else of a match can be chosen from outside.
    struct FixedStart {
        uint32_t seed = 0;
        bool coin = true;
    };
    // Fixes the seed and the coin of every LAN host's start from now on; none restores fresh
    // randomness. Process-wide.
    static void fixStartForTesting(std::optional<FixedStart> fixed);
    // Lets the computer play this program's side in every session made from now on, as
    // computerPlaysForTesting does for one (the end-to-end harness, whose screens make the
    // sessions). Process-wide.
    static void letComputerPlayForTesting(bool computerPlays);

    // Takes the host or the connection over; the start-up begins on the next loop step (not
    // awaited), once the owner has set its hooks.
    explicit MultiplayerGameSession(Arguments arguments);
    // Ends the start wherever it waits, disposes the match and closes the host or connection
    // without calling anyone back.
    ~MultiplayerGameSession();
    MultiplayerGameSession(const MultiplayerGameSession&) = delete;
    MultiplayerGameSession& operator=(const MultiplayerGameSession&) = delete;

    // --- What the owner reads after onChanged ---
    UnifiedGameController* controller() const { return m_controller.get(); }
    NetworkGameStateBridge* stateBridge() const { return m_stateBridge.get(); }
    const std::optional<GameModeConfig>& effectiveConfig() const { return m_effectiveConfig; }
    // The other player's avatar loadout, when the game's start carried one (a client's: the LAN
    // host sends its own, the online service both players').
    const OptionalJson& peerAvatar() const { return m_peerAvatar; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::string& loadingStatus() const { return m_loadingStatus; }
    LanGameHost* lanHost() const { return m_lanHost.get(); }
    GameConnection* connection() const { return m_connection.get(); }
    const GameModeConfig& config() const { return m_config; }
    // The match's journal once the match is built, when one is kept.
    const MatchJournal* journal() const { return m_journal.get(); }
    // Completes once the start has ended, with the match or with the error.
    QCoro::Task<void> startFinished() const;

    // --- The owner's hooks, each tested before use; any of them may destroy the session ---
    // Something the owner shows changed.
    std::function<void()> onChanged;
    // The match controller's toast: an action of the local side was refused.
    std::function<void(const std::string&)> onShowError;
    // The opponent's side went away (the client on a LAN host; the host or the server on a client).
    std::function<void()> onOpponentDisconnected;
    // The match's end as the host or the server told it.
    std::function<void(const GameOverMessage&)> onGameOver;

    // The id as an error text shows it: at most 128 bytes, never half a character.
    static std::string shortenedCardId(const std::string& id);

private:
    QCoro::Task<void> _initializeGame();
    void _setLoadingStatus(const std::string& text);
    void _notify();
    QCoro::Task<std::vector<CardModelPtr>> _loadCardPool();
    QCoro::Task<SavedDeckChoice> _loadSavedDeck(std::vector<CardModelPtr> pool);
    GameModeConfig _withSavedDeck(const GameModeConfig& base, const SavedDeckChoice& choice,
                                  std::optional<int> localPlayerNumber) const;
    void _buildController(GameModeConfig config);
    // Once the match is built and wired to its peer: the journal and the computer's play.
    void _afterMatchBuilt();
    void _journalAction(Player side, const GameActionMessage& action);
    // An opponent action that arrived after "game_start", before the match was built: kept.
    bool _holdEarlyAction(const GameMessage& message);
    void _routeHeldEarlyActions();
    static constexpr std::size_t kMaxHeldEarlyActions = 256;
    // The computer's mulligan and set-up for this program's side, step by step as the match allows.
    void _computerSetupStep();

    // --- The three starts ---
    QCoro::Task<void> _startLanHost(std::vector<CardModelPtr> pool, SavedDeckChoice choice, LifeGuard life);
    QCoro::Task<void> _startClient(std::vector<CardModelPtr> pool, SavedDeckChoice choice, LifeGuard life);
    // The LAN host's wiring, before the match is dealt.
    void _setupLanHost();
    // "game_start" told to a client: checked against this program's cards, then the match.
    GameModeConfig _configFromGameStart(const GameStartMessage& start, const std::vector<CardModelPtr>& pool) const;
    void _logGameStart(const GameStartMessage& start) const;
    void _finishClientSetup();
    void _createStateBridge();
    QCoro::Task<void> _sendPlayerReadyToServer();

    // --- Taking over and routing ---
    void _takeOverLanHost();
    void _takeOverConnection();
    void _routeLanClientMessage(const GameMessage& message);
    void _routeOnlineMessage(const GameMessage& message);
    void _routeOnlineActionResult(const ActionResultMessage& result);
    // Messages both client routers treat alike; true when the message was one of them.
    bool _routeSharedClientMessage(const GameMessage& message);
    void _opponentDisconnected();
    // The LAN client went: what it sent before it went is part of the match it left, so the
    // host applies that first, as far as its turn loop gets without its own person, and then
    // acts on the departure. A last-resort limit ends a wait that never settles.
    static constexpr int kDepartureSettleLimitMs = 10000;
    void _departAfterArrivedActions();
    void _departureSettled(bool byLimit);
    // Stops the match's turn loop and the peer's player: the match is decided outside its rules.
    void _stopMatch();
    void _endJournalHere();
    // The peer sent, in its awaited turn, an action this match refused: the two matches differ
    // from here on, so this one ends, and the peer hears of it. The LAN host decides (its win);
    // a LAN client tells its host and ends without a winner; online the server decides, and
    // until it does the client ends without a winner.
    void _endOnUnappliableAction(const std::string& text);
    // The peer's side becomes a remote player of this match: what it sends is applied here, and
    // each local action goes out through send, as the remote player's answers do.
    void _installRemotePlayer(Player remote, std::function<void(const GameMessage&)> send);
    // Wires the remote player of the peer to the end above.
    void _wireUnappliableAction(RemotePlayerController& remote);
    int _effectiveLocalNumber(int fallback) const;
    bool _isOnline() const { return m_config.networkMode == NetworkMode::online; }

    GameModeConfig m_config;
    std::optional<int64_t> m_deckId;
    std::optional<std::string> m_castleCardId;
    std::optional<std::string> m_relicCardId;
    std::optional<PlayerSide> m_side;

    std::unique_ptr<LanGameHost> m_lanHost;
    std::unique_ptr<GameConnection> m_connection;
    std::unique_ptr<UnifiedGameController> m_controller;
    std::unique_ptr<NetworkGameStateBridge> m_stateBridge;
    std::optional<GameModeConfig> m_effectiveConfig;
    OptionalJson m_peerAvatar;
    bool m_isLoading = true;
    std::optional<std::string> m_error;
    std::string m_loadingStatus = "Setting up game...";
    // Completed by the first "game_start" that arrives; later ones are ignored.
    Completer<GameStartMessage> m_gameStartCompleter;
    Completer<void> m_startDone;
    bool m_computerPlays = false;
    bool m_keepJournal = false;
    std::unique_ptr<MatchJournal> m_journal;
    // Set when the match was decided outside its rules: the journal takes nothing more.
    bool m_journalEnded = false;
    bool m_computerSetupPosted = false;
    // While the departure waits (and only then): the context of its watch on the controller, and
    // its limit.
    std::unique_ptr<QObject> m_departureWatch;
    std::unique_ptr<Timer> m_departureLimit;
    std::vector<std::unique_ptr<GameMessage>> m_heldEarlyActions;
    Lifetime m_life;
};

} // namespace zd
