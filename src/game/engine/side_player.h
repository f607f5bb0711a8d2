#pragma once

#include <QCoroTask>

#include <memory>

namespace zd {

class UnitOnBoard;

// Who decides for one side of a match that the local human does not play: the computer
// opponent, the remote player of a networked match, or a driver without a screen. It is set per
// side on GameManager (setSidePlayer), and the turn loop then hands that side's decisions to it
// instead of waiting for the human or asking its computer-player hooks:
//  - playMainPhase: the side's main phase (the current player is the side); the loop goes on to
//    the end of the main phase when the task completes, and trims the hand to its limit.
//  - playBattleUnit: the battle turn of one of the side's units (the current player is the
//    side); the unit's turn is over when the task completes.
// Its choices go through GameManager's actions, exactly like a human's. A side with a player
// counts as not local: its phases get the short pause before their banner, and its response
// windows are passed for it. Neither task may throw; a player that stops the match does so
// through the turn loop's reset.
class SidePlayer {
public:
    virtual ~SidePlayer() = default;

    virtual QCoro::Task<void> playMainPhase() = 0;
    virtual QCoro::Task<void> playBattleUnit(std::shared_ptr<UnitOnBoard> unit) = 0;
};

} // namespace zd
