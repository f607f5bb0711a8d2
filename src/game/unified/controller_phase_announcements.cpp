// The timed overlays of a match: the phase banner, the Sun/Moon shift, the relic activation and
// the pre-battle intro, and the one way every overlay (the draw notification too) is shown.

#include "game/ai_controller.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"

#include <cmath>
#include <utility>

namespace zd {

namespace {

// The phases that pass without a banner.
bool isUnannounced(GamePhase phase) {
    switch (phase) {
    case GamePhase::drawPhase:
    case GamePhase::standbyPhase:
    case GamePhase::endPhase:
    case GamePhase::preCombatPhase:
    case GamePhase::postCombatPhase:
        return true;
    default:
        return false;
    }
}

} // namespace

int64_t UnifiedGameController::overlayDurationMs(int64_t baseMs) const {
    // A speed that is not a positive number would give an endless or negative overlay.
    const double speed = std::isfinite(config.speed) && config.speed > 0 ? config.speed : 1.0;
    return static_cast<int64_t>(std::llround(static_cast<double>(baseMs) / speed));
}

std::optional<Completer<void>>& UnifiedGameController::_overlayCompleter(OverlayKind kind) {
    switch (kind) {
    case OverlayKind::phaseBanner:
        return phaseAnnouncementCompleter;
    case OverlayKind::zerithShift:
        return shiftCompleter;
    case OverlayKind::relicActivation:
        return relicActivationCompleter;
    case OverlayKind::preBattleIntro:
        return preBattleIntroCompleter;
    case OverlayKind::drawNotification:
        break;
    }
    return drawNotificationCompleter;
}

QCoro::Task<void> UnifiedGameController::presentationPause(int64_t ms) { co_await pause(ms, m_life.guard()); }

QCoro::Task<void> UnifiedGameController::_runOverlayTimer(Completer<void> done, int64_t ms) {
    co_await presentationPause(ms);
    // Only the completer is touched: the controller may be gone by now.
    done.complete();
}

QCoro::Task<void> UnifiedGameController::_runOverlay(OverlayKind kind, int64_t durationMs, std::function<void()> show,
                                                     std::function<void()> clear) {
    const LifeGuard life = m_life.guard();
    const auto index = static_cast<std::size_t>(kind);
    // Requests of one kind are shown one after another, each for its full time: this one waits
    // for the end of the request that came before it.
    const std::optional<Completer<void>> before = m_overlayQueueTail[index];
    Completer<void> finished;
    m_overlayQueueTail[index] = finished;
    if (before && !before->isCompleted()) {
        co_await *before;
        if (!life || isDisposed) {
            finished.complete();
            co_return;
        }
    }
    Completer<void> done;
    _overlayCompleter(kind) = done;
    const uint64_t generation = ++m_overlayGeneration[index];
    show();
    notifyListeners();
    detach(_runOverlayTimer(done, durationMs), "overlayTimer");
    co_await done;
    if (!life || isDisposed) {
        finished.complete();
        co_return;
    }
    // Only the overlay's current completer takes it down.
    if (generation == m_overlayGeneration[index]) {
        clear();
        notifyListeners();
    }
    finished.complete();
}

void UnifiedGameController::_completeOverlay(OverlayKind kind) {
    std::optional<Completer<void>>& current = _overlayCompleter(kind);
    if (current && !current->isCompleted()) {
        // A copy: the completion must not reach through the field it may replace.
        Completer<void> done = *current;
        done.complete();
    }
}

QCoro::Task<void> UnifiedGameController::showPhaseAnnouncement(GamePhase phase) {
    if (isUnannounced(phase) || announcingPhase == phase) {
        co_return;
    }
    // A named task: the arguments are gone before the wait (g++ 12 destroys temporaries of
    // an awaited call twice).
    QCoro::Task<void> running = _runOverlay(
        OverlayKind::phaseBanner, overlayDurationMs(kPhaseBannerMs),
        [this, phase]() {
            announcingPhase = phase;
            announcingPlayerName = _currentPlayerDisplayName();
        },
        [this]() {
            announcingPhase.reset();
            announcingPlayerName.reset();
        });
    co_await std::move(running);
}

std::optional<std::string> UnifiedGameController::_currentPlayerDisplayName() const {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return std::nullopt;
    }
    // A side of a networked match plays under its player's name, even where this program's
    // computer plays it (the online bot test's viewer): the peer knows it by that name.
    const AIController* ai = config.isNetworked() ? nullptr : aiFor(gameState->currentPlayer);
    if (ai != nullptr) {
        const std::string& name = ai->personality().character.name;
        if (!name.empty()) {
            return name;
        }
    }
    return gameState->getCurrentPlayerState().name;
}

QCoro::Task<void> UnifiedGameController::showZerithShift(bool isSun) {
    // A named task: the arguments are gone before the wait (g++ 12 destroys temporaries of
    // an awaited call twice).
    QCoro::Task<void> running = _runOverlay(
        OverlayKind::zerithShift, overlayDurationMs(kZerithShiftMs), [this, isSun]() { showingZerithShift = isSun; },
        [this]() { showingZerithShift.reset(); });
    co_await std::move(running);
}

QCoro::Task<void> UnifiedGameController::showRelicActivation() {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState || (!gameState->player1.relicCard && !gameState->player2.relicCard)) {
        co_return;
    }
    // A named task: the arguments are gone before the wait (g++ 12 destroys temporaries of
    // an awaited call twice).
    QCoro::Task<void> running = _runOverlay(
        OverlayKind::relicActivation, overlayDurationMs(kRelicActivationMs), [this]() { relicActivationActive = true; },
        [this]() { relicActivationActive = false; });
    co_await std::move(running);
}

QCoro::Task<void> UnifiedGameController::showPreBattleIntro() {
    // A named task: the arguments are gone before the wait (g++ 12 destroys temporaries of
    // an awaited call twice).
    QCoro::Task<void> running = _runOverlay(
        OverlayKind::preBattleIntro, overlayDurationMs(kPreBattleIntroMs), [this]() { showingPreBattleIntro = true; },
        [this]() { showingPreBattleIntro = false; });
    co_await std::move(running);
}

void UnifiedGameController::onAnnouncementComplete() {
    // The banner and the shift are both announcements; the screen's tap ends whichever shows.
    _completeOverlay(OverlayKind::phaseBanner);
    _completeOverlay(OverlayKind::zerithShift);
}

void UnifiedGameController::onPreBattleIntroComplete() { _completeOverlay(OverlayKind::preBattleIntro); }

} // namespace zd
