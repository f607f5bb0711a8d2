#pragma once

// The points of a headless computer match at which a kept result of the engine can be checked
// against one worked out afresh: after every aura pass the turn loop asks for, and after every
// unit leaving the board (which runs a pass of its own).

#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace zd::test {

// Installs check on manager's match, behind whatever those two hooks already run; check gets the
// game state and the number of the point, counted from 1.
inline void checkAfterEveryAuraPass(GameManager& manager, std::function<void(GameState&, int64_t)> check) {
    auto points = std::make_shared<int64_t>(0);
    auto shared = std::make_shared<std::function<void(GameState&, int64_t)>>(std::move(check));
    const auto behind = [&manager, points, shared](std::function<void()> inner) {
        return [&manager, points, shared, inner = std::move(inner)]() {
            if (inner) {
                inner();
            }
            ++*points;
            if (manager.gameState) {
                (*shared)(*manager.gameState, *points);
            }
        };
    };
    manager.turnManager->onRecalculateAuras = behind(manager.turnManager->onRecalculateAuras);
    manager.gameState->onUnitLeftBoard = behind(manager.gameState->onUnitLeftBoard);
}

} // namespace zd::test
