#pragma once

// Entering a room of the online game server, the same steps for every online screen that leads
// to a match: a connection with automatic reconnection, the one-answer handler in place before
// the join request goes out, the first "join_accepted" or "join_rejected" settles it, and at most
// 10 s of waiting. Whatever fails leaves the connection closed, so nothing keeps reconnecting for
// a screen that has given up.

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "platform/timer_source.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace zd {

class MultiplayerGameScreen;

// The open connection, handed on to the match screen, and the server's answer.
struct GameServerRoom {
    std::unique_ptr<GameConnection> connection;
    JoinAccepted accepted;
};

// What differs between the screens that join: their log tag ("[LobbyHost]"; empty logs nothing
// of the answer) and the text of a refused or unanswered join.
struct GameServerJoinTexts {
    std::string tag;
    std::string rejectedText;
    // Logged once the connection is open, just before the request goes out; empty logs nothing.
    std::string sendingLine{};
};

constexpr int kGameServerAnswerWaitMs = 10000;

// The join request of the signed-in player for the room; without a name signed in, fallbackName
// ("Player", the host's "Host").
JoinRequestFields signedInJoinRequest(const std::string& fallbackName, std::string gameToken, std::string roomId);

// Connects to url and asks for the room with request. Throws std::runtime_error with "Failed to
// connect to game server" when the connection does not open, or with texts.rejectedText when the
// server refuses the join or does not answer within 10 s; the connection is closed then. The
// connection's onMessage is cleared before it is handed back. The join belongs to owner (the
// page that asked, which may be null): once owner is destroyed the connection is stopped at once,
// nothing reconnects and no more timers are taken from timers, and the join throws as above.
QCoro::Task<GameServerRoom> joinGameServerRoom(std::string url, JoinRequestFields request, GameServerJoinTexts texts,
                                               QObject* owner, TimerSource& timers = TimerSource::real());

// Where the service seated the signed-in player: their number, the game server, the opponent's
// name when the service gave it, and the deck and castle chosen for the match (none on a rejoin).
struct OnlineSeat {
    int64_t playerNumber = 0;
    std::string gameServerUrl;
    std::optional<std::string> opponent;
    std::optional<int64_t> deckId;
    std::optional<std::string> castleCardId;
};

// The online match page of the seat around the room's connection; rejoin is the request that
// enters the room again after a lost connection.
MultiplayerGameScreen* onlineMatchScreen(OnlineSeat seat, std::unique_ptr<GameConnection> connection,
                                         std::optional<JoinRequestFields> rejoin, TimerSource& timers);

// The match screen that makeMatch builds around the room's connection takes the place of page
// ("/multiplayer-game"). When the page has gone meanwhile (pageAlive false) nothing is built and
// the connection is stopped and freed; a page without a navigator does the same and throws
// std::runtime_error "No navigator".
void openRoomMatchInPlaceOf(QWidget* page, bool pageAlive, GameServerRoom room,
                            const std::function<MultiplayerGameScreen*(std::unique_ptr<GameConnection>)>& makeMatch);

} // namespace zd
