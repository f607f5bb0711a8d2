#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace zd::dev_online {

class OnlineStore;

// The largest request body the service reads.
inline constexpr int64_t kMaxRequestBytes = 64 * 1024;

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
    };

    DevOnlineService(Options options, CardCatalogue cards);
    ~DevOnlineService();

    // Opens the store and listens; false with the reason in error.
    bool start(std::string* error = nullptr);
    uint16_t apiPort() const { return m_port; }
    OnlineStore& store() { return *m_store; }

private:
    void addRoutes();
    int64_t now() const;
    QHttpServerResponse registerAccount(const QHttpServerRequest& request);
    QHttpServerResponse login(const QHttpServerRequest& request);
    QHttpServerResponse profile(const QHttpServerRequest& request);
    QHttpServerResponse decks(const QHttpServerRequest& request);
    QHttpServerResponse putDeck(const std::string& id, const QHttpServerRequest& request);
    QHttpServerResponse activeMatch(const QHttpServerRequest& request);

    Options m_options;
    CardCatalogue m_cards;
    std::unique_ptr<OnlineStore> m_store;
    std::unique_ptr<QHttpServer> m_server;
    uint16_t m_port = 0;
};

} // namespace zd::dev_online
