// The world map's start, its frame step, the player's walk by keys and along a tap path, the
// thing the player faces or taps, using it, and cycling through the listed zones.

#include "screens/world/world_map_test_screen_state.h"

#include "platform/async.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_map_host.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace zd {

namespace {

double frameLength(QPointF v) { return std::hypot(v.x(), v.y()); }

// The person of the list that is this thing, or none when it is an object or no longer listed.
std::shared_ptr<Npc> frameNpcOf(const std::vector<std::shared_ptr<Npc>>& npcs, const Interactive* thing) {
    if (thing == nullptr) {
        return nullptr;
    }
    for (const std::shared_ptr<Npc>& npc : npcs) {
        if (npc.get() == thing) {
            return npc;
        }
    }
    return nullptr;
}

} // namespace

QCoro::Task<void> WorldMapTestScreenState::_load() {
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<std::string> ids = co_await _discoverZones();
    if (!*alive) {
        co_return;
    }
    _zoneIds = std::move(ids);
    // The zone's object placements resolve against the catalog the world's start stores.
    co_await _objectCatalogStored;
    if (!*alive) {
        co_return;
    }
    const ZonePtr zone = co_await _loadZoneAt(_zoneIndex);
    if (!*alive || !m_host.isShown() || !zone) {
        co_return;
    }
    _zone = zone;
    _resetPlayer(*zone);
    _seedDust();
    _rebuild();
    detach(_loadNpcs(), "[WorldMap] people");
}

bool WorldMapTestScreenState::_mapFree() const {
    return _beats.empty() && !_showInventory && !_showCards && !_showAlchemy && !_showMenu && !_showSettings &&
           !_showConfidants && !_previewCard && !_duelResult && !_shop;
}

bool WorldMapTestScreenState::_isMoveKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
        return true;
    default:
        return false;
    }
}

QPointF WorldMapTestScreenState::_slideBounded(const Zone& zone, QPointF pos, QPointF delta, double maxStep) {
    if (!zone.collision) {
        return pos + delta;
    }
    const double length = frameLength(delta);
    const int pieces = std::max(1, static_cast<int>(std::ceil(length / maxStep)));
    const QPointF piece = delta / pieces;
    for (int i = 0; i < pieces; ++i) {
        pos = slideMove(*zone.collision, zone.worldSize, pos, piece);
    }
    return pos;
}

void WorldMapTestScreenState::_onTick(std::chrono::microseconds elapsed) {
    if (!_zone) {
        return;
    }
    // Held for the frame: nothing in the step replaces the zone, but the step must not depend on it.
    const ZonePtr zone = _zone;
    const double dt = _lastTick.count() == 0 ? 0.0 : static_cast<double>((elapsed - _lastTick).count()) / 1'000'000.0;
    _lastTick = elapsed;
    _scene.clock = static_cast<double>(elapsed.count()) / 1'000'000.0;

    if (_mapFree() && !_soulOverlayShown()) {
        QPointF direction(0, 0);
        if (_held(Qt::Key_Up) || _held(Qt::Key_W)) {
            direction += QPointF(0, -1);
        }
        if (_held(Qt::Key_Down) || _held(Qt::Key_S)) {
            direction += QPointF(0, 1);
        }
        if (_held(Qt::Key_Left) || _held(Qt::Key_A)) {
            direction += QPointF(-1, 0);
        }
        if (_held(Qt::Key_Right) || _held(Qt::Key_D)) {
            direction += QPointF(1, 0);
        }
        if (direction.isNull()) {
            if (!_scene.path.empty()) {
                _followPath(*zone, dt);
            }
        } else {
            // Keys always win over a tap path and cancel it.
            _clearPending();
            _scene.path.clear();
            _scene.pathTarget.reset();
            _scene.facing = direction / frameLength(direction);
            _scene.position = _slideBounded(*zone, _scene.position, _scene.facing * kWalkSpeed * dt, kPlayerMaxStep);
        }
        _tickNpcs(*zone, dt);
        _updateNearby(*zone);
    }

    // The dust drifts whether or not the map is free, upwards, wrapping at the top and the sides.
    const double width = _viewSize.width();
    const double height = _viewSize.height();
    for (Dust& mote : _dust) {
        mote.position += mote.velocity * dt;
        if (mote.position.y() < -10) {
            mote.position.setY(height + 10);
        }
        if (mote.position.x() < -10) {
            mote.position.setX(width + 10);
        } else if (mote.position.x() > width + 10) {
            mote.position.setX(-10);
        }
    }
    ++_tick;
}

QPointF WorldMapTestScreenState::_stepAround(const CollisionModel& model, QSizeF worldSize, QPointF pos, QPointF step) {
    // A slide of less than a tenth of the step counts as blocked: the part of a step along a
    // near-straight leg that runs across it is tiny, and a player sliding by it would stand
    // pressed against a post for ever, neither turning aside nor ending the walk.
    const QPointF slid = slideMove(model, worldSize, pos, step);
    if (frameLength(slid - pos) >= kLeastSlideShare * frameLength(step)) {
        return slid;
    }
    // A path's legs are tested at samples, and the slides off a straight line move the player off
    // its leg: a small round obstacle can stand right ahead with both axis slides blocked too. The
    // step then turns aside, by half a right angle and then by a whole one, the same side first
    // every frame, so that the player goes round it and not back and forth.
    constexpr double kTurns[] = {std::numbers::pi / 4, -std::numbers::pi / 4, std::numbers::pi / 2,
                                 -std::numbers::pi / 2};
    for (const double turn : kTurns) {
        const double c = std::cos(turn);
        const double s = std::sin(turn);
        const QPointF turned(step.x() * c - step.y() * s, step.x() * s + step.y() * c);
        const QPointF next(std::max(4.0, std::min(pos.x() + turned.x(), worldSize.width() - 4)),
                           std::max(4.0, std::min(pos.y() + turned.y(), worldSize.height() - 4)));
        if (frameLength(next - pos) >= kLeastSlideShare * frameLength(step) && !model.isBlocked(next)) {
            return next;
        }
    }
    return pos;
}

bool WorldMapTestScreenState::_walkAlong(const Zone& zone, QPointF& position, QPointF& facing,
                                         std::vector<QPointF>& path, double budget, TapWalkProgress& progress) {
    while (budget > 0 && !path.empty()) {
        // The steps keep 4 units inside the world: a way point nearer its edge (a tap on the edge
        // itself) is walked to where it can be reached, or the walk would stand short of it for ever.
        const QPointF next(std::max(4.0, std::min(path.front().x(), zone.worldSize.width() - 4)),
                           std::max(4.0, std::min(path.front().y(), zone.worldSize.height() - 4)));
        const QPointF toward = next - position;
        const double dist = frameLength(toward);
        if (dist > 0.001) {
            facing = toward / dist;
        }
        if (budget < dist) {
            // A tap path is made of segments tested clear: one test of the end point per frame
            // suffices, and a step blocked all the same turns aside.
            if (zone.collision) {
                const QPointF moved = _stepAround(*zone.collision, zone.worldSize, position, toward / dist * budget);
                if (moved == position) {
                    // Wedged with no free step at all: the walk ends here rather than stand on its
                    // path for ever.
                    path.clear();
                    return false;
                }
                position = moved;
                // Progress is measured to the way point the walk heads for, afresh for each one.
                const double left = frameLength(next - position);
                if (progress.target != path.front()) {
                    progress = {path.front(), left, 0};
                } else if (left < progress.nearest - 1) {
                    progress.nearest = left;
                    progress.staleWalk = 0;
                } else {
                    progress.staleWalk += budget;
                    if (progress.staleWalk > kMostStaleWalk) {
                        path.clear();
                        return false;
                    }
                }
            } else {
                position += toward / dist * budget;
            }
            budget = 0;
        } else {
            position = next;
            path.erase(path.begin());
            budget -= dist;
        }
    }
    return true;
}

void WorldMapTestScreenState::_followPath(const Zone& zone, double dt) {
    if (!_walkAlong(zone, _scene.position, _scene.facing, _scene.path, kWalkSpeed * dt, _walkProgress)) {
        _scene.pathTarget.reset();
        _clearPending();
        return;
    }
    if (!_scene.path.empty()) {
        return;
    }
    _scene.pathTarget.reset();
    if (_pendingTarget) {
        const std::shared_ptr<const Interactive> target = _pendingTarget;
        if (frameLength(target->interactPos() - _scene.position) <= target->interactR() + kFacingSlack) {
            _pendingTarget.reset();
            _interact(target);
            return;
        }
    }
    _clearPending();
}

std::vector<std::shared_ptr<const Interactive>> WorldMapTestScreenState::_targets(const Zone& zone) const {
    std::vector<std::shared_ptr<const Interactive>> targets;
    targets.reserve(zone.interactables.size() + _npcs.size());
    if (!zone.interactables.empty()) {
        const std::set<std::string> flags(_world.flags.begin(), _world.flags.end());
        const std::string phase = _timeOfDay();
        for (const std::shared_ptr<const Interactable>& thing : zone.interactables) {
            if (thing && !thing->isConsumed(flags) && thing->activeAt(phase) && _condOk(thing->showIf)) {
                targets.push_back(thing);
            }
        }
    }
    for (const std::shared_ptr<Npc>& npc : _npcs) {
        if (npc && _condOk(npc->showIf)) {
            targets.push_back(npc);
        }
    }
    return targets;
}

std::shared_ptr<const Interactive> WorldMapTestScreenState::_facingInteractable(const Zone& zone) const {
    std::shared_ptr<const Interactive> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<const Interactive>& target : _targets(zone)) {
        const QPointF toward = target->interactPos() - _scene.position;
        const double dist = frameLength(toward);
        if (dist > target->interactR() + kFacingSlack) {
            continue;
        }
        if (dist > 1) {
            const QPointF direction = toward / dist;
            const double dot = direction.x() * _scene.facing.x() + direction.y() * _scene.facing.y();
            if (dot < kFacingDot) {
                continue;
            }
        }
        // Strictly nearer: of equal distances the earlier target (objects before people) stays.
        if (dist < bestDistance) {
            best = target;
            bestDistance = dist;
        }
    }
    return best;
}

void WorldMapTestScreenState::_updateNearby(const Zone& zone) {
    std::shared_ptr<const Interactive> faced = _facingInteractable(zone);
    if (faced == _nearby) {
        return;
    }
    _nearby = std::move(faced);
    _rebuild();
}

std::shared_ptr<const Interactive> WorldMapTestScreenState::_interactableAt(const Zone& zone, QPointF point) const {
    std::shared_ptr<const Interactive> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<const Interactive>& target : _targets(zone)) {
        const double dist = frameLength(target->interactPos() - point);
        if (dist <= target->interactR() + kTapSlack && dist < bestDistance) {
            best = target;
            bestDistance = dist;
        }
    }
    return best;
}

std::shared_ptr<const Interactive> WorldMapTestScreenState::_figureAt(const Zone& zone, const GroundCam& cam,
                                                                      QPointF screen) const {
    std::shared_ptr<const Interactive> best;
    double bestY = -std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<const Interactive>& target : _targets(zone)) {
        const QPointF foot = target->interactPos();
        // Drawn as the painter draws it: from its ground point up, at the perspective scale.
        if (cam.rawDepthAt(foot.y()) < 50) {
            continue;
        }
        QSizeF size(kPersonFigureWidth, kPersonFigureHeight);
        if (const auto* thing = dynamic_cast<const Interactable*>(target.get())) {
            size = QSizeF(thing->w, thing->h);
        }
        const double scale = std::clamp(GroundCam::kFocal / cam.depthAt(foot.y()), 0.0, 3.0);
        const QPointF p = cam.toScreen(foot);
        const QRectF body(p.x() - size.width() * scale / 2, p.y() - size.height() * scale, size.width() * scale,
                          size.height() * scale);
        // Of overlapping figures the nearer one, drawn over the other, is the one tapped.
        if (body.contains(screen) && foot.y() > bestY) {
            best = target;
            bestY = foot.y();
        }
    }
    return best;
}

void WorldMapTestScreenState::_clearPending() {
    if (const std::shared_ptr<Npc> npc = frameNpcOf(_npcs, _pendingTarget.get())) {
        npc->talking = false;
    }
    _pendingTarget.reset();
}

void WorldMapTestScreenState::_onTapWorld(QPointF localPosition) {
    if (!_zone || !_mapFree()) {
        return;
    }
    const ZonePtr zone = _zone;
    const GroundCam cam = computeGroundCam(_viewSize, _scene.position);
    const QPointF world = cam.toWorld(localPosition, zone->worldSize);
    // A tap on any part of a figure means it; else the ground tapped, near a thing's foot.
    std::shared_ptr<const Interactive> target = _figureAt(*zone, cam, localPosition);
    if (!target) {
        target = _interactableAt(*zone, world);
    }
    _clearPending();
    _walkProgress = {};
    if (!target) {
        _scene.path =
            zone->collision ? findPath(*zone->collision, _scene.position, world) : std::vector<QPointF>{world};
        _scene.pathTarget = _scene.path.empty() ? std::nullopt : std::optional<QPointF>(world);
        return;
    }
    _pendingTarget = target;
    // A person stops at once and waits while the player comes.
    if (const std::shared_ptr<Npc> npc = frameNpcOf(_npcs, target.get())) {
        npc->talking = true;
    }
    // The player walks to the side of the thing it is already on.
    const QPointF away = _scene.position - target->interactPos();
    const double awayLength = frameLength(away);
    const QPointF side = awayLength >= 1 ? away / awayLength : QPointF(0, 1);
    const QPointF approach = target->interactPos() + side * (target->interactR() + kApproachSlack);
    _scene.path =
        zone->collision ? findPath(*zone->collision, _scene.position, approach) : std::vector<QPointF>{approach};
    _scene.pathTarget = _scene.path.empty() ? std::nullopt : std::optional<QPointF>(approach);
    if (_scene.path.empty() &&
        frameLength(target->interactPos() - _scene.position) <= target->interactR() + kFacingSlack) {
        _pendingTarget.reset();
        _interact(target);
    }
}

void WorldMapTestScreenState::_interact(const std::shared_ptr<const Interactive>& target) {
    if (!target) {
        return;
    }
    _scene.path.clear();
    _scene.pathTarget.reset();
    const QPointF toward = target->interactPos() - _scene.position;
    const double dist = frameLength(toward);
    if (dist > 1) {
        _scene.facing = toward / dist;
    }
    std::optional<std::vector<ShopEntry>> shop;
    if (const auto* thing = dynamic_cast<const Interactable*>(target.get())) {
        shop = thing->shop;
    }
    // Copied: the beats outlive any change of the thing's list while the dialogue runs.
    const StoryBeatList beats = target->interactBeats();
    if (beats.empty() && !shop) {
        return;
    }
    playSpot("selection_confirm");
    if (beats.empty()) {
        _openShop(*shop);
        return;
    }
    // A shop with dialogue opens when the dialogue closes.
    _pendingShop = std::move(shop);
    if (const std::shared_ptr<Npc> npc = frameNpcOf(_npcs, target.get())) {
        npc->talking = true;
        _talkingNpc = npc;
        const QPointF toPlayer = _scene.position - npc->pos;
        const double apart = frameLength(toPlayer);
        if (apart > 1) {
            npc->facing = toPlayer / apart;
        }
    }
    _beats = beats;
    _beatIndex = 0;
    _nearby.reset();
    _settleBeat();
    _rebuild();
}

void WorldMapTestScreenState::_tryInteract() {
    if (!_zone) {
        return;
    }
    if (const std::shared_ptr<const Interactive> target = _facingInteractable(*_zone)) {
        _interact(target);
    }
}

QCoro::Task<void> WorldMapTestScreenState::_cycleZone(int64_t delta) {
    // Before the first zone shows, the list may be known but the object catalog not yet stored.
    if (_zoneIds.size() < 2 || !_zone) {
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const auto count = static_cast<int64_t>(_zoneIds.size());
    _zoneIndex = (((_zoneIndex + delta) % count) + count) % count;
    const uint64_t generation = ++m_zoneCycleGeneration;
    const ZonePtr zone = co_await _loadZoneAt(_zoneIndex);
    // A later cycle overtook this one: its zone is the one to show.
    if (!*alive || !m_host.isShown() || !zone || generation != m_zoneCycleGeneration) {
        co_return;
    }
    _zone = zone;
    _resetPlayer(*zone);
    _seedDust();
    _rebuild();
    detach(_loadNpcs(), "[WorldMap] people");
}

} // namespace zd
