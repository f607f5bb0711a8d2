#pragma once

#include "game/card_activation.h"
#include "platform/async.h"

#include <QCoroTask>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zd {

// The cards being played in one match: the activation on display and, behind it, those waiting
// their turn, first in, first out. The match controller hears through two hooks when an
// activation becomes current and when it is resolved; the computer opponent waits, through
// waitForDisplayComplete, until the screen has shown the activation it started.
//
// States: idle (nothing current, nothing queued) and showing (an activation current, possibly
// more queued). Each activation that becomes current gets a fresh display handshake, so a waiter
// always waits for the activation that was current when it began to wait.
class CardActivationManager {
public:
    // The longest wait for the screen.
    static constexpr int64_t kDisplayTimeoutMs = 5000;

    CardActivationManager() = default;
    // Releases a waiter at once: the display it waits for will never come.
    ~CardActivationManager();
    CardActivationManager(const CardActivationManager&) = delete;
    CardActivationManager& operator=(const CardActivationManager&) = delete;

    // Called, synchronously, when an activation becomes current.
    std::function<void(const CardActivationPtr&)> onActivationStarted;
    // Called, synchronously, with the current activation as it is resolved.
    std::function<void(const CardActivationPtr&)> onActivationResolved;

    // Makes the new activation current when nothing is, else queues it without a callback.
    CardActivationPtr startActivation(Player player, CardModelPtr card, CardActivationType type,
                                      CardActivationTargets targets = {});
    // Ends the current activation and promotes the oldest queued one; nothing when idle.
    void resolveCurrentActivation();
    // Returns once the screen signals that it has shown the current activation, at once when no
    // display is pending, and after the display time-out at the latest (with a log line).
    QCoro::Task<void> waitForDisplayComplete();
    // The screen has shown the current activation; nothing when no display is pending.
    void signalDisplayComplete();
    // Back to idle: drops the current and queued activations and releases any waiter at once.
    // The hooks stay installed.
    void reset();

    // What the viewer is shown of the activation on display; empty when nothing is current.
    std::optional<CardActivationDisplayInfo> getDisplayInfo(const GameState& state, Player viewer) const;

    CardActivationPtr currentActivation() const { return _currentActivation; }
    const std::deque<CardActivationPtr>& pendingQueue() const { return _pendingQueue; }
    // Whether a display handshake is open (made and not yet signalled).
    bool isDisplayPending() const;

    // Tests shorten the real-time wait; the log line keeps its wording.
    void setDisplayTimeoutMs(int64_t ms) { _displayTimeoutMs = ms; }

private:
    // One activation's display handshake. Waiters hold their own completers, so a handshake that
    // is replaced before it is signalled leaves nothing suspended for good: its waiters still end
    // at their time-out.
    struct DisplayHandshake {
        bool completed = false;
        std::vector<Completer<bool>> waiters;

        void complete();
    };

    void makeCurrent(CardActivationPtr activation);

    CardActivationPtr _currentActivation;
    std::deque<CardActivationPtr> _pendingQueue;
    std::shared_ptr<DisplayHandshake> _displayCompleter;
    int64_t _displayTimeoutMs = kDisplayTimeoutMs;
};

} // namespace zd
