/*
 * Runs a card's configured effects as coroutines that start an effect, wait a scaled time and then
 * go on. The public attack and death calls wrap the game's callback so that it runs at most once,
 * hand it to a private steps coroutine, and call it again afterwards in case the steps failed
 * before reaching it. Waits are tied to the orchestrator's lifetime, so a coroutine tests its
 * guard after a wait before it touches members or calls back. Once the orchestrator is gone, the
 * remaining steps and callbacks are dropped.
 */
#include "animation/animation_orchestrator.h"

#include "animation/animation_config.h"
#include "animation/card_animation_config.h"
#include "game/core/models/unit_on_board.h"
#include "platform/async.h"
#include "utils/error_text.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace zd {

namespace {

std::string positionText(const std::optional<Position>& position) { return position ? position->toString() : "null"; }

// Calls the callback the first time only.
std::function<void()> once(std::function<void()> fn) {
    // The flag is shared, so every copy of the returned function counts as the same one. It is set
    // before the call, so a callback that throws is not run a second time.
    auto called = std::make_shared<bool>(false);
    return [fn = std::move(fn), called]() {
        if (*called) {
            return;
        }
        *called = true;
        if (fn) {
            fn();
        }
    };
}

} // namespace

Pause AnimationOrchestrator::delayMs(int64_t ms) {
    const int64_t scaled = AnimationConfig::instance().getScaledDuration(ms);
    if (onWait) {
        onWait(scaled);
    }
    return pause(scaled, m_life.guard());
}

// With speed 600, one cell takes 64 / 600 s = 107 ms and three cells in a line take 9 × 64 / 600 s
// = 960 ms; five would take 2667 ms and are cut to 2000.
int64_t AnimationOrchestrator::travelTimeMs(const Position& from, const Position& to, double speed) {
    const double dRow = std::abs(from.row - to.row);
    const double dCol = std::abs(from.col - to.col);
    // The squared cell distance, as the game's projectiles have always been paced.
    const double ms = (dRow * dRow + dCol * dCol) * kUnitsPerTile / speed * 1000.0;
    // Speed 0 divides by zero: between different cells the result is infinite and gives the
    // longest flight, within one cell it is NaN, which fails the comparison and gives the
    // shortest.
    if (!std::isfinite(ms)) {
        return ms > 0 ? kMaxTravelMs : kMinTravelMs;
    }
    // The inner clamp keeps the value within what llround can return; the outer one applies the
    // flight limits.
    return std::clamp<int64_t>(std::llround(std::clamp(ms, -1e12, 1e12)), kMinTravelMs, kMaxTravelMs);
}

void AnimationOrchestrator::playAt(const std::string& effectId, const std::optional<Position>& target,
                                   const std::optional<Position>& source) {
    if (!vfxController) {
        return;
    }
    // An effect without a cell plays at the origin, as a screen-wide effect would.
    vfxController->play(effectId, target.value_or(Position{}), source);
}

QCoro::Task<void> AnimationOrchestrator::playSocketActivation(CardModelPtr card, std::optional<Position> source,
                                                              std::vector<Position> targets) {
    // Taken before the first wait and kept in the coroutine's own frame, so it can still be asked
    // after the orchestrator has gone.
    const LifeGuard guard = m_life.guard();
    try {
        const CardAnimationConfig config = CardAnimationConfig::fromCard(*card);
        log("playSocketActivation: " + card->name + " (source=" + positionText(source) + ", " +
            std::to_string(targets.size()) + " target(s))");
        if (config.socket) {
            playAt(config.socket->vfx_id, source);
            co_await delayMs(config.socket->duration_ms);
            if (!guard) {
                co_return;
            }
        }
        // Tethers need both ends, so without a source or targets this stage is skipped along with
        // its waits.
        if (config.tether && source && !targets.empty()) {
            for (std::size_t i = 0; i < targets.size(); ++i) {
                playAt(config.tether->vfx_id, targets[i], source);
                // The stagger falls between tethers, not after the last: three targets with a
                // stagger of 100 and a duration of 400 wait 100 + 100 + 400 = 600 ms before
                // scaling.
                if (i + 1 < targets.size() && config.tether->stagger_ms > 0) {
                    co_await delayMs(config.tether->stagger_ms);
                    if (!guard) {
                        co_return;
                    }
                }
            }
            co_await delayMs(config.tether->duration_ms);
            if (!guard) {
                co_return;
            }
        }
        // Nothing waits for the passive effect, so the activation completes as soon as it has been
        // started.
        if (config.passive) {
            if (targets.empty()) {
                playAt(config.passive->vfx_id, source);
            }
            for (const auto& target : targets) {
                playAt(config.passive->vfx_id, target);
            }
        }
        log("playSocketActivation complete: " + card->name);
    } catch (...) {
        if (guard) {
            log("playSocketActivation failed: " + card->name + ": " + describeError(std::current_exception()));
        }
    }
}

QCoro::Task<void> AnimationOrchestrator::projectilePhase(ProjectileAnimation projectile, Position from, Position to) {
    log("  Projectile phase: " + projectile.vfx_id + " from " + from.toString() + " to " + to.toString());
    if (vfxController) {
        vfxController->playProjectile(projectile.vfx_id, from, to);
    }
    // No member is used after this wait; the caller tests its own guard before going on.
    co_await delayMs(travelTimeMs(from, to, projectile.speed));
}

QCoro::Task<void> AnimationOrchestrator::attackSteps(UnitPtr attacker, std::optional<std::string> manifest,
                                                     std::function<void()> apply, UnitPtr target) {
    const LifeGuard guard = m_life.guard();
    const CardAnimationConfig config = CardAnimationConfig::fromCard(*attacker->card);
    log("playAttack: " + attacker->card->name + " → " + target->card->name + " (manifest=" + manifest.value_or("null") +
        ")");
    const AttackAnimation* found = config.getAttackForManifest(manifest);
    // Without an animation for this manifest the hit lands at once, with no wait.
    if (!found) {
        apply();
        co_return;
    }
    const AttackAnimation attack = *found;
    // Without a projectile the effect plays on the target and the hit lands halfway through: a
    // duration of 600 waits 300, applies, then waits 300 more.
    if (!attack.projectile) {
        playAt(attack.vfx_id, target->position);
        co_await delayMs(attack.duration_ms / 2);
        if (!guard) {
            co_return;
        }
        apply();
        co_await delayMs(attack.duration_ms / 2);
        if (!guard) {
            co_return;
        }
    } else {
        // With a projectile the effect plays on the attacker and the flight time alone sets when
        // the hit lands; duration_ms is not used. Both positions are read at launch, so a target
        // that moves during the flight does not change its path.
        playAt(attack.vfx_id, attacker->position);
        co_await projectilePhase(*attack.projectile, attacker->position, target->position);
        if (!guard) {
            co_return;
        }
        apply();
    }
    log("playAttack complete");
}

QCoro::Task<void> AnimationOrchestrator::playAttack(UnitPtr attacker, std::optional<std::string> manifest,
                                                    std::function<void()> apply, UnitPtr target) {
    const LifeGuard guard = m_life.guard();
    // The steps get a copy that shares the flag, so the call at the end does nothing if the hit
    // has already landed.
    auto applyOnce = once(std::move(apply));
    try {
        co_await attackSteps(attacker, manifest, applyOnce, target);
    } catch (...) {
        if (guard) {
            log("playAttack failed: " + describeError(std::current_exception()));
        }
    }
    // A failed animation still lands its hit.
    if (guard) {
        // This can be the first real call, when the steps threw before the hit, so an exception
        // from the callback has to be caught here too.
        try {
            applyOnce();
        } catch (...) {
            log("playAttack failed: " + describeError(std::current_exception()));
        }
    }
}

QCoro::Task<void> AnimationOrchestrator::deathSteps(std::function<void()> remove, UnitPtr unit) {
    const LifeGuard guard = m_life.guard();
    const CardAnimationConfig config = CardAnimationConfig::fromCard(*unit->card);
    log("playDeath: " + unit->card->name + " at " + unit->position.toString());
    if (!config.death) {
        remove();
        co_return;
    }
    const DeathAnimation death = *config.death;
    // Copied before the wait, so the corpse effect appears where the death effect played even if
    // the unit's position changes meanwhile.
    const Position cell = unit->position;
    playAt(death.vfx_id, cell);
    co_await delayMs(death.duration_ms);
    if (!guard) {
        co_return;
    }
    remove();
    // Reached only if remove returned normally; if it throws, the corpse effect is skipped and the
    // caller logs the failure.
    if (death.corpse_vfx_id) {
        playAt(*death.corpse_vfx_id, cell);
    }
    log("playDeath complete");
}

QCoro::Task<void> AnimationOrchestrator::playDeath(std::function<void()> remove, UnitPtr unit) {
    const LifeGuard guard = m_life.guard();
    auto removeOnce = once(std::move(remove));
    try {
        co_await deathSteps(removeOnce, unit);
    } catch (...) {
        if (guard) {
            log("playDeath failed: " + describeError(std::current_exception()));
        }
    }
    // Covers steps that failed before the removal, such as an unreadable configuration, so the
    // unit still leaves the board. After a normal run this call does nothing.
    if (guard) {
        try {
            removeOnce();
        } catch (...) {
            log("playDeath failed: " + describeError(std::current_exception()));
        }
    }
}

} // namespace zd
