// The card-draw notification: shown for its popup's fade-in, hold and fade-out and a short tail,
// one at a time; the turn loop never waits for it.

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"

#include <utility>

namespace zd {

int64_t UnifiedGameController::drawNotificationBaseMs(const DrawVfxInfo& info) {
    const NotificationPopupConfig popup = info.popupConfig.value_or(NotificationPopupConfig{});
    return popup.fadeInMs + popup.holdMs + popup.fadeOutMs + kDrawNotificationTailMs;
}

QCoro::Task<void> UnifiedGameController::showDrawNotification(DrawVfxInfo info, Player player) {
    const int64_t durationMs = overlayDurationMs(drawNotificationBaseMs(info));
    // A named task: the arguments are gone before the wait (g++ 12 destroys temporaries of
    // an awaited call twice).
    QCoro::Task<void> running = _runOverlay(
        OverlayKind::drawNotification, durationMs,
        [this, info = std::move(info), player]() {
            activeDrawNotification = info;
            const GameState* gameState = gameManager->gameState.get();
            if (gameState) {
                drawNotificationPlayerName =
                    player == Player::player1 ? gameState->player1.name : gameState->player2.name;
            } else {
                drawNotificationPlayerName.reset();
            }
        },
        [this]() {
            activeDrawNotification.reset();
            drawNotificationPlayerName.reset();
        });
    co_await std::move(running);
}

void UnifiedGameController::onDrawNotificationComplete() { _completeOverlay(OverlayKind::drawNotification); }

} // namespace zd
