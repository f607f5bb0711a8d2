#pragma once

#include "game/core/models/position.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class UnitOnBoard;
class VfxController;
struct ProjectileAnimation;

// Plays a card's configured animation ("vfx_config") through a match's visual effects, waiting
// the configured durations scaled by the animation speed. A configuration that cannot be read or
// a step that fails is logged and never reaches the game: the apply or remove callback is still
// called exactly once, so a broken card file costs its animation, not the hit.
//
// One process-wide current instance: each new match engine replaces it, and the match
// controller's face-up socket activation plays through it.
class AnimationOrchestrator {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // The shortest and longest flight of a projectile.
    static constexpr int64_t kMinTravelMs = 100;
    static constexpr int64_t kMaxTravelMs = 2000;
    static constexpr double kUnitsPerTile = 64.0;

    AnimationOrchestrator(VfxController* vfxController, std::function<void(const std::string&)> log)
        : vfxController(vfxController), m_log(std::move(log)) {}
    AnimationOrchestrator(const AnimationOrchestrator&) = delete;
    AnimationOrchestrator& operator=(const AnimationOrchestrator&) = delete;

    // May be null: nothing is shown, every wait still runs.
    VfxController* vfxController;
    // Told the length of each wait, after scaling, as it begins.
    std::function<void(int64_t)> onWait;

    // Lines are tagged "[AnimationOrchestrator] ".
    void log(const std::string& text) const {
        if (m_log) {
            m_log("[AnimationOrchestrator] " + text);
        }
    }

    // The socket effect at the source, the tethers from the source to each target, the passive.
    QCoro::Task<void> playSocketActivation(CardModelPtr card, std::optional<Position> source,
                                           std::vector<Position> targets);
    // The attacker's animation for the manifest; apply is called when the hit lands.
    QCoro::Task<void> playAttack(UnitPtr attacker, std::optional<std::string> manifest, std::function<void()> apply,
                                 UnitPtr target);
    // The death effect, then remove, then the corpse effect.
    QCoro::Task<void> playDeath(std::function<void()> remove, UnitPtr unit);

    // Waits ms scaled by the animation speed.
    Pause delayMs(int64_t ms);
    // The unscaled flight time of a projectile between two cells.
    static int64_t travelTimeMs(const Position& from, const Position& to, double speed);

    // Null until a match engine has been built; the slot is cleared by the engine that set it.
    static AnimationOrchestrator* current() { return s_current; }
    static void setCurrent(AnimationOrchestrator* orchestrator) { s_current = orchestrator; }

private:
    void playAt(const std::string& effectId, const std::optional<Position>& target,
                const std::optional<Position>& source = std::nullopt);
    QCoro::Task<void> projectilePhase(ProjectileAnimation projectile, Position from, Position to);
    QCoro::Task<void> attackSteps(UnitPtr attacker, std::optional<std::string> manifest, std::function<void()> apply,
                                  UnitPtr target);
    QCoro::Task<void> deathSteps(std::function<void()> remove, UnitPtr unit);

    std::function<void(const std::string&)> m_log;
    // Ends the waits of choreographies still running when the orchestrator goes.
    Lifetime m_life;
    static inline AnimationOrchestrator* s_current = nullptr;
};

} // namespace zd
