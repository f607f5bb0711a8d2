#include "game/network/network_game_state_bridge.h"

#include "game/core/models/game_enums.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/log.h"

#include <algorithm>
#include <string>

namespace zd {

std::string NetworkGameStateBridge::_localPhase() const {
    // A manager whose match is not set up yet has no phase to compare; it reads as the first one.
    const GamePhase phase = m_manager.gameState ? m_manager.gameState->phase : GamePhase::mulligan;
    return std::string(toString(phase));
}

void NetworkGameStateBridge::_warn(const std::string& local, const std::string& host) {
    logLine("[StateBridge] WARNING: Phase desync detected! Local=" + local + ", Host=" + host);
    // Counted again from here: one disagreement is told once.
    m_hostAhead.clear();
    m_localAhead.clear();
    m_passedSinceFront = 0;
}

void NetworkGameStateBridge::applyPhaseChange(const PhaseChangeMessage& message) {
    const std::string local = _localPhase();
    const std::string host = printableForLog(message.phase());
    logLine("[StateBridge] Phase change from host: " + host + " (player " + std::to_string(message.currentPlayer()) +
            "), local: " + local);
    // The two programs walk the same phases, each at the pace of its own banners: the host's word
    // comes before this side gets there, or after it has been there.
    if (message.phase() == local) {
        // In step whatever was still to be paired: both sides stand in this phase.
        m_hostAhead.clear();
        m_localAhead.clear();
        m_passedSinceFront = 0;
        return;
    }
    if (const auto been = std::find(m_localAhead.begin(), m_localAhead.end(), message.phase());
        m_hostAhead.empty() && been != m_localAhead.end()) {
        m_localAhead.erase(m_localAhead.begin(), been + 1);
        return;
    }
    m_localAhead.clear();
    // The host may be a whole turn ahead while this side still plays its banners or its set-up.
    m_hostAhead.push_back(message.phase());
    if (m_hostAhead.size() > kMaxPhasesApart) {
        m_hostAhead.erase(m_hostAhead.begin());
    }
}

void NetworkGameStateBridge::localPhaseEntered(GamePhase phase) {
    const std::string entered(toString(phase));
    if (m_hostAhead.empty()) {
        m_localAhead.push_back(entered);
        if (m_localAhead.size() > kMaxPhasesApart) {
            m_localAhead.erase(m_localAhead.begin());
        }
        return;
    }
    if (m_hostAhead.front() == entered) {
        m_hostAhead.erase(m_hostAhead.begin());
        m_passedSinceFront = 0;
        return;
    }
    // This side went on to a phase other than the one the host announced next.
    if (++m_passedSinceFront >= kPhasesPastTheHost) {
        _warn(entered, m_hostAhead.front());
    }
}

void NetworkGameStateBridge::applyCardDrawn(const CardDrawnMessage& message) const {
    logLine("[StateBridge] Card drawn: " + printableForLog(message.cardId()));
}

void NetworkGameStateBridge::applyOpponentDrew(const OpponentDrewMessage& message) const {
    logLine("[StateBridge] Opponent drew (hand size: " + std::to_string(message.handSize()) + ")");
}

} // namespace zd
