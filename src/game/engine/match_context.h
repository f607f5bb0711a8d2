#pragma once

#include "game/core/models/game_enums.h"
#include "platform/lifetime.h"

#include <functional>
#include <string>

namespace zd {

class CardActivationManager;
class ChainController;
class GameAnimationHelper;
class GameState;
class HitsplatController;
class SeededRandom;
class TurnManager;
class UnitOnBoard;
class UnitOverlayController;
class VfxController;

// The calls back into the match that the executors share. Each may be empty (a test that builds
// one executor installs only what it watches); the helpers skip an empty one.
struct MatchHooks {
    // One console line.
    std::function<void(const std::string&)> onLog;
    // Ends the match when the win condition names a winner.
    std::function<void()> onCheckGameOver;
    // Recomputes the aura bonuses of every unit on the board.
    std::function<void()> onRecalculateAuras;
    // Takes down the buff and status overlays of a unit.
    std::function<void(const UnitOnBoard&)> onClearBuffDebuffOverlays;
    // A side's display name.
    std::function<std::string(Player)> getPlayerName;

    void log(const std::string& line) const;
    void checkGameOver() const;
    void recalculateAuras() const;
    void clearBuffDebuffOverlays(const UnitOnBoard& unit) const;
};

// What one match gives the executors that carry out its actions: the game state and with it
// the match generator, the turn loop, the response chain, the activation queue, the
// presentation seams and the shared hooks. An executor takes only this, so a rule that needs
// one more of these touches that executor alone.
//
// GameManager builds one for every match (tests build one over a board of their own). It owns
// nothing; what it names must outlive it, and it must outlive the executors built on it.
//
// It also carries the match's life. A match can be closed at any moment (a new match built on
// the same engine, the engine destroyed) while its coroutines wait: a Flame Wave between its
// cells, a berserk unit's walk, the end-of-battle effects on show. Every coroutine of the match
// takes guard() when it starts, waits for time only through pause(ms, guard) and, after each
// co_await, goes on only while its guard is alive; otherwise it ends at once, touching nothing
// and saying nothing. The match's owner ends the life before anything of the match is freed,
// which also ends every pause bound to it.
class MatchContext {
public:
    MatchContext(GameState& gameState, TurnManager& turnManager, ChainController& chainController,
                 CardActivationManager& activationManager);
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;

    GameState& gameState;
    TurnManager& turnManager;
    ChainController& chainController;
    CardActivationManager& activationManager;

    // The presentation seams; each may be null (nothing is shown then).
    HitsplatController* hitsplatController = nullptr;
    VfxController* vfxController = nullptr;
    UnitOverlayController* unitOverlayController = nullptr;
    GameAnimationHelper* animationHelper = nullptr;

    MatchHooks hooks;

    // The match generator, read from the game state when asked, so a generator replaced by a new
    // seed is the one drawn from. Null only for a state built without one, which is its
    // builder's fault: the caller then draws nothing and says so.
    SeededRandom* random() const;

    // The match's life: alive until end() or the context's destruction.
    LifeGuard guard() const { return m_life.guard(); }
    bool isAlive() const { return m_life.isAlive(); }
    // Closes the match for its coroutines: each ends at its next step, and their pauses end now.
    void end() { m_life.end(); }

private:
    Lifetime m_life;
};

} // namespace zd
