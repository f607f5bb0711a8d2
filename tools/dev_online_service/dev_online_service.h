#pragma once

#include "login_throttle.h"
#include "matchmaking_queue.h"
#include "room_registry.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QHttpServerResponse;
class QObject;
class QThreadPool;

namespace zd {
class Timer;
class TimerSource;
} // namespace zd

namespace zd::dev_online {

class GameServer;
class MatchReplica;
class OnlineStore;

// The largest request body the service reads.
inline constexpr int64_t kMaxRequestBytes = 64 * 1024;
// The longest deck name, lobby name (in characters) and e-mail address.
inline constexpr int64_t kMaxNameCharacters = 100;
inline constexpr int64_t kMaxEmailCharacters = 254;

// The game's cards as the deck rules need them: every known id, and which are champions,
// castles and relics.
struct CardCatalogue {
    std::set<std::string> known;
    std::set<std::string> champions;
    std::set<std::string> castles;
    std::set<std::string> relics;

    // Reads the card files of the process-wide asset bundle (the assets beside the program).
    static CardCatalogue fromAssets();
};

// The development online service: the REST API of the online clients on 127.0.0.1 only, over
// one SQLite file. Not part of the game.
class DevOnlineService {
public:
    struct Options {
        std::string dataDir;
        // 0 picks a free port.
        uint16_t apiPort = 5000;
        int hashIterations = 310000;
        int tokenHours = 24;
        // Seconds since the epoch; the system clock unless replaced (tests).
        std::function<int64_t()> clock;
        // The game server's port on 127.0.0.1 (0 picks a free one); the rooms' "gameServerUrl"
        // names the port it listens on.
        uint16_t gamePort = 41236;
        // The game server's join limit and stale-room sweep; real time unless replaced (tests).
        TimerSource* gameTimers = nullptr;
        // How often the queue is paired; 0 pairs only when runPairing is called (tests).
        int pairingPeriodMs = 1000;
        // When set, the online bot test's accounts "test" and "test2" are created at start with
        // this password, each only when no account of its name exists. Never logged.
        std::optional<std::string> botAccountPassword;
        // The game server's replicas keep journals of their matches.
        bool keepJournals = false;
        // The game server's match seeds and its word on each replica as its room ends (see
        // GameServer::Options).
        std::function<uint32_t()> matchSeed;
        std::function<void(const std::string&, const MatchReplica&)> onReplicaEnding;
        // The game server's cap on the bytes written to a peer and not yet sent (tests lower it).
        int64_t gameMaxUnsentBytes = 1024 * 1024;
        // Runs on a hashing thread before each password hash (tests hold hashes in flight with it).
        std::function<void()> beforeHash;
    };

    // A waiting lobby whose host has not asked for its status for this long is closed.
    static constexpr int64_t kLobbyIdleSeconds = 60;
    // How often the expired tokens are deleted (also once at start).
    static constexpr int kPrunePeriodMs = 3600 * 1000;

    DevOnlineService(Options options, CardCatalogue cards);
    ~DevOnlineService();

    // The online bot test's two accounts.
    static constexpr const char* kBotAccountNames[] = {"test", "test2"};

    // Opens the store and listens; false with the reason in error.
    bool start(std::string* error = nullptr);
    uint16_t apiPort() const { return m_port; }
    OnlineStore& store() { return *m_store; }
    RoomRegistry& rooms() { return m_rooms; }
    // Null until started.
    GameServer* gameServer() { return m_game.get(); }
    // "ws://127.0.0.1:" and the game server's port.
    std::string gameServerUrl() const;
    // Pairs the queue once, at the service's clock.
    void runPairing();
    // Deletes the expired tokens and forgets the failed logins older than the throttle's window.
    void pruneExpired();

private:
    void addRoutes();
    int64_t now() const;
    // Both answer once the password is hashed on the hashing pool.
    void registerAccount(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void login(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    // Hashes on the pool; done gets the hash on the event loop, unless the service is gone.
    void hashThen(std::string password, QByteArray salt, int iterations, std::function<void(QByteArray)> done);
    // The 409 of a lobby request while the account is queued or seated in a room that is not over.
    // seatedCounts false: only the queue counts (the caller has looked at the rooms itself).
    std::optional<QHttpServerResponse> refuseWhenInAGame(int64_t accountId, bool seatedCounts);
    QHttpServerResponse profile(const QHttpServerRequest& request);
    QHttpServerResponse decks(const QHttpServerRequest& request);
    QHttpServerResponse putDeck(const std::string& id, const QHttpServerRequest& request);
    QHttpServerResponse activeMatch(const QHttpServerRequest& request);
    QHttpServerResponse roomAbandoned(const QHttpServerRequest& request);
    QHttpServerResponse lobbies(const QHttpServerRequest& request);
    QHttpServerResponse lobby(const std::string& id, const QHttpServerRequest& request);
    QHttpServerResponse joinLobby(const std::string& id, const QHttpServerRequest& request);
    QHttpServerResponse queue(const QHttpServerRequest& request);
    QHttpServerResponse queueStatus(const QHttpServerRequest& request);

    // A named lobby: its host waits in its room's first seat for a guest.
    struct Lobby {
        std::string id;
        int64_t hostId = 0;
        std::string name;
        int64_t createdAt = 0;
        int64_t lastHostPoll = 0;
        // "waiting", "in_game" or "closed".
        std::string status = "waiting";
        std::optional<int64_t> guestId;
        std::string roomId;
    };
    Lobby* findLobby(const std::string& id);
    void closeLobby(Lobby& lobby);
    void closeIdleLobbies();
    std::optional<int64_t> ownDeck(int64_t accountId, const std::string& deckId);

    Options m_options;
    CardCatalogue m_cards;
    std::unique_ptr<OnlineStore> m_store;
    std::unique_ptr<QHttpServer> m_server;
    uint16_t m_port = 0;
    RoomRegistry m_rooms;
    // Oldest first.
    std::vector<Lobby> m_lobbies;
    // Oldest first.
    std::vector<QueueEntry> m_queue;
    std::unique_ptr<Timer> m_pairingTimer;
    std::unique_ptr<Timer> m_pruneTimer;
    LoginThrottle m_throttle;
    // Receives the hashes' results; it goes, and no result is told any more, once the pool is done.
    std::unique_ptr<QObject> m_hashReceiver;
    std::unique_ptr<QThreadPool> m_hashPool;
    // Last: it holds the registry, the store and the cards, and goes before them.
    std::unique_ptr<GameServer> m_game;
};

} // namespace zd::dev_online
