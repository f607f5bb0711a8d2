#pragma once

// What a side may aim a card at, given what it sees: the units of a targeted spell, the bearers
// of an item, the pairs of a swap, the cells of a tile spell and the socket slots of a socket
// spell. One rule for every asker: the screen's highlights and counts, the computer's choices
// and the check of a network peer's play all read these sets, so a play the screen would never
// offer is refused when a peer sends it.

#include "game/card_activation.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

// One socket slot of one player, as a target.
struct ZerithSocketTarget {
    Player owner = Player::player1;
    int64_t slotIndex = 0;
    bool operator==(const ZerithSocketTarget&) const = default;
};

// The refusal of a target outside the side's legal set.
inline constexpr std::string_view kInvalidTarget = "Invalid target";

class LegalTargets {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    LegalTargets(const GameState& state, Player side) : m_state(state), m_side(side) {}

    // The units a spell aimed at one unit may take: by the first effect's target kind, the
    // enemy's only where the side sees them, narrowed by the effect's target filter; a healing
    // spell takes only a hurt ally. Walls and castles are never among them.
    std::vector<UnitPtr> spellUnits(const CardModel& card) const;
    // The side's units that can hold the item now.
    std::vector<UnitPtr> itemBearers(const CardModel& card) const;
    // The units a swap may exchange: the side's own and the enemies it sees, never a champion,
    // a building or a structure.
    std::vector<UnitPtr> swapUnits() const;
    // Every cell the side sees.
    std::vector<Position> visibleCells() const;
    // The cells a tile-placing spell may use; token is the structure the spell raises, if any
    // (its material names the builders that may place it).
    std::vector<Position> spellPlacementCells(const CardModel& card, const CardModelPtr& token) const;
    // Of those: free open ground in sight, free river cells beside the side's units (a bridge),
    // free grass cells around them (a bush).
    std::vector<Position> visibleEmptyGroundCells() const;
    std::vector<Position> bridgeCells() const;
    std::vector<Position> bushCells() const;
    // Every filled socket slot of both sides.
    std::vector<ZerithSocketTarget> sockets() const;
    // The filled socket slots whose card lies face up.
    std::vector<ZerithSocketTarget> faceUpSockets() const;

    // The play's targets checked against these sets, by what the card aims at (the same order
    // the screen asks for them): kInvalidTarget for a unit, second unit, socket or cell outside
    // them or one the card needs and lacks. Nothing for a card that aims at nothing of these.
    std::optional<std::string> check(const CardModel& card, const CardActivationTargets& targets,
                                     const CardModelPtr& token) const;

private:
    const GameState& m_state;
    const Player m_side;
};

} // namespace zd
