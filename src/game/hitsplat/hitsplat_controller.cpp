/*
 * Turns combat and reward happenings into short-lived hitsplat events, kept in the order they were
 * added and capped per unit. The show methods build an event and pass it to addHitsplat, which
 * makes room, records it and starts a timer under the event's id. Timer expiry, replacement and
 * eviction all end in removeHitsplat, so the list, the per-unit counts and the timers change
 * together.
 */
#include "game/hitsplat/hitsplat_controller.h"

#include <algorithm>

namespace zd {

HitsplatController::HitsplatController(TimerSource& timers) : m_timers(timers) {}

void HitsplatController::showDamage(int64_t amount, const Position& position, const std::string& unitId,
                                    const std::optional<std::string>& manifest,
                                    const std::optional<std::string>& sourceInstanceId) {
    // The amount is not tested here, so a zero hit still becomes an event, unlike healing or gold.
    addHitsplat(HitsplatEvent::damage(amount, position, unitId, manifest, sourceInstanceId));
}

void HitsplatController::showRawDamage(int64_t amount, const Position& position, const std::string& unitId,
                                       const std::optional<std::string>& sourceInstanceId) {
    addHitsplat(HitsplatEvent::rawDamage(amount, position, unitId, sourceInstanceId));
}

void HitsplatController::showHealing(int64_t amount, const Position& position, const std::string& unitId,
                                     const std::optional<std::string>& sourceInstanceId) {
    // Zero and negative amounts produce no event.
    if (amount > 0) {
        addHitsplat(HitsplatEvent::healing(amount, position, unitId, sourceInstanceId));
    }
}

void HitsplatController::showBlocked(std::optional<int64_t> amount, const Position& position,
                                     const std::string& unitId) {
    addHitsplat(HitsplatEvent::blocked(amount, position, unitId));
}

void HitsplatController::showGoldGain(int64_t amount, const Position& position, const std::string& unitId) {
    if (amount > 0) {
        addHitsplat(HitsplatEvent::goldGain(amount, position, unitId));
    }
}

void HitsplatController::showGoldSteal(int64_t amount, const Position& position,
                                       const std::optional<std::string>& sourceInstanceId, const std::string& unitId) {
    if (amount > 0) {
        addHitsplat(HitsplatEvent::goldSteal(amount, position, sourceInstanceId, unitId));
    }
}

void HitsplatController::showManaLoss(int64_t amount, const Position& position, const std::string& unitId) {
    if (amount > 0) {
        addHitsplat(HitsplatEvent::manaLoss(amount, position, unitId));
    }
}

void HitsplatController::showExpGain(int64_t amount, const Position& position,
                                     const std::optional<std::string>& sourceInstanceId, const std::string& unitId) {
    if (amount > 0) {
        addHitsplat(HitsplatEvent::expGain(amount, position, sourceInstanceId, unitId));
    }
}

void HitsplatController::showLevelUp(const Position& position, const std::optional<std::string>& sourceInstanceId,
                                     const std::string& unitId) {
    addHitsplat(HitsplatEvent::levelUp(position, sourceInstanceId, unitId));
}

void HitsplatController::addHitsplat(const HitsplatEvent& event) {
    // While hidden, events are dropped rather than queued, so they do not appear later.
    if (!m_shown) {
        return;
    }
    // An event handed in twice replaces its earlier self, whose removal is announced, so the
    // unit's count and the screen stay in step with what shows.
    removeHitsplat(event.id);
    // Counting after the same-id removal lets a repeated event reuse its own slot instead of
    // evicting another. With a cap of 3, a unit already at 3 loses its oldest, drops to 2, and
    // returns to 3 below.
    if (getStackOffset(event.unitId) >= kMaxPerUnit) {
        removeOldestForUnit(event.unitId);
    }
    m_showing.emplace_back(event.id, event);
    ++m_unitCounts[event.unitId];
    m_added.add(event);

    const std::string id = event.id;
    // The callback holds a bare this pointer, so the controller must outlive its pending timers.
    m_timers.start(id, event.style().displayMs, [this](const std::string& due) { removeHitsplat(due); });
}

// An unknown id returns early, leaving counts untouched and announcing nothing.
void HitsplatController::removeHitsplat(const std::string& id) {
    const auto found =
        std::find_if(m_showing.begin(), m_showing.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == m_showing.end()) {
        return;
    }
    // Copied because the erase below destroys the event that owns the string.
    const std::string unitId = found->second.unitId;
    m_showing.erase(found);
    auto count = m_unitCounts.find(unitId);
    if (count != m_unitCounts.end()) {
        if (count->second > 1) {
            --count->second;
        } else {
            // The last splat drops the unit's entry, so the map holds no zero counts.
            m_unitCounts.erase(count);
        }
    }
    // Without this, the timer of a replaced event could remove its successor, which has the same
    // id, too early.
    m_timers.cancel(id);
    m_removed.add(id);
}

int HitsplatController::getStackOffset(const std::string& unitId) const {
    const auto count = m_unitCounts.find(unitId);
    return count != m_unitCounts.end() ? count->second : 0;
}

void HitsplatController::removeOldestForUnit(const std::string& unitId) {
    const HitsplatEvent* oldest = nullptr;
    for (const auto& [id, event] : m_showing) {
        // Strictly earlier only: of equal timestamps the first added stays the oldest.
        if (event.unitId == unitId && (oldest == nullptr || event.timestamp < oldest->timestamp)) {
            oldest = &event;
        }
    }
    if (oldest != nullptr) {
        // The id is copied because removeHitsplat still uses its argument after erasing the event
        // that oldest points to.
        const std::string id = oldest->id;
        removeHitsplat(id);
    }
}

} // namespace zd
