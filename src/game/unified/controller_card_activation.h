#pragma once

#include "game/card_activation.h"
#include "game/card_activation_manager.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <string>

namespace zd {

// The match controller's side of the card activation queue: the two hooks it installs on its
// game manager's CardActivationManager. The started hook puts the activation on the overlay and,
// for a socket activation or a play made on this machine, resolves it once it has been on display
// long enough; a play of the computer or the remote side stays on display until its own driver
// resolves it. After the display time of every activation it shows, whoever plays it, it tells
// the queue that the activation has been shown, so a computer waiting for that goes on. The
// resolved hook takes the overlay down and lets a local unit card wait for its cell.
class ControllerCardActivation {
public:
    // What the hooks need of the match controller.
    class Host {
    public:
        virtual ~Host() = default;
        virtual CardActivationManager& activationManager() = 0;
        // Shows the played card: in the info panel, or selected in the hand of its own player.
        virtual void selectActivatedCard(const CardActivationPtr& activation) = 0;
        // Whether this machine's person plays the side.
        virtual bool isLocalPlayer(Player player) const = 0;
        virtual bool isNetworked() const = 0;
        // The animation-speed setting; the display lasts that times 3000 ms.
        virtual double animationSpeedMultiplier() const = 0;
        virtual void playSound(const std::string& spot) = 0;
        // Hands a local play to the network peer.
        virtual void sendActivationToPeer(const CardActivation& activation) = 0;
        // Carries out the current activation through the game manager, which resolves it in the
        // queue in turn.
        virtual void resolveActivationThroughGameManager() = 0;
        // A resolved local unit card waits for its cell: computes where it may be placed.
        virtual void beginSummonPlacement(const CardActivation& activation) = 0;
        virtual void notifyListeners() = 0;
    };

    explicit ControllerCardActivation(Host& host);
    // Keeps the overlay's state in the host's own fields, which the screen reads.
    ControllerCardActivation(Host& host, CardActivationPtr& currentActivationField, bool& showActivationOverlayField);
    ~ControllerCardActivation();
    ControllerCardActivation(const ControllerCardActivation&) = delete;
    ControllerCardActivation& operator=(const ControllerCardActivation&) = delete;

private:
    CardActivationPtr _ownCurrentActivation;
    bool _ownShowActivationOverlay = false;

public:
    // The activation the overlay shows, and whether the overlay is up.
    CardActivationPtr& currentActivation;
    bool& showActivationOverlay;

    void handleActivationStarted(const CardActivationPtr& activation);
    void handleActivationResolved(const CardActivationPtr& activation);

    // The display time of one activation: the animation-speed setting times 3000 ms, rounded.
    int64_t activationDisplayDurationMs() const;

private:
    static QCoro::Task<void> resolveAfterDisplay(std::weak_ptr<int> alive, ControllerCardActivation* self,
                                                 CardActivationPtr activation, int64_t displayMs);
    bool isShowing(const CardActivationPtr& activation) const;
    void resolveShown(const CardActivationPtr& activation);

    Host& _host;
    // Expires with the object, so a display pause that outlives it ends quietly.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace zd
