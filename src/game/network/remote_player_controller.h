#pragma once

#include "game/core/models/game_enums.h"

#include <QCoroTask>

#include <memory>

namespace zd {

class UnitOnBoard;

// Plays the network peer's side on the local engine: it replays the peer's actions through the
// match's GameManager. The match controller only holds it and hands it the remote side's turn
// parts; the networked screens build it and set it on the controller.
class RemotePlayerController {
public:
    explicit RemotePlayerController(Player remotePlayer) : remotePlayer(remotePlayer) {}
    virtual ~RemotePlayerController() = default;
    RemotePlayerController(const RemotePlayerController&) = delete;
    RemotePlayerController& operator=(const RemotePlayerController&) = delete;

    // The side whose actions it replays.
    const Player remotePlayer;

    // Completes once the peer's "end_phase" has been replayed (at once when it already arrived).
    virtual QCoro::Task<void> processRemoteMainPhase() = 0;
    // Completes once the peer's action for the unit's battle turn has been applied.
    virtual QCoro::Task<void> processRemoteBattleUnit(std::shared_ptr<UnitOnBoard> unit) = 0;
};

} // namespace zd
