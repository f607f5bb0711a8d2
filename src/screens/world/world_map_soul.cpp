// The map's soul attacks: a beat's "soul." effect plays an attack over the map, its hit points and
// graze reward are kept, and the dialogue that asked for it goes on at "soul_win" or "soul_loss".
// A lost attack runs the game over first, which the duels share.

#include "screens/world/world_map_test_screen_state.h"

#include "platform/async.h"
#include "platform/log.h"
#include "screens/world/world_conditions.h"
#include "screens/world/world_map_host.h"
#include "services/soul_attack_library.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace zd {

namespace {

// What is left of the zone's currency after a game over.
constexpr double kSoulGameOverKeep = 0.9;

int64_t soulRuntimeSaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

} // namespace

void WorldMapTestScreenState::_scheduleSoulAttack(const std::string& soulAttackId) {
    // The launcher's layer flag is one flag, not a count: a second layer would let the map walk
    // again under it once the first went, and its resume would overwrite the first dialogue's.
    if (m_soulAttackBusy) {
        logLine("[WorldMap] soul attack already running, ignored: " + soulAttackId);
        return;
    }
    m_soulAttackBusy = true;
    // Taken now, before the beat machine moves past the beat that asked.
    _soulResumeBeats = _beats;
    _soulResumeNpc = _talkingNpc;
    _afterFrame([this, soulAttackId]() { detach(_startSoulAttack(soulAttackId), "[WorldMap] soul attack"); });
}

QCoro::Task<void> WorldMapTestScreenState::_startSoulAttack(std::string soulAttackId) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const SoulAttackDef> def = co_await SoulAttackLibrary::load(soulAttackId);
    if (!*alive) {
        co_return;
    }
    if (!def || !m_host.isShown()) {
        _toast("Unknown soul attack: " + soulAttackId);
        _soulResumeBeats.clear();
        _soulResumeNpc.reset();
        m_soulAttackBusy = false;
        co_return;
    }
    // The line is hidden while the attack plays; the person stays in the conversation.
    _beats.clear();
    _rebuild();
    const SoulAttackResult result = co_await m_host.runSoulAttack(*def, _vitals.hp, _vitals.maxHp);
    if (!*alive) {
        co_return;
    }
    if (!m_host.isShown()) {
        m_soulAttackBusy = false;
        co_return;
    }
    _vitals.hp = std::clamp(result.hp, int64_t{0}, std::max<int64_t>(0, _vitals.maxHp));
    co_await _vitals.save();
    if (!*alive) {
        co_return;
    }
    if (def->graze.rewardVar && result.graze > 0) {
        Json& vars = _world.vars.get();
        if (!vars.is_object()) {
            vars = Json::object();
        }
        const std::string& name = *def->graze.rewardVar;
        const auto found = vars.find(name);
        const int64_t old = found == vars.end() ? 0 : worldVarInteger(&*found);
        vars[name] = soulRuntimeSaturatingAdd(old, result.graze);
    }
    if (result.outcome == SoulOutcome::died) {
        co_await _runGameOver();
        if (!*alive) {
            co_return;
        }
        m_soulAttackBusy = false;
        if (m_host.isShown()) {
            _resumeSoulBeats(false);
        }
        co_return;
    }
    m_soulAttackBusy = false;
    _resumeSoulBeats(true);
}

void WorldMapTestScreenState::_resumeSoulBeats(bool won) {
    StoryBeatList beats = std::exchange(_soulResumeBeats, StoryBeatList());
    std::shared_ptr<Npc> person = std::exchange(_soulResumeNpc, nullptr);
    if (beats.empty()) {
        _rebuild();
        return;
    }
    _beats = std::move(beats);
    _talkingNpc = std::move(person);
    if (_talkingNpc) {
        _talkingNpc->talking = true;
    }
    _goto(won ? "soul_win" : "soul_loss");
    _rebuild();
}

QCoro::Task<void> WorldMapTestScreenState::_runGameOver() {
    const std::shared_ptr<bool> alive = m_alive;
    if (playSpot) {
        playSpot("game_defeat");
    }
    co_await m_host.showGameOver();
    if (!*alive || !m_host.isShown()) {
        co_return;
    }
    if (_zone) {
        const ZonePtr zone = _zone;
        _scene.position = zone->spawn;
        _scene.path.clear();
        _scene.pathTarget.reset();
        if (const double* held = _wallet.find(zone->currencyId); held && *held > 0) {
            _wallet.set(zone->currencyId, *held * kSoulGameOverKeep);
        }
    }
    _vitals.restore();
    co_await _vitals.save();
    if (!*alive) {
        co_return;
    }
    _rebuild();
}

} // namespace zd
