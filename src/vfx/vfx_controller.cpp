/*
 * Plays visual effects: it looks up a definition, records a running instance and starts the sounds
 * and screen effects of its layers. The play helpers and the ability sequences only choose an
 * effect and its cells, and all of them end in playEffect, which creates the instance. Instances
 * leave again in a cleanup pass, run by a repeating timer once initialize has been called, which
 * also stops the sounds they hold. The coroutines take a life guard before they first wait and
 * test it before touching the controller again, as it may be gone by then.
 */
#include "vfx/vfx_controller.h"

#include "audio/audio_controller.h"
#include "audio/sound_manager.h"
#include "platform/async.h"
#include "vfx/vfx_database.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// The active cleanup timers of all controllers together: raised in initialize, lowered in
// stopCleanup.
int g_runningCleanups = 0;

// Rounds to the nearest millisecond instead of cutting off: 0.1234 s gives 123.
int64_t roundedMs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1000.0)); }

// The running time of a sequence whose target effect is definition: the pause before it and
// the effect's own length.
int sequenceTotal(const VfxDefinition& definition) {
    // An effect of 0.8 s gives 800 plus the pause. The cast effect's own length does not count.
    return static_cast<int>(roundedMs(definition.calculatedDuration())) + VfxController::kSequencePauseMs;
}

// A text entry of the configuration map: absent (or null) gives nothing; another type is refused.
bool readText(const Json& config, const char* key, std::optional<std::string>& out, std::string& error) {
    // An absent entry returns true with out untouched, so the caller's empty optional goes on
    // meaning "not given". False is kept for a wrong type, with the reason in error.
    const auto found = config.find(key);
    if (found == config.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        error = std::string("\"") + key + "\" must be text, not " + found->type_name();
        return false;
    }
    out = found->get<std::string>();
    return true;
}

} // namespace

VfxController::VfxController(VfxClock& clock) : m_clock(clock) {}

// Also keeps the shared count right when a controller goes away with its cleanup still running.
VfxController::~VfxController() { stopCleanup(); }

VfxController& VfxController::instance() {
    // Never destroyed: its cleanup timer would otherwise be stopped after the event loop is gone.
    static VfxController* const controller = new VfxController();
    return *controller;
}

int VfxController::runningCleanupCount() { return g_runningCleanups; }

void VfxController::log(const std::string& text) const {
    if (onLog) {
        onLog("[VfxController] " + text);
    }
}

void VfxController::initialize() {
    // The callback holds a bare this, so the timer is kept in a member and does not outlive the
    // controller.
    auto timer = m_clock.makeTimer(true, [this]() { cleanupCompletedEffects(); });
    timer->start(kCleanupIntervalMs);
    ++g_runningCleanups;
    // Each call adds another timer and raises the count again; stopCleanup ends them all together.
    m_cleanupTimers.push_back(std::move(timer));
}

void VfxController::stopCleanup() {
    for (const auto& timer : m_cleanupTimers) {
        // Only a timer that still runs is counted down, so that one already stopped does not lower
        // the count.
        if (timer->isActive()) {
            timer->stop();
            --g_runningCleanups;
        }
    }
    m_cleanupTimers.clear();
}

bool VfxController::isCleanupRunning() const {
    return std::any_of(m_cleanupTimers.begin(), m_cleanupTimers.end(),
                       [](const auto& timer) { return timer->isActive(); });
}

const VfxInstance* VfxController::runningEffect(const std::string& id) const {
    // The pointer returned leads into the running list and must not be kept past a change to that
    // list.
    const auto found =
        std::find_if(m_running.begin(), m_running.end(), [&id](const VfxInstance& entry) { return entry.id == id; });
    return found == m_running.end() ? nullptr : &*found;
}

// Leaves the suit unset; a caller that has one fills in a request itself, as playSummon does.
std::optional<VfxInstance> VfxController::play(const std::string& effectId, const Position& target,
                                               const std::optional<Position>& source,
                                               const std::optional<std::string>& targetUnitId) {
    VfxPlayRequest request;
    request.effectId = effectId;
    request.source = source;
    request.target = target;
    request.targetUnitId = targetUnitId;
    return playEffect(request);
}

std::optional<VfxInstance> VfxController::playEffect(const VfxPlayRequest& request) {
    const VfxDatabase& catalogue = VfxDatabase::instance();
    log("playEffect: request.effectId=" + request.effectId +
        ", dbInitialized=" + (catalogue.isInitialized() ? "true" : "false"));
    auto definition = catalogue.getVfx(request.effectId);
    if (!definition) {
        log("VFX not found: " + request.effectId);
        // A miss creates no instance and announces nothing. The log names the first kListedOnMiss
        // ids of the catalogue to help find a misspelt one.
        std::string available;
        const auto& all = catalogue.allVfx();
        for (std::size_t i = 0; i < all.size() && i < kListedOnMiss; ++i) {
            available += (i > 0 ? ", " : "") + all[i]->id;
        }
        log("Available VFX: " + available + "...");
        return std::nullopt;
    }

    VfxInstance instance;
    // The number goes up with each started effect, so two runs of the same effect have different
    // ids and can be ended separately.
    instance.id = "vfx_" + std::to_string(m_counter++);
    instance.definition = definition;
    instance.startTimeUs = m_clock.nowUs();
    instance.source = request.source;
    instance.target = request.target;
    instance.targetUnitId = request.targetUnitId;
    instance.suit = request.suit;
    // Stored before any sound is started, because layerSound looks the id up in this list to
    // decide whether the effect still runs. The stored, announced and returned copies share one
    // list of sound handles through their shared pointer.
    m_running.push_back(instance);
    m_started.add(instance);

    for (const VfxLayer& layer : definition->layers) {
        // A zero or negative delay counts as none; 0.25 s becomes 250 ms.
        const int64_t delayMs = layer.delay > 0 ? roundedMs(layer.delay) : 0;
        if (layer.screen) {
            if (layer.delay > 0) {
                // Runs on by itself, so playEffect returns without waiting for the layer's delay.
                detach(delayedScreenEffect(*layer.screen, delayMs), "vfx screen effect");
            } else {
                m_screen.add(*layer.screen);
            }
        }
        // Tested apart from the screen part, since one layer may carry both. An empty sound id
        // counts as no sound.
        if (layer.sfx_id && !layer.sfx_id->empty()) {
            detach(layerSound(instance.id, instance.sfxHandles, *layer.sfx_id, layer.delay > 0 ? delayMs : 0),
                   "vfx sound");
        }
    }

    log("Playing VFX: " + request.effectId + " (" + instance.id + ")");
    return instance;
}

// The configuration is taken by value, because the layer it came from may be gone while this
// coroutine is suspended.
QCoro::Task<void> VfxController::delayedScreenEffect(VfxScreenConfig config, int64_t delayMs) {
    const LifeGuard alive = m_life.guard();
    QCoro::Task<void> delay = m_clock.wait(delayMs, alive);
    co_await delay;
    if (!alive) {
        co_return;
    }
    m_screen.add(config);
}

// Starts a layer's sound after its delay and hands the voice to the running effect, so that the
// cleanup can stop it. The id and the shared handle list are passed instead of a reference to the
// instance, which may be erased during either wait.
QCoro::Task<void> VfxController::layerSound(std::string instanceId, std::shared_ptr<std::vector<VoiceHandle>> handles,
                                            std::string sfxId, int64_t delayMs) {
    const LifeGuard alive = m_life.guard();
    if (delayMs > 0) {
        QCoro::Task<void> delay = m_clock.wait(delayMs, alive);
        co_await delay;
        if (!alive) {
            co_return;
        }
    }
    QCoro::Task<std::optional<VoiceHandle>> started = SoundManager::instance().playSfx(sfxId);
    const std::optional<VoiceHandle> handle = co_await started;
    // No handle means there is no voice to keep or to stop.
    if (!handle) {
        co_return;
    }
    // The guard is tested first: runningEffect reads the controller's own list and must not be
    // called once the controller is gone.
    if (alive && runningEffect(instanceId) != nullptr) {
        handles->push_back(*handle);
        co_return;
    }
    // The effect has ended (or its controller is gone) before the sound came: a one-shot sound
    // plays out, but nothing would ever stop a looping one.
    const auto sound = VfxDatabase::instance().getSfx(sfxId);
    // Only the shared catalogue and audio controller are used from here on, so this works without
    // the controller too. A sound the catalogue does not know is treated as a one-shot.
    if (sound && sound->loop) {
        QCoro::Task<void> stop = AudioController::instance().stopHandle(*handle);
        co_await stop;
    }
}

void VfxController::cleanupCompletedEffects() {
    const int64_t now = m_clock.nowUs();
    // Ids are gathered first, so the running list is not changed while it is being walked.
    std::vector<std::string> ended;
    for (const VfxInstance& instance : m_running) {
        // An effect goes in the first pass at or after its full length, so it can stay listed a
        // little longer than it lasts; one of length 0 goes in the next pass.
        if (instance.elapsedAt(now) >= instance.definition->calculatedDuration()) {
            ended.push_back(instance.id);
        }
    }
    for (const std::string& id : ended) {
        const auto found = std::find_if(m_running.begin(), m_running.end(),
                                        [&id](const VfxInstance& entry) { return entry.id == id; });
        // Looked up afresh for each id, because each erase changes the list; an id that is already
        // gone is skipped.
        if (found == m_running.end()) {
            continue;
        }
        // Holds on to the handle list, which would otherwise be out of reach once the entry is
        // erased.
        const std::shared_ptr<std::vector<VoiceHandle>> handles = found->sfxHandles;
        m_running.erase(found);
        for (const VoiceHandle handle : *handles) {
            detach(AudioController::instance().stopHandle(handle), "vfx sound stop");
        }
        // Empties the list for every copy of the instance, so none keeps handles of voices already
        // told to stop.
        handles->clear();
        // Announced after the erase, so the effect is no longer listed as running when its end is
        // reported.
        m_ended.add(id);
    }
}

std::optional<VfxInstance> VfxController::playDamage(const std::string& effectId, const Position& position,
                                                     const std::optional<Position>& sourcePosition) {
    log("playDamage called: effectId=" + effectId + ", position=" + position.toString());
    auto instance = play(effectId, position, sourcePosition);
    if (!instance) {
        log("playDamage failed - no instance created");
    }
    return instance;
}

std::optional<VfxInstance> VfxController::playProjectile(const std::string& effectId, const Position& from,
                                                         const Position& to) {
    // play takes the target first, so the two cells change places here.
    return play(effectId, to, from);
}

std::optional<VfxInstance> VfxController::playSummon(const Position& position, const std::string& karma,
                                                     const std::optional<std::string>& suit) {
    // The catalogue picks the effect for the karma; when it has none, nothing is played and the
    // result is empty.
    const auto definition = VfxDatabase::instance().getSummonEffect(karma);
    if (!definition) {
        return std::nullopt;
    }
    VfxPlayRequest request;
    request.effectId = definition->id;
    request.target = position;
    request.suit = suit;
    return playEffect(request);
}

std::optional<VfxInstance> VfxController::playAbilityCast(const Position& position, const std::string& karma) {
    const auto definition = VfxDatabase::instance().getAbilityCastEffect(karma);
    if (!definition) {
        return std::nullopt;
    }
    return play(definition->id, position);
}

std::optional<VfxInstance> VfxController::playAbilityHeal(const Position& target, const Position& caster,
                                                          const std::string& size) {
    const auto definition = VfxDatabase::instance().getHealEffect(size);
    if (!definition) {
        return std::nullopt;
    }
    // Only these two sizes travel from the caster, so only they are given a source cell; for any
    // other size the caster is ignored.
    if (size == "beam" || size == "projectile") {
        return play(definition->id, target, caster);
    }
    return play(definition->id, target);
}

std::optional<VfxInstance> VfxController::playAbilityDamage(const Position& target, const Position& caster) {
    (void)caster;
    // The damage effect appears on the target cell alone, with no source, wherever the caster
    // stands.
    const auto definition = VfxDatabase::instance().getDamageEffect();
    if (!definition) {
        return std::nullopt;
    }
    return play(definition->id, target);
}

std::optional<VfxInstance> VfxController::playDamageReceived(const Position& position) {
    return play("damage_received", position);
}

QCoro::Task<int> VfxController::playAbilitySequence(Position caster, std::string karma, std::string effectId,
                                                    Position target) {
    const LifeGuard alive = m_life.guard();
    log("playAbilitySequence: caster=" + caster.toString() + ", target=" + target.toString() + ", karma=" + karma +
        ", effect=" + effectId);
    // The result is not looked at: a karma without a cast effect still gets the pause and then the
    // target effect.
    playAbilityCast(caster, karma);
    QCoro::Task<void> pauseBeforeTarget = m_clock.wait(kSequencePauseMs, alive);
    co_await pauseBeforeTarget;
    // Past this point the log and play use members, so a controller that has gone ends the
    // sequence with the pause as its total.
    if (!alive) {
        co_return kSequencePauseMs;
    }
    const auto definition = VfxDatabase::instance().getVfx(effectId);
    if (!definition) {
        log("Warning: Target effect not found: " + effectId);
        co_return kSequencePauseMs;
    }
    // A source is given only when the effect needs one and the cells differ; a unit casting on its
    // own cell gets the effect without a path.
    if (definition->requires_source && !(caster == target)) {
        play(effectId, target, caster);
    } else {
        play(effectId, target);
    }
    co_return sequenceTotal(*definition);
}

QCoro::Task<int> VfxController::playHealAbilitySequence(Position caster, std::string size, std::string karma,
                                                        Position target) {
    // These sizes become "ability_heal_beam" or "ability_heal_projectile" and run as an ordinary
    // sequence. That sequence has its own guard, and nothing of this object is read after it
    // returns.
    if (size == "beam" || size == "projectile") {
        QCoro::Task<int> sequence = playAbilitySequence(caster, karma, "ability_heal_" + size, target);
        const int total = co_await sequence;
        co_return total;
    }
    const LifeGuard alive = m_life.guard();
    log("playHealAbilitySequence: caster=" + caster.toString() + ", target=" + target.toString() + ", karma=" + karma +
        ", size=" + size);
    playAbilityCast(caster, karma);
    QCoro::Task<void> pauseBeforeHeal = m_clock.wait(kSequencePauseMs, alive);
    co_await pauseBeforeHeal;
    if (!alive) {
        co_return 2 * kSequencePauseMs;
    }
    playAbilityHeal(target, caster, size);
    // A fixed total of two pauses, whatever the length of the heal effect and even if none was
    // found.
    co_return 2 * kSequencePauseMs;
}

QCoro::Task<int> VfxController::playCustomAbilitySequence(Position caster, std::string defaultEffectId,
                                                          std::string karma, Position target, Json config) {
    const LifeGuard alive = m_life.guard();
    log("playCustomAbilitySequence: caster=" + caster.toString() + ", target=" + target.toString() +
        ", config=" + config.dump());
    std::optional<std::string> castEffectId;
    std::optional<std::string> targetEffectId;
    bool useProjectile = false;
    std::string error;
    // A null configuration is accepted and means no overrides, just like an empty map.
    bool valid = config.is_object() || config.is_null();
    if (!valid) {
        error = std::string("the configuration must be a map, not ") + config.type_name();
    } else if (config.is_object()) {
        // Stops at the first bad entry, so error describes that one.
        valid = readText(config, "castEffectId", castEffectId, error) &&
                readText(config, "targetEffectId", targetEffectId, error);
        if (valid) {
            const auto flag = config.find("useProjectile");
            if (flag != config.end() && !flag->is_null()) {
                if (flag->is_boolean()) {
                    useProjectile = flag->get<bool>();
                } else {
                    error = std::string("\"useProjectile\" must be a flag, not ") + flag->type_name();
                    valid = false;
                }
            }
        }
    }
    // Checked before anything is played: a bad configuration gives no cast effect, no wait and a
    // total of 0.
    if (!valid) {
        log("playCustomAbilitySequence: bad config, nothing played: " + error);
        co_return 0;
    }

    const VfxDatabase& catalogue = VfxDatabase::instance();
    // A cast id the catalogue does not know is treated like a missing one, and the karma's cast
    // effect plays instead.
    const auto castDefinition = castEffectId ? catalogue.getVfx(*castEffectId) : nullptr;
    if (castDefinition) {
        play(castDefinition->id, caster);
    } else {
        playAbilityCast(caster, karma);
    }
    QCoro::Task<void> pauseBeforeTarget = m_clock.wait(kSequencePauseMs, alive);
    co_await pauseBeforeTarget;
    if (!alive) {
        co_return kSequencePauseMs;
    }
    const std::string effectId = targetEffectId.value_or(defaultEffectId);
    const auto definition = VfxDatabase::instance().getVfx(effectId);
    // When the chosen id is unknown, the general damage effect stands in on the target cell.
    if (!definition) {
        log("Warning: Custom effect not found: " + effectId + ", using default");
        playAbilityDamage(target, caster);
        // A fixed total: the pause and about the length of the small burst that stands in.
        co_return kSequencePauseMs + 400;
    }
    // The flag adds a source even to an effect that does not ask for one, but a caster targeting
    // its own cell still gets none.
    if ((definition->requires_source || useProjectile) && !(caster == target)) {
        play(effectId, target, caster);
    } else {
        play(effectId, target);
    }
    co_return sequenceTotal(*definition);
}

} // namespace zd
