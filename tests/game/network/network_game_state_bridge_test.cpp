#include "game/network/network_game_state_bridge.h"

#include "../engine/engine_test_support.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace state_bridge_test {

TEST(NetworkGameStateBridge, LogsTheHostsPhaseAndWarnsOnADesync) {
    GameManager manager;
    test::initializeEngine(manager);
    manager.gameState->phase = GamePhase::mainPhase;
    const NetworkGameStateBridge bridge(manager);
    const GamePhase before = manager.gameState->phase;

    LogCapture log;
    bridge.applyPhaseChange(PhaseChangeMessage("battlePhase", 2));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[StateBridge] Phase change from host: battlePhase (player 2), local: mainPhase",
                               "[StateBridge] WARNING: Phase desync detected! Local=mainPhase, Host=battlePhase"}));

    log.clear();
    bridge.applyPhaseChange(PhaseChangeMessage("mainPhase", 1));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[StateBridge] Phase change from host: mainPhase (player 1), local: mainPhase"}));

    log.clear();
    bridge.applyCardDrawn(CardDrawnMessage("unit_white_014"));
    bridge.applyOpponentDrew(OpponentDrewMessage(6));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[StateBridge] Card drawn: unit_white_014",
                                                     "[StateBridge] Opponent drew (hand size: 6)"}));
    // It only looks.
    EXPECT_EQ(manager.gameState->phase, before);
}

} // namespace state_bridge_test
} // namespace zd
