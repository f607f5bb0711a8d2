#pragma once

#include "game/core/models/game_enums.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zd {

class CardDrawnMessage;
class GameManager;
class OpponentDrewMessage;
class PhaseChangeMessage;

// A client's observer of the state messages the host or the game server sends: it compares the
// announced phases with the ones this side walks and logs what it sees. It never changes the
// match; the two programs stay in step by playing the same actions from the same seed.
//
// Each program shows its own phase banners, so the host's word of a phase comes a little before
// this side enters it, or a little after. The announced phases and the entered ones are paired in
// order; only a pair that differs is a desync.
class NetworkGameStateBridge {
public:
    // The phases of one side kept for pairing while the other has yet to reach them.
    static constexpr std::size_t kMaxPhasesApart = 32;
    // Phases this side may enter, while the host's next one is still to come, before it counts
    // as gone another way.
    static constexpr int kPhasesPastTheHost = 2;

    // The manager must outlive the bridge.
    explicit NetworkGameStateBridge(const GameManager& manager) : m_manager(manager) {}

    // Logs the host's phase beside the local one, and a warning when the two really differ.
    void applyPhaseChange(const PhaseChangeMessage& message);
    // This side's match entered a phase.
    void localPhaseEntered(GamePhase phase);
    void applyCardDrawn(const CardDrawnMessage& message) const;
    void applyOpponentDrew(const OpponentDrewMessage& message) const;

private:
    std::string _localPhase() const;
    void _warn(const std::string& local, const std::string& host);

    const GameManager& m_manager;
    // Announced by the host, not yet entered here, oldest first.
    std::vector<std::string> m_hostAhead;
    // Entered here, not yet announced by the host, oldest first.
    std::vector<std::string> m_localAhead;
    int m_passedSinceFront = 0;
};

} // namespace zd
