/*
 * Turns the map's progress into a save and back, and folds a run of changes into one write. Each
 * scheduled save restarts the same timer, and the timer ends in saveNow, which copies the progress
 * and starts the write without waiting for it. Both do nothing while the in-memory switch is off.
 * The coroutine that changes the switch looks at a shared alive flag after each wait, because the
 * runtime may be gone by then.
 */
#include "screens/world/world_map_save.h"

#include "platform/async.h"
#include "platform/timer_source.h"

namespace zd {

WorldSaveRuntime::WorldSaveRuntime(WorldProgress& progress, TimerSource& timers)
    : m_progress(progress), m_timers(timers) {}

// A setPersist still waiting holds its own copy of this pointer; it reads false there and returns
// before touching a member.
WorldSaveRuntime::~WorldSaveRuntime() { *m_alive = false; }

void WorldSaveRuntime::scheduleSave() {
    if (!m_persist) {
        return;
    }
    if (!m_saveTimer) {
        m_saveTimer = m_timers.makeTimer(false, [this]() { saveNow(); });
    }
    // Starting a running timer again counts its delay from now.
    m_saveTimer->start(kSaveDelayMs);
}

void WorldSaveRuntime::saveNow() {
    if (!m_persist) {
        return;
    }
    // The text is built inside this call, so the save is this moment's world.
    detach(WorldSaveService::save(collectSave()), "[WorldSave] save");
}

QCoro::Task<void> WorldSaveRuntime::setPersist(bool on) {
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the first wait, so scheduleSave and saveNow obey the new value while the switch
    // is still being written.
    m_persist = on;
    co_await WorldSaveService::setPersist(on);
    if (!*alive) {
        co_return;
    }
    if (on) {
        saveNow();
    } else {
        cancel();
        co_await WorldSaveService::clear();
        if (!*alive) {
            co_return;
        }
    }
    if (onRebuild) {
        onRebuild();
    }
}

WorldSaveData WorldSaveRuntime::collectSave() const {
    WorldSaveData data;
    data.world = m_progress.world;
    data.cards = m_progress.cards;
    data.materials = m_progress.materials;
    data.recipes = m_progress.recipes.entries();
    data.wallet = m_progress.wallet;
    data.activeDeck = m_progress.activeDeck;
    return data;
}

void WorldSaveRuntime::hydrate(const WorldSaveData& data) {
    m_progress.world = data.world;
    m_progress.cards = data.cards;
    // Started empty and refilled, so ids that the save lacks do not stay behind.
    m_progress.materials = InsertionOrderedMap<int64_t>();
    for (const auto& [id, count] : data.materials) {
        m_progress.materials.set(id, count);
    }
    m_progress.recipes = InsertionOrderedSet();
    for (const std::string& recipe : data.recipes) {
        m_progress.recipes.insert(recipe);
    }
    m_progress.wallet = InsertionOrderedMap<double>();
    for (const auto& [currency, amount] : data.wallet) {
        m_progress.wallet.set(currency, amount);
    }
    m_progress.activeDeck = data.activeDeck;
}

void WorldSaveRuntime::cancel() {
    if (m_saveTimer) {
        m_saveTimer->stop();
    }
}

bool WorldSaveRuntime::savePending() const { return m_saveTimer && m_saveTimer->isActive(); }

} // namespace zd
