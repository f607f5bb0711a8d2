#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

// How a card is being played.
enum class CardActivationType { summon, spell, trap, socket, equipment };

std::string_view toString(CardActivationType type);

// The chosen targets of a played card, each absent when not given.
struct CardActivationTargets {
    // Summon cell or spell target cell.
    std::optional<Position> targetPosition;
    std::shared_ptr<UnitOnBoard> targetUnit;
    // The second unit of a swap.
    std::shared_ptr<UnitOnBoard> swapTargetUnit;
    // Units sacrificed to pay the cost.
    std::optional<std::vector<std::shared_ptr<UnitOnBoard>>> tributeUnits;
    std::optional<Player> targetSocketOwner;
    // 0 to 4.
    std::optional<int64_t> targetSocketSlot;
    std::optional<Player> targetSocketOwner2;
    std::optional<int64_t> targetSocketSlot2;
    // Hand indexes discarded to pay the cost.
    std::optional<std::vector<int64_t>> discardedCardIndices;
    // Where the played card stands in the hand: copies of one card share one model, so the
    // index tells which copy is cast and which may pay its discard. None: its first copy.
    std::optional<int64_t> castHandIndex;

    CardActivationTargets& withTargetPosition(Position value) {
        targetPosition = value;
        return *this;
    }
    CardActivationTargets& withTargetUnit(std::shared_ptr<UnitOnBoard> value) {
        targetUnit = std::move(value);
        return *this;
    }
    CardActivationTargets& withSwapTargetUnit(std::shared_ptr<UnitOnBoard> value) {
        swapTargetUnit = std::move(value);
        return *this;
    }
    CardActivationTargets& withTributeUnits(std::vector<std::shared_ptr<UnitOnBoard>> value) {
        tributeUnits = std::move(value);
        return *this;
    }
    CardActivationTargets& withTargetSocket(Player owner, int64_t slot) {
        targetSocketOwner = owner;
        targetSocketSlot = slot;
        return *this;
    }
    CardActivationTargets& withTargetSocket2(Player owner, int64_t slot) {
        targetSocketOwner2 = owner;
        targetSocketSlot2 = slot;
        return *this;
    }
    CardActivationTargets& withDiscardedCardIndices(std::vector<int64_t> value) {
        discardedCardIndices = std::move(value);
        return *this;
    }
};

// One card being played, with everything chosen for it. Shared by pointer, so that a holder can
// tell whether the activation on display is still the one it started showing.
class CardActivation : public CardActivationTargets {
public:
    CardActivation(Player player, CardModelPtr card, CardActivationType type, CardActivationTargets targets = {});

    CardModelPtr card;
    Player player;
    CardActivationType type;

    bool requiresTribute() const { return tributeUnits && !tributeUnits->empty(); }

    // Only a summon can be hidden from the other side: its cell is seen when it lies in that
    // side's sight. Every other kind of play shows its target.
    bool canOpponentSeeTarget(const GameState& state) const;
    // The other side may answer everything it can see being played.
    bool canOpponentRespond(const GameState& state) const;
};

using CardActivationPtr = std::shared_ptr<const CardActivation>;

// What one viewer is shown of the activation on display: always the card, and the summon's cell
// only when the viewer may see it.
struct CardActivationDisplayInfo {
    CardModelPtr card;
    CardActivationType type = CardActivationType::summon;
    bool targetVisible = false;
    // Absent whenever targetVisible is false.
    std::optional<Position> targetPosition;
};

} // namespace zd
