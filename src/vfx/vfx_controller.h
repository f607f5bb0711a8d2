#pragma once

#include "game/core/models/position.h"

#include "models/json_value.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace zd {

// One effect to start: its id, the cell and the effect's own parameters.
struct VfxPlayRequest {
    std::string effectId;
    Position position;
    JsonValue parameters = JsonValue::object();
};

// The match's visual effects: plays an effect by id at a board cell. This is the seam the
// engine plays through; the renderer and the effect database sit behind it. Without them
// every effect only logs, so a headless match runs the same.
class VfxController {
public:
    VfxController() = default;
    virtual ~VfxController() = default;
    VfxController(const VfxController&) = delete;
    VfxController& operator=(const VfxController&) = delete;

    std::function<void(const std::string&)> onLog;

    // Readies the controller for a match.
    virtual void initialize() { m_initialized = true; }
    bool isInitialized() const { return m_initialized; }

    // Whether an effect started.
    virtual bool play(const std::string& effectId, const Position& target,
                      const std::optional<Position>& source = std::nullopt,
                      const std::optional<std::string>& targetUnitId = std::nullopt) {
        (void)source;
        (void)targetUnitId;
        log("no effect database, skipped " + effectId + " at " + target.toString());
        return false;
    }

    // Whether the effect started; an id the effect database lacks only logs.
    virtual bool playEffect(const VfxPlayRequest& request) { return play(request.effectId, request.position); }

    // A hit effect, played like play() from an optional source cell.
    virtual bool playDamage(const std::string& effectId, const Position& position,
                            const std::optional<Position>& sourcePosition = std::nullopt) {
        log("playDamage called: effectId=" + effectId + ", position=" + position.toString());
        const bool started = play(effectId, position, sourcePosition);
        if (!started) {
            log("playDamage failed - no instance created");
        }
        return started;
    }

    // A cast visual at the caster by karma, a short wait, then the effect at the target. Returns
    // the milliseconds the sequence takes; 0 without an effect database.
    virtual QCoro::Task<int> playAbilitySequence(Position casterPosition, std::string karma, std::string effectId,
                                                 Position targetPosition) {
        (void)casterPosition;
        (void)karma;
        play(effectId, targetPosition);
        co_return 0;
    }
    // As playAbilitySequence, with the cast and target effects taken from a configuration map
    // ("castEffectId", "targetEffectId", "useProjectile").
    virtual QCoro::Task<int> playCustomAbilitySequence(Position casterPosition, std::string defaultTargetEffectId,
                                                       std::string karma, Position targetPosition,
                                                       nlohmann::ordered_json configuration);
    // The heal visual of an ability of the given size ("beam", "projectile", ...).
    virtual QCoro::Task<int> playHealAbilitySequence(Position casterPosition, std::string size, std::string karma,
                                                     Position targetPosition) {
        (void)casterPosition;
        (void)karma;
        play("ability_heal_" + size, targetPosition);
        co_return 0;
    }

protected:
    void log(const std::string& text) const {
        if (onLog) {
            onLog("[VfxController] " + text);
        }
    }

private:
    bool m_initialized = false;
};

} // namespace zd
