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
    : CardActivationTargets(std::move(targets)), card(std::move(card)), player(player), type(type) {}

} // namespace zd
