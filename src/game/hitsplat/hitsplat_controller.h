#pragma once

#include "game/core/models/position.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

enum class HitsplatType { damage, rawDamage, healing, blocked, manaLoss, expGain, goldGain, goldSteal, levelUp };

// One floating number over a unit.
struct HitsplatEvent {
    HitsplatType type = HitsplatType::damage;
    int64_t value = 0;
    std::optional<std::string> manifest;
    Position position;
    std::optional<std::string> sourceInstanceId;
    std::string unitId;
    std::optional<std::string> text;

    static HitsplatEvent make(HitsplatType type, int64_t value, const Position& position,
                              std::optional<std::string> sourceInstanceId, std::string unitId) {
        HitsplatEvent event;
        event.type = type;
        event.value = value;
        event.position = position;
        event.sourceInstanceId = std::move(sourceInstanceId);
        event.unitId = std::move(unitId);
        return event;
    }
    static HitsplatEvent damage(int64_t value, std::optional<std::string> manifest, const Position& position,
                                std::optional<std::string> sourceInstanceId, std::string unitId) {
        HitsplatEvent event =
            make(HitsplatType::damage, value, position, std::move(sourceInstanceId), std::move(unitId));
        event.manifest = std::move(manifest);
        return event;
    }
    static HitsplatEvent rawDamage(int64_t amount, const Position& position,
                                   std::optional<std::string> sourceInstanceId, std::string unitId) {
        return make(HitsplatType::rawDamage, amount, position, std::move(sourceInstanceId), std::move(unitId));
    }
    static HitsplatEvent healing(int64_t amount, const Position& position, std::optional<std::string> sourceInstanceId,
                                 std::string unitId) {
        return make(HitsplatType::healing, amount, position, std::move(sourceInstanceId), std::move(unitId));
    }
};

// The match's floating combat numbers. The engine hands it events; the screen shows them.
// It keeps the events it was given, in order, until the screen takes them.
class HitsplatController {
public:
    HitsplatController() = default;
    virtual ~HitsplatController() = default;
    HitsplatController(const HitsplatController&) = delete;
    HitsplatController& operator=(const HitsplatController&) = delete;

    virtual void addHitsplat(const HitsplatEvent& event) { m_events.push_back(event); }
    const std::vector<HitsplatEvent>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }

    void showDamage(int64_t amount, const Position& position, const std::string& targetId,
                    const std::optional<std::string>& manifest = std::nullopt,
                    const std::optional<std::string>& sourceInstanceId = std::nullopt) {
        addHitsplat(HitsplatEvent::damage(amount, manifest, position, sourceInstanceId, targetId));
    }
    void showRawDamage(int64_t amount, const Position& position, const std::string& unitId,
                       const std::optional<std::string>& sourceInstanceId = std::nullopt) {
        addHitsplat(HitsplatEvent::rawDamage(amount, position, sourceInstanceId, unitId));
    }
    // The amount, or the text "BLOCKED" without one.
    void showBlocked(std::optional<int64_t> amount, const Position& position, const std::string& unitId) {
        HitsplatEvent event =
            HitsplatEvent::make(HitsplatType::blocked, amount.value_or(0), position, std::nullopt, unitId);
        if (!amount) {
            event.text = "BLOCKED";
        }
        addHitsplat(event);
    }
    // Nothing for an amount below 1.
    void showManaLoss(int64_t amount, const Position& position, const std::string& unitId) {
        if (amount > 0) {
            addHitsplat(HitsplatEvent::make(HitsplatType::manaLoss, amount, position, std::nullopt, unitId));
        }
    }
    // Nothing for an amount below 1.
    void showExpGain(int64_t amount, const Position& position, const std::optional<std::string>& sourceId,
                     const std::string& unitId) {
        if (amount > 0) {
            addHitsplat(HitsplatEvent::make(HitsplatType::expGain, amount, position, sourceId, unitId));
        }
    }
    // Nothing for an amount below 1.
    void showGoldGain(int64_t amount, const Position& position, const std::string& unitId) {
        if (amount > 0) {
            addHitsplat(HitsplatEvent::make(HitsplatType::goldGain, amount, position, std::nullopt, unitId));
        }
    }
    // Nothing for an amount below 1.
    void showGoldSteal(int64_t amount, const Position& position, const std::optional<std::string>& sourceId,
                       const std::string& unitId) {
        if (amount > 0) {
            addHitsplat(HitsplatEvent::make(HitsplatType::goldSteal, amount, position, sourceId, unitId));
        }
    }
    // The text "LEVEL UP!".
    void showLevelUp(const Position& position, const std::optional<std::string>& sourceId, const std::string& unitId) {
        HitsplatEvent event = HitsplatEvent::make(HitsplatType::levelUp, 0, position, sourceId, unitId);
        event.text = "LEVEL UP!";
        addHitsplat(event);
    }
    // Nothing for an amount below 1.
    void showHealing(int64_t amount, const Position& position, const std::string& unitId,
                     const std::optional<std::string>& sourceInstanceId = std::nullopt) {
        if (amount > 0) {
            addHitsplat(HitsplatEvent::healing(amount, position, sourceInstanceId, unitId));
        }
    }

private:
    std::vector<HitsplatEvent> m_events;
};

} // namespace zd
