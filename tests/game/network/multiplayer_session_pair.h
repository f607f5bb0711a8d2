#pragma once

// Two networked match sessions of one LAN match in one process, over real sockets on loopback:
// a LAN host on a port the system picks and a client connection that has joined it. The
// client's session is made first, so that its router is in place before the host deals.

#include "data/database_helper.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/network/multiplayer_game_session.h"
#include "game/sim/match_state_digest.h"
#include "game/unified/unified_game_controller.h"
#include "services/card_loader_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

inline LanEndpoints loopbackSessionEndpoints() { return LanEndpoints{"127.0.0.1", 0, 0, "127.0.0.1"}; }

inline std::unique_ptr<LanGameHost> startedLoopbackHost() {
    auto host = std::make_unique<LanGameHost>(loopbackSessionEndpoints());
    runTask(host->startHosting());
    return host;
}

// A connection to the URL that has sent its join request and heard "join_accepted" (false in
// accepted when it did not within the wait).
inline std::unique_ptr<GameConnection> joinedConnection(const std::string& url, bool* accepted,
                                                        const std::string& name = "Guest") {
    auto connection = std::make_unique<GameConnection>();
    *accepted = false;
    connection->onMessage = [accepted](const GameMessage& message) {
        if (message.as<JoinAccepted>()) {
            *accepted = true;
        }
    };
    if (!runTask(connection->connect(url))) {
        return connection;
    }
    connection->send(JoinRequest(name, "0.1.0"));
    spinUntil([accepted] { return *accepted; });
    connection->onMessage = nullptr;
    return connection;
}

inline std::string loopbackUrl(int port) { return "ws://127.0.0.1:" + std::to_string(port); }

inline MatchStateDigest sessionDigest(const MultiplayerGameSession& session) {
    const UnifiedGameController* controller = session.controller();
    if (!controller || !controller->gameManager->gameState) {
        return {};
    }
    return matchStateDigest(*controller->gameManager->gameState);
}

struct LanSessionOptions {
    std::optional<PlayerSide> side;
    std::optional<int64_t> hostDeckId;
    std::optional<int64_t> clientDeckId;
    std::optional<std::string> castleCardId;
    std::optional<std::string> relicCardId;
    // The computer plays each program's side, and both keep journals.
    bool computerPlays = false;
    // The name the client's program gives the host (a LAN client knows it by the typed address).
    std::string hostNameOnClient = "Host";
};

struct LanSessionPair {
    std::unique_ptr<MultiplayerGameSession> client;
    std::unique_ptr<MultiplayerGameSession> host;

    // Both starts ended (with a match or an error) within the wait.
    bool waitForStarts() const {
        return spinUntil([this] { return !client->isLoading() && !host->isLoading(); }, std::chrono::seconds(60));
    }
};

// sinceJoined, when given, starts once the client has heard "join_accepted".
inline LanSessionPair lanSessionPair(const LanSessionOptions& options = {}, QElapsedTimer* sinceJoined = nullptr) {
    LanSessionPair pair;
    std::unique_ptr<LanGameHost> host = startedLoopbackHost();
    bool accepted = false;
    std::unique_ptr<GameConnection> connection = joinedConnection(loopbackUrl(host->port()), &accepted);
    EXPECT_TRUE(accepted) << "the client did not join the host";
    if (sinceJoined) {
        sinceJoined->start();
    }
    pair.client = std::make_unique<MultiplayerGameSession>(MultiplayerGameSession::Arguments{
        .config = GameModeConfig::lanClient(std::string("Guest"), options.hostNameOnClient),
        .connection = std::move(connection),
        .deckId = options.clientDeckId,
        .computerPlaysForTesting = options.computerPlays,
        .keepJournal = options.computerPlays});
    pair.host = std::make_unique<MultiplayerGameSession>(
        MultiplayerGameSession::Arguments{.config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest")),
                                          .lanHost = std::move(host),
                                          .deckId = options.hostDeckId,
                                          .castleCardId = options.castleCardId,
                                          .relicCardId = options.relicCardId,
                                          .side = options.side,
                                          .computerPlaysForTesting = options.computerPlays,
                                          .keepJournal = options.computerPlays});
    return pair;
}

// The card pool the sessions read from the database, loaded once there.
inline std::vector<CardModelPtr> sessionCardPool() {
    CardLoaderService loader(DatabaseHelper::instance());
    runTask(loader.loadAllCards(), std::chrono::seconds(60));
    return runTask(loader.getAllCards());
}

} // namespace zd::test
