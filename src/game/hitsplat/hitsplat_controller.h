#pragma once

#include "game/core/models/position.h"
#include "game/hitsplat/hitsplat_event.h"
#include "game/hitsplat/hitsplat_style.h"
#include "game/hitsplat/removal_timers.h"
#include "platform/broadcast_stream.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// The match's floating combat numbers. The engine reports damage, healing, gold, mana and
// experience through it; it keeps the numbers that are showing (at most five per unit, the
// earliest dropped first), removes each after its look's display time, and announces every
// addition and removal on its two streams, which the board's number layer follows. Its timers
// are its own: a controller that is destroyed leaves none running.
class HitsplatController {
public:
    static constexpr int kMaxPerUnit = 5;

    explicit HitsplatController(TimerSource& timers = TimerSource::real());
    virtual ~HitsplatController() = default;
    HitsplatController(const HitsplatController&) = delete;
    HitsplatController& operator=(const HitsplatController&) = delete;

    // Any amount, 0 included.
    void showDamage(int64_t amount, const Position& position, const std::string& unitId,
                    const std::optional<std::string>& manifest = std::nullopt,
                    const std::optional<std::string>& sourceInstanceId = std::nullopt);
    // Any amount.
    void showRawDamage(int64_t amount, const Position& position, const std::string& unitId,
                       const std::optional<std::string>& sourceInstanceId = std::nullopt);
    // Nothing for an amount below 1.
    void showHealing(int64_t amount, const Position& position, const std::string& unitId,
                     const std::optional<std::string>& sourceInstanceId = std::nullopt);
    // The amount, or the text "BLOCKED" without one.
    void showBlocked(std::optional<int64_t> amount, const Position& position, const std::string& unitId);
    // Each of these four shows nothing for an amount below 1.
    void showGoldGain(int64_t amount, const Position& position, const std::string& unitId);
    void showGoldSteal(int64_t amount, const Position& position, const std::optional<std::string>& sourceInstanceId,
                       const std::string& unitId);
    void showManaLoss(int64_t amount, const Position& position, const std::string& unitId);
    void showExpGain(int64_t amount, const Position& position, const std::optional<std::string>& sourceInstanceId,
                     const std::string& unitId);
    // The text "LEVEL UP!", always.
    void showLevelUp(const Position& position, const std::optional<std::string>& sourceInstanceId,
                     const std::string& unitId);

    // Shows the event: drops the unit's earliest number first when it already shows five, then
    // announces the event and removes it after its look's display time.
    virtual void addHitsplat(const HitsplatEvent& event);
    // Takes a showing number off and announces its id; an id that is not showing does nothing.
    void removeHitsplat(const std::string& id);

    // How many numbers the unit shows (0 for none).
    int getStackOffset(const std::string& unitId) const;
    // The numbers showing, in the order they were added.
    const std::vector<std::pair<std::string, HitsplatEvent>>& showing() const { return m_showing; }
    // The unit ids with numbers showing and their counts.
    const std::map<std::string, int>& unitCounts() const { return m_unitCounts; }
    // How many removal timers run.
    std::size_t pendingTimers() const { return m_timers.size(); }
    // A match nobody watches (a headless run) turns the numbers off: nothing is kept, announced
    // or timed from then on. Nothing of the match reads them, so its course stays the same.
    void setShown(bool shown) { m_shown = shown; }
    bool isShown() const { return m_shown; }

    // Added numbers, and the ids of removed ones.
    BroadcastView<HitsplatEvent> hitsplatStream() const { return m_added.view(); }
    BroadcastView<std::string> removalStream() const { return m_removed.view(); }
    // Alive while the controller is: what outlives it (a board layer) asks before it asks again.
    LifeGuard lifeGuard() const { return m_lifetime.guard(); }

private:
    // Removes the unit's number with the earliest timestamp (the first added among equals).
    void removeOldestForUnit(const std::string& unitId);

    BroadcastStream<HitsplatEvent> m_added;
    BroadcastStream<std::string> m_removed;
    std::vector<std::pair<std::string, HitsplatEvent>> m_showing;
    RemovalTimers m_timers;
    std::map<std::string, int> m_unitCounts;
    Lifetime m_lifetime;
    bool m_shown = true;
};

} // namespace zd
