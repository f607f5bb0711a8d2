#pragma once

// One match context for the tests that build the match's executors directly, in place of each
// test wiring its own.

#include "game/card_activation_manager.h"
#include "game/chain/chain_controller.h"
#include "game/engine/match_context.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/response_manager.h"

#include <memory>
#include <string>
#include <vector>

namespace zd::test {

// The services of one match around a board of the test's own, with nothing on show: the turn
// loop over its response windows and the response chain, both bound to the board, and the
// activation queue. context() is what the executors take; its hooks record what the executors
// ask for (the lines they log, the game-over checks, the aura passes). A test sets the
// presentation seams, or replaces a hook, on context() before it builds an executor.
class TestMatchContext {
public:
    TestMatchContext() = default;
    explicit TestMatchContext(GameState& state) { bind(state); }
    ~TestMatchContext() { unbind(); }
    TestMatchContext(const TestMatchContext&) = delete;
    TestMatchContext& operator=(const TestMatchContext&) = delete;

    // A context over the board, with the same services, seams and hooks as the one before (the
    // recording hooks on the first). The executors built on the previous one must be gone.
    MatchContext& bind(GameState& state) {
        std::unique_ptr<MatchContext> previous = std::move(m_context);
        unbind();
        m_context = std::make_unique<MatchContext>(state, turns, chain, activations);
        if (previous) {
            m_context->hitsplatController = previous->hitsplatController;
            m_context->vfxController = previous->vfxController;
            m_context->unitOverlayController = previous->unitOverlayController;
            m_context->animationHelper = previous->animationHelper;
            m_context->hooks = previous->hooks;
        } else {
            MatchHooks& hooks = m_context->hooks;
            hooks.onLog = [this](const std::string& line) { lines.push_back(line); };
            hooks.onCheckGameOver = [this]() { ++gameOverChecks; };
            hooks.onRecalculateAuras = [this]() { ++auraPasses; };
        }
        turns.setGameState(&state);
        chain.setGameState(&state);
        return *m_context;
    }

    MatchContext& context() const { return *m_context; }

    ResponseManager responses;
    TurnManager turns{responses};
    ChainController chain;
    CardActivationManager activations;

    std::vector<std::string> lines;
    int gameOverChecks = 0;
    int auraPasses = 0;

private:
    void unbind() {
        chain.setGameState(nullptr);
        turns.setGameState(nullptr);
    }

    std::unique_ptr<MatchContext> m_context;
};

} // namespace zd::test
