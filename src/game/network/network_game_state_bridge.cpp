#include "game/network/network_game_state_bridge.h"

#include "game/core/models/game_enums.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/log.h"

#include <string>

namespace zd {

void NetworkGameStateBridge::applyPhaseChange(const PhaseChangeMessage& message) const {
    // A manager whose match is not set up yet has no phase to compare; it reads as the first one.
    const GamePhase phase = m_manager.gameState ? m_manager.gameState->phase : GamePhase::mulligan;
    const std::string local(toString(phase));
    const std::string host = printableForLog(message.phase());
    logLine("[StateBridge] Phase change from host: " + host + " (player " + std::to_string(message.currentPlayer()) +
            "), local: " + local);
    if (message.phase() != local) {
        logLine("[StateBridge] WARNING: Phase desync detected! Local=" + local + ", Host=" + host);
    }
}

void NetworkGameStateBridge::applyCardDrawn(const CardDrawnMessage& message) const {
    logLine("[StateBridge] Card drawn: " + printableForLog(message.cardId()));
}

void NetworkGameStateBridge::applyOpponentDrew(const OpponentDrewMessage& message) const {
    logLine("[StateBridge] Opponent drew (hand size: " + std::to_string(message.handSize()) + ")");
}

} // namespace zd
