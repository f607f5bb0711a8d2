// Socket slots: socketing, casting from a slot and the face-up activation of continuous cards.

#include "game/unified/unified_game_controller.h"

namespace zd {

QCoro::Task<void> UnifiedGameController::playFaceUpContinuousSocketActivation(CardModelPtr card, Player player) {
    // The activation's animation is played by the socket handling; until then it shows nothing.
    (void)card;
    (void)player;
    co_return;
}

} // namespace zd
