#include "game/unified/controller_card_activation.h"

#include "platform/async.h"

#include <cmath>
#include <utility>

namespace zd {

ControllerCardActivation::ControllerCardActivation(Host& host)
    : currentActivation(_ownCurrentActivation), showActivationOverlay(_ownShowActivationOverlay), _host(host) {}

ControllerCardActivation::ControllerCardActivation(Host& host, CardActivationPtr& currentActivationField,
                                                   bool& showActivationOverlayField)
    : currentActivation(currentActivationField), showActivationOverlay(showActivationOverlayField), _host(host) {}

ControllerCardActivation::~ControllerCardActivation() = default;

int64_t ControllerCardActivation::activationDisplayDurationMs() const {
    return static_cast<int64_t>(std::llround(_host.animationSpeedMultiplier() * 3000.0));
}

bool ControllerCardActivation::isShowing(const CardActivationPtr& activation) const {
    return showActivationOverlay && currentActivation == activation;
}

void ControllerCardActivation::handleActivationStarted(const CardActivationPtr& activation) {
    if (!activation) {
        return;
    }
    _host.selectActivatedCard(activation);
    currentActivation = activation;
    showActivationOverlay = true;

    if (activation->type == CardActivationType::socket) {
        // A socket card turned face up is only announced; nothing is sent or played for it.
        _host.notifyListeners();
        detach(resolveAfterDisplay(_alive, this, activation, activationDisplayDurationMs()),
               "ControllerCardActivation");
        return;
    }

    const bool local = _host.isLocalPlayer(activation->player);
    if (!_host.isNetworked() || local) {
        _host.playSound("card_play");
    }
    if (local && _host.isNetworked()) {
        _host.sendActivationToPeer(*activation);
    }
    _host.notifyListeners();
    // Another side's play is only shown: the pause ends its display, and its driver resolves it.
    detach(resolveAfterDisplay(_alive, this, activation, activationDisplayDurationMs()), "ControllerCardActivation");
}

void ControllerCardActivation::handleActivationResolved(const CardActivationPtr& activation) {
    showActivationOverlay = false;
    currentActivation.reset();
    if (activation && activation->card && activation->card->isUnit() && _host.isLocalPlayer(activation->player)) {
        _host.beginSummonPlacement(*activation);
    }
    _host.notifyListeners();
}

QCoro::Task<void> ControllerCardActivation::resolveAfterDisplay(std::weak_ptr<int> alive,
                                                                ControllerCardActivation* self,
                                                                CardActivationPtr activation, int64_t displayMs) {
    co_await pause(displayMs);
    if (alive.expired()) {
        co_return;
    }
    self->resolveShown(activation);
}

void ControllerCardActivation::resolveShown(const CardActivationPtr& activation) {
    // The activation has been on display for its time; whoever waits for that goes on. A
    // handshake of a later activation is left alone.
    if (_host.activationManager().currentActivation() == activation) {
        _host.activationManager().signalDisplayComplete();
    }
    // Resolved or replaced meanwhile: never resolve twice.
    if (!isShowing(activation)) {
        return;
    }
    if (activation->type != CardActivationType::socket && !_host.isLocalPlayer(activation->player)) {
        return;
    }
    if (activation->type != CardActivationType::socket) {
        _host.resolveActivationThroughGameManager();
        return;
    }
    _host.activationManager().resolveCurrentActivation();
    // The resolution may already have put the next queued activation on the overlay; only this
    // activation's display is taken down.
    if (currentActivation == activation) {
        showActivationOverlay = false;
        currentActivation.reset();
        _host.notifyListeners();
    }
}

} // namespace zd
