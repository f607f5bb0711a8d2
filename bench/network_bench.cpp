// Two trips of one player action on loopback, each reporting the median and the 99th percentile
// of its rounds in microseconds:
// - from GameConnection::send to a peer that echoes every text frame and back to the owner;
// - from one client through the development game server, which applies it to its match and
//   relays the result, to the other client of the room.

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/sim/headless_match.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"

#include "dev_online_service.h"
#include "game_server.h"
#include "online_store.h"
#include "room_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Spins the event loop until done holds or the limit has passed.
template <typename Done> bool spin(Done done, qint64 limitMs = 1000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void reportRounds(benchmark::State& state, std::vector<double> rounds) {
    if (rounds.empty()) {
        return;
    }
    std::sort(rounds.begin(), rounds.end());
    state.counters["median_us"] = rounds[rounds.size() / 2];
    state.counters["p99_us"] = rounds[std::min(rounds.size() - 1, rounds.size() * 99 / 100)];
}

// A coroutine of its own, not a lambda: the frame must not refer to a closure that is gone.
QCoro::Task<void> openConnection(zd::GameConnection& connection, std::string url, bool& opened, bool& done) {
    opened = co_await connection.connect(std::move(url));
    done = true;
}

void BM_GameActionRoundTrip(benchmark::State& state) {
    const zd::LogSilence silence;
    QWebSocketServer server(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server]() {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [socket](const QString& text) { socket->sendTextMessage(text); });
        }
    });

    zd::GameConnection connection;
    int echoes = 0;
    connection.onMessage = [&echoes](const zd::GameMessage&) { ++echoes; };
    bool opened = false;
    bool done = false;
    auto connecting = openConnection(connection, "ws://127.0.0.1:" + std::to_string(server.serverPort()), opened, done);
    if (!spin([&] { return done; }) || !opened) {
        state.SkipWithError("the connection did not open");
        return;
    }

    // About 200 bytes on the wire.
    zd::GameActionFields fields;
    fields.action = "attack";
    fields.attackerId = "unit_white_014_instance_0123456789ab";
    fields.defenderId = "hero_jack_clubs_instance_fedcba98765";
    fields.position = zd::messagePosition(12, 7);
    fields.to = zd::messagePosition(3, 7);
    fields.attackType = "melee_strike";
    const zd::GameActionMessage action(fields);
    state.counters["bytes"] = static_cast<double>(action.encode().size());

    std::vector<double> rounds;
    for (auto _ : state) {
        const int before = echoes;
        const auto start = std::chrono::steady_clock::now();
        connection.send(action);
        if (!spin([&] { return echoes > before; })) {
            state.SkipWithError("no echo within a second");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        rounds.push_back(took.count() * 1e6);
    }
    reportRounds(state, std::move(rounds));
    connection.disconnect();
}
BENCHMARK(BM_GameActionRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// One client of a game server room: the game's own connection, counting what it is told.
struct RoomClient {
    zd::GameConnection connection;
    int joined = 0;
    int started = 0;
    int results = 0;

    RoomClient() {
        connection.onMessage = [this](const zd::GameMessage& message) {
            joined += message.type() == zd::JoinAccepted::kType ? 1 : 0;
            started += message.type() == zd::GameStartMessage::kType ? 1 : 0;
            results += message.type() == zd::ActionResultMessage::kType ? 1 : 0;
        };
    }
};

// Each round seats a fresh room outside the clock: two accounts, both clients joined and ready
// with a deck of the game's cards, the match started on the server and announced to both. The
// clock then runs from the first client's "mulligan_done" until the second client is told its
// result, which the server sends only once its own match has applied the action.
void BM_GameServerActionRelay(benchmark::State& state) {
    const zd::LogSilence silence;
    QTemporaryDir folder;
    std::string error;
    const auto cards = zd::HeadlessCardSet::load(zd::AssetBundle::instance(), &error);
    if (!folder.isValid() || !cards) {
        state.SkipWithError(("no card set: " + error).c_str());
        return;
    }
    const zd::dev_online::CardCatalogue catalogue = zd::dev_online::CardCatalogue::fromAssets();
    if (catalogue.champions.empty() || catalogue.castles.empty() || catalogue.known.size() < 60) {
        state.SkipWithError("the card files beside the program were not found");
        return;
    }
    zd::dev_online::OnlineStore store(folder.path().toStdString(), zd::dev_online::kMinHashIterations);
    zd::dev_online::RoomRegistry rooms;
    zd::dev_online::GameServer::Options options;
    options.port = 0;
    options.clock = [] { return int64_t{1'800'000'000}; };
    zd::dev_online::GameServer server(rooms, store, catalogue, cards->all(), options);
    if (!server.listen(&error)) {
        state.SkipWithError(("no loopback port: " + error).c_str());
        return;
    }
    rooms.onRoomOver = [&server](const zd::dev_online::GameRoom& room) { server.roomEnded(room.id); };
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::string> deck(catalogue.known.begin(), std::next(catalogue.known.begin(), 60));
    const zd::PlayerReady ready(*catalogue.champions.begin(), *catalogue.castles.begin(), deck);

    std::vector<double> rounds;
    int64_t account = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zd::dev_online::GameRoom& room = rooms.create(zd::dev_online::RoomOrigin::lobby,
                                                      {++account, "one" + std::to_string(account), 0, {}}, 0);
        const std::string roomId = room.id;
        const std::string firstToken = room.seats[0]->gameToken;
        const std::string secondToken =
            rooms.seatSecond(room, {++account, "two" + std::to_string(account), 0, {}}).gameToken;
        auto one = std::make_unique<RoomClient>();
        auto two = std::make_unique<RoomClient>();
        bool opened = true;
        for (RoomClient* client : {one.get(), two.get()}) {
            bool ok = false;
            bool done = false;
            auto connecting = openConnection(client->connection, url, ok, done);
            opened = opened && spin([&] { return done; }) && ok;
        }
        if (!opened) {
            state.SkipWithError("a client did not connect");
            break;
        }
        one->connection.send(zd::JoinRequest("Bench", "1.0.0", firstToken, roomId));
        if (!spin([&] { return one->joined > 0; })) {
            state.SkipWithError("the first client was not seated");
            break;
        }
        two->connection.send(zd::JoinRequest("Bench", "1.0.0", secondToken, roomId));
        if (!spin([&] { return two->joined > 0; })) {
            state.SkipWithError("the second client was not seated");
            break;
        }
        one->connection.send(ready);
        two->connection.send(ready);
        if (!spin([&] { return one->started > 0 && two->started > 0; }, 10000)) {
            state.SkipWithError("the match did not start");
            break;
        }
        const zd::GameActionMessage keep({.action = "mulligan_done", .cardIndex = 0});
        // A person takes longer than this to answer the start; without the pause the first relay
        // waits on the client's delayed acknowledgement of the large "game_start" frame (about
        // 40 ms on Linux), which measures the kernel's timer, not the trip.
        spin([] { return false; }, 100);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        one->connection.send(keep);
        if (!spin([&] { return two->results > 0; })) {
            state.SkipWithError("no relayed result within a second");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        rounds.push_back(took.count() * 1e6);

        state.PauseTiming();
        server.abandonRoom(roomId, "Bench round over");
        one->connection.disconnect();
        two->connection.disconnect();
        spin([] { return false; }, 5);
        state.ResumeTiming();
    }
    reportRounds(state, std::move(rounds));
}
BENCHMARK(BM_GameServerActionRelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace
