// Vision and fog of war of the game state: what each side sees now, which bushes it sees into,
// what the ownerless units see, what the sides remember of the enemies they saw, and the
// questions the rules, the computer opponent and the board ask about all of it.

#include "game/game_state.h"

#include "game/core/systems/line_of_sight.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

namespace zd {
namespace {

// Turns 4 to 6 of every six-turn cycle are night.
bool isMoonPhase(int64_t turnNumber) { return ((turnNumber - 1) % 6 + 6) % 6 >= 3; }

const CardStats* statsOf(const UnitOnBoard& unit) {
    return unit.card && unit.card->stats ? &*unit.card->stats : nullptr;
}

int64_t highVisionOf(const UnitOnBoard& unit) {
    const auto* stats = statsOf(unit);
    return stats != nullptr ? stats->highVision : 0;
}

// The sight radius of a unit now: at night one less, never below 1, unless it has night
// vision (a radius already below 1 keeps its value). Kept within what the board square needs,
// so an absurd item bonus cannot overflow the geometry.
int sightRange(const UnitOnBoard& unit, bool moon) {
    int64_t range = unit.effectiveVisionWithItems();
    const auto* stats = statsOf(unit);
    if (moon && !(stats != nullptr && stats->nightVision) && range > 1) {
        range -= 1;
    }
    return static_cast<int>(std::clamp<int64_t>(range, -1, 1 << 20));
}

bool hasTrapDetection(const UnitOnBoard& unit) {
    if (!unit.card) {
        return false;
    }
    return std::any_of(unit.card->effects.begin(), unit.card->effects.end(), [](const CardEffect& effect) {
        return effect.trigger == "trap_detection" || effect.effect == "trap_detection";
    });
}

// The side whose units count as enemies: player2 for player1, player1 for every other side.
Player opponentOf(std::optional<Player> player) {
    return player == Player::player1 ? Player::player2 : Player::player1;
}

int64_t chebyshev(const Position& a, const Position& b) { return a.chebyshevDistanceTo(b); }

// Whether the cell stops the sight of a viewer of the given high vision. A missing tile always
// does; a bush does unless the viewer has high vision; a sight-blocking unit does unless the
// viewer stands higher than it.
bool _cellBlocksVisionForUnit(const GameState& state, const Position& cell, int64_t highVision) {
    const Tile* tile = state.getTile(cell);
    if (tile == nullptr) {
        return true;
    }
    if (tile->blocksVision() && highVision <= 0) {
        return true;
    }
    const UnitOnBoardPtr* blocker = state.unitsByCell.get(cell);
    if (blocker != nullptr && *blocker && (*blocker)->blocksVision) {
        return highVisionOf(**blocker) >= highVision;
    }
    return false;
}

// The cells a unit sees from one cell of its footprint.
OrderedHashSet<Position> sightFrom(const GameState& state, const UnitOnBoard& unit, const Position& origin, bool moon) {
    const int64_t highVision = highVisionOf(unit);
    const int size = state.boardSquareSize();
    // Every ray asks about the cells near the origin again, so each cell's answer is worked out
    // once per origin (on boards of a usual size) instead of once per ray.
    constexpr int kMemoLimit = 64;
    std::vector<signed char> known(size > 0 && size <= kMemoLimit ? static_cast<std::size_t>(size * size) : 0, -1);
    const SightBlockingTest blocks = [&state, &known, size, highVision](const Position& cell) {
        const bool memo = !known.empty() && cell.row >= 0 && cell.col >= 0 && cell.row < size && cell.col < size;
        if (!memo) {
            return _cellBlocksVisionForUnit(state, cell, highVision);
        }
        signed char& answer = known[static_cast<std::size_t>(cell.row * size + cell.col)];
        if (answer < 0) {
            answer = _cellBlocksVisionForUnit(state, cell, highVision) ? 1 : 0;
        }
        return answer == 1;
    };
    return calculateVisionFromPoint(origin, sightRange(unit, moon), size, blocks);
}

bool isBushCell(const GameState& state, const Position& cell) {
    const Tile* tile = state.getTile(cell);
    return tile != nullptr && tile->blocksVision();
}

// A unit standing in a bush sees the whole 8-connected bush patch it stands in, and the patch
// becomes bush-visible to its side. Only the anchor cell of a unit counts.
void _expandBushVision(const GameState& state, Player player, OrderedHashSet<Position>& seen,
                       OrderedHashSet<Position>& bushSight) {
    const int size = state.boardSquareSize();
    const auto onBoard = [size](const Position& cell) {
        return cell.row >= 0 && cell.row < size && cell.col >= 0 && cell.col < size;
    };
    OrderedHashSet<Position> visited;
    for (const auto& unit : state.getPlayerUnits(player)) {
        const Position start = unit->position;
        if (!isBushCell(state, start) || visited.contains(start)) {
            continue;
        }
        std::deque<Position> queue{start};
        while (!queue.empty()) {
            const Position cell = queue.front();
            queue.pop_front();
            if (!visited.insert(cell) || !isBushCell(state, cell)) {
                continue;
            }
            seen.insert(cell);
            for (const auto& next : cell.allNeighbors()) {
                if (onBoard(next) && !visited.contains(next) && isBushCell(state, next)) {
                    queue.push_back(next);
                }
            }
        }
    }
    for (const auto& cell : visited) {
        if (isBushCell(state, cell)) {
            bushSight.insert(cell);
        }
    }
}

// Stealth gives way to any viewer unit next to it, or within that unit's stealth sight.
bool stealthRevealedTo(const GameState& state, const UnitOnBoard& unit, std::optional<Player> viewer) {
    for (const auto& other : state.getPlayerUnits(viewer)) {
        const int64_t distance = chebyshev(other->position, unit.position);
        if (distance < 2 || distance <= other->effectiveStealthVisionRange()) {
            return true;
        }
    }
    return false;
}

// Invisibility gives way only to a viewer unit within its invisibility sight; being next to
// it is not enough.
bool invisibilityRevealedTo(const GameState& state, const UnitOnBoard& unit, std::optional<Player> viewer) {
    for (const auto& other : state.getPlayerUnits(viewer)) {
        if (chebyshev(other->position, unit.position) <= other->effectiveInvisibilityVisionRange()) {
            return true;
        }
    }
    return false;
}

const OrderedHashSet<Position>& emptyCells() {
    static const OrderedHashSet<Position> empty;
    return empty;
}

} // namespace

void GameState::calculateVision(Player player) {
    const int size = boardSquareSize();
    OrderedHashSet<Position> seen;
    if (phase == GamePhase::mulligan || phase == GamePhase::setup) {
        seen = getSetupPhaseVisibility(
            player, size, [this](int row, int col, Player side) { return isInStartingBase(row, col, side); });
    }
    const bool moon = isMoonPhase(turnNumber);
    for (const auto& unit : getPlayerUnits(player)) {
        for (const auto& cell : unit->getOccupiedPositions()) {
            for (const auto& visible : sightFrom(*this, *unit, cell, moon)) {
                seen.insert(visible);
            }
        }
    }

    OrderedHashSet<Position> bushSight;
    _expandBushVision(*this, player, seen, bushSight);
    bushVisiblePositions.insert_or_assign(player, std::move(bushSight));
    visiblePositions.insert_or_assign(player, seen);

    // Remember the enemies in sight. A unit the side cannot make out (stealth, invisibility, a
    // bush it cannot see into) leaves no trace, and what is kept is a copy, so the memory shows
    // the unit as it was, not as it is now. One copy per unit per sighting, however many of
    // its cells are in sight.
    std::unordered_map<std::string, UnitOnBoardPtr> sighted;
    for (const auto& cell : seen) {
        const UnitOnBoardPtr* at = unitsByCell.get(cell);
        if (at == nullptr || !*at) {
            continue;
        }
        const UnitOnBoard& unit = **at;
        if (unit.owner == player || isUnitConcealed(unit, player)) {
            continue;
        }
        auto& snapshot = sighted[unit.instanceId];
        if (!snapshot) {
            snapshot = std::make_shared<UnitOnBoard>(unit.copyForFog());
            lastKnownUnits.insert_or_assign(unit.instanceId, snapshot);
            lastSeenTurns[player].insert_or_assign(unit.instanceId, turnNumber);
            lastKnownPositions.insert_or_assign(unit.instanceId, unit.position);
        }
        if (unit.category == UnitCategory::building) {
            lastKnownBuildings.insert_or_assign(cell, snapshot);
        }
    }

    calculateTrapVisibility(player);
    calculateNeutralVision();
}

void GameState::calculateNeutralVision() {
    neutralVision.clear();
    const bool moon = isMoonPhase(turnNumber);
    for (const auto& unit : getNeutralUnits()) {
        if (unit->currentHp > 0) {
            neutralVision.insert_or_assign(unit->instanceId, sightFrom(*this, *unit, unit->position, moon));
        }
    }
}

void GameState::calculateTrapVisibility(Player player) {
    const OrderedHashSet<Position>* recorded = visiblePositions.get(player);
    const OrderedHashSet<Position>& seen = recorded != nullptr ? *recorded : emptyCells();
    OrderedHashSet<Position> detected;
    bool anyDetector = false;
    for (const auto& unit : getPlayerUnits(player)) {
        if (!hasTrapDetection(*unit)) {
            continue;
        }
        anyDetector = true;
        const int64_t range = unit->effectiveVisionWithItems();
        const auto footprint = unit->getOccupiedPositions();
        for (const auto& cell : seen) {
            const bool inReach = std::any_of(footprint.begin(), footprint.end(),
                                             [&](const Position& own) { return chebyshev(own, cell) <= range; });
            if (inReach) {
                detected.insert(cell);
            }
        }
    }
    if (!anyDetector) {
        return;
    }
    for (const auto& cell : detected) {
        Tile* tile = getTile(cell);
        if (tile == nullptr) {
            continue;
        }
        for (auto& trap : tile->traps) {
            if (trap.owner != player && !trap.isRevealed) {
                trap.isRevealed = true;
            }
        }
    }
}

OrderedHashSet<Position> GameState::getVisiblePositions(Player player) const {
    const OrderedHashSet<Position>* recorded = visiblePositions.get(player);
    return recorded != nullptr ? *recorded : OrderedHashSet<Position>{};
}

bool GameState::isVisibleTo(const Position& position, Player player) const {
    const OrderedHashSet<Position>* recorded = visiblePositions.get(player);
    return recorded != nullptr && recorded->contains(position);
}

bool GameState::isUnitConcealed(const UnitOnBoard& unit, std::optional<Player> viewer) const {
    if (unit.owner == viewer) {
        return false;
    }
    if (unit.hasStealth() && !stealthRevealedTo(*this, unit, viewer)) {
        return true;
    }
    if (unit.isInvisible() && !invisibilityRevealedTo(*this, unit, viewer)) {
        return true;
    }
    const Tile* tile = getTile(unit.position);
    if (tile == nullptr || !tile->providesConcealment()) {
        return false;
    }
    if (viewer) {
        const OrderedHashSet<Position>* bushSight = bushVisiblePositions.get(*viewer);
        if (bushSight != nullptr && bushSight->contains(unit.position)) {
            return false;
        }
    }
    for (const auto& other : getPlayerUnits(viewer)) {
        if (chebyshev(other->position, unit.position) <= 1) {
            return false;
        }
    }
    return true;
}

std::vector<UnitOnBoardPtr> GameState::getVisibleEnemyUnits(Player player) const {
    std::vector<UnitOnBoardPtr> candidates = getPlayerUnits(opponentOf(player));
    for (const auto& unit : getNeutralUnits()) {
        if (unit->currentHp > 0) {
            candidates.push_back(unit);
        }
    }
    std::vector<UnitOnBoardPtr> visible;
    for (const auto& unit : candidates) {
        if (isVisibleTo(unit->position, player) && !isUnitConcealed(*unit, player)) {
            visible.push_back(unit);
        }
    }
    return visible;
}

UnitOnBoardPtr GameState::getVisibleEnemyChampion(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->championUnit) {
        return nullptr;
    }
    const UnitOnBoardPtr& champion = enemy->championUnit;
    if (champion->currentHp > 0 && isVisibleTo(champion->position, player) && !isUnitConcealed(*champion, player)) {
        return champion;
    }
    return nullptr;
}

UnitOnBoardPtr GameState::getVisibleEnemyCastle(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->castleUnit) {
        return nullptr;
    }
    const UnitOnBoardPtr& castle = enemy->castleUnit;
    if (castle->currentHp > 0 && isVisibleTo(castle->position, player)) {
        return castle;
    }
    return nullptr;
}

UnitOnBoardPtr GameState::getLastKnownUnitState(const std::string& instanceId) const {
    const UnitOnBoardPtr* snapshot = lastKnownUnits.get(instanceId);
    return snapshot != nullptr ? *snapshot : nullptr;
}

bool GameState::hasLastKnownState(const std::string& instanceId) const { return lastKnownUnits.contains(instanceId); }

UnitOnBoardPtr GameState::getLastKnownEnemyChampion(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->championUnit || getVisibleEnemyChampion(player)) {
        return nullptr;
    }
    return getLastKnownUnitState(enemy->championUnit->instanceId);
}

UnitOnBoardPtr GameState::getLastKnownEnemyCastle(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->castleUnit || getVisibleEnemyCastle(player)) {
        return nullptr;
    }
    return getLastKnownUnitState(enemy->castleUnit->instanceId);
}

UnitOnBoardPtr GameState::getLastKnownBuilding(const Position& position) const {
    const UnitOnBoardPtr* building = lastKnownBuildings.get(position);
    return building != nullptr ? *building : nullptr;
}

bool GameState::isBuildingFogged(const Position& position, Player player) const {
    const UnitOnBoardPtr* building = lastKnownBuildings.get(position);
    return building != nullptr && *building && (*building)->owner != player && !isVisibleTo(position, player);
}

std::string GameState::getUnitVisibilityState(const UnitOnBoard& unit, Player player) const {
    if (unit.owner == player || (isVisibleTo(unit.position, player) && !isUnitConcealed(unit, player))) {
        return "visible";
    }
    if (hasLastKnownState(unit.instanceId)) {
        return "fogged";
    }
    return "unknown";
}

bool GameState::isStealthOrInvisibilityRevealed(const UnitOnBoard& unit) const {
    const bool stealthy = unit.hasStealth();
    const bool invisible = unit.isInvisible();
    if (!stealthy && !invisible) {
        return false;
    }
    // Revealed as soon as the opponent sees through one cover the unit has: a unit both
    // stealthed and invisible counts as revealed once either is seen through, even though
    // isUnitConcealed still hides it until both are. Only a cover the unit has is tested, so
    // adjacency (which exposes stealth) never reveals a unit that is only invisible.
    const Player opponent = opponentOf(unit.owner);
    return (stealthy && stealthRevealedTo(*this, unit, opponent)) ||
           (invisible && invisibilityRevealedTo(*this, unit, opponent));
}

std::optional<int64_t> GameState::getUnitLastSeenTurn(const std::string& instanceId, Player player) const {
    const auto* seenBySide = lastSeenTurns.get(player);
    if (seenBySide == nullptr) {
        return std::nullopt;
    }
    const int64_t* turn = seenBySide->get(instanceId);
    return turn != nullptr ? std::optional<int64_t>(*turn) : std::nullopt;
}

double GameState::getFoggedUnitConfidence(const std::string& instanceId, Player player) const {
    const auto seen = getUnitLastSeenTurn(instanceId, player);
    if (!seen) {
        return 0.0;
    }
    const int64_t age = turnNumber - *seen;
    if (age <= 0) {
        return 1.0;
    }
    if (age == 1) {
        return 0.9;
    }
    if (age == 2) {
        return 0.8;
    }
    if (age == 3) {
        return 0.7;
    }
    if (age <= 5) {
        return 0.5;
    }
    if (age <= 7) {
        return 0.3;
    }
    if (age <= 10) {
        return 0.2;
    }
    return 0.1;
}

std::vector<AIUnitMemory> GameState::getKnownEnemyUnitsForAI(Player player) const {
    std::vector<AIUnitMemory> known;
    for (const auto& unit : getVisibleEnemyUnits(player)) {
        known.push_back({unit, true, unit->position, 1.0});
    }
    std::vector<UnitOnBoardPtr> others = getPlayerUnits(opponentOf(player));
    for (const auto& unit : getNeutralUnits()) {
        others.push_back(unit);
    }
    for (const auto& unit : others) {
        if (unit->currentHp <= 0) {
            continue;
        }
        const bool alreadyVisible = std::any_of(known.begin(), known.end(), [&](const AIUnitMemory& entry) {
            return entry.isVisible && entry.unit->instanceId == unit->instanceId;
        });
        if (alreadyVisible || !getUnitLastSeenTurn(unit->instanceId, player)) {
            continue;
        }
        const UnitOnBoardPtr snapshot = getLastKnownUnitState(unit->instanceId);
        const Position* lastCell = lastKnownPositions.get(unit->instanceId);
        if (!snapshot || lastCell == nullptr) {
            continue;
        }
        known.push_back({snapshot, false, *lastCell, getFoggedUnitConfidence(unit->instanceId, player)});
    }
    return known;
}

} // namespace zd
