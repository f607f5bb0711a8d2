#pragma once

// The world map's save runtime: asks for a save two seconds after the last change while saving is
// on, writes at once when asked, switches saving on and off, takes one moment's snapshot of the
// map's progress and puts a loaded save back into it. Owned by the world map's state, which holds
// the progress.

#include "game/story/card_collection.h"
#include "game/story/insertion_ordered.h"
#include "platform/timer_source.h"
#include "screens/world/world_save_service.h"
#include "screens/world/world_state.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zd {

// The saved part of the world map's state.
struct WorldProgress {
    WorldState world;
    CardCollection cards;
    InsertionOrderedMap<int64_t> materials;
    InsertionOrderedSet recipes;
    InsertionOrderedMap<double> wallet;
    std::optional<std::string> activeDeck;

    bool operator==(const WorldProgress&) const = default;
};

class WorldSaveRuntime {
public:
    // The quiet time after the last change before the save is written.
    static constexpr int kSaveDelayMs = 2000;

    // progress must outlive the runtime; the save timer comes from timers.
    explicit WorldSaveRuntime(WorldProgress& progress, TimerSource& timers = TimerSource::real());
    ~WorldSaveRuntime();
    WorldSaveRuntime(const WorldSaveRuntime&) = delete;
    WorldSaveRuntime& operator=(const WorldSaveRuntime&) = delete;

    // Whether saving is on; off until the map reads the stored switch.
    bool persist() const { return m_persist; }
    // The stored switch as the map read it on opening; nothing is written.
    void setPersistFlag(bool on) { m_persist = on; }
    // Called after every change the map shows: while saving is on, the save is written two
    // seconds after the last call. Nothing while saving is off.
    void scheduleSave();
    // Starts writing the current progress without waiting for it, when saving is on.
    void saveNow();
    // The settings switch: the flag at once, the stored switch written; on, a save at once; off,
    // the pending save dropped and the stored save removed. Then the map rebuilds.
    QCoro::Task<void> setPersist(bool on);
    // One moment's copy of the whole progress.
    WorldSaveData collectSave() const;
    // The progress becomes the save's.
    void hydrate(const WorldSaveData& data);
    // Drops a pending save (the map's dispose, before its last saveNow).
    void cancel();
    // Whether a save is waiting for its timer.
    bool savePending() const;

    // The map's rebuild, run at the end of setPersist.
    std::function<void()> onRebuild;

private:
    WorldProgress& m_progress;
    TimerSource& m_timers;
    bool m_persist = false;
    std::unique_ptr<Timer> m_saveTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
