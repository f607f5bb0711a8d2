#pragma once

#include "animation/animation_orchestrator.h"
#include "animation/animation_queue.h"
#include "game/core/models/position.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class UnitOnBoard;
class VfxController;

// Plays the card animations of a match (summons, attacks, deaths, level-ups) over the match's
// visual effects, each under a labelled entry of its own queue so the turn flow can wait for
// them all. Every wait is scaled by the animation speed and goes through pause, so a headless
// match (time scale 0) runs them instantly. A choreography that fails is logged, its queue entry
// ends with the error and the game goes on: the impact and completion callbacks are still called
// exactly once.
class GameAnimationHelper {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    static constexpr int64_t kDefaultSummonMs = 600;
    static constexpr int64_t kDefaultDeathMs = 500;
    static constexpr int64_t kMeleeHitMs = 300;
    static constexpr int64_t kAttackSettleMs = 200;

    // vfxController may be null: nothing is shown, the waits still run.
    explicit GameAnimationHelper(VfxController* vfxController);
    virtual ~GameAnimationHelper() = default;
    GameAnimationHelper(const GameAnimationHelper&) = delete;
    GameAnimationHelper& operator=(const GameAnimationHelper&) = delete;

    VfxController* vfxController;
    // Lines are tagged "[GameAnimationHelper] "; the queue's and the orchestrator's lines come
    // through here too.
    std::function<void(const std::string&)> onLog;

    AnimationQueue& queue() { return m_queue; }
    AnimationOrchestrator& orchestrator() { return *m_orchestrator; }

    QCoro::Task<void> waitForAllAnimations() { return m_queue.waitForAllAnimations(); }

    // The card's summon effect at the cell and its duration.
    virtual QCoro::Task<void> playSummonVfx(CardModelPtr card, Position position);
    // Plays the attacker's animation for the manifest and calls onImpact exactly once, at the
    // moment the hit lands.
    virtual QCoro::Task<void> playAttackAnimation(UnitPtr attacker, std::optional<std::string> manifest,
                                                  std::function<void()> onImpact, UnitPtr defender);
    // The attack visual towards a cell, the equipped items' attack visuals and the hit.
    virtual QCoro::Task<void> playAttackVfx(UnitPtr attacker, Position target, bool sunPhase);
    // The unit's death animation; onComplete when it ends, then the corpse visual.
    virtual QCoro::Task<void> playDeathAnimation(std::function<void()> onComplete, UnitPtr unit);
    virtual QCoro::Task<void> playDeathVfx(CardModelPtr card, Position position);
    // Starts the level-up effect; nothing waits for it.
    virtual void playLevelUpVfx(const UnitPtr& unit);

protected:
    void log(const std::string& text) const;

private:
    void play(const std::string& effectId, const Position& target,
              const std::optional<Position>& source = std::nullopt);
    void playEquippedItemEffects(const UnitOnBoard& attacker, const Position& target, bool sunPhase);
    QCoro::Task<void> summonSteps(CardModelPtr card, Position position);
    QCoro::Task<void> deathVfxSteps(CardModelPtr card, Position position);
    QCoro::Task<void> attackVfxSteps(UnitPtr attacker, Position target);
    // Ends the entry with the failure (logged), or normally when there was none.
    void finish(AnimationQueue::Handle handle, const std::string& what, std::exception_ptr error);

    AnimationQueue m_queue;
    const std::unique_ptr<AnimationOrchestrator> m_orchestrator;
    Lifetime m_life;
};

} // namespace zd
