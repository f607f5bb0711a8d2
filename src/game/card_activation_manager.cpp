#include "game/card_activation_manager.h"

#include "game/game_state.h"
#include "platform/log.h"

#include <utility>

namespace zd {

void CardActivationManager::DisplayHandshake::complete() {
    if (completed) {
        return;
    }
    completed = true;
    auto released = std::move(waiters);
    waiters.clear();
    for (auto& waiter : released) {
        waiter.complete(true);
    }
}

CardActivationManager::~CardActivationManager() {
    if (_displayCompleter) {
        _displayCompleter->complete();
    }
}

void CardActivationManager::makeCurrent(CardActivationPtr activation) {
    _currentActivation = std::move(activation);
    _displayCompleter = std::make_shared<DisplayHandshake>();
    // The hook may signal the display at once (a driver that shows nothing): the fresh
    // handshake is in place before it runs.
    if (onActivationStarted) {
        const CardActivationPtr started = _currentActivation;
        onActivationStarted(started);
    }
}

CardActivationPtr CardActivationManager::startActivation(Player player, CardModelPtr card, CardActivationType type,
                                                         CardActivationTargets targets) {
    auto activation = std::make_shared<const CardActivation>(player, std::move(card), type, std::move(targets));
    if (!_currentActivation) {
        makeCurrent(activation);
    } else {
        _pendingQueue.push_back(activation);
    }
    return activation;
}

void CardActivationManager::resolveCurrentActivation() {
    if (!_currentActivation) {
        return;
    }
    const CardActivationPtr resolved = _currentActivation;
    if (onActivationResolved) {
        onActivationResolved(resolved);
    }
    // A hook that reset the manager and started afresh keeps what it started.
    if (_currentActivation == resolved) {
        _currentActivation.reset();
    }
    if (_currentActivation || _pendingQueue.empty()) {
        return;
    }
    CardActivationPtr next = _pendingQueue.front();
    _pendingQueue.pop_front();
    makeCurrent(std::move(next));
}

QCoro::Task<void> CardActivationManager::waitForDisplayComplete() {
    // Only locals after the first suspension: the manager may be gone when the wait ends.
    const std::shared_ptr<DisplayHandshake> handshake = _displayCompleter;
    if (!handshake || handshake->completed) {
        co_return;
    }
    Completer<bool> shown;
    handshake->waiters.push_back(shown);
    // Owned by the wait: a display shown in time calls the time-out off when the wait ends.
    const OneShotTimer timeOut(_displayTimeoutMs, [shown]() mutable { shown.complete(false); });
    const bool inTime = co_await shown;
    if (!inTime) {
        logLine("[CardActivationManager] waitForDisplayComplete timed out after 5s");
    }
}

void CardActivationManager::signalDisplayComplete() {
    if (_displayCompleter) {
        _displayCompleter->complete();
    }
}

void CardActivationManager::reset() {
    _currentActivation.reset();
    _pendingQueue.clear();
    if (_displayCompleter) {
        _displayCompleter->complete();
        _displayCompleter.reset();
    }
}

bool CardActivationManager::isDisplayPending() const { return _displayCompleter && !_displayCompleter->completed; }

std::optional<CardActivationDisplayInfo> CardActivationManager::getDisplayInfo(const GameState& state,
                                                                               Player viewer) const {
    if (!_currentActivation) {
        return std::nullopt;
    }
    const CardActivation& activation = *_currentActivation;
    CardActivationDisplayInfo info;
    info.card = activation.card;
    info.type = activation.type;
    // Only the cell of the other side's summon can be hidden, and only while it lies in fog.
    info.targetVisible = viewer == activation.player || activation.type != CardActivationType::summon ||
                         (activation.targetPosition && state.isVisibleTo(*activation.targetPosition, viewer));
    if (info.targetVisible) {
        info.targetPosition = activation.targetPosition;
    }
    return info;
}

} // namespace zd
