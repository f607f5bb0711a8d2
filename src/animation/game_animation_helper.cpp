/*
 * Plays card effects through the VfxController and keeps the awaited animations open in the queue
 * while they run. Those coroutines share one path: take a life guard, register a label, await the
 * steps, then pass the outcome to finish, which completes or fails the handle. The guard is tested
 * after the wait because the helper may be gone by then and its members must not be touched.
 * Without a controller the effects are skipped but the pauses still run, so the timing stays the
 * same. Level-up effects are the exception: they are neither registered nor waited for.
 */
#include "animation/game_animation_helper.h"

#include "game/core/models/unit_on_board.h"
#include "utils/error_text.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace zd {

namespace {

// Row first: row 2, column 3 gives "2_3".
std::string cellLabel(const Position& position) {
    return std::to_string(position.row) + "_" + std::to_string(position.col);
}

// A section of the card's raw "vfx_config": none when the card has none, a failure when it is
// there and not a map.
const Json* rawSection(const CardModel& card, const char* key) {
    // A config that is not a map at all counts as having no section, whereas a bad section inside
    // a map throws. The result points into the card's own config, so the card must outlive its
    // use.
    if (!card.vfx_config || !card.vfx_config->is_object()) {
        return nullptr;
    }
    const auto it = card.vfx_config->find(key);
    if (it == card.vfx_config->end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_object()) {
        throw std::runtime_error(std::string("vfx_config: \"") + key + "\" must be a map");
    }
    return &*it;
}

std::string sectionText(const Json& section, const char* key, const std::string& fallback) {
    const auto it = section.find(key);
    if (it == section.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("vfx_config: \"") + key + "\" must be a text");
    }
    return it->get<std::string>();
}

// Absent and null take the fallback; 600.0 is refused, while zero and negative numbers pass.
int64_t sectionWhole(const Json& section, const char* key, int64_t fallback) {
    const auto it = section.find(key);
    if (it == section.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_number_integer()) {
        throw std::runtime_error(std::string("vfx_config: \"") + key + "\" must be a whole number");
    }
    return it->get<int64_t>();
}

// A card without stats and one whose stats name no suit look the same to the caller.
std::optional<std::string> statsSuit(const CardModel& card) { return card.stats ? card.stats->suit : std::nullopt; }

} // namespace

// The callbacks given to the orchestrator and the queue capture this, so the helper has to stay at
// its address while they are in use. They go through log, which looks at onLog on each line, so
// onLog may be set after construction.
GameAnimationHelper::GameAnimationHelper(VfxController* vfxController)
    : vfxController(vfxController), m_orchestrator(std::make_unique<AnimationOrchestrator>(
                                        vfxController, [this](const std::string& line) { log(line); })) {
    m_queue.onLog = [this](const std::string& line) { log(line); };
}

void GameAnimationHelper::log(const std::string& text) const {
    if (onLog) {
        // Lines forwarded from the queue already carry its tag and get this one in front, as in
        // "[GameAnimationHelper] [AnimationQueue] ...".
        onLog("[GameAnimationHelper] " + text);
    }
}

void GameAnimationHelper::play(const std::string& effectId, const Position& target,
                               const std::optional<Position>& source) {
    if (vfxController) {
        vfxController->play(effectId, target, source);
    }
}

void GameAnimationHelper::finish(AnimationQueue::Handle handle, const std::string& what, std::exception_ptr error) {
    // The queue completes leftovers itself once its wait limit is over, so a slow animation can
    // find its handle already closed. An error that arrives that late is not logged.
    if (handle.isCompleted()) {
        return;
    }
    if (error) {
        log(what + " failed: " + describeError(error));
        // The error travels through the handle only and is not rethrown, so whoever awaits the
        // play method sees a normal return.
        handle.completeError(error);
    } else {
        handle.complete();
    }
}

QCoro::Task<void> GameAnimationHelper::summonSteps(CardModelPtr card, Position position) {
    const Json* section = rawSection(*card, "summon");
    if (!section) {
        // With no section of its own the card leaves the choice of effect to the controller, which
        // gets its karma and suit.
        if (vfxController) {
            vfxController->playSummon(position, card->karma, statsSuit(*card));
        }
        co_await m_orchestrator->delayMs(kDefaultSummonMs);
        co_return;
    }
    const std::string effectId = sectionText(*section, "vfx_id", "summon_default");
    // Read before anything is played, so a malformed duration fails the summon without showing its
    // effect.
    const int64_t duration = sectionWhole(*section, "duration_ms", kDefaultSummonMs);
    if (vfxController) {
        VfxPlayRequest request;
        request.effectId = effectId;
        request.target = position;
        request.suit = statsSuit(*card);
        vfxController->playEffect(request);
    }
    co_await m_orchestrator->delayMs(duration);
}

QCoro::Task<void> GameAnimationHelper::playSummonVfx(CardModelPtr card, Position position) {
    const LifeGuard guard = m_life.guard();
    // A QCoro task runs at once up to its first suspension, so the entry is open by the time the
    // call returns and a queue wait started right after it covers this animation.
    auto handle = m_queue.registerAnimation("summon_vfx_" + card->name + "_" + cellLabel(position));
    std::exception_ptr error;
    try {
        co_await summonSteps(card, position);
    } catch (...) {
        error = std::current_exception();
    }
    // finish logs through the helper, so it is skipped when the helper is gone.
    if (guard) {
        finish(handle, "playSummonVfx", error);
    }
}

void GameAnimationHelper::playLevelUpVfx(const UnitPtr& unit) {
    const CardModel& card = *unit->card;
    log("playLevelUpVfx: " + card.name + " at " + unit->position.toString());
    std::string effectId;
    const Json* section = nullptr;
    try {
        section = rawSection(card, "level_up");
        if (section) {
            // A section without "vfx_id" gives the neutral effect whatever the karma. For a white
            // card, {} plays level_up_neutral, while no section at all plays level_up_white.
            effectId = sectionText(*section, "vfx_id", "level_up_neutral");
        }
    } catch (const std::exception& e) {
        // A broken section plays the karma's effect instead.
        log("playLevelUpVfx: " + std::string(e.what()));
        // Null sends a broken section down the same path as a missing one.
        section = nullptr;
    }
    if (!section) {
        effectId = card.karma == "white"   ? "level_up_white"
                   : card.karma == "black" ? "level_up_black"
                                           : "level_up_neutral";
    }
    play(effectId, unit->position);
}

QCoro::Task<void> GameAnimationHelper::deathVfxSteps(CardModelPtr card, Position position) {
    std::string effectId = "death_fade";
    int64_t duration = kDefaultDeathMs;
    if (const Json* section = rawSection(*card, "death")) {
        // Each key falls back on its own: {"duration_ms": 900} plays death_fade and waits 900 ms.
        effectId = sectionText(*section, "vfx_id", effectId);
        duration = sectionWhole(*section, "duration_ms", duration);
    }
    play(effectId, position);
    co_await m_orchestrator->delayMs(duration);
}

QCoro::Task<void> GameAnimationHelper::playDeathVfx(CardModelPtr card, Position position) {
    const LifeGuard guard = m_life.guard();
    auto handle = m_queue.registerAnimation("death_vfx_" + card->name + "_" + cellLabel(position));
    std::exception_ptr error;
    try {
        co_await deathVfxSteps(card, position);
    } catch (...) {
        error = std::current_exception();
    }
    if (guard) {
        finish(handle, "playDeathVfx", error);
    }
}

// Leaves the whole sequence, onComplete included, to the orchestrator, unlike playDeathVfx, which
// plays one effect and pauses. Their label prefixes differ, so both can be told apart when open
// for one unit.
QCoro::Task<void> GameAnimationHelper::playDeathAnimation(std::function<void()> onComplete, UnitPtr unit) {
    const LifeGuard guard = m_life.guard();
    log("playDeathAnimation: " + unit->card->name + " at " + unit->position.toString());
    auto handle = m_queue.registerAnimation("death_" + unit->card->name + "_" + cellLabel(unit->position));
    std::exception_ptr error;
    try {
        co_await m_orchestrator->playDeath(std::move(onComplete), unit);
    } catch (...) {
        error = std::current_exception();
    }
    if (guard) {
        finish(handle, "playDeathAnimation", error);
    }
}

QCoro::Task<void> GameAnimationHelper::playAttackAnimation(UnitPtr attacker, std::optional<std::string> manifest,
                                                           std::function<void()> onImpact, UnitPtr defender) {
    const LifeGuard guard = m_life.guard();
    log("playAttackAnimation: " + attacker->card->name + " → " + defender->card->name +
        " (manifest=" + manifest.value_or("null") + ")");
    // The label names no cell, so two attacks between units of the same names share it; the queue
    // still keeps them as separate entries.
    auto handle = m_queue.registerAnimation("attack_" + attacker->card->name + "_to_" + defender->card->name);
    std::exception_ptr error;
    try {
        co_await m_orchestrator->playAttack(attacker, manifest, std::move(onImpact), defender);
    } catch (...) {
        error = std::current_exception();
    }
    if (guard) {
        finish(handle, "playAttackAnimation", error);
    }
}

// Starts the effects of all items without waiting between them. A malformed section throws out of
// the loop, so later items are not played; in playAttackVfx that also skips the damage effect and
// the final pause, and fails the handle.
void GameAnimationHelper::playEquippedItemEffects(const UnitOnBoard& attacker, const Position& target, bool sunPhase) {
    for (const auto& [slot, item] : attacker.equippedItems) {
        (void)slot;
        if (!item.card) {
            continue;
        }
        const Json* section = rawSection(*item.card, "on_equipped_unit_attacks");
        if (!section) {
            continue;
        }
        const std::string sunId = sectionText(*section, "vfx_id_sun", "");
        std::string effectId;
        // The phase's own effect wins, then "vfx_id", then attack_slash. An item that names only
        // "vfx_id_moon" plays it in the moon phase and attack_slash in the sun phase.
        if (sunPhase && !sunId.empty()) {
            effectId = sunId;
            log("  Using sun phase item VFX: " + effectId);
        } else {
            effectId = sectionText(*section, "vfx_id", "attack_slash");
            const std::string moonId = sectionText(*section, "vfx_id_moon", "");
            if (!sunPhase && !moonId.empty()) {
                effectId = moonId;
                log("  Using moon phase item VFX: " + effectId);
            }
        }
        log("  Playing item attack VFX: " + item.card->name + " -> " + effectId);
        play(effectId, target, attacker.position);
    }
}

// Needs a card with stats, which playAttackVfx checks before calling. In the projectile branch
// nothing is awaited, so the caller goes straight on to the item and damage effects; a melee hit
// delays them by kMeleeHitMs.
QCoro::Task<void> GameAnimationHelper::attackVfxSteps(UnitPtr attacker, Position target) {
    const CardStats& stats = *attacker->card->stats;
    const std::string effectId = stats.effectiveAttackVfxId();
    if (stats.uses_projectile) {
        // The projectile flies on by itself; only the hit below is waited for.
        if (vfxController) {
            vfxController->playProjectile(effectId, attacker->position, target);
        }
    } else {
        play(effectId, target);
        co_await m_orchestrator->delayMs(kMeleeHitMs);
    }
}

QCoro::Task<void> GameAnimationHelper::playAttackVfx(UnitPtr attacker, Position target, bool sunPhase) {
    const LifeGuard guard = m_life.guard();
    // Leaves before registering, so an attacker without stats opens no entry that would need
    // closing.
    if (!attacker->card->stats) {
        co_return;
    }
    const CardStats& stats = *attacker->card->stats;
    const std::string effectId = stats.effectiveAttackVfxId();
    log("playAttackVfx: " + attacker->card->name + " -> " + target.toString() + " (vfx=" + effectId + ", projectile=" +
        (stats.uses_projectile ? "true" : "false") + ", sunPhase=" + (sunPhase ? "true" : "false") + ")");
    auto handle = m_queue.registerAnimation("attack_vfx_" + attacker->card->name + "_" + cellLabel(target));
    std::exception_ptr error;
    try {
        co_await attackVfxSteps(attacker, target);
        // The code below uses members again, so the guard is needed here as well as at the end.
        if (!guard) {
            co_return;
        }
        playEquippedItemEffects(*attacker, target, sunPhase);
        if (vfxController) {
            vfxController->playDamageReceived(target);
        }
        // Keeps the entry open a little after the damage effect has started. A melee attack thus
        // takes kMeleeHitMs plus kAttackSettleMs in pauses, a projectile attack only the latter.
        co_await m_orchestrator->delayMs(kAttackSettleMs);
    } catch (...) {
        error = std::current_exception();
    }
    if (guard) {
        finish(handle, "playAttackVfx", error);
    }
}

} // namespace zd
