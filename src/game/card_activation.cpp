/*
 * Names the kinds of play and decides what the other side sees of one: any play but a summon is
 * open to it, a summon only when its cell lies in that side's sight, and canOpponentRespond gives
 * the same answer.
 */
#include "game/card_activation.h"

#include "game/game_state.h"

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

bool CardActivation::canOpponentSeeTarget(const GameState& state) const {
    if (type != CardActivationType::summon) {
        return true;
    }
    // A summon without a cell counts as unseen, so the other side gets no response to it.
    if (!targetPosition) {
        return false;
    }
    const Player opponent = player == Player::player1 ? Player::player2 : Player::player1;
    return state.isVisibleTo(*targetPosition, opponent);
}

bool CardActivation::canOpponentRespond(const GameState& state) const { return canOpponentSeeTarget(state); }

} // namespace zd
