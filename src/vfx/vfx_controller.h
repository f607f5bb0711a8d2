#pragma once

#include "game/core/models/position.h"
#include "models/json_value.h"
#include "platform/broadcast_stream.h"
#include "platform/lifetime.h"
#include "vfx/vfx_clock.h"
#include "vfx/vfx_instance.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct VfxScreenConfig;

// Runs visual effects: looks an effect up by id in the effect catalogue, keeps a running
// instance of it, announces it, puts each layer's screen-wide effect on the screen stream and
// starts its sound at the layer's delay, and a cleanup every 50 ms ends the instances whose
// running time is over, stopping their sounds. It draws nothing: the renderer over the board
// follows the three streams.
//
// Each match engine builds one (and stops its cleanup when it goes); start-up initialises the
// process-wide one, on which nothing plays. Every wait of a controller is bound to its life, so
// destroying it ends them quietly.
class VfxController {
public:
    static constexpr int kCleanupIntervalMs = 50;
    static constexpr int kSequencePauseMs = 500;
    // How many effect ids a miss lists.
    static constexpr std::size_t kListedOnMiss = 10;

    explicit VfxController(VfxClock& clock = VfxClock::system());
    virtual ~VfxController();
    VfxController(const VfxController&) = delete;
    VfxController& operator=(const VfxController&) = delete;

    // The process-wide controller, made on first use.
    static VfxController& instance();
    // Cleanup timers that run now, over every controller of the process.
    static int runningCleanupCount();

    // Lines are tagged "[VfxController] "; without a callback they are dropped.
    std::function<void(const std::string&)> onLog;

    // Starts the periodic cleanup. Each call starts a timer of its own.
    void initialize();
    // Stops the cleanup (the owner's teardown); the running effects are left as they are.
    void stopCleanup();
    bool isCleanupRunning() const;

    // play(...) builds a request without suit and plays it; every play operation ends in
    // playEffect. Each gives the started instance, or nothing when the effect is not in the
    // catalogue.
    std::optional<VfxInstance> play(const std::string& effectId, const Position& target,
                                    const std::optional<Position>& source = std::nullopt,
                                    const std::optional<std::string>& targetUnitId = std::nullopt);
    virtual std::optional<VfxInstance> playEffect(const VfxPlayRequest& request);
    std::optional<VfxInstance> playDamage(const std::string& effectId, const Position& position,
                                          const std::optional<Position>& sourcePosition = std::nullopt);
    std::optional<VfxInstance> playProjectile(const std::string& effectId, const Position& from, const Position& to);
    // The karma's summon effect at the cell, with the card's suit over it.
    std::optional<VfxInstance> playSummon(const Position& position, const std::string& karma,
                                          const std::optional<std::string>& suit);
    std::optional<VfxInstance> playAbilityCast(const Position& position, const std::string& karma);
    // Sizes "beam" and "projectile" fly from the caster; any other plays at the target alone.
    std::optional<VfxInstance> playAbilityHeal(const Position& target, const Position& caster, const std::string& size);
    std::optional<VfxInstance> playAbilityDamage(const Position& target, const Position& caster);
    std::optional<VfxInstance> playDamageReceived(const Position& position);

    // The cast effect at the caster, 500 ms (not scaled by the animation speed), then the target
    // effect. Each completes once the target effect has started, with the milliseconds the whole
    // takes: 500 plus the target effect's running time.
    virtual QCoro::Task<int> playAbilitySequence(Position caster, std::string karma, std::string effectId,
                                                 Position target);
    // Sizes "beam" and "projectile" as playAbilitySequence with "ability_heal_<size>"; any other
    // size plays the cast, waits and plays the heal at the target, completing with 1000.
    virtual QCoro::Task<int> playHealAbilitySequence(Position caster, std::string size, std::string karma,
                                                     Position target);
    // As playAbilitySequence with the cast and target effects taken from a configuration map
    // ("castEffectId", "targetEffectId" texts, "useProjectile" flag). A value of another type is
    // logged and ends the sequence with 0 before anything plays.
    virtual QCoro::Task<int> playCustomAbilitySequence(Position caster, std::string defaultEffectId, std::string karma,
                                                       Position target, Json config);

    // Every started instance; the id of every instance the cleanup ended; each layer's screen-wide
    // effect as it starts. Delivered on a later event-loop step, in order.
    BroadcastView<VfxInstance> onEffectStarted() const { return m_started.view(); }
    BroadcastView<std::string> onEffectEnded() const { return m_ended.view(); }
    BroadcastView<VfxScreenConfig> onScreenEffect() const { return m_screen.view(); }

    // The running instances, in start order.
    const std::vector<VfxInstance>& runningEffects() const { return m_running; }
    const VfxInstance* runningEffect(const std::string& id) const;
    // Seconds since the instance started, on this controller's clock.
    double elapsed(const VfxInstance& instance) const { return instance.elapsedAt(m_clock.nowUs()); }
    VfxClock& clock() const { return m_clock; }

protected:
    void log(const std::string& text) const;

private:
    void cleanupCompletedEffects();
    QCoro::Task<void> delayedScreenEffect(VfxScreenConfig config, int64_t delayMs);
    QCoro::Task<void> layerSound(std::string instanceId, std::shared_ptr<std::vector<VoiceHandle>> handles,
                                 std::string sfxId, int64_t delayMs);

    VfxClock& m_clock;
    std::vector<VfxInstance> m_running;
    BroadcastStream<VfxInstance> m_started;
    BroadcastStream<std::string> m_ended;
    BroadcastStream<VfxScreenConfig> m_screen;
    int64_t m_counter = 0;
    std::vector<std::unique_ptr<Timer>> m_cleanupTimers;
    Lifetime m_life;
};

} // namespace zd
