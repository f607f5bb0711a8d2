#include "game/card_activation.h"

namespace zd {

std::string_view toString(CardActivationType type) {
    switch (type) {
    case CardActivationType::summon:
        return "summon";
    case CardActivationType::spell:
        return "spell";
    case CardActivationType::trap:
        return "trap";
    case CardActivationType::socket:
        return "socket";
    case CardActivationType::equipment:
        return "equipment";
    }
    return "summon";
}

CardActivation::CardActivation(Player player, CardModelPtr card, CardActivationType type, CardActivationTargets targets)
    : card(std::move(card)), player(player), type(type), targetPosition(targets.targetPosition),
      targetUnit(std::move(targets.targetUnit)), swapTargetUnit(std::move(targets.swapTargetUnit)),
      tributeUnits(std::move(targets.tributeUnits)), targetSocketOwner(targets.targetSocketOwner),
      targetSocketSlot(targets.targetSocketSlot), targetSocketOwner2(targets.targetSocketOwner2),
      targetSocketSlot2(targets.targetSocketSlot2), discardedCardIndices(std::move(targets.discardedCardIndices)) {}

} // namespace zd
