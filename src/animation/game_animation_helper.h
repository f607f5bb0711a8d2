#pragma once

#include "game/core/models/position.h"
#include "models/card_model.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class UnitOnBoard;
class VfxController;

// Plays the card animations of a match (summons, attacks, deaths, level-ups) over the
// match's visual effects. The engine builds one per match; the animations themselves come
// with the presentation. Without them every step completes at once, so a headless match
// runs the same: the impact and completion callbacks are still called exactly once.
class GameAnimationHelper {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    explicit GameAnimationHelper(VfxController* vfxController) : vfxController(vfxController) {}
    virtual ~GameAnimationHelper() = default;
    GameAnimationHelper(const GameAnimationHelper&) = delete;
    GameAnimationHelper& operator=(const GameAnimationHelper&) = delete;

    VfxController* vfxController;
    std::function<void(const std::string&)> onLog;

    // Completes when the card's summon animation has been shown.
    virtual QCoro::Task<void> playSummonVfx(CardModelPtr card, Position position) {
        (void)card;
        (void)position;
        co_return;
    }
    // Plays the attacker's animation for the manifest and calls onImpact exactly once, at the
    // moment the hit lands.
    virtual QCoro::Task<void> playAttackAnimation(UnitPtr attacker, std::optional<std::string> manifest,
                                                  std::function<void()> onImpact, UnitPtr defender) {
        (void)attacker;
        (void)manifest;
        (void)defender;
        if (onImpact) {
            onImpact();
        }
        co_return;
    }
    // The attack visual towards a cell, the equipped items' attack visuals and the hit.
    virtual QCoro::Task<void> playAttackVfx(UnitPtr attacker, Position target, bool sunPhase) {
        (void)attacker;
        (void)target;
        (void)sunPhase;
        co_return;
    }
    // The unit's death animation; onComplete when it ends, then the corpse visual.
    virtual QCoro::Task<void> playDeathAnimation(std::function<void()> onComplete, UnitPtr unit) {
        (void)unit;
        if (onComplete) {
            onComplete();
        }
        co_return;
    }
    virtual QCoro::Task<void> playDeathVfx(CardModelPtr card, Position position) {
        (void)card;
        (void)position;
        co_return;
    }
    virtual void playLevelUpVfx(const UnitPtr& unit) { (void)unit; }
};

} // namespace zd
