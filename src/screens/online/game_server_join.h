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

#include <memory>
#include <string>

namespace zd {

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

// Connects to url and asks for the room with request. Throws std::runtime_error with "Failed to
// connect to game server" when the connection does not open, or with texts.rejectedText when the
// server refuses the join or does not answer within 10 s; the connection is closed then. The
// connection's onMessage is cleared before it is handed back.
QCoro::Task<GameServerRoom> joinGameServerRoom(std::string url, JoinRequestFields request, GameServerJoinTexts texts,
                                               TimerSource& timers = TimerSource::real());

} // namespace zd
