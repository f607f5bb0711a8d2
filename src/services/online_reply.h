#pragma once

// Readers of the online service's reply records. Each throws std::runtime_error naming the record
// and the key when a required key is missing or a key has the wrong type; an absent or null key
// is "absent".

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zd::online_reply {

// The value itself when it is an object.
const nlohmann::ordered_json& object(const nlohmann::ordered_json& json, const std::string& what);
std::optional<std::string> optionalText(const nlohmann::ordered_json& object, const char* key, const std::string& what);
std::string text(const nlohmann::ordered_json& object, const char* key, const std::string& what);
// Any JSON number, its whole part kept (toward zero), held inside the 64-bit range.
std::optional<int64_t> optionalWhole(const nlohmann::ordered_json& object, const char* key, const std::string& what);
int64_t whole(const nlohmann::ordered_json& object, const char* key, const std::string& what);

// The seat a reply assigns the player in a game room (a joined lobby, a found match): its game
// token, game server address, room, opponent's name and player number, all required.
template <typename Seat> void readGameSeat(const nlohmann::ordered_json& object, const std::string& what, Seat& seat) {
    seat.gameToken = text(object, "gameToken", what);
    seat.gameServerUrl = text(object, "gameServerUrl", what);
    seat.roomId = text(object, "roomId", what);
    seat.opponentUsername = text(object, "opponentUsername", what);
    seat.playerNumber = whole(object, "playerNumber", what);
}

// A reply body fit for an error text: its first 200 characters (code points, so never half of
// one) and "..." when it is longer.
std::string shortenedBody(const std::string& body);

} // namespace zd::online_reply
