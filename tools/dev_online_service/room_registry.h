#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zd::dev_online {

enum class RoomState { waiting, started, over };
// How the two accounts of a room were brought together.
enum class RoomOrigin { lobby, queue };

// One account's place in a room.
struct RoomSeat {
    int64_t accountId = 0;
    std::string username;
    // The server deck the account lobbied or queued with.
    int64_t deckId = 0;
    // The secret its client joins the game server with; it lives only in memory, with the room.
    std::string gameToken;
};

struct GameRoom {
    // 16 random hexadecimal digits.
    std::string id;
    RoomOrigin origin = RoomOrigin::lobby;
    RoomState state = RoomState::waiting;
    // Player 1 and player 2; a lobby's room has its guest's seat once the guest joins.
    std::array<std::optional<RoomSeat>, 2> seats;
    int64_t createdAt = 0;

    // 1 or 2 for an account seated here, else 0.
    int playerNumberOf(int64_t accountId) const;
};

// The rooms the service has made, in its memory only: the game server plays them. A room that is
// over is forgotten at once, and its tokens with it.
class RoomRegistry {
public:
    // A room with its first seat filled (a fresh game token is drawn for it).
    GameRoom& create(RoomOrigin origin, RoomSeat first, int64_t now);
    // Fills the second seat of a room (with a fresh game token) and answers it.
    const RoomSeat& seatSecond(GameRoom& room, RoomSeat second);
    GameRoom* find(const std::string& id);
    // The room that is not over holding the account, if any.
    GameRoom* activeRoomOf(int64_t accountId);
    // Ends a room: onRoomOver hears of it, then it is forgotten. False when it is unknown.
    bool end(const std::string& id);
    std::size_t size() const { return m_rooms.size(); }

    std::function<void(const GameRoom&)> onRoomOver;

private:
    std::map<std::string, GameRoom> m_rooms;
};

} // namespace zd::dev_online
