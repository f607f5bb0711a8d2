/*
 * Joins a room on the online game server and turns the outcome into a match page. The coroutine
 * joinGameServerRoom owns the connection until an acceptance lets it move out in a GameServerRoom;
 * openRoomMatchInPlaceOf then passes it on to the match builder or retires it. The message
 * handler, the time limit and the watch on the owner all settle one shared answer, in which an
 * empty optional means failure. Because a wait can outlast the page that asked, ownerGone is
 * tested after both the connect and the answer.
 */
#include "screens/online/game_server_join.h"

#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/retired_later.h"
#include "screens/online/multiplayer_game_screen.h"
#include "services/auth_service.h"

#include <QObject>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zd {

// A username that is present but empty counts as none, so both cases give fallbackName.
JoinRequestFields signedInJoinRequest(const std::string& fallbackName, std::string gameToken, std::string roomId) {
    const std::optional<std::string>& username = AuthService::instance().username();
    return {(username && !username->empty()) ? *username : fallbackName, "1.0.0", std::move(gameToken),
            std::move(roomId)};
}

MultiplayerGameScreen* onlineMatchScreen(OnlineSeat seat, std::unique_ptr<GameConnection> connection,
                                         std::optional<JoinRequestFields> rejoin, TimerSource& timers) {
    return new MultiplayerGameScreen(
        MultiplayerGameSession::Arguments{.config = GameModeConfig::online(AuthService::instance().username(),
                                                                           static_cast<int>(seat.playerNumber),
                                                                           seat.gameServerUrl, seat.opponent),
                                          .lanHost = nullptr,
                                          .connection = std::move(connection),
                                          .deckId = seat.deckId,
                                          .castleCardId = seat.castleCardId,
                                          .relicCardId = std::nullopt,
                                          .side = std::nullopt},
        MultiplayerScreenOptions{.rejoin = std::move(rejoin), .timers = &timers});
}

QCoro::Task<GameServerRoom> joinGameServerRoom(std::string url, JoinRequestFields request, GameServerJoinTexts texts,
                                               QObject* owner, TimerSource& timers) {
    auto connection = std::make_unique<GameConnection>(timers);
    // Settled by the first answer; later ones, and every other message, change nothing.
    Completer<std::optional<JoinAccepted>> answer;
    // The page that asked may go at any wait: the join ends with it, its connection closed, so that
    // nothing of a page that is gone stays open, reconnects or waits on the page's timers.
    QObject ownerWatch;
    // The lambda holds a copy of this pointer, so the coroutine sees the change after either wait.
    // ownerWatch is the context of the signal connection and is declared after the game
    // connection: it is destroyed first, which drops the lambda before its raw pointer could
    // dangle.
    auto ownerGone = std::make_shared<bool>(false);
    if (owner != nullptr) {
        GameConnection* joining = connection.get();
        QObject::connect(owner, &QObject::destroyed, &ownerWatch, [joining, answer, ownerGone]() mutable {
            *ownerGone = true;
            joining->stop();
            if (!answer.isCompleted()) {
                answer.complete(std::optional<JoinAccepted>());
            }
        });
    }
    const bool opened = co_await connection->connect(url, true);
    if (!opened || *ownerGone) {
        // The background reconnects would otherwise go on for a screen that has given up.
        connection->disconnect();
        throw std::runtime_error("Failed to connect to game server");
    }
    const std::string tag = texts.tag;
    connection->onMessage = [answer, tag](const GameMessage& message) mutable {
        if (answer.isCompleted()) {
            return;
        }
        if (const auto* accepted = message.as<JoinAccepted>()) {
            if (!tag.empty()) {
                logLine(tag + " Joined room " + accepted->roomId() + " as Player " +
                        std::to_string(accepted->playerNumber()));
            }
            answer.complete(std::optional<JoinAccepted>(*accepted));
        } else if (const auto* rejected = message.as<JoinRejected>()) {
            if (!tag.empty()) {
                logLine(tag + " Join rejected: " + rejected->reason());
            }
            // Empty is also what the time limit and a destroyed owner deliver, so one test after
            // the wait covers refusal, silence and a lost page.
            answer.complete(std::optional<JoinAccepted>());
        }
    };
    std::unique_ptr<Timer> limit =
        timers.makeTimer(false, [answer]() mutable { answer.complete(std::optional<JoinAccepted>()); });
    // The 10000 ms count from here, after the connection has opened: a connect that took 4 s still
    // leaves the server the full 10 s to answer.
    limit->start(kGameServerAnswerWaitMs);
    if (!texts.sendingLine.empty()) {
        logLine(texts.sendingLine);
    }
    connection->send(JoinRequest(std::move(request)));
    const std::optional<JoinAccepted> result = co_await answer;
    limit->stop();
    connection->onMessage = nullptr;
    // The owner can be destroyed after an acceptance has settled the answer but before the
    // coroutine gets here, so the flag is tested as well as the result.
    if (!result || *ownerGone) {
        connection->disconnect();
        throw std::runtime_error(texts.rejectedText);
    }
    co_return GameServerRoom{std::move(connection), *result};
}

// page may dangle when pageAlive is false, so the flag is tested before the pointer is used.
// makeMatch runs after both checks, so no match screen is built without a navigator to take it.
void openRoomMatchInPlaceOf(QWidget* page, bool pageAlive, GameServerRoom room,
                            const std::function<MultiplayerGameScreen*(std::unique_ptr<GameConnection>)>& makeMatch) {
    if (!pageAlive) {
        retireLater(std::move(room.connection));
        return;
    }
    Navigator* navigator = Navigator::of(page);
    if (navigator == nullptr) {
        retireLater(std::move(room.connection));
        throw std::runtime_error("No navigator");
    }
    navigator->pushReplacement(makeMatch(std::move(room.connection)), "/multiplayer-game");
}

} // namespace zd
