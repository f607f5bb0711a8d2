/*
 * Runs the rooms' matches over WebSocket: a peer joins with its room's id and seat token, sends
 * its choices when ready, and once both seats are ready a MatchReplica plays the match and its
 * messages go out to both. Two tables carry the state: m_connections by socket, where side 0 means
 * not joined, and m_plays by room id. Handlers and callbacks look their entry up again instead of
 * keeping references, since a connection or room may be gone by then. Matches finish through
 * endRoom, which records and announces the result before roomEnded drops the play and closes its
 * sockets.
 */
#include "game_server.h"

#include "dev_online_service.h"
#include "match_replica.h"
#include "online_store.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/action_result.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "game/simulation/match_from_game_start.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/retired_later.h"
#include "platform/timer_source.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>
#include <utility>

namespace zd::dev_online {

namespace {

using Json = nlohmann::ordered_json;

void gameLog(const std::string& line) { logTagged("DevGame", line); }

std::string gameSideText(int side) { return "player " + std::to_string(side); }

// Sides are 1 and 2 in messages and connections, so seat arrays are indexed with this number minus
// one.
int gameSideNumber(Player side) { return side == Player::player1 ? 1 : 2; }

// A missing key and a value that is not text both give an empty string, so a malformed server deck
// does not throw here.
std::string gameJsonText(const Json& json, const char* key) {
    const auto found = json.find(key);
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

// Elo with a factor of 32, where score is 1 for a win, 0.5 for a draw and 0 for a loss. For 1200
// against 1000 the expected score is about 0.76, so a win adds 7.69 and gives 1208 after rounding;
// the loser falls from 1000 to 992. Equal ratings move by 16 on a win and not at all on a draw.
int64_t ratingAfter(int64_t own, int64_t opponent, double score) {
    const double expected = 1.0 / (1.0 + std::pow(10.0, static_cast<double>(opponent - own) / 400.0));
    return static_cast<int64_t>(std::llround(static_cast<double>(own) + 32.0 * (score - expected)));
}

// m_timers is chosen from m_options, as the parameter has been moved from by then. Members are
// initialised in declaration order, so m_options has to stay declared before m_timers.
GameServer::GameServer(RoomRegistry& rooms, OnlineStore& store, const CardCatalogue& cards,
                       std::vector<CardModelPtr> cardPool, Options options)
    : m_rooms(rooms), m_store(store), m_cards(cards), m_cardPool(std::move(cardPool)), m_options(std::move(options)),
      m_timers(m_options.timers ? *m_options.timers : TimerSource::real()) {}

GameServer::~GameServer() {
    // First, so that the guards held by the replicas' callbacks turn false before anything those
    // callbacks would use is torn down.
    m_life.end();
    retireLater(std::move(m_sweepTimer));
    // No replica runs one of its callbacks now: each goes at once.
    for (auto& [id, play] : m_plays) {
        if (play.replica) {
            play.replica->stop();
            play.replica.reset();
        }
    }
    m_plays.clear();
    for (auto& [socket, connection] : m_connections) {
        retireLater(std::move(connection.joinTimer));
        // Disconnected before the abort: the disconnected signal would otherwise run
        // handleDisconnect, which erases from m_connections while this loop walks it.
        QObject::disconnect(socket, nullptr, &m_context, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    m_connections.clear();
    if (m_server) {
        QObject::disconnect(m_server.get(), nullptr, &m_context, nullptr);
        m_server->close();
        m_server.release()->deleteLater();
    }
}

// Whole seconds since the epoch; the rating window and the stale-room limit are reckoned in the
// same unit.
int64_t GameServer::now() const { return m_options.clock ? m_options.clock() : QDateTime::currentSecsSinceEpoch(); }

// The server becomes a member only after it listens, so a failure leaves m_server null, no sweep
// running and the reason in error when the caller asked for it.
bool GameServer::listen(std::string* error) {
    auto server = std::make_unique<QWebSocketServer>(QStringLiteral("Zerith Dromen development game server"),
                                                     QWebSocketServer::NonSecureMode);
    if (!server->listen(QHostAddress::LocalHost, m_options.port)) {
        if (error) {
            *error = "Cannot listen on 127.0.0.1:" + std::to_string(m_options.port) + ": " +
                     server->errorString().toStdString();
        }
        return false;
    }
    QObject::connect(server.get(), &QWebSocketServer::newConnection, &m_context, [this]() { acceptPending(); });
    m_server = std::move(server);
    // Read back from the server because the configured port may be 0, which lets the system
    // choose.
    m_port = m_server->serverPort();
    m_sweepTimer = m_timers.makeTimer(true, [this]() { sweepStaleRooms(); });
    m_sweepTimer->start(kSweepPeriodMs);
    gameLog("Game server listening on ws://127.0.0.1:" + std::to_string(m_port));
    return true;
}

void GameServer::acceptPending() {
    // One signal may stand for several waiting connections, so the queue is drained each time.
    while (m_server && m_server->hasPendingConnections()) {
        QWebSocket* socket = m_server->nextPendingConnection();
        if (!socket) {
            continue;
        }
        // Both limits are needed because one message can be split over many frames, each of them
        // small enough by itself.
        socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(GameConnection::kMaxIncomingBytes));
        socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(GameConnection::kMaxIncomingBytes));
        // Creates the entry with side 0, which handleFrame and the join timer read as not yet
        // joined.
        Connection& connection = m_connections[socket];
        // Looks the socket up again when it fires, and leaves it alone once it has a side. Only a
        // peer that is still connected and has not joined is closed.
        connection.joinTimer = m_timers.makeTimer(false, [this, socket]() {
            const auto found = m_connections.find(socket);
            if (found != m_connections.end() && found->second.side == 0) {
                closeSocket(socket, "No join request");
            }
        });
        connection.joinTimer->start(kJoinTimeoutMs);
        // The handlers are tied to m_context, so that disconnecting a socket from m_context
        // removes exactly this class's handlers before a deliberate close.
        QObject::connect(socket, &QWebSocket::textMessageReceived, &m_context,
                         [this, socket](const QString& text) { handleFrame(socket, text.toStdString()); });
        QObject::connect(socket, &QWebSocket::disconnected, &m_context, [this, socket]() { handleDisconnect(socket); });
    }
}

// A null socket, one already forgotten and one being dropped are skipped silently, so callers may
// pass an empty seat's socket without a check.
void GameServer::sendTo(QWebSocket* socket, const GameMessage& message) {
    const auto found = socket ? m_connections.find(socket) : m_connections.end();
    if (found == m_connections.end() || found->second.dropping) {
        return;
    }
    socket->sendTextMessage(QString::fromStdString(message.encode()));
    // Checked after the write, so the message just queued counts. With a limit of 1048576, exactly
    // that many unsent bytes are still allowed and one more drops the peer.
    if (socket->bytesToWrite() > m_options.maxUnsentBytes) {
        dropUnreadPeer(socket, found->second);
    }
}

void GameServer::dropUnreadPeer(QWebSocket* socket, Connection& connection) {
    // Set at once, as the close itself waits for the event loop: until then sendTo queues nothing
    // more for this peer and does not schedule a second drop.
    connection.dropping = true;
    gameLog((connection.side == 0 ? std::string("A socket")
                                  : "Room " + connection.roomId + ": " + gameSideText(connection.side)) +
            " closed: more than " + std::to_string(m_options.maxUnsentBytes) + " bytes unsent");
    // Closed on the next step, so no caller that is sending finds its room gone under it; its
    // departure counts as any other.
    QTimer::singleShot(0, &m_context, [this, guarded = QPointer<QWebSocket>(socket)]() {
        // In the meantime the socket may have been deleted, which empties the QPointer, or closed
        // by closeSocket, which removes its entry. Either way its departure is already settled.
        if (!guarded || !m_connections.contains(guarded.data())) {
            return;
        }
        QWebSocket* dropped = guarded.data();
        // The abort would otherwise reach handleDisconnect through the signal as well; it is
        // called directly below instead.
        QObject::disconnect(dropped, nullptr, &m_context, nullptr);
        dropped->abort();
        handleDisconnect(dropped);
    });
}

void GameServer::sendToBoth(RoomPlay& play, const GameMessage& message) {
    for (Seat& seat : play.seats) {
        sendTo(seat.socket, message);
    }
}

// Closes a socket on the server's own decision. Its entry goes first, so later frames and sends
// for it are ignored, and the seat it may hold is left for the caller to deal with.
void GameServer::closeSocket(QWebSocket* socket, const std::string& why) {
    const auto found = m_connections.find(socket);
    if (found != m_connections.end()) {
        retireLater(std::move(found->second.joinTimer));
        m_connections.erase(found);
    }
    // Its own close is no departure any more.
    QObject::disconnect(socket, nullptr, &m_context, nullptr);
    // handleDisconnect no longer hears of this socket, so its deletion has to be arranged here.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString::fromStdString(why));
}

// Returns the room's play, creating it at the first join. An empty roomId marks a fresh entry, and
// lastFrameAt is set at once because the sweep measures the room's silence from it.
GameServer::RoomPlay& GameServer::playOf(const std::string& roomId) {
    RoomPlay& play = m_plays[roomId];
    if (play.roomId.empty()) {
        play.roomId = roomId;
        play.lastFrameAt = now();
    }
    return play;
}

// Routes one text frame. A frame that cannot be decoded is logged and dropped, but the connection
// stays open. Before joining, only a ping and a join request have an effect.
void GameServer::handleFrame(QWebSocket* socket, const std::string& text) {
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) {
        return;
    }
    std::string error;
    const std::unique_ptr<GameMessage> message = GameMessage::decode(text, &error);
    if (!message) {
        gameLog("Frame refused: " + error);
        return;
    }
    // Answered before the join check and before lastFrameAt is touched: pings work without a seat,
    // and a room whose peers only ping still goes stale.
    if (message->as<PingMessage>()) {
        sendTo(socket, PongMessage());
        return;
    }
    const Connection& connection = found->second;
    if (connection.side == 0) {
        if (message->as<JoinRequest>()) {
            handleJoin(socket, *message);
        } else {
            gameLog("Dropping " + printableForLog(message->type()) + " from a socket that has not joined");
        }
        return;
    }
    const std::string roomId = connection.roomId;
    const int side = connection.side;
    const auto play = m_plays.find(roomId);
    if (play == m_plays.end() || play->second.ending) {
        return;
    }
    // Any decoded frame of a joined peer except a ping counts as activity, even one of a type that
    // is ignored below.
    play->second.lastFrameAt = now();
    // Nothing after these calls may use play: a ready can start a match that cannot be dealt, and
    // that ends the room and erases its entry.
    if (const auto* ready = message->as<PlayerReady>()) {
        handleReady(play->second, side, *ready);
    } else if (const auto* action = message->as<GameActionMessage>()) {
        handleAction(play->second, side, *action);
    }
}

// The message must be a JoinRequest, since the cast is dereferenced unchecked. The checks run in
// order: room, token, then state, so only a holder of a seat's token learns that the game is
// already running.
void GameServer::handleJoin(QWebSocket* socket, const GameMessage& message) {
    const JoinRequest& join = *message.as<JoinRequest>();
    // The rejection is sent before the close, because closeSocket removes the entry without which
    // sendTo drops the message.
    const auto reject = [this, socket](const std::string& reason) {
        sendTo(socket, JoinRejected(reason));
        closeSocket(socket, reason);
    };
    GameRoom* room = join.roomId() ? m_rooms.find(*join.roomId()) : nullptr;
    if (!room || room->state == RoomState::over) {
        reject("Room not found");
        return;
    }
    const QByteArray token = QByteArray::fromStdString(join.token().value_or(""));
    int side = 0;
    for (int i = 0; i < 2; ++i) {
        // Both seats are compared, so the time does not tell which one matched.
        if (room->seats[i] && equalInConstantTime(QByteArray::fromStdString(room->seats[i]->gameToken), token) &&
            side == 0) {
            side = i + 1;
        }
    }
    if (side == 0) {
        reject("Invalid game token");
        return;
    }
    // A started match cannot be joined again, which fits handleDisconnect ending the match as soon
    // as a side leaves.
    if (room->state == RoomState::started) {
        reject("Game already in progress");
        return;
    }
    RoomPlay& play = playOf(room->id);
    play.lastFrameAt = now();
    Seat& seat = play.seats[side - 1];
    // The newest connection with the token wins the seat. The old socket is closed through
    // closeSocket, so its departure does not empty the seat afterwards, and the new peer has to
    // send its own ready.
    if (seat.socket && seat.socket != socket) {
        gameLog("Room " + room->id + ": a new connection replaces " + gameSideText(side) + "'s");
        closeSocket(seat.socket, "Replaced by a new connection");
        seat.ready.reset();
    }
    seat.socket = socket;
    Connection& connection = m_connections[socket];
    connection.roomId = room->id;
    connection.side = side;
    // Joined in time, so the join limit no longer applies.
    retireLater(std::move(connection.joinTimer));
    gameLog("Room " + room->id + ": " + gameSideText(side) + " joined");
    sendTo(socket, JoinAccepted(side, room->id));
}

// Builds what a side will play with, checking each part by itself and falling back to the deck
// stored for its seat. The result always has champion, castle and deck, which startMatch reads
// with at(); relic and avatar are present only when there is one to use.
Json GameServer::resolvedReady(const std::string& roomId, int side, const PlayerReady& ready) {
    std::optional<Json> deck;
    if (GameRoom* room = m_rooms.find(roomId); room && room->seats[side - 1]) {
        deck = m_store.deckBody(room->seats[side - 1]->accountId, room->seats[side - 1]->deckId);
    }
    // Without a stored deck the fallbacks yield an empty champion, castle and card list; whether
    // that can be dealt is left to the replica's build.
    const Json serverDeck = deck.value_or(Json::object());
    const auto fromDeck = [&](const std::string& part) {
        gameLog("Room " + roomId + ": " + gameSideText(side) + "'s " + part + " taken from its server deck");
    };
    Json resolved = Json::object();
    if (m_cards.champions.contains(ready.championId())) {
        resolved["champion"] = ready.championId();
    } else {
        fromDeck("champion");
        resolved["champion"] = gameJsonText(serverDeck, "kingCardId");
    }
    if (m_cards.castles.contains(ready.castleId())) {
        resolved["castle"] = ready.castleId();
    } else {
        fromDeck("castle");
        resolved["castle"] = gameJsonText(serverDeck, "castleCardId");
    }
    const std::vector<std::string>& ids = ready.deckCardIds();
    // The list is taken whole or not at all: if one id of thirty is unknown, all thirty are
    // replaced by the server deck's cards.
    bool deckKnown = !ids.empty() && ids.size() <= kMaxDeckCards;
    for (std::size_t i = 0; deckKnown && i < ids.size(); ++i) {
        deckKnown = m_cards.known.contains(ids[i]);
    }
    if (deckKnown) {
        resolved["deck"] = ids;
    } else {
        fromDeck("deck");
        const auto cards = serverDeck.find("cardIds");
        resolved["deck"] = cards != serverDeck.end() && cards->is_array() ? *cards : Json::array();
    }
    if (ready.relicId() && m_cards.relics.contains(*ready.relicId())) {
        resolved["relic"] = *ready.relicId();
    } else {
        // Reached both when the named relic is not in the catalogue and when none was named, so a
        // ready without a relic still gets the first one of the server deck.
        const auto relics = serverDeck.find("relicCardIds");
        if (relics != serverDeck.end() && relics->is_array() && !relics->empty() && relics->front().is_string()) {
            fromDeck("relic");
            resolved["relic"] = relics->front();
        } else if (ready.relicId()) {
            gameLog("Room " + roomId + ": " + gameSideText(side) + "'s relic refused; it plays none");
        }
    }
    if (ready.avatar()) {
        // The size is that of the avatar written out as JSON text, as this is what is passed on to
        // both clients.
        if (ready.avatar()->is_object() && ready.avatar()->dump().size() <= kMaxAvatarBytes) {
            resolved["avatar"] = *ready.avatar();
        } else {
            gameLog("Room " + roomId + ": " + gameSideText(side) + "'s avatar refused; it is not shown");
        }
    }
    return resolved;
}

// Only a seat's first ready counts; it can be said again after the seat's connection is lost or
// replaced, which clears it. Whichever side completes the pair starts the match.
void GameServer::handleReady(RoomPlay& play, int side, const PlayerReady& ready) {
    Seat& seat = play.seats[side - 1];
    if (seat.ready || play.replica) {
        return;
    }
    seat.ready = resolvedReady(play.roomId, side, ready);
    gameLog("Room " + play.roomId + ": " + gameSideText(side) + " is ready");
    if (play.seats[0].ready && play.seats[1].ready && play.seats[0].socket && play.seats[1].socket) {
        startMatch(play);
    }
}

// Both seats must hold a ready, as they are dereferenced unchecked. On a refusal by the replica
// the play is erased before this returns.
void GameServer::startMatch(RoomPlay& play) {
    GameRoom* room = m_rooms.find(play.roomId);
    if (!room) {
        return;
    }
    const Json& one = *play.seats[0].ready;
    const Json& two = *play.seats[1].ready;
    const auto optionalText = [](const Json& ready, const char* key) -> std::optional<std::string> {
        const auto found = ready.find(key);
        return found != ready.end() ? std::optional<std::string>(found->get<std::string>()) : std::nullopt;
    };
    const auto optionalObject = [](const Json& ready, const char* key) -> std::optional<Json> {
        const auto found = ready.find(key);
        return found != ready.end() ? std::optional<Json>(*found) : std::nullopt;
    };
    // The generator's 32 bits are unsigned, so widening them to int64_t never gives a negative
    // seed.
    const int64_t seed = m_options.matchSeed ? m_options.matchSeed() : QRandomGenerator::system()->generate();
    // yourPlayer stays 0 for the replica's own start message; each client's copy gets 1 or 2 at
    // the end.
    GameStartFields fields{.yourPlayer = 0,
                           .p1Champion = one.at("champion").get<std::string>(),
                           .p2Champion = two.at("champion").get<std::string>(),
                           .p1Castle = one.at("castle").get<std::string>(),
                           .p2Castle = two.at("castle").get<std::string>(),
                           .seed = seed,
                           .p1Deck = one.at("deck").get<std::vector<std::string>>(),
                           .p2Deck = two.at("deck").get<std::vector<std::string>>(),
                           .p1Relic = optionalText(one, "relic"),
                           .p2Relic = optionalText(two, "relic"),
                           .p1Avatar = optionalObject(one, "avatar"),
                           .p2Avatar = optionalObject(two, "avatar")};

    auto replica = std::make_unique<MatchReplica>(m_timers);
    replica->keepJournal = m_options.keepJournals;
    // Copied for the callbacks, which outlast this call, and for endRoom below, which erases the
    // play that owns the original string.
    const std::string roomId = play.roomId;
    const LifeGuard life = m_life.guard();
    // The callbacks hold the room's id and a life guard instead of the play: the replica is
    // retired later than its play is erased, so a late call has to find nothing rather than a
    // dangling reference.
    replica->sendTo = [this, life, roomId](Player side, const GameMessage& message) {
        const auto found = life ? m_plays.find(roomId) : m_plays.end();
        if (found != m_plays.end()) {
            sendTo(found->second.seats[gameSideNumber(side) - 1].socket, message);
        }
    };
    replica->onActionSettled = [this, life, roomId](Player side, const GameActionMessage& action,
                                                    const RemoteActionOutcome& outcome) {
        const auto found = life ? m_plays.find(roomId) : m_plays.end();
        if (found != m_plays.end()) {
            relaySettled(found->second, side, action, outcome);
        }
    };
    replica->onPhaseChanged = [this, life, roomId](GamePhase phase, Player current) {
        const auto found = life ? m_plays.find(roomId) : m_plays.end();
        if (found != m_plays.end()) {
            sendToBoth(found->second, PhaseChangeMessage(std::string(toString(phase)), gameSideNumber(current)));
        }
    };
    // A game without a winner is passed on as winner 0, which endRoom scores as a draw.
    replica->onGameOver = [this, life, roomId](std::optional<Player> winner, const std::string& reason) {
        if (life) {
            endRoom(roomId, winner ? gameSideNumber(*winner) : 0, reason, Rating::rated);
        }
    };
    const auto seatName = [room](int index, const char* fallback) {
        return room->seats[index] ? room->seats[index]->username : std::string(fallback);
    };
    // Built before the play and the room are marked as started, so a refusal ends a room that
    // never started and nothing is recorded for it.
    if (std::optional<std::string> refusal = replica->build(GameStartMessage(fields), m_cardPool, false,
                                                            seatName(0, "Player 1"), seatName(1, "Player 2"))) {
        gameLog("Room " + roomId + ": the match cannot be dealt: " + *refusal);
        retireLater(std::move(replica));
        endRoom(roomId, 0, "The match could not be dealt", Rating::none);
        return;
    }
    // The clients are told the match the replica dealt, card by card, not what the sides asked for.
    describeDealtMatch(*replica->manager().gameState, fields);
    play.replica = std::move(replica);
    // From here on a departure ends the match instead of merely emptying the seat.
    room->state = RoomState::started;
    play.startedAt = now();
    gameLog("Room " + roomId + ": the match starts");
    for (int side = 1; side <= 2; ++side) {
        GameStartFields own = fields;
        own.yourPlayer = side;
        sendTo(play.seats[side - 1].socket, GameStartMessage(std::move(own)));
    }
}

void GameServer::handleAction(RoomPlay& play, int side, const GameActionMessage& action) {
    if (!play.replica) {
        gameLog("Room " + play.roomId + ": dropping " + gameSideText(side) + "'s action before the start");
        return;
    }
    // The socket decides whose action it is; nothing in the message does.
    play.replica->handleAction(side == 1 ? Player::player1 : Player::player2, action);
}

// Both clients get the result, refused or not, but only applied actions are counted. The count
// later decides whether a departure is rated.
void GameServer::relaySettled(RoomPlay& play, Player side, const GameActionMessage& action,
                              const RemoteActionOutcome& outcome) {
    if (!outcome.refusal) {
        ++play.appliedActions[gameSideNumber(side) - 1];
    }
    sendToBoth(play, actionResultFor(action, side, outcome.refusal));
}

void GameServer::handleDisconnect(QWebSocket* socket) {
    const auto found = m_connections.find(socket);
    // Before the early returns, so the socket is released even when it has no entry or no seat.
    socket->deleteLater();
    if (found == m_connections.end()) {
        return;
    }
    // Copied before the erase below, which destroys the connection they come from.
    const std::string roomId = found->second.roomId;
    const int side = found->second.side;
    retireLater(std::move(found->second.joinTimer));
    m_connections.erase(found);
    if (side == 0) {
        return;
    }
    const auto play = m_plays.find(roomId);
    // The seat may belong to another connection by now; then this departure must not empty it.
    if (play == m_plays.end() || play->second.seats[side - 1].socket != socket) {
        return;
    }
    // Emptied before the room ends, so the game-over message and the closing of sockets skip the
    // side that has left.
    play->second.seats[side - 1].socket = nullptr;
    gameLog("Room " + roomId + ": " + gameSideText(side) + " disconnected");
    const GameRoom* room = m_rooms.find(roomId);
    if (room && room->state == RoomState::started && !play->second.ending) {
        // A side that leaves before any action of its own was applied gives its opponent no rated win.
        if (play->second.appliedActions[side - 1] == 0) {
            // If side 1 leaves with no applied action, side 2 is recorded as the winner but
            // neither rating changes. After one applied action the same departure is rated.
            endRoom(roomId, side == 1 ? 2 : 1, "Match abandoned before play: not rated", Rating::recordedOnly);
        } else {
            endRoom(roomId, side == 1 ? 2 : 1, "Opponent disconnected", Rating::rated);
        }
    } else {
        // Before the start the side may join again and say it is ready again.
        play->second.seats[side - 1].ready.reset();
    }
}

// The single path by which a match is recorded and announced; winner 0 means nobody won.
// Rating::none records nothing, recordedOnly stores the match without changing ratings. roomId
// must not refer to the play's own string, because the play is erased before this returns.
void GameServer::endRoom(const std::string& roomId, int winner, const std::string& reason, Rating rating) {
    const auto found = m_plays.find(roomId);
    if (found != m_plays.end()) {
        // Recording, sending and the registry's callbacks could lead back here, so the first end
        // wins and later ones are ignored.
        if (found->second.ending) {
            return;
        }
        found->second.ending = true;
    }
    GameRoom* room = m_rooms.find(roomId);
    // A room that never started, or lacks one of its seats, has no result to store, whatever
    // rating was asked for.
    if (rating != Rating::none && room && room->state == RoomState::started && room->seats[0] && room->seats[1]) {
        const auto first = m_store.account(room->seats[0]->accountId);
        const auto second = m_store.account(room->seats[1]->accountId);
        if (first && second) {
            const double score1 = winner == 1 ? 1.0 : winner == 2 ? 0.0 : 0.5;
            MatchRecord record;
            record.roomId = roomId;
            record.player1AccountId = first->id;
            record.player2AccountId = second->id;
            record.winner = winner;
            record.reason = reason;
            // Both changes are taken from the ratings before the match, so neither depends on the
            // other's update. At 1200 against 1000 with winner 1 they are +8 and -8.
            record.player1Change = ratingAfter(first->currentElo, second->currentElo, score1) - first->currentElo;
            record.player2Change =
                ratingAfter(second->currentElo, first->currentElo, 1.0 - score1) - second->currentElo;
            record.startedAt = found != m_plays.end() ? found->second.startedAt : room->createdAt;
            record.endedAt = now();
            bool rated = rating == Rating::rated;
            // Counts the pair's rating changes in the 24 hours before the end. Once the limit is
            // reached the match is still recorded, only without effect on the ratings.
            if (rated && m_store.ratingChangesBetween(first->id, second->id, record.endedAt - 24 * 3600) >=
                             kRatingChangesPerDay) {
                rated = false;
                gameLog("Room " + roomId + " not rated: its accounts changed each other's ratings " +
                        std::to_string(kRatingChangesPerDay) + " times in the last 24 hours");
            }
            m_store.recordMatch(record, rated);
            if (rated) {
                gameLog("Room " + roomId + " rated: player 1 " + std::to_string(record.player1Change) + ", player 2 " +
                        std::to_string(record.player2Change));
            }
        }
    }
    // Sent before the registry ends the room, since roomEnded closes the sockets and forgets them.
    if (found != m_plays.end()) {
        sendToBoth(found->second, GameOverMessage(winner, reason));
    }
    gameLog("Room " + roomId + " over: winner " + std::to_string(winner) + " (" + printableForLog(reason) + ")");
    // The registry tells the lobbies and calls roomEnded, which closes the connections.
    m_rooms.end(roomId);
    // Does nothing when the registry has already led here; otherwise, as for a room it no longer
    // knows, this removes the play.
    roomEnded(roomId);
}

// Releases all that a play holds; safe to repeat, as an unknown room returns at once.
void GameServer::roomEnded(const std::string& roomId) {
    const auto found = m_plays.find(roomId);
    if (found == m_plays.end()) {
        return;
    }
    // Taken out of the table first, so a callback or nested call below no longer finds the room.
    RoomPlay play = std::move(found->second);
    m_plays.erase(found);
    // Told while the replica is still whole, before its journal is taken from it.
    if (play.replica && m_options.onReplicaEnding) {
        const auto told = m_options.onReplicaEnding;
        told(roomId, *play.replica);
    }
    if (m_options.keepJournals && play.replica) {
        if (std::unique_ptr<MatchJournal> journal = play.replica->takeJournal()) {
            m_endedJournals.emplace_back(roomId, std::move(journal));
            // New journals go to the back, so the front is the oldest and is the one given up.
            if (m_endedJournals.size() > kKeptJournals) {
                m_endedJournals.pop_front();
            }
        }
    }
    // This may run inside one of the replica's own callbacks, such as onGameOver, so it must not
    // be destroyed on the spot.
    retireLater(std::move(play.replica));
    for (Seat& seat : play.seats) {
        if (seat.socket) {
            closeSocket(seat.socket, "The room is over");
        }
    }
}

// Ends a room without a winner, a record or a rating. False means there was nothing to abandon:
// the room is unknown or already over.
bool GameServer::abandonRoom(const std::string& roomId, const std::string& reason) {
    GameRoom* room = m_rooms.find(roomId);
    if (!room || room->state == RoomState::over) {
        return false;
    }
    endRoom(roomId, 0, reason, Rating::none);
    return true;
}

void GameServer::sweepStaleRooms() {
    const int64_t current = now();
    // Collected first because endRoom erases from m_plays, which must not happen while it is being
    // walked. Copies of the ids also outlive the plays.
    std::vector<std::string> stale;
    for (const auto& [id, play] : m_plays) {
        // A silence of exactly kStaleRoomSeconds is already stale. Rooms nobody has joined have no
        // play and are not looked at.
        if (!play.ending && current - play.lastFrameAt >= kStaleRoomSeconds) {
            stale.push_back(id);
        }
    }
    for (const std::string& id : stale) {
        gameLog("Room " + id + ": no frame from either side for 10 minutes");
        endRoom(id, 0, "No activity for 10 minutes", Rating::none);
    }
}

// Null for an unknown room and before the match starts. The pointer is good only until the room
// ends, so it should not be kept.
const MatchReplica* GameServer::replicaOf(const std::string& roomId) const {
    const auto found = m_plays.find(roomId);
    return found == m_plays.end() ? nullptr : found->second.replica.get();
}

// Null when journals are not kept, or when later ones have pushed this room's out; a pointer from
// here is lost in the same way.
const MatchJournal* GameServer::endedJournalOf(const std::string& roomId) const {
    for (const auto& [id, journal] : m_endedJournals) {
        if (id == roomId) {
            return journal.get();
        }
    }
    return nullptr;
}

} // namespace zd::dev_online
