// One player action from GameConnection::send to the peer and back on loopback: the peer echoes
// every text frame, and the round ends when the connection hands the echo to its owner. Reports
// the median and the 99th percentile of the rounds in microseconds.

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Spins the event loop until done holds or a second has passed.
template <typename Done> bool spin(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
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
    if (!rounds.empty()) {
        std::sort(rounds.begin(), rounds.end());
        state.counters["median_us"] = rounds[rounds.size() / 2];
        state.counters["p99_us"] = rounds[std::min(rounds.size() - 1, rounds.size() * 99 / 100)];
    }
    connection.disconnect();
}
BENCHMARK(BM_GameActionRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
