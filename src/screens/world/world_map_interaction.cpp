// The people of the world map: loading the current zone's, and their walk every frame.

#include "screens/world/world_map_test_screen_state.h"

#include "platform/asset_bundle.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_map_host.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zd {

namespace {

// The direction a waypoint's "face" turns a person to; none for anything else.
std::optional<QPointF> npcRuntimeFaceDirection(const std::optional<std::string>& face) {
    if (!face) {
        return std::nullopt;
    }
    if (*face == "up") {
        return QPointF(0, -1);
    }
    if (*face == "down") {
        return QPointF(0, 1);
    }
    if (*face == "left") {
        return QPointF(-1, 0);
    }
    if (*face == "right") {
        return QPointF(1, 0);
    }
    return std::nullopt;
}

// Moves by delta in pieces of at most kNpcMaxStep, each tested against the walls.
QPointF npcRuntimeStep(const Zone& zone, QPointF pos, QPointF delta) {
    const double length = std::hypot(delta.x(), delta.y());
    if (!zone.collision) {
        return pos + delta;
    }
    const int pieces = std::max(1, static_cast<int>(std::ceil(length / WorldMapTestScreenState::kNpcMaxStep)));
    const QPointF piece = delta / pieces;
    for (int i = 0; i < pieces; ++i) {
        pos = slideMove(*zone.collision, zone.worldSize, pos, piece);
    }
    return pos;
}

} // namespace

std::string WorldMapTestScreenState::_currentZoneId() const {
    if (_zone) {
        for (const auto& [zone, id] : m_zoneIdOf) {
            if (zone.lock() == _zone) {
                return id;
            }
        }
    }
    if (_zoneIds.empty()) {
        return kFallbackZoneId;
    }
    const auto n = static_cast<int64_t>(_zoneIds.size());
    const std::string& path = _zoneIds[static_cast<size_t>(((_zoneIndex % n) + n) % n)];
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
        name.resize(name.size() - 5);
    }
    return name;
}

QCoro::Task<void> WorldMapTestScreenState::_loadNpcs() {
    const std::shared_ptr<bool> alive = m_alive;
    const uint64_t generation = ++m_npcLoadGeneration;
    const ZonePtr forZone = _zone;
    const std::string zoneId = _currentZoneId();
    const auto reader = readAsset;

    std::vector<std::string> paths;
    try {
        for (const std::string& path : AssetBundle::instance().list(kNpcFolder)) {
            if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0) {
                paths.push_back(path);
            }
        }
    } catch (const std::exception&) {
        // What was listed so far is scanned.
    }
    std::vector<std::shared_ptr<Npc>> people;
    for (const std::string& path : paths) {
        std::optional<std::string> text;
        try {
            text = co_await reader(path);
        } catch (const std::exception&) {
            text.reset();
        }
        if (!*alive) {
            co_return;
        }
        if (!text) {
            continue;
        }
        try {
            Npc npc = Npc::fromJsonText(*text, path);
            if (npc.zone && *npc.zone == zoneId) {
                people.push_back(std::make_shared<Npc>(std::move(npc)));
            }
        } catch (const std::exception&) {
            // A broken person file is skipped without a word.
        }
    }
    // A newer load, or another zone on screen, makes this one stale.
    if (generation != m_npcLoadGeneration || _zone != forZone || !m_host.isShown()) {
        co_return;
    }
    _npcs = std::move(people);
    _applyNpcSchedules();
    _rebuild();
    _afterFrame([this]() { _checkStoryEvents(); });
}

void WorldMapTestScreenState::_tickNpcs(const Zone& zone, double dt) {
    for (const std::shared_ptr<Npc>& person : _npcs) {
        Npc& npc = *person;
        if (npc.talking || npc.pathMode == "static" || npc.path.empty()) {
            continue;
        }
        if (npc.pauseMs > 0) {
            npc.pauseMs -= 1000 * dt;
            if (npc.pauseMs <= 0) {
                npc.emote.reset();
                _advanceNpcWaypoint(npc);
            }
            continue;
        }
        const auto n = static_cast<int64_t>(npc.path.size());
        const Waypoint& target = npc.path[static_cast<size_t>(((npc.waypoint % n) + n) % n)];
        const QPointF delta = target.pos - npc.pos;
        const double dist = std::hypot(delta.x(), delta.y());
        if (dist > 0.001) {
            npc.facing = delta / dist;
        }
        const double step = npc.speed * dt;
        if (dist > step) {
            // A backward step (a negative speed) goes no farther than the distance either.
            npc.pos = npcRuntimeStep(zone, npc.pos, delta / dist * std::max(step, -dist));
            continue;
        }
        npc.pos = target.pos;
        if (const std::optional<QPointF> turn = npcRuntimeFaceDirection(target.face)) {
            npc.facing = *turn;
        }
        npc.emote = target.emote;
        npc.pauseMs = static_cast<double>(target.pauseMs);
        if (npc.pauseMs <= 0) {
            npc.emote.reset();
            _advanceNpcWaypoint(npc);
        }
    }
}

void WorldMapTestScreenState::_advanceNpcWaypoint(Npc& npc) {
    const auto n = static_cast<int64_t>(npc.path.size());
    if (n < 2) {
        return;
    }
    if (npc.pathMode == "pingpong") {
        if (npc.waypoint + npc.dir < 0 || npc.waypoint + npc.dir > n - 1) {
            npc.dir = -npc.dir;
        }
        npc.waypoint += npc.dir;
    } else if (npc.pathMode == "once") {
        if (npc.waypoint < n - 1) {
            npc.waypoint += 1;
        }
    } else {
        npc.waypoint = (((npc.waypoint + 1) % n) + n) % n;
    }
}

void WorldMapTestScreenState::_toast(const std::string& text) {
    if (m_host.isShown()) {
        m_host.showMessage(text, kToastMs);
    }
}

} // namespace zd
