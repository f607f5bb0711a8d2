/*
 * Forwards the executors' shared callbacks to whatever the match has installed, and binds a
 * context by reference to the parts of its match. An unset callback is skipped, because calling an
 * empty std::function throws std::bad_function_call.
 */
#include "game/engine/match_context.h"

#include "game/game_state.h"

namespace zd {

void MatchHooks::log(const std::string& line) const {
    if (onLog) {
        onLog(line);
    }
}

void MatchHooks::checkGameOver() const {
    if (onCheckGameOver) {
        onCheckGameOver();
    }
}

void MatchHooks::recalculateAuras() const {
    if (onRecalculateAuras) {
        onRecalculateAuras();
    }
}

void MatchHooks::clearBuffDebuffOverlays(const UnitOnBoard& unit) const {
    if (onClearBuffDebuffOverlays) {
        onClearBuffDebuffOverlays(unit);
    }
}

MatchContext::MatchContext(GameState& gameState, TurnManager& turnManager, ChainController& chainController,
                           CardActivationManager& activationManager)
    : gameState(gameState), turnManager(turnManager), chainController(chainController),
      activationManager(activationManager) {}

// Borrowed from the game state, fetched anew on each call and not cached here.
SeededRandom* MatchContext::random() const { return gameState.random.get(); }

} // namespace zd
