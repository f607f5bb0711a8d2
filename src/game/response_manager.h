#pragma once

#include "game/chain/chain_system.h"
#include "game/chain/context_map.h"
#include "game/core/models/game_enums.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;

// The points of a player's turn at which a response window may open.
enum class PhaseResponsePoint {
    drawPhaseEnd,
    standbyPhaseStart,
    standbyPhaseEnd,
    mainPhaseStart,
    mainPhaseEnd,
    endPhaseStart,
    endPhaseEnd,
};

// "PhaseResponsePoint.mainPhaseStart"
std::string toString(PhaseResponsePoint point);
// standbyPhaseStart, mainPhaseStart and endPhaseStart.
bool isPhaseStartPoint(PhaseResponsePoint point);

// Response windows at fixed points of a player's turn. At such a point it collects, for both
// players, the effects usable there (fast unit effects, ignition effects in the main phase,
// phase-worded triggers, quick spells in hand), drops those without a target, and opens a
// window on its own ChainManager (never the chain controller's) when any remain. The turn loop
// waits until the window closes; autoPassResponseWindowIfNeeded passes it for computer and
// remote players and for players with nothing to use.
//
// Links that resolve in its windows are carried out by its own small executor, not by the
// effect resolver. Without a game state every operation does nothing.
class ResponseManager {
public:
    ResponseManager();
    virtual ~ResponseManager() = default;
    ResponseManager(const ResponseManager&) = delete;
    ResponseManager& operator=(const ResponseManager&) = delete;

    ChainManager chainManager;
    // Not owned.
    GameState* gameState = nullptr;

    // Installed by the turn loop: a window opened (it schedules its automatic pass), the open
    // window closed (it ends its wait), and the lines this object reports to the match log.
    std::function<void(const ResponseWindowPtr&)> onWindowOpened;
    std::function<void()> onWindowClosed;
    std::function<void(const std::string&)> onLog;

    // Collects and opens a window when there is something to offer. Never waits.
    QCoro::Task<void> openPhaseResponseWindow(PhaseResponsePoint point);
    bool hasActiveWindow() const { return chainManager.currentWindow != nullptr; }
    // The priority player passes; nothing without a window.
    void passPriority();
    // Closes the open window and forgets the resolved chains.
    void reset();

    // The turn loop's automatic pass: while a window is open and its priority player is not
    // played here (isPlayerAI; absent counts as false) or has nothing offered in it, that
    // player passes. A local player with an offered effect keeps priority.
    void autoPassResponseWindowIfNeeded(const std::function<bool(Player)>& isPlayerAI);
    // The same on a later event-loop step, after the opening code has returned.
    void scheduleAutoPass(std::function<bool(Player)> isPlayerAI);

protected:
    using Effects = std::vector<ActivatableEffectPtr>;

    // The effects one side may use at the point. Virtual only so that a test can make the
    // collection fail and see how a failed side is treated.
    virtual Effects _collectPhaseEffects(Player player, PhaseResponsePoint point);

private:
    friend struct ResponseManagerTestPeer;

    bool _canActivateAtPhase(const ActivatableEffect& effect, PhaseResponsePoint point, Player player) const;
    Effects _filterActivatableEffects(const Effects& effects, Player player) const;
    bool _hasValidTargets(const ActivatableEffect& effect, Player player) const;
    // Collects one side, treating a failure as nothing collected.
    Effects _collectSide(Player player, PhaseResponsePoint point, const std::string& errorLabel);

    void _resolveChainLink(ChainLink& link);
    std::optional<ContextMap> _executeEffect(const ActivatableEffect& effect, ChainLink& link);
    std::optional<ContextMap> _executeDealDamage(const ActivatableEffect& effect, ChainLink& link);
    std::optional<ContextMap> _executeHeal(const ActivatableEffect& effect, ChainLink& link);
    std::optional<ContextMap> _executeNegateAttack(const ActivatableEffect& effect, ChainLink& link);
    std::optional<ContextMap> _executeDestroy(const ActivatableEffect& effect, ChainLink& link);
    std::optional<ContextMap> _executeDraw(const ActivatableEffect& effect, ChainLink& link);
    std::optional<ContextMap> _executeBuffStats(const ActivatableEffect& effect, ChainLink& link);

    std::string _getPlayerName(Player player) const;
    void _report(const std::string& line) const;
    // The link's target as it stands on the board now; null when it has left.
    std::shared_ptr<UnitOnBoard> _currentTarget(const ChainLink& link) const;

    // Lets a scheduled pass find out whether this object still exists.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace zd
