/*
 * Runs the development online service inside the test process and plays against its game server
 * over real sockets, checking replies, room ends, ratings, stored matches and the server's own
 * copy of a match. A test seats two accounts in a lobby's room over HTTP, connects a client for
 * each side, joins with the tokens it was given, sends both ready messages and then acts. Two
 * clocks are moved by hand: the manual clock runs the game server's timers, and the fixture's
 * clockSeconds is the service's time in seconds. Socket traffic still needs real time, so the
 * tests spin the event loop until something arrives, or for a short fixed time to show that
 * nothing does.
 */
#include "dev_online_service.h"
#include "game_server.h"
#include "match_replica.h"
#include "online_store.h"

#include "game/engine/game_manager.h"
#include "game/engine/summon_executor.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "game/sim/headless_match.h"
#include "game/sim/match_state_digest.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "support/dev_online_fixture.h"
#include "support/manual_clock.h"
#include "support/online_player.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace dev_game_server_test {

using Json = nlohmann::ordered_json;
using dev_online::GameServer;
using dev_online::MatchReplica;
using test::runTask;
using test::spinUntil;

// One client of the game server: the game's own connection, or a bare WebSocket that can also
// send frames the game never writes. Every message received is kept as JSON, in order.
class GameClient {
public:
    // The flag decides which of the two pointers connect() fills; the other stays null, and send()
    // and disconnect() pick their path by that.
    explicit GameClient(bool raw = false) : m_raw(raw) {}
    // The socket's handlers capture this, so they are cut before abort(), which can emit
    // disconnected while the client is being destroyed.
    ~GameClient() {
        if (m_socket) {
            QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
            m_socket->abort();
        }
    }

    // Must come before any send, since neither connection exists until then. Both branches run the
    // event loop until the outcome is known, so a true result means that messages can be sent at
    // once.
    bool connect(const std::string& url) {
        if (!m_raw) {
            m_connection = std::make_unique<GameConnection>();
            // Turned back into JSON, so that messages from both kinds of client can be compared
            // with each other and with a message's toJson().
            m_connection->onMessage = [this](const GameMessage& message) { received.push_back(message.toJson()); };
            m_connection->onDisconnected = [this](const std::string&) { closed = true; };
            return runTask(m_connection->connect(url));
        }
        m_socket = std::make_unique<QWebSocket>();
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            // The last argument turns parse exceptions off, so a text that is not JSON does not
            // throw out of a Qt handler.
            received.push_back(Json::parse(text.toStdString(), nullptr, false));
        });
        QObject::connect(m_socket.get(), &QWebSocket::disconnected, [this]() { closed = true; });
        m_socket->open(QUrl(QString::fromStdString(url)));
        return spinUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
    }
    void send(const GameMessage& message) {
        if (m_connection) {
            m_connection->send(message);
        } else {
            sendText(message.encode());
        }
    }
    // For a raw client that has connected: m_socket is null in the other kind.
    void sendText(const std::string& text) { m_socket->sendTextMessage(QString::fromStdString(text)); }
    void join(const std::string& roomId, const std::string& token) {
        send(JoinRequest("Tester", "1.0.0", token, roomId));
    }
    void disconnect() {
        if (m_connection) {
            m_connection->disconnect();
        } else {
            m_socket->close();
        }
    }

    // Filters the whole history again at each call and returns copies, so the result stays as it
    // was while more messages come in.
    std::vector<Json> ofType(const std::string& type) const {
        std::vector<Json> found;
        for (const Json& message : received) {
            if (message.value("type", std::string()) == type) {
                found.push_back(message);
            }
        }
        return found;
    }
    // The count-th message of the type, waiting for it at most the time given.
    std::optional<Json> waitFor(const std::string& type, std::size_t count = 1, int limitMs = 10000) {
        // The count runs over everything received since the client was made, not from this call
        // on. Asking again for the first "game_start" returns the same message at once, and a
        // caller that wants a new "action_result" must count the old ones before it sends, then
        // ask for that count plus one.
        if (!spinUntil([&] { return ofType(type).size() >= count; }, std::chrono::milliseconds(limitMs))) {
            return std::nullopt;
        }
        return ofType(type)[count - 1];
    }

    // Messages are only appended, so a position within one type keeps its meaning for the whole
    // test. The battle loop below relies on that when it indexes the "unit_turn" messages.
    std::vector<Json> received;
    // Set when either kind of connection reports its end, and not reset afterwards.
    bool closed = false;

private:
    bool m_raw;
    std::unique_ptr<GameConnection> m_connection;
    std::unique_ptr<QWebSocket> m_socket;
};

// What a test needs after seating: the accounts for later HTTP requests, and a token for each
// side. The host's token joins as player 1 and the guest's as player 2. The accounts can be moved
// out again to be seated in another room.
struct SeatedRoom {
    test::OnlinePlayer host;
    test::OnlinePlayer guest;
    std::string lobbyId;
    std::string roomId;
    std::string hostToken;
    std::string guestToken;
};

// A status of 0 means that no HTTP answer came, since the missing attribute converts to 0.
struct ApiReply {
    int status = 0;
    Json body;
};

// The arguments are taken by value because they live in the coroutine's frame; references to the
// caller's temporaries could dangle once the coroutine has suspended.
QCoro::Task<ApiReply> apiRequest(std::string url, QByteArray method, Json body,
                                 std::vector<std::pair<QByteArray, QByteArray>> headers) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
    // The network manager is a local of this coroutine and owns the reply, so the wait has to end
    // before the function returns. An error status also finishes the reply, and its body is still
    // read, which is how the 401, 403 and 404 cases get their JSON.
    co_await qCoro(reply).waitForFinished();
    ApiReply raw;
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    raw.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    co_return raw;
}

// The game's cards as match engines read them, once for the test program.
const std::vector<CardModelPtr>& gamePool() {
    // Loaded at the first call and kept. A failed load is recorded as a test failure and leaves an
    // empty pool; EXPECT is used because ASSERT would need a function that returns void. With an
    // empty pool cheapUnitId() gives "", which the tests that call it assert against.
    static const std::vector<CardModelPtr> pool = [] {
        std::string error;
        const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
        EXPECT_TRUE(cards) << error;
        return cards ? cards->all() : std::vector<CardModelPtr>{};
    }();
    return pool;
}

// A cheap unit of the pool on one cell, so that a hand of it can always summon on turn 1; one
// without effects when there is one.
std::string cheapUnitId() {
    std::string any;
    for (const CardModelPtr& card : gamePool()) {
        // The stats are tested for null before any of their fields is read, so that order must
        // stay. What passes is an ordinary unit, no token, hero, castle or structure, that covers
        // one cell and costs at most 3.
        if (!card->isUnit() || card->isToken() || !card->stats || card->stats->isHeroUnit || card->stats->is_castle ||
            card->stats->is_structure || card->stats->width != 1 || card->stats->height != 1 || card->cost > 3) {
            continue;
        }
        // The first card without effects wins at once, even after another has been noted. With a
        // pool of an effect unit A and then a plain unit B the answer is B; if B were missing it
        // would be A.
        if (card->effects.empty()) {
            return card->id;
        }
        if (any.empty()) {
            any = card->id;
        }
    }
    return any;
}

// The fixture of the game server tests. The looping tests build a new room for each case within
// one running service, so state such as accounts and stored matches carries over from case to
// case.
class DevGameServerTest : public test::DevOnlineFixture {
protected:
    // With the manual clock as its timers, the join limit and the periodic sweep run out when a
    // test calls clock.advance(), not while it waits for sockets.
    void adjustOptions(dev_online::DevOnlineService::Options& options) override { options.gameTimers = &clock; }

    GameServer& server() { return *service->gameServer(); }
    std::string gameUrl() const { return service->gameServerUrl(); }

    // The default names serve tests that seat one room. Tests that loop add a counter to both
    // names, so that each case starts with fresh accounts and untouched ratings.
    SeatedRoom seatRoom(const std::string& hostName = "hostess", const std::string& guestName = "guest") {
        return seatPlayers(test::onlinePlayer(baseUrl(), cards(), hostName),
                           test::onlinePlayer(baseUrl(), cards(), guestName));
    }
    // Two accounts in a new lobby's room.
    SeatedRoom seatPlayers(test::OnlinePlayer host, test::OnlinePlayer guest) {
        SeatedRoom room;
        room.host = std::move(host);
        room.guest = std::move(guest);
        // The host's call makes the lobby and its room in one step: the answer carries both ids
        // and the host's own token. The guest's token comes from the join call further down, so
        // the two requests must run in this order.
        const HttpResponse lobby = runTask(
            room.host.auth->authenticatedPost("/api/lobbies", Json{{"deckId", room.host.deckId}, {"lobbyName", "R"}}));
        EXPECT_EQ(lobby.statusCode, 200) << lobby.body;
        const Json created = Json::parse(lobby.body);
        room.lobbyId = created.value("lobbyId", "");
        room.roomId = created.value("roomId", "");
        room.hostToken = created.value("gameToken", "");
        const HttpResponse joined = runTask(room.guest.auth->authenticatedPost("/api/lobbies/" + room.lobbyId + "/join",
                                                                               Json{{"deckId", room.guest.deckId}}));
        EXPECT_EQ(joined.statusCode, 200) << joined.body;
        room.guestToken = Json::parse(joined.body).value("gameToken", "");
        return room;
    }

    // Both sides joined (player 1 first), ready with the given messages, and both told the start.
    void startRoom(const SeatedRoom& room, GameClient& one, GameClient& two, const PlayerReady& readyOne,
                   const PlayerReady& readyTwo) {
        ASSERT_TRUE(one.connect(gameUrl()));
        ASSERT_TRUE(two.connect(gameUrl()));
        // The host is accepted before the guest sends its join, which fixes the order of the two
        // joins. The sides themselves come from the tokens, not from who connected first.
        one.join(room.roomId, room.hostToken);
        ASSERT_TRUE(one.waitFor("join_accepted"));
        two.join(room.roomId, room.guestToken);
        ASSERT_TRUE(two.waitFor("join_accepted"));
        // The start needs both ready messages, so they are sent first and the waits follow.
        // Waiting for the first client's start before the second had sent its message would run
        // into the time limit.
        one.send(readyOne);
        two.send(readyTwo);
        ASSERT_TRUE(one.waitFor("game_start"));
        ASSERT_TRUE(two.waitFor("game_start"));
    }

    // Takes the first champion and castle of the card set. An empty deck is a valid thing to pass:
    // the server then uses the deck it holds for the account, as the test of the ready messages
    // shows.
    PlayerReady readyWith(std::vector<std::string> deck) const {
        return PlayerReady(*cards().champions.begin(), *cards().castles.begin(), std::move(deck));
    }
    // With 60 copies of one card the shuffle makes no difference: each card drawn is that card, so
    // a test can name the card at hand index 0 without looking.
    std::vector<std::string> deckOf(const std::string& id, std::size_t count = 60) const {
        return std::vector<std::string>(count, id);
    }

    // Asked over HTTP each time, so it shows what the service has stored at that moment and not a
    // copy held by the player.
    Json profileOf(const test::OnlinePlayer& player) {
        return Json::parse(runTask(player.auth->authenticatedGet("/api/auth/profile")).body);
    }

    // Separate from clockSeconds, which counts the service's seconds. A test whose room must go
    // stale has to move both.
    test::ManualClock clock;
};

TEST(DevGameRatings, TheRatingRule) {
    struct Case {
        int64_t own;
        int64_t opponent;
        // 1 for a win, 0.5 for a draw, 0 for a loss. At a distance of 1000 points the favourite's
        // win rounds to no change at all, and the outsider's win gives the full 32.
        double score;
        int64_t after;
    };
    const std::vector<Case> cases = {
        {1200, 1000, 0.0, 1176}, {1000, 1200, 1.0, 1024}, {1000, 1000, 1.0, 1016},
        {1000, 1000, 0.0, 984},  {1000, 1000, 0.5, 1000}, {1200, 1000, 0.5, 1192},
        {2000, 1000, 1.0, 2000}, {1000, 2000, 0.0, 1000}, {1000, 2000, 1.0, 1032},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dev_online::ratingAfter(c.own, c.opponent, c.score), c.after)
            << c.own << " against " << c.opponent << " scoring " << c.score;
    }
}

// Each case seats a new room, brings it into the state named by "before", and then lets one more
// client join. The whole reply is compared as JSON, so an extra or missing field fails too.
TEST_F(DevGameServerTest, JoiningARoom) {
    struct Case {
        std::string name;
        // "host", "guest", "wrong", "none": the token sent; the room id "room" or "unknown".
        std::string token;
        std::string roomId;
        // What is done first: "", "host joined" (an earlier connection of the host's side),
        // "started" (both sides joined and ready), "over" (the room was abandoned).
        std::string before;
        // For a refusal this is the reason sent to the client. For an accepted join the text is
        // not compared; the side is checked instead.
        std::string reply;
        // 0 stands for a refused join and selects the branch that expects "join_rejected" and a
        // closed socket.
        int side;
        // The earlier connection of the host's side is closed by it.
        bool earlierClosed;
    };
    const std::vector<Case> cases = {
        {"the host's token", "host", "room", "", "join_accepted", 1, false},
        {"the guest's token takes player 2", "guest", "room", "", "join_accepted", 2, false},
        {"an unknown room", "host", "unknown", "", "Room not found", 0, false},
        {"a wrong token", "wrong", "room", "", "Invalid game token", 0, false},
        {"no token", "none", "room", "", "Invalid game token", 0, false},
        {"a second connection replaces the first", "host", "room", "host joined", "join_accepted", 1, true},
        {"a side of a started room", "host", "room", "started", "Game already in progress", 0, false},
        {"an ended room", "host", "room", "over", "Room not found", 0, false},
    };
    int accounts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeatedRoom room = seatRoom("host" + std::to_string(accounts), "guest" + std::to_string(accounts));
        ++accounts;
        // Declared outside the branches so that these connections stay open while the new client
        // joins. Inside a branch they would be destroyed at its end, and the replaced or started
        // room would already have lost its players.
        GameClient earlier;
        GameClient other;
        if (c.before == "host joined") {
            ASSERT_TRUE(earlier.connect(gameUrl()));
            earlier.join(room.roomId, room.hostToken);
            ASSERT_TRUE(earlier.waitFor("join_accepted"));
        } else if (c.before == "started") {
            startRoom(room, earlier, other, readyWith({}), readyWith({}));
        } else if (c.before == "over") {
            // Ended by a direct call, without any client. A room that has ended answers like one
            // that never existed: "Room not found".
            ASSERT_TRUE(server().abandonRoom(room.roomId, "Room abandoned"));
        }
        GameClient client;
        ASSERT_TRUE(client.connect(gameUrl()));
        // The wrong token is the real one with an "x" in front, so it can never match by chance.
        // For "none" no token is handed to the request at all, and the server answers both cases
        // with the same reason.
        const std::optional<std::string> token = c.token == "host"    ? std::optional<std::string>(room.hostToken)
                                                 : c.token == "guest" ? std::optional<std::string>(room.guestToken)
                                                 : c.token == "wrong" ? std::optional<std::string>("x" + room.hostToken)
                                                                      : std::nullopt;
        // The unknown room is asked for with the host's valid token, so the room id is the one
        // thing wrong with that request.
        client.send(JoinRequest("Tester", "1.0.0", token, c.roomId == "room" ? room.roomId : "0123456789abcdef"));
        if (c.side != 0) {
            const auto accepted = client.waitFor("join_accepted");
            ASSERT_TRUE(accepted);
            EXPECT_EQ(*accepted, JoinAccepted(c.side, room.roomId).toJson());
        } else {
            const auto rejected = client.waitFor("join_rejected");
            ASSERT_TRUE(rejected);
            EXPECT_EQ(*rejected, JoinRejected(c.reply).toJson());
            // A refusal is more than a message: the server also ends the connection after it.
            EXPECT_TRUE(spinUntil([&] { return client.closed; }, std::chrono::seconds(5)));
        }
        if (c.earlierClosed) {
            EXPECT_TRUE(spinUntil([&] { return earlier.closed; }, std::chrono::seconds(5)));
        } else if (c.before == "host joined" || c.before == "started") {
            // The condition is never true, so this runs the event loop for the full 50 ms. A close
            // that should not happen gets time to arrive before the flag is read.
            test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_FALSE(earlier.closed);
        }
    }
}

TEST_F(DevGameServerTest, ASocketThatDoesNotJoinIsClosedAfterTenSecondsAndItsFramesAreDropped) {
    LogCapture log;
    GameClient client(true);
    ASSERT_TRUE(client.connect(gameUrl()));
    // A ping is answered even before a join. The game action after it gets no answer, so the log
    // line is what the test can wait for.
    client.send(PingMessage());
    ASSERT_TRUE(client.waitFor("pong"));
    client.send(GameActionMessage::endPhase());
    ASSERT_TRUE(
        spinUntil([&] { return log.contains("[DevGame] Dropping game_action from a socket that has not joined"); }));
    // Nothing has moved the clock since the connection was made, so this stops 16 ms short of the
    // limit and the socket must still be open. The 16 ms added below reach the limit exactly, and
    // reaching it is enough to close.
    clock.advance(GameServer::kJoinTimeoutMs - 16);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(client.closed);
    clock.advance(16);
    EXPECT_TRUE(spinUntil([&] { return client.closed; }, std::chrono::seconds(5)));
}

TEST_F(DevGameServerTest, WhatTheReadyMessagesGiveTheStart) {
    const std::string unit = cheapUnitId();
    ASSERT_FALSE(unit.empty());
    // The last champion and castle of the set, while readyWith() gives player 2 the first ones. If
    // the set has more than one of each, a start that mixed up the two sides would show.
    const std::string champion = *cards().champions.rbegin();
    const std::string castle = *cards().castles.rbegin();
    const std::string relic = cards().relics.empty() ? std::string() : *cards().relics.begin();
    const test::OnlinePlayer probe = test::onlinePlayer(baseUrl(), cards(), "probe");
    // Where a part of the ready message is missing or refused, the expected value comes from this
    // deck. Its ids are sorted because the deck told in the start is sorted before it is compared.
    const Json serverDeck = test::onlineTestDeck(cards());
    std::vector<std::string> serverIds = serverDeck["cardIds"].get<std::vector<std::string>>();
    std::sort(serverIds.begin(), serverIds.end());
    const Json avatar = Json{{"hair", "h1"}};
    // 9000 characters are past 8 KiB (8192 bytes) before the JSON around them is counted.
    const Json hugeAvatar = Json{{"hair", std::string(9000, 'x')}};
    struct Case {
        std::string name;
        PlayerReady ready;
        // What player 1's part of "game_start" carries.
        std::string champion;
        std::string castle;
        // Sorted; the start shuffles the deck.
        std::vector<std::string> deck;
        // For the relic and the avatar, no value means that the key must be absent from the start,
        // not present and empty.
        std::optional<std::string> relic;
        std::optional<Json> avatar;
    };
    // Champion, castle, deck, relic and avatar are judged one by one: a bad part falls back or is
    // dropped while the good ones stay. Within the deck it is all or nothing, so {unit,
    // "no_such_card"} is replaced whole by the server's deck and the known unit is not kept.
    const std::vector<Case> cases = {
        {"everything valid", PlayerReady(champion, castle, deckOf(unit), relic, avatar), champion, castle, deckOf(unit),
         relic, avatar},
        {"empty parts come from the server deck", PlayerReady("", "", {}), serverDeck["kingCardId"].get<std::string>(),
         serverDeck["castleCardId"].get<std::string>(), serverIds, std::nullopt, std::nullopt},
        {"a castle as champion and a champion as castle", PlayerReady(castle, champion, deckOf(unit)),
         serverDeck["kingCardId"].get<std::string>(), serverDeck["castleCardId"].get<std::string>(), deckOf(unit),
         std::nullopt, std::nullopt},
        {"an unknown card refuses the deck", PlayerReady(champion, castle, {unit, "no_such_card"}), champion, castle,
         serverIds, std::nullopt, std::nullopt},
        {"more than 100 cards refuse the deck", PlayerReady(champion, castle, deckOf(unit, 101)), champion, castle,
         serverIds, std::nullopt, std::nullopt},
        {"a unit as relic and an avatar over 8 KiB", PlayerReady(champion, castle, deckOf(unit), unit, hugeAvatar),
         champion, castle, deckOf(unit), std::nullopt, std::nullopt},
    };
    int accounts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const SeatedRoom room = seatRoom("rhost" + std::to_string(accounts), "rguest" + std::to_string(accounts));
        ++accounts;
        GameClient one;
        GameClient two;
        startRoom(room, one, two, c.ready, readyWith(deckOf(unit)));
        const Json start1 = *one.waitFor("game_start");
        const Json start2 = *two.waitFor("game_start");
        EXPECT_EQ(start1["your_player"], 1);
        EXPECT_EQ(start2["your_player"], 2);
        // The hand is not sent as a list of its own. It is the front of the shuffled deck, 4 cards
        // by the hand sizes below, as the comparison with the server's replica shows.
        EXPECT_FALSE(start1.contains("your_hand"));
        // The side number is the one field that may differ, so it is made equal and the rest is
        // compared as a whole. Both programs must build the same match from this message.
        Json withoutSide = start2;
        withoutSide["your_player"] = 1;
        EXPECT_EQ(withoutSide, start1) << "both sides are told the same start";
        EXPECT_EQ(start1["p1_champion"], c.champion);
        EXPECT_EQ(start1["p1_castle"], c.castle);
        std::vector<std::string> deck = start1["p1_deck"].get<std::vector<std::string>>();
        std::sort(deck.begin(), deck.end());
        EXPECT_EQ(deck, c.deck);
        EXPECT_EQ(start1.contains("p1_relic") ? std::optional<std::string>(start1["p1_relic"].get<std::string>())
                                              : std::nullopt,
                  c.relic);
        EXPECT_EQ(start1.contains("p1_avatar") ? std::optional<Json>(start1["p1_avatar"]) : std::nullopt, c.avatar);
        EXPECT_EQ(start1["p1_hand_size"], 4);
        EXPECT_EQ(start1["p2_hand_size"], 4);
        ASSERT_TRUE(start1["seed"].is_number_integer());
        EXPECT_GE(start1["seed"].get<int64_t>(), 0);
        // 4294967295 is 2^32 - 1, so the seed fits an unsigned 32-bit number.
        EXPECT_LE(start1["seed"].get<int64_t>(), 4294967295LL);
        // The deck as used is the replica's: its hand, then its pile.
        const MatchReplica* replica = server().replicaOf(room.roomId);
        ASSERT_NE(replica, nullptr);
        const PlayerState& side = replica->manager().gameState->player1;
        std::vector<std::string> used;
        for (const auto* cards : {&side.hand, &side.deck}) {
            for (const CardModelPtr& card : *cards) {
                used.push_back(card->id);
            }
        }
        // Compared unsorted, unlike the check above: the order told to the clients must be the
        // order the server plays with. Otherwise a client's first draw would already differ from
        // the server's.
        EXPECT_EQ(Json(used), start1["p1_deck"]);
        const bool tookFromDeck = c.name == "empty parts come from the server deck";
        // Both sides of the comparison are truth values, so the line must be logged in the two
        // cases where the champion was replaced and must be missing in all the others.
        EXPECT_EQ(log.contains("[DevGame] Room " + room.roomId + ": player 1's champion taken from its server deck"),
                  tookFromDeck || c.name == "a castle as champion and a champion as castle");
        EXPECT_FALSE(log.contains(room.hostToken));
    }
}

// The engine of one client: built from the "game_start" it was told, both sides replaying every
// relayed result, as each program replays what the server confirmed.
struct ClientEngine {
    explicit ClientEngine(test::ManualClock& clock) : replica(clock) {}
    MatchReplica replica;
    // Counts the actions this engine has finished. Handling an action may go on after the call
    // returns, so the test waits for this number before it compares states.
    int settled = 0;
};

// Plays one match with three engines side by side: the server's replica and one for each client,
// all compared by a digest of the state after each step. The match runs through mulligans,
// placements, a summon and a whole battle, then ends in the next battle with an action the server
// must refuse.
TEST_F(DevGameServerTest, ARoomPlayedByScriptedActionsKeepsEveryEngineEqual) {
    const std::string unit = cheapUnitId();
    ASSERT_FALSE(unit.empty());
    const SeatedRoom room = seatRoom();
    GameClient one;
    // Raw, because this side later sends a hand-written frame with a key that the game's own
    // messages are not used to send here.
    GameClient two(true);
    startRoom(room, one, two, readyWith(deckOf(unit)), readyWith(deckOf(unit)));
    // Points into the room, so it holds only while the room exists. The forged action at the end
    // removes the room; after that neither this pointer nor serverDigest() may be used.
    const MatchReplica* server = this->server().replicaOf(room.roomId);
    ASSERT_NE(server, nullptr);

    std::vector<std::unique_ptr<ClientEngine>> engines;
    for (GameClient* client : {&one, &two}) {
        const std::unique_ptr<GameMessage> start = GameMessage::fromJson(*client->waitFor("game_start"));
        auto engine = std::make_unique<ClientEngine>(clock);
        // build() gives no value when it succeeds, hence the comparison with nullopt.
        ASSERT_EQ(engine->replica.build(*start->as<GameStartMessage>(), gamePool(), true), std::nullopt);
        // The callback keeps a plain pointer because the unique_ptr is moved into the vector
        // below. The engine itself does not move, so the pointer stays good even when the vector
        // grows.
        ClientEngine* raw = engine.get();
        engine->replica.onActionSettled = [raw](Player, const GameActionMessage&, const RemoteActionOutcome&) {
            ++raw->settled;
        };
        engines.push_back(std::move(engine));
    }
    const auto serverDigest = [&] { return matchStateDigest(*server->manager().gameState); };
    for (const auto& engine : engines) {
        EXPECT_EQ(matchStateDigest(*engine->replica.manager().gameState), serverDigest()) << "before the first action";
    }

    // Each client replays the results it is told, in order; the engines are compared once all
    // have applied them and wait for the next action.
    std::size_t replayed = 0;
    // Reads the results from the first client alone and feeds them to both engines, which is
    // enough because the two clients are checked to receive the same ones. The counter outlives
    // the call, so a result is applied once however often this runs.
    const auto replayResults = [&]() {
        const std::vector<Json> results = one.ofType("action_result");
        for (; replayed < results.size(); ++replayed) {
            const std::unique_ptr<GameMessage> message = GameMessage::fromJson(results[replayed]);
            const auto& result = *message->as<ActionResultMessage>();
            // A refused action changed nothing on the server, so replaying it would push the
            // clients' engines away from it.
            if (result.result() != "success") {
                continue;
            }
            for (const auto& engine : engines) {
                engine->replica.handleAction(result.player() == 1 ? Player::player1 : Player::player2,
                                             GameActionMessage::fromActionResult(result));
            }
        }
    };
    // How many actions each engine should have settled by now. Any step that replays a successful
    // result without expectEqualAfter() must raise it too, or later waits would compare with a
    // number that is too low.
    int successes = 0;
    // One step of the match: send, wait for the result at both clients, check that they were told
    // the same, replay it, wait until both engines have settled, and compare all states with the
    // server's. The old results are counted before the send, since a count taken later could
    // already include the new one.
    const auto expectEqualAfter = [&](GameClient& sender, const GameMessage& action, const std::string& what,
                                      bool succeeds = true) {
        SCOPED_TRACE(what);
        const std::size_t before = one.ofType("action_result").size();
        sender.send(action);
        ASSERT_TRUE(one.waitFor("action_result", before + 1));
        ASSERT_TRUE(two.waitFor("action_result", before + 1));
        EXPECT_EQ(one.ofType("action_result").back(), two.ofType("action_result").back());
        EXPECT_EQ(one.ofType("action_result").back().value("result", ""), succeeds ? "success" : "invalid")
            << one.ofType("action_result").back().dump();
        replayResults();
        if (succeeds) {
            ++successes;
        }
        // A refused action leaves the expected count as it was, so this holds at once and the
        // digests then prove that nothing changed.
        ASSERT_TRUE(spinUntil([&] {
            return std::all_of(engines.begin(), engines.end(),
                               [&](const auto& engine) { return engine->settled == successes; });
        }));
        // Gives work that is still queued, on the server's side or in the engines, time to run
        // before the states are read.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
        for (const auto& engine : engines) {
            EXPECT_EQ(matchStateDigest(*engine->replica.manager().gameState).text, serverDigest().text);
        }
    };

    // The mulligans: a "player" key of the other side is not read.
    expectEqualAfter(one, GameActionMessage({.action = "mulligan_done", .cardIndex = 0}), "player 1 keeps");
    // This step sends raw text, so it does by hand what expectEqualAfter() does for a message:
    // count, wait, replay and raise the number of successes.
    const std::size_t before = one.ofType("action_result").size();
    two.sendText(R"({"type":"game_action","action":"mulligan_done","card_index":1,"player":1})");
    ASSERT_TRUE(one.waitFor("action_result", before + 1));
    // The frame claimed player 1, but the result names player 2: the side is taken from the
    // connection that sent it.
    EXPECT_EQ(one.ofType("action_result").back()["player"], 2);
    replayResults();
    ++successes;
    ASSERT_TRUE(spinUntil([&] { return engines[0]->settled == successes && engines[1]->settled == successes; }));
    EXPECT_EQ(server->manager().gameState->phase, GamePhase::setup);

    // The placements, each side at a cell its own engine finds valid.
    GameManager& own = engines[0]->replica.manager();
    GameState& ownState = *own.gameState;
    // The queries for valid cells answer for the current player, so the side is put in for the
    // call and the old value restored after it. Left changed, this engine's state would no longer
    // match the server's digest.
    const auto cellsFor = [&](Player side, bool castle) {
        const Player saved = ownState.currentPlayer;
        ownState.currentPlayer = side;
        std::vector<Position> cells = castle ? own.getValidCastlePositions() : own.getValidChampionPositions();
        ownState.currentPlayer = saved;
        return cells;
    };
    // The cells are asked for anew before each placement, once the earlier ones have been
    // replayed, because a piece already on the board can take away a cell that was valid before.
    for (const Player side : {Player::player1, Player::player2}) {
        GameClient& sender = side == Player::player1 ? one : two;
        const std::vector<Position> champions = cellsFor(side, false);
        ASSERT_FALSE(champions.empty());
        const PlayerState& state = side == Player::player1 ? ownState.player1 : ownState.player2;
        expectEqualAfter(sender,
                         GameActionMessage({.action = "place_champion",
                                            .position = messagePosition(champions.front().row, champions.front().col),
                                            .cardId = state.championCard->id}),
                         "a champion placed");
        const std::vector<Position> castles = cellsFor(side, true);
        ASSERT_FALSE(castles.empty());
        expectEqualAfter(sender,
                         GameActionMessage({.action = "place_castle",
                                            .position = messagePosition(castles.front().row, castles.front().col),
                                            .cardId = ownState.getCastleCardForPlayer(side)->id}),
                         "a castle placed");
    }
    // Waits on the server's state rather than on a client's engine, and for phase and player
    // together: the main phase comes once for each side in a turn.
    const auto phaseIs = [&](GamePhase phase, Player current) {
        return spinUntil([&] {
            const GameState& state = *server->manager().gameState;
            return state.phase == phase && state.currentPlayer == current;
        });
    };

    // Player 1's main phase: a summon, then the end of it.
    ASSERT_TRUE(phaseIs(GamePhase::mainPhase, Player::player1));
    ASSERT_TRUE(one.waitFor("phase_change"));
    // The front card stands for the unit named in the summon below, since all 60 cards of the deck
    // are that unit and index 0 is therefore always one.
    const auto summonCells =
        own.summonExecutor()->getValidPlacementPositions(*ownState.player1.hand.front(), Player::player1);
    ASSERT_FALSE(summonCells.empty());
    expectEqualAfter(one, GameActionMessage::summon(unit, 0, summonCells.front().row, summonCells.front().col),
                     "a summon");
    // Player 2 cannot act in player 1's turn: refused for both, nothing changes.
    expectEqualAfter(two, GameActionMessage::summon(unit, 0, 0, 0), "an action out of turn", false);
    // The reason is the turn, not the made-up cell (0, 0) in that message: the turn is what the
    // server objects to.
    EXPECT_EQ(one.ofType("action_result").back()["reason"], "Not your turn");
    expectEqualAfter(one, GameActionMessage::endPhase(), "player 1 ends its main phase");
    ASSERT_TRUE(phaseIs(GamePhase::mainPhase, Player::player2));
    expectEqualAfter(two, GameActionMessage::endPhase(), "player 2 ends its main phase");

    // A battle: each unit's side is told its turn and the unit passes, until the next turn's
    // main phase of player 1 begins. With forge, the first unit's side instead sends an attack
    // with the other side's champion, which ends the battle loop here.
    std::size_t answeredOne = 0;
    // How many "unit_turn" messages each client has already answered. They are kept outside the
    // lambda because the messages of the first battle stay in the clients' lists, and the second
    // battle has to go on from there.
    std::size_t answeredTwo = 0;
    struct Forged {
        GameClient* actor = nullptr;
        std::string unitId;
    };
    // Gives its result through the parameter, since ASSERT needs a lambda that returns void.
    const auto playBattle = [&](bool forge, std::optional<Forged>& forged) {
        // Read before the battle, so that the main phase of player 1 counts as the next one only
        // with a higher turn number.
        const int64_t turn = server->manager().gameState->turnNumber;
        const auto nextTurnBegun = [&] {
            const GameState& state = *server->manager().gameState;
            return state.phase == GamePhase::mainPhase && state.currentPlayer == Player::player1 &&
                   state.turnNumber > turn;
        };
        int unitTurns = 0;
        // The bound keeps a battle that never ends from hanging the test: after 40 unit turns the
        // loop gives up and the wait for the next turn below decides.
        for (int step = 0; step < 40; ++step) {
            const bool next = spinUntil(
                [&] {
                    return one.ofType("unit_turn").size() > answeredOne ||
                           two.ofType("unit_turn").size() > answeredTwo || nextTurnBegun();
                },
                std::chrono::seconds(5));
            ASSERT_TRUE(next);
            // The wait ended without a new unit turn for either side, so the next main phase has
            // begun. Unit turns are looked at first, and one that has arrived is still answered.
            if (one.ofType("unit_turn").size() == answeredOne && two.ofType("unit_turn").size() == answeredTwo) {
                break;
            }
            const bool sideOne = one.ofType("unit_turn").size() > answeredOne;
            GameClient& actor = sideOne ? one : two;
            // The old count is the index of the message to answer: with none answered yet this
            // reads message 0 and leaves the count at 1.
            const std::size_t index = sideOne ? answeredOne++ : answeredTwo++;
            const std::string unitId = actor.ofType("unit_turn")[index]["unit_id"].get<std::string>();
            ++unitTurns;
            if (forge) {
                forged = Forged{&actor, unitId};
                return;
            }
            expectEqualAfter(actor, GameActionMessage({.action = "skip_battle", .unitId = unitId}), "a unit passes");
        }
        // Without this a battle that was skipped altogether would pass, because the next turn
        // would simply begin.
        EXPECT_GT(unitTurns, 0);
        ASSERT_TRUE(spinUntil(nextTurnBegun));
    };
    std::optional<Forged> forged;
    playBattle(false, forged);
    // A failed ASSERT inside the lambda leaves only the lambda. This check stops the test as well,
    // before it works on with a half-played battle.
    ASSERT_FALSE(HasFatalFailure());
    for (GameClient* client : {&one, &two}) {
        int endPhases = 0;
        for (const Json& result : client->ofType("action_result")) {
            endPhases += result.value("action", "") == "end_phase" ? 1 : 0;
        }
        // One from each player's main phase so far. The passes in battle are a different action
        // and do not count.
        EXPECT_EQ(endPhases, 2) << "both clients receive every end of a phase";
        EXPECT_FALSE(client->ofType("phase_change").empty());
    }
    EXPECT_EQ(one.ofType("phase_change"), two.ofType("phase_change"));

    // The second turn's battle: a forged attack in the awaited battle turn of a unit is refused
    // to both, and since an honest program is never refused in its own turn, the room ends,
    // won by the other side. Nothing of the forgery reached any engine.
    expectEqualAfter(one, GameActionMessage::endPhase(), "player 1 ends its second main phase");
    ASSERT_TRUE(phaseIs(GamePhase::mainPhase, Player::player2));
    expectEqualAfter(two, GameActionMessage::endPhase(), "player 2 ends its second main phase");
    playBattle(true, forged);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(forged);
    const bool forgerIsOne = forged->actor == &one;
    // Looked up in the first client's engine, which the digests have just shown to equal the
    // server's, so the instance id is valid on the server too.
    const PlayerState& enemy = forgerIsOne ? ownState.player2 : ownState.player1;
    ASSERT_TRUE(enemy.championUnit);
    // Taken now because the server's replica goes away with the room, leaving nothing to compare
    // with afterwards.
    const std::string digest = serverDigest().text;
    const std::size_t resultsBefore = one.ofType("action_result").size();
    // The attacker named is the other side's champion and the target is the sender's own unit,
    // sent in the very turn the server is waiting for. The refusal is therefore about who owns the
    // unit and not about the turn.
    forged->actor->send(GameActionMessage::attack(enemy.championUnit->instanceId, forged->unitId));
    const std::string text = "The opponent sent an action this match cannot apply";
    for (GameClient* client : {&one, &two}) {
        const std::optional<Json> refused = client->waitFor("action_result", resultsBefore + 1);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->value("result", ""), "invalid");
        EXPECT_EQ(refused->value("reason", ""), "Not your unit");
        const std::optional<Json> over = client->waitFor("game_over");
        ASSERT_TRUE(over);
        // The win goes to the side that did not send the action: 2 when the first client forged
        // it, otherwise 1.
        EXPECT_EQ(*over, GameOverMessage(forgerIsOne ? 2 : 1, text).toJson());
        EXPECT_TRUE(spinUntil([client] { return client->closed; }));
    }
    // The room and its replica are gone; what the clients replayed is the match before the forgery.
    EXPECT_EQ(this->server().replicaOf(room.roomId), nullptr);
    // The refusal is skipped here like any other, so the engines must still show the digest taken
    // before it.
    replayResults();
    for (const auto& engine : engines) {
        EXPECT_EQ(matchStateDigest(*engine->replica.manager().gameState).text, digest);
    }
}

TEST_F(DevGameServerTest, ASideThatLeavesAStartedRoomLosesItAndTheRatingsAreWrittenFirst) {
    const SeatedRoom room = seatRoom();
    GameClient one;
    GameClient two;
    startRoom(room, one, two, readyWith({}), readyWith({}));
    const Json active = Json::parse(runTask(room.host.auth->authenticatedGet("/api/matches/active")).body);
    // While the match runs, the host can ask for what it needs to find its way back: address,
    // room, side and token. Room, game and match share one id.
    EXPECT_EQ(active, (Json{{"hasActiveGame", true},
                            {"gameServerUrl", gameUrl()},
                            {"roomId", room.roomId},
                            {"playerNumber", 1},
                            {"gameToken", room.hostToken},
                            {"gameId", room.roomId},
                            {"matchId", room.roomId}}));
    Json profileAtOver;
    // The side that leaves has played: it kept its hand.
    two.send(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
    // Waiting for the result makes sure the server has counted this action before the socket
    // closes. A departure that came first would end the match unrated.
    ASSERT_TRUE(one.waitFor("action_result"));
    two.disconnect();
    const auto over = one.waitFor("game_over");
    ASSERT_TRUE(over);
    // Read at once: the rating is already written.
    profileAtOver = profileOf(room.host);
    EXPECT_EQ(*over, GameOverMessage(1, "Opponent disconnected").toJson());
    // Two accounts at 1000 expect 0.5 each, so the win is worth 32 * 0.5 = 16. The winner's peak
    // rises with the rating, while the loser drops to 984 and keeps a peak of 1000.
    EXPECT_EQ(profileAtOver["currentElo"], 1016);
    EXPECT_EQ(profileAtOver["peakElo"], 1016);
    EXPECT_EQ(profileAtOver["totalWins"], 1);
    EXPECT_EQ(profileAtOver["totalMatchesPlayed"], 1);
    const Json loser = profileOf(room.guest);
    EXPECT_EQ(loser["currentElo"], 984);
    EXPECT_EQ(loser["peakElo"], 1000);
    EXPECT_EQ(loser["totalLosses"], 1);
    EXPECT_TRUE(spinUntil([&] { return one.closed; }, std::chrono::seconds(5))) << "the room's end closes it";
    // The stored row carries the changes themselves, +16 and -16, and not the new ratings.
    const std::vector<dev_online::MatchRecord> rows = service->store().matches();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].roomId, room.roomId);
    EXPECT_EQ(rows[0].winner, 1);
    EXPECT_EQ(rows[0].reason, "Opponent disconnected");
    EXPECT_EQ(rows[0].player1Change, 16);
    EXPECT_EQ(rows[0].player2Change, -16);
    // With the end of the room the account has no active game left, and the lobby that led to it
    // is closed.
    EXPECT_EQ(Json::parse(runTask(room.host.auth->authenticatedGet("/api/matches/active")).body),
              (Json{{"hasActiveGame", false}}));
    const Json lobby = Json::parse(runTask(room.host.auth->authenticatedGet("/api/lobbies/" + room.lobbyId)).body);
    EXPECT_EQ(lobby["status"], "closed");
}

TEST_F(DevGameServerTest, UnratedEndsBySilenceAndByAbandonment) {
    struct Case {
        std::string name;
        // Ends a running room in the way the case describes. It is called once both sides have
        // been told the start.
        std::function<void(const SeatedRoom&)> end;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"ten minutes of silence",
         [this](const SeatedRoom&) {
             // Silence is measured in clockSeconds while the sweep runs on the manual clock, so
             // each is moved in turn. The sweep is first called by hand one second short of the
             // limit; then the last second passes and the timer's own sweep ends the room.
             clockSeconds += GameServer::kStaleRoomSeconds - 1;
             server().sweepStaleRooms();
             test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
             clockSeconds += 1;
             clock.advance(GameServer::kSweepPeriodMs);
         },
         "No activity for 10 minutes"},
        {"the abandoned-room call",
         [this](const SeatedRoom& room) {
             // The reason sent with the call, "host crashed", is not what the players read: they
             // are told "Room abandoned".
             const ApiReply reply = runTask(apiRequest(baseUrl() + "/api/matches/room-abandoned", "POST",
                                                       Json{{"roomId", room.roomId}, {"reason", "host crashed"}},
                                                       {{"X-Server-Api-Key", "s3cret-key"}}));
             EXPECT_EQ(reply.status, 200);
             EXPECT_EQ(reply.body, (Json{{"roomId", room.roomId}, {"ended", true}}));
         },
         "Room abandoned"},
    };
    // The call is refused unless its header carries the same value as this variable, so it is set
    // before the first case runs.
    qputenv("ZD_SERVER_API_KEY", "s3cret-key");
    int accounts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const SeatedRoom room = seatRoom("uhost" + std::to_string(accounts), "uguest" + std::to_string(accounts));
        ++accounts;
        GameClient one;
        GameClient two;
        startRoom(room, one, two, readyWith({}), readyWith({}));
        EXPECT_TRUE(one.ofType("game_over").empty());
        c.end(room);
        for (GameClient* client : {&one, &two}) {
            const auto over = client->waitFor("game_over");
            ASSERT_TRUE(over);
            // Player 0 as the winner means that nobody won.
            EXPECT_EQ(*over, GameOverMessage(0, c.reason).toJson());
            EXPECT_TRUE(spinUntil([&] { return client->closed; }, std::chrono::seconds(5)));
        }
        // Such an end leaves no trace at all: the ratings and match counts stay as they were and
        // no row is stored. A departure differs, since that is recorded even when it is not rated.
        EXPECT_EQ(profileOf(room.host)["currentElo"], 1000);
        EXPECT_EQ(profileOf(room.host)["totalMatchesPlayed"], 0);
        EXPECT_TRUE(service->store().matches().empty());
        EXPECT_FALSE(log.contains("s3cret-key"));
    }
}

// A side that leaves before any action of its own gives no rated win, and two accounts change
// each other's ratings at most five times in 24 hours; such rooms are still recorded.
TEST_F(DevGameServerTest, DeparturesBeforePlayAndTheSixthRatingOfADayChangeNoRating) {
    // The same two accounts go through all the cases, because the limit counts ratings between one
    // pair. Their ratings therefore carry over from case to case, and the order of the cases
    // matters.
    test::OnlinePlayer winner = test::onlinePlayer(baseUrl(), cards(), "farmer");
    test::OnlinePlayer leaver = test::onlinePlayer(baseUrl(), cards(), "feeder");
    struct Case {
        std::string name;
        // Earlier rated rooms of the two accounts written before, and the seconds since.
        int earlierRated;
        int64_t earlierAgo;
        bool hostActs;
        bool leaverActs;
        std::string reason;
        bool rated;
    };
    // The third case gives the pair its first rating. The fourth moves the clock on by an hour and
    // adds 4 rows dated back to that moment, so 5 ratings lie within 24 hours and the room played
    // is the sixth. The last case moves on by 24 hours, which leaves all of them outside the span,
    // and the ratings change again.
    const std::vector<Case> cases = {
        {"the leaver leaves at once", 0, 0, false, false, "Match abandoned before play: not rated", false},
        {"only the host has played", 0, 0, true, false, "Match abandoned before play: not rated", false},
        {"the leaver has played", 0, 0, false, true, "Opponent disconnected", true},
        {"the sixth rating in 24 hours", 4, 3600, false, true, "Opponent disconnected", false},
        {"a day after the fifth", 0, 24 * 3600, false, true, "Opponent disconnected", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clockSeconds += c.earlierAgo;
        if (c.earlierAgo >= 24 * 3600) {
            // Their tokens have expired with the day.
            EXPECT_TRUE(runTask(winner.auth->login("farmer", "password1")).success);
            EXPECT_TRUE(runTask(leaver.auth->login("feeder", "password1")).success);
        }
        for (int i = 0; i < c.earlierRated; ++i) {
            // Written straight into the store with changes of 1 and -1, because a row counts
            // towards the limit by having changed a rating.
            service->store().recordMatch(
                dev_online::MatchRecord{"earlier" + std::to_string(i), 1, 2, 1, "Opponent disconnected", 1, -1,
                                        clockSeconds - c.earlierAgo, clockSeconds - c.earlierAgo});
        }
        // Read after the earlier rows are in place, so that the comparison below is about the room
        // played in this case and nothing else.
        const Json before = profileOf(winner);
        const std::size_t rows = service->store().matches().size();
        SeatedRoom room = seatPlayers(std::move(winner), std::move(leaver));
        GameClient one;
        GameClient two;
        startRoom(room, one, two, readyWith({}), readyWith({}));
        // The expected number of results so far. The first client receives the results of both
        // sides, so it is the one to wait on, and the wait makes sure that an action is counted
        // before the leaver goes.
        std::size_t results = 0;
        for (auto [acts, client] : {std::pair{c.hostActs, &one}, std::pair{c.leaverActs, &two}}) {
            if (acts) {
                client->send(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
                ASSERT_TRUE(one.waitFor("action_result", ++results));
            }
        }
        two.disconnect();
        const auto over = one.waitFor("game_over");
        ASSERT_TRUE(over);
        // The side that stays is named the winner in each case, rated or not. The text tells the
        // players when the match ended before play; over the daily limit it is the ordinary one.
        EXPECT_EQ(*over, GameOverMessage(1, c.reason).toJson());
        EXPECT_TRUE(spinUntil([&] { return one.closed; }, std::chrono::seconds(5)));
        const Json after = profileOf(room.host);
        if (c.rated) {
            // Only the direction is checked, since the size of the gain depends on ratings that
            // earlier cases have already moved.
            EXPECT_GT(after["currentElo"].get<int64_t>(), before["currentElo"].get<int64_t>());
            EXPECT_EQ(after["totalWins"], before["totalWins"].get<int64_t>() + 1);
        } else {
            // The whole profile is compared, so an unrated win must not raise the counts of wins
            // and matches either.
            EXPECT_EQ(after, before);
        }
        const std::vector<dev_online::MatchRecord> recorded = service->store().matches();
        ASSERT_EQ(recorded.size(), rows + 1);
        EXPECT_EQ(recorded.back().roomId, room.roomId);
        EXPECT_EQ(recorded.back().reason, c.reason);
        // In the stored row an unrated match is recognised by a change of 0.
        EXPECT_EQ(recorded.back().player1Change != 0, c.rated);
        // The accounts were moved into the room above and are taken back here, so that the next
        // case can seat them again.
        winner = std::move(room.host);
        leaver = std::move(room.guest);
    }
}

// A peer that never reads is closed once more than the cap waits to be sent to it: its own
// pings fill it, and the service keeps no more for it.
class DevGameServerUnsentTest : public DevGameServerTest {
protected:
    // The base version is called first to keep the manual clock as the server's timers.
    void adjustOptions(dev_online::DevOnlineService::Options& options) override {
        DevGameServerTest::adjustOptions(options);
        // Lowered, so that the pongs of one read of pings pass it.
        options.gameMaxUnsentBytes = 16 * 1024;
    }
};

TEST_F(DevGameServerUnsentTest, APeerThatDoesNotReadIsClosedPastTheUnsentCap) {
    // A plain TCP socket, because a QWebSocket takes in incoming frames by itself and could not
    // play a peer that leaves them unread.
    QTcpSocket peer;
    // Small buffers on the peer's side, so that the server's own buffer fills soon.
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    // The option needs a socket that already exists, which the bind above provides. It is set
    // before connecting so that the small buffer counts from the start.
    peer.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // Qt takes at most 1024 bytes off the system's buffer and leaves the rest there. Once that is
    // full the server cannot send any more, and its pongs pile up on its own side.
    peer.setReadBufferSize(1024);
    peer.connectToHost(QHostAddress::LocalHost, server().port());
    ASSERT_TRUE(spinUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
    peer.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The upgrade reply is left unread like all that follows, so the server's own count is what
    // shows that the handshake was accepted.
    ASSERT_TRUE(spinUntil([&] { return server().connectionCount() == 1; }));
    // One masked text frame of a ping (the mask is zero, so the payload reads as it is).
    const QByteArray text = R"({"type":"ping"})";
    QByteArray frame;
    // 0x81 marks a final text frame. The second byte joins the mask bit with the length, which
    // fits there because it is below 126: the 15 bytes of the ping give 0x8F. With the 4 mask
    // bytes a frame is 2 + 4 + 15 = 21 bytes long, and 2000 of them make 42000.
    frame.append(char(0x81)).append(char(0x80 | text.size())).append(4, '\0').append(text);
    QByteArray batch;
    for (int i = 0; i < 2000; ++i)
        batch.append(frame);
    LogCapture log;
    // Bounded: at most 500 batches of 2000 pings; the first one's pongs are past the cap when
    // the server reads it at once.
    for (int round = 0; round < 500 && server().connectionCount() == 1; ++round) {
        // Writes another batch only while fewer than four are waiting, which keeps the test's own
        // buffer small if the server reads slowly.
        if (peer.bytesToWrite() < 4 * batch.size())
            peer.write(batch);
        // Client and server share this event loop, so neither the writes nor the server's answers
        // happen unless it runs between rounds.
        spinUntil([] { return false; }, std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server().connectionCount(), 0u);
    // 16384 is the cap of 16 * 1024 set by the fixture. The line shows that the socket was closed
    // for its unsent bytes and not for another reason, such as a bad frame.
    EXPECT_TRUE(log.contains("A socket closed: more than 16384 bytes unsent"));
}

TEST_F(DevGameServerTest, TheAbandonedRoomCallIsGuardedByTheServiceKey) {
    const SeatedRoom room = seatRoom();
    struct Case {
        std::string name;
        // No value means that the variable is removed, which turns the call off: even with a key
        // sent the answer is 403.
        std::optional<QByteArray> environment;
        // Empty means that the header is left out altogether.
        QByteArray key;
        std::string roomId;
        int status;
        Json body;
    };
    // The cases share one room and their order matters. The refused calls must leave it running,
    // or "the room" would not get its 200; that call ends it, so the same request once more finds
    // nothing.
    const std::vector<Case> cases = {
        {"no key configured", std::nullopt, "anything", room.roomId, 403,
         Json{{"error", "Room clean-up is not enabled"}}},
        {"a wrong key", QByteArray("right-key"), "wrong-key", room.roomId, 401, Json{{"error", "Invalid API key"}}},
        {"no key sent", QByteArray("right-key"), "", room.roomId, 401, Json{{"error", "Invalid API key"}}},
        {"an unknown room", QByteArray("right-key"), "right-key", "ffffffffffffffff", 404,
         Json{{"error", "Room not found"}}},
        {"the room", QByteArray("right-key"), "right-key", room.roomId, 200,
         Json{{"roomId", room.roomId}, {"ended", true}}},
        {"the room once more", QByteArray("right-key"), "right-key", room.roomId, 404,
         Json{{"error", "Room not found"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment) {
            // Changed between requests while the service keeps running, so the server has to read
            // the variable when a call comes in and not once at its start.
            qputenv("ZD_SERVER_API_KEY", *c.environment);
        } else {
            qunsetenv("ZD_SERVER_API_KEY");
        }
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!c.key.isEmpty()) {
            headers.emplace_back("X-Server-Api-Key", c.key);
        }
        const ApiReply reply = runTask(apiRequest(baseUrl() + "/api/matches/room-abandoned", "POST",
                                                  Json{{"roomId", c.roomId}, {"reason", "cleanup"}}, headers));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
    }
    // The environment belongs to the whole process, so the key is removed before other tests run
    // in it.
    qunsetenv("ZD_SERVER_API_KEY");
}

} // namespace dev_game_server_test
} // namespace zd
