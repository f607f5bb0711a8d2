/*
 * Keeps game rooms in a map keyed by random id, from creation with one seat, through the filling
 * of the second, to removal. Seating an account draws its token here, replacing whatever the
 * caller left in gameToken.
 */
#include "room_registry.h"

#include "online_store.h"

#include <QRandomGenerator>

#include <utility>

namespace zd::dev_online {

namespace {

std::string newRoomId() {
    static constexpr char kRoomDigits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i)
        id += kRoomDigits[QRandomGenerator::system()->bounded(16)];
    return id;
}

} // namespace

int GameRoom::playerNumberOf(int64_t accountId) const {
    for (int i = 0; i < 2; ++i) {
        if (seats[i] && seats[i]->accountId == accountId)
            return i + 1;
    }
    return 0;
}

GameRoom& RoomRegistry::create(RoomOrigin origin, RoomSeat first, int64_t now) {
    std::string id = newRoomId();
    // An id already in the map is drawn again, since emplace would otherwise keep the old room and
    // return that one.
    while (m_rooms.contains(id))
        id = newRoomId();
    GameRoom room;
    room.id = id;
    room.origin = origin;
    room.createdAt = now;
    first.gameToken = newToken();
    room.seats[0] = std::move(first);
    return m_rooms.emplace(id, std::move(room)).first->second;
}

const RoomSeat& RoomRegistry::seatSecond(GameRoom& room, RoomSeat second) {
    second.gameToken = newToken();
    room.seats[1] = std::move(second);
    return *room.seats[1];
}

GameRoom* RoomRegistry::find(const std::string& id) {
    auto it = m_rooms.find(id);
    return it == m_rooms.end() ? nullptr : &it->second;
}

GameRoom* RoomRegistry::activeRoomOf(int64_t accountId) {
    for (auto& [id, room] : m_rooms) {
        if (room.state != RoomState::over && room.playerNumberOf(accountId) != 0)
            return &room;
    }
    return nullptr;
}

bool RoomRegistry::end(const std::string& id) {
    auto it = m_rooms.find(id);
    if (it == m_rooms.end())
        return false;
    // The room leaves the map before the callback runs, so onRoomOver can no longer find it by id,
    // and the reference it receives lasts only for that call.
    GameRoom room = std::move(it->second);
    m_rooms.erase(it);
    room.state = RoomState::over;
    if (onRoomOver)
        onRoomOver(room);
    return true;
}

} // namespace zd::dev_online
