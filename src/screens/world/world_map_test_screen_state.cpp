/*
 * Sets up and tears down the map's state and holds its small helpers: placing the player afresh in
 * a zone, seeding the dust, reading the cycle variable and running work queued for after a frame.
 * The save runtime's rebuild callback leads to _rebuild, which tells a shown page to refresh and
 * then schedules a save. The shared m_alive flag lets code still running after the state's
 * destruction notice it and stop.
 */
#include "screens/world/world_map_test_screen_state.h"

#include "audio/sound_manager.h"
#include "platform/asset_bundle.h"
#include "screens/world/world_map_host.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace zd {

namespace {

QCoro::Task<std::optional<std::string>> hubBundleText(std::string assetPath) {
    co_return AssetBundle::instance().loadString(assetPath);
}

} // namespace

WorldMapTestScreenState::WorldMapTestScreenState(WorldMapHost& host, TimerSource& timers)
    : _saveRuntime(_progress, timers), m_host(host) {
    readAsset = hubBundleText;
    playSpot = [](const std::string& spot) { detach(SoundManager::instance().playSpot(spot), "[WorldMap] sound"); };
    _saveRuntime.onRebuild = [this]() { _rebuild(); };
}

WorldMapTestScreenState::~WorldMapTestScreenState() {
    *m_alive = false;
    // A start still waiting for the catalog resumes, finds the state gone and stops.
    _objectCatalogStored.complete();
}

// A hidden page misses only the signal; the save is scheduled either way.
void WorldMapTestScreenState::_rebuild() {
    if (m_host.isShown()) {
        emit changed();
    }
    _scheduleSave();
}

// _resetPlayer empties the beats but leaves the index as it was, so an index past the end is
// expected here and gives null.
StoryBeatPtr WorldMapTestScreenState::_currentBeat() const {
    if (_beats.empty() || _beatIndex < 0 || _beatIndex >= static_cast<int64_t>(_beats.size())) {
        return nullptr;
    }
    return _beats[static_cast<size_t>(_beatIndex)];
}

void WorldMapTestScreenState::_resetPlayer(const Zone& zone) {
    _scene.position = zone.spawn;
    _scene.path.clear();
    _scene.pathTarget.reset();
    _pendingTarget.reset();
    _nearby.reset();
    _talkingNpc.reset();
    _beats.clear();
    // A story event's conversation dropped here has not ended by itself.
    m_runningEvent.reset();
}

void WorldMapTestScreenState::_seedDust() {
    _dust.clear();
    _dust.reserve(kDustCount);
    for (int i = 0; i < kDustCount; ++i) {
        Dust mote;
        // Positions follow from the index alone, so each seeding gives the same dust: i = 10 lands
        // at (1370 mod 1280, 890 mod 720) = (90, 170).
        mote.position = QPointF(std::fmod(i * 137.0, 1280.0), std::fmod(i * 89.0, 720.0));
        mote.velocity = QPointF(((i % 7) - 3) * 4.0, -6.0 - (i % 5) * 2.0);
        mote.radius = (i % 3) * 0.6 + 0.8;
        _dust.push_back(mote);
    }
}

void WorldMapTestScreenState::_afterFrame(std::function<void()> fn) {
    if (fn) {
        m_afterFrame.push_back(std::move(fn));
    }
}

void WorldMapTestScreenState::_drainAfterFrame() {
    // The queue is moved out first: a callback that queues another would otherwise grow the vector
    // being looped over. Such late additions wait for the next drain.
    std::vector<std::function<void()>> due = std::move(m_afterFrame);
    m_afterFrame.clear();
    const std::shared_ptr<bool> alive = m_alive;
    for (std::function<void()>& fn : due) {
        fn();
        // A callback may close the screen, and the state with it.
        if (!*alive) {
            return;
        }
    }
}

// A missing or non-numeric cycle counts as 1, even a string such as "3".
int64_t WorldMapTestScreenState::_currentCycle() const {
    const Json& vars = _world.vars.get();
    if (!vars.is_object()) {
        return 1;
    }
    const auto found = vars.find("cycle");
    if (found == vars.end()) {
        return 1;
    }
    if (found->is_number_integer()) {
        // An unsigned value above the signed maximum is capped, as the cast alone would turn it
        // negative.
        return found->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(
                                                 found->get<uint64_t>(), std::numeric_limits<int64_t>::max()))
                                           : found->get<int64_t>();
    }
    if (found->is_number_float()) {
        const double value = std::trunc(found->get<double>());
        // Beyond the 64-bit range the nearest limit stands in.
        if (value >= 9.2e18) {
            return std::numeric_limits<int64_t>::max();
        }
        if (value <= -9.2e18) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(value);
    }
    return 1;
}

void WorldMapTestScreenState::rememberZoneId(const ZonePtr& zone, std::string id) {
    // Entries don't keep their zones alive; dropping the dead ones on each add stops the list
    // growing with every zone ever loaded.
    std::erase_if(m_zoneIdOf, [](const auto& entry) { return entry.first.expired(); });
    m_zoneIdOf.emplace_back(zone, std::move(id));
}

} // namespace zd
