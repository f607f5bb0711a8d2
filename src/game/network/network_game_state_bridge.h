#pragma once

namespace zd {

class CardDrawnMessage;
class GameManager;
class OpponentDrewMessage;
class PhaseChangeMessage;

// A client's observer of the state messages the host or the game server sends: it compares the
// announced phase with the local one and logs what it sees. It never changes the match; the two
// programs stay in step by playing the same actions from the same seed.
class NetworkGameStateBridge {
public:
    // The manager must outlive the bridge.
    explicit NetworkGameStateBridge(const GameManager& manager) : m_manager(manager) {}

    // Logs the host's phase beside the local one, and a warning when they differ.
    void applyPhaseChange(const PhaseChangeMessage& message) const;
    void applyCardDrawn(const CardDrawnMessage& message) const;
    void applyOpponentDrew(const OpponentDrewMessage& message) const;

private:
    const GameManager& m_manager;
};

} // namespace zd
