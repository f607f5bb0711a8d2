/*
 * Feeds host messages and local phase changes to the bridge and judges it by the lines it logs.
 * The first test pins the exact lines and shows that the match's phase stays as it was. The second
 * plays scripted orders of host and local phases and keeps only the desync warnings.
 */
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

// The host's message names battlePhase while the local match stands in mainPhase; the line must
// show both, and the local phase must not follow the host's.
TEST(NetworkGameStateBridge, LogsTheHostsPhaseAndOnlyLooks) {
    GameManager manager;
    test::initializeEngine(manager);
    manager.gameState->phase = GamePhase::mainPhase;
    NetworkGameStateBridge bridge(manager);
    const GamePhase before = manager.gameState->phase;

    LogCapture log;
    bridge.applyPhaseChange(PhaseChangeMessage("battlePhase", 2));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[StateBridge] Phase change from host: battlePhase (player 2), local: mainPhase"}));

    // Cleared between steps because each comparison covers the whole captured log, not just its
    // last line.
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

// Each program shows its own phase banners: the host's word of a phase may come before this side
// enters it or after, a whole turn early while this side is still in its set-up. Only a side
// that goes another way is a desync.
// Steps: "H name" the host's word, "L name" this side entering the phase.
TEST(NetworkGameStateBridge, WarnsOnlyWhenTheTwoSidesReallyDisagree) {
    // Each row gets a fresh match and bridge, so what the bridge remembers of earlier phases can't
    // pass from one row to the next.
    struct Row {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> warnings;
    };
    // In the disagreeing row the host says battlePhase and this side goes from main to endPhase.
    // The one warning names standbyPhase, the phase entered after that, not endPhase. The last row
    // shows that later steps add no second warning.
    const std::vector<Row> rows{
        {"the host's word before this side gets there",
         {"H battlePhase", "L battlePhase", "H postCombatPhase", "H endPhase", "L postCombatPhase", "L endPhase"},
         {}},
        {"the host's word after this side has been there",
         {"L battlePhase", "L postCombatPhase", "H battlePhase", "H postCombatPhase", "L endPhase", "H endPhase"},
         {}},
        {"the word of the phase this side stands in", {"L battlePhase", "H battlePhase", "H battlePhase"}, {}},
        {"this side goes on to another phase than the host's",
         {"H battlePhase", "L endPhase", "L standbyPhase"},
         {"Local=standbyPhase, Host=battlePhase"}},
        {"the host a whole turn ahead of this side",
         {"H battlePhase", "H postCombatPhase", "H endPhase", "H standbyPhase", "H drawPhase", "H mainPhase",
          "L battlePhase", "L postCombatPhase", "L endPhase", "L standbyPhase", "L drawPhase", "L mainPhase"},
         {}},
        {"told once, then counted again",
         {"H battlePhase", "L endPhase", "L standbyPhase", "L drawPhase", "H mainPhase", "L mainPhase"},
         {"Local=standbyPhase, Host=battlePhase"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameManager manager;
        test::initializeEngine(manager);
        manager.gameState->phase = GamePhase::mainPhase;
        NetworkGameStateBridge bridge(manager);
        LogCapture log;
        for (const std::string& step : row.steps) {
            // The first letter picks the side and the phase name starts at the third character: "H
            // battlePhase" gives 'H' and "battlePhase".
            const std::string phase = step.substr(2);
            if (step[0] == 'H') {
                bridge.applyPhaseChange(PhaseChangeMessage(phase, 1));
                continue;
            }
            // Turns the name back into its enum value by comparing texts. A local step naming a
            // phase outside this list would do nothing.
            for (GamePhase value :
                 {GamePhase::standbyPhase, GamePhase::drawPhase, GamePhase::mainPhase, GamePhase::preCombatPhase,
                  GamePhase::battlePhase, GamePhase::postCombatPhase, GamePhase::endPhase}) {
                if (toString(value) == phase) {
                    // The match stands in the phase before the bridge is told of it.
                    manager.gameState->phase = value;
                    bridge.localPhaseEntered(value);
                }
            }
        }
        std::vector<std::string> warnings;
        // Host messages also write ordinary lines, so only lines that begin with the warning text
        // are kept, cut down to the part that names the two phases.
        const std::string prefix = "[StateBridge] WARNING: Phase desync detected! ";
        for (const std::string& line : log.lines()) {
            if (line.rfind(prefix, 0) == 0) {
                warnings.push_back(line.substr(prefix.size()));
            }
        }
        EXPECT_EQ(warnings, row.warnings);
    }
}

} // namespace state_bridge_test
} // namespace zd
