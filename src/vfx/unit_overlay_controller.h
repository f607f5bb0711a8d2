#pragma once

#include "game/core/models/position.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

enum class UnitOverlayType { buff, status, shield, killStack };

// The buff, status, shield and kill-stack overlays of the units, owned by the match
// controller. The engine asks it to create, update and drop overlays; the screen side draws
// them. Every update here does nothing unless the screen side overrides it.
class UnitOverlayController {
public:
    UnitOverlayController() = default;
    virtual ~UnitOverlayController() = default;
    UnitOverlayController(const UnitOverlayController&) = delete;
    UnitOverlayController& operator=(const UnitOverlayController&) = delete;

    // Removes the overlay of that unit, key and type when present.
    virtual void removeOverlay(const std::string& unitInstanceId, const std::string& key, UnitOverlayType type) = 0;

    // Creates or updates the overlay keyed unit id + "_shield_" + shield id.
    virtual void updateShieldOverlay(int64_t maxValue, const std::string& shieldId, int64_t currentValue,
                                     const std::string& unitId) {
        (void)maxValue;
        (void)shieldId;
        (void)currentValue;
        (void)unitId;
    }
    // Creates or updates the overlay keyed unit id + "_buff_" + buff id.
    virtual void updateBuffOverlay(const std::string& buffId, const std::string& categoryName, int64_t maxStacks,
                                   int64_t stacks, const std::string& unitId,
                                   const std::optional<std::string>& iconId = std::nullopt) {
        (void)buffId;
        (void)categoryName;
        (void)maxStacks;
        (void)stacks;
        (void)unitId;
        (void)iconId;
    }
    // Creates or updates the status overlay keyed unit id + "_status_" + debuff id.
    virtual void updateDebuffOverlay(const std::string& categoryName, const std::string& debuffId, int64_t maxStacks,
                                     int64_t stacks, const std::string& unitId, bool hasDot = false,
                                     const std::optional<std::string>& iconId = std::nullopt) {
        (void)categoryName;
        (void)debuffId;
        (void)maxStacks;
        (void)stacks;
        (void)unitId;
        (void)hasDot;
        (void)iconId;
    }
    // Creates or updates the kill-stack overlay of an item on a unit.
    virtual void updateKillStackOverlay(const std::string& itemId, int64_t maxStacks, int64_t stacks,
                                        const std::string& unitId,
                                        const std::optional<Position>& sourcePosition = std::nullopt) {
        (void)itemId;
        (void)maxStacks;
        (void)stacks;
        (void)unitId;
        (void)sourcePosition;
    }
    virtual void removeKillStackOverlay(const std::string& unitId, const std::string& itemCardId) {
        (void)unitId;
        (void)itemCardId;
    }
    // Removes every overlay of the unit.
    virtual void removeAllForUnit(const std::string& unitId) { (void)unitId; }
    // Rebuilds every overlay from the units on the board and drops stale ones.
    virtual void syncWithGameState() {}
    // The number of overlays shown.
    virtual int64_t overlayCount() const { return 0; }
};

} // namespace zd
