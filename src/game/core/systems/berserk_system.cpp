/*
 * Picks one action for a unit that acts on its own and hands it back as a BerserkActionResult.
 * decideAction drives the work: it gathers targets with targetsOf, then tries an attack from where
 * the unit stands, an approach to the nearest target, a move toward a bush or a wander goal, and
 * at last wait. Every move comes from moveCandidates, whose fixed cell order settles ties and
 * gives random indexes their meaning. The generator is advanced in findRandomMove alone, so
 * programs that must agree have to take the same branches in the same order.
 */
#include "game/core/systems/berserk_system.h"

#include "game/game_state.h"
#include "game/pathfinding/pathfinder.h"
#include "platform/number_format.h"

#include <algorithm>

namespace zd {

namespace {

const std::string kBerserkTag = "[Berserk] ";

// Measures from the given cell and not from the unit's own position, so one test serves both an
// attack on the spot and an attack after a planned step.
bool inAttackRange(const UnitOnBoard& unit, const Position& from, const UnitOnBoard& target) {
    return from.attackDistanceTo(target.position) <= unit.attackRange;
}

// Sorted by distance to the cell, nearest first; equals keep their order.
void sortByDistanceTo(std::vector<Position>& cells, const Position& goal) {
    // The sort has to be stable for ties to come out alike everywhere. With cells in row order and
    // the goal at (2,4), the equally distant (1,4) and (3,4) leave (1,4) in front.
    std::stable_sort(cells.begin(), cells.end(),
                     [&goal](const Position& a, const Position& b) { return a.distanceTo(goal) < b.distanceTo(goal); });
}

bool isBushCell(const Tile& tile) { return tile.isBush(); }

} // namespace

BerserkActionResult BerserkActionResult::move(const Position& cell) {
    return BerserkActionResult{BerserkActionType::move, cell, nullptr, "Charges forward!"};
}

BerserkActionResult BerserkActionResult::attack(std::shared_ptr<UnitOnBoard> target) {
    // The name is read before the pointer is moved into the result; afterwards the parameter would
    // be empty. The target must not be null.
    std::string message = "Attacks " + target->card->name + " in a frenzy!";
    return BerserkActionResult{BerserkActionType::attack, std::nullopt, std::move(target), std::move(message)};
}

BerserkActionResult BerserkActionResult::moveAndAttack(const Position& cell, std::shared_ptr<UnitOnBoard> target) {
    std::string message = "Charges toward " + target->card->name + "!";
    return BerserkActionResult{BerserkActionType::moveAndAttack, cell, std::move(target), std::move(message)};
}

// The object is built on the first call and lives until the program ends, so the returned
// reference stays valid. decideAction returns a copy of it.
const BerserkActionResult& BerserkActionResult::wait() {
    static const BerserkActionResult kWait{BerserkActionType::wait, std::nullopt, nullptr,
                                           "Seethes with rage but has no target!"};
    return kWait;
}

BerserkSystem::BerserkSystem(SeededRandom& random, RuleLogCallback log) : m_random(random), m_log(std::move(log)) {}

void BerserkSystem::_log(const std::string& text) const {
    // Calling an empty std::function throws, so this test is what lets the system run without a
    // log.
    if (m_log) {
        m_log(kBerserkTag + text);
    }
}

bool BerserkSystem::isBerserked(const UnitOnBoard& unit) { return unit.isBerserked(); }

bool BerserkSystem::isGrassLurker(const UnitOnBoard& unit) { return unit.hasStatus("grass_lurker"); }

// For hostileAfterAttacked the status "has_been_attacked" flips the answer here and in
// isPassiveFeral together, so such a unit is one or the other. A unit without feral behaviour is
// neither: it may attack, but targetsOf limits it to the opposing player's units if it has an
// owner.
bool BerserkSystem::isHostileToAll(const UnitOnBoard& unit) {
    if (!unit.feralBehavior) {
        return false;
    }
    return *unit.feralBehavior == FeralBehavior::hostile ||
           (*unit.feralBehavior == FeralBehavior::hostileAfterAttacked && unit.hasStatus("has_been_attacked"));
}

bool BerserkSystem::isPassiveFeral(const UnitOnBoard& unit) {
    if (!unit.feralBehavior) {
        return false;
    }
    switch (*unit.feralBehavior) {
    case FeralBehavior::passive:
    case FeralBehavior::retaliateOnly:
        return true;
    case FeralBehavior::hostileAfterAttacked:
        return !unit.hasStatus("has_been_attacked");
    case FeralBehavior::hostile:
        return false;
    }
    return false;
}

std::vector<std::shared_ptr<UnitOnBoard>> BerserkSystem::targetsOf(const UnitOnBoard& unit,
                                                                   const GameState& state) const {
    // A unit hidden from the berserker's side by stealth, invisibility or a bush is not seen,
    // even on a cell in sight: attacking it would use what its side cannot know.
    auto seenByOwner = [&](const UnitOnBoard& other) {
        // Dereferences the owner, so this may run only for an owned unit; both uses below make
        // sure of that.
        return state.isVisibleTo(other.position, *unit.owner) && !state.isUnitConcealed(other, unit.owner);
    };
    std::vector<std::shared_ptr<UnitOnBoard>> targets;
    // Here every other living unit is a candidate, those of the unit's own side included. An owned
    // unit sees through its side's sight, an ownerless one through its own entry in neutralVision,
    // and without an entry it finds no targets.
    if (isHostileToAll(unit) || !unit.owner) {
        const auto* neutralSight = state.neutralVision.get(unit.instanceId);
        for (const auto& [id, other] : state.unitsById) {
            if (!other || other->instanceId == unit.instanceId || other->currentHp < 1) {
                continue;
            }
            const bool seen = unit.owner ? seenByOwner(*other)
                                         : neutralSight != nullptr && neutralSight->contains(other->position) &&
                                               !state.isUnitConcealed(*other, std::nullopt);
            if (seen) {
                targets.push_back(other);
            }
        }
        return targets;
    }
    const Player opponent = *unit.owner == Player::player1 ? Player::player2 : Player::player1;
    for (const auto& [id, other] : state.unitsById) {
        // An ownerless unit has an empty owner, which never equals the opponent, so an ordinary
        // berserker leaves it alone.
        if (other && other->owner == opponent && other->currentHp >= 1 && seenByOwner(*other)) {
            targets.push_back(other);
        }
    }
    return targets;
}

BerserkActionResult BerserkSystem::decideAction(const UnitOnBoard& unit, const GameState& state) {
    if (!isBerserked(unit)) {
        return BerserkActionResult::wait();
    }
    const std::string& name = unit.card->name;
    _log(name + " is berserked, deciding action...");

    const auto targets = targetsOf(unit, state);
    std::string names;
    for (const auto& target : targets) {
        names += (names.empty() ? "" : ", ") + target->card->name;
    }
    _log("  Visible targets: " + names);

    // A passive feral unit skips both attack and approach even when targets were found, and goes
    // straight to the movement choices below.
    if (!isPassiveFeral(unit)) {
        const bool mayAttack = !unit.hasAttacked && unit.canDeclareAttacks();
        if (mayAttack) {
            std::shared_ptr<UnitOnBoard> weakest;
            for (const auto& target : targets) {
                // The strict comparison keeps the first unit met among equals: with HP 5, 3, 3 the
                // second one is chosen. Ties therefore follow the iteration order of unitsById.
                if (inAttackRange(unit, unit.position, *target) &&
                    (!weakest || target->currentHp < weakest->currentHp)) {
                    weakest = target;
                }
            }
            if (weakest) {
                _log("  Attacking " + weakest->card->name + " (" + formatNumber(weakest->currentHp) + " HP)");
                return BerserkActionResult::attack(weakest);
            }
        }
        // Reached when nothing is in range or when the unit may not attack. One that has attacked
        // but not moved still closes in.
        if (!unit.hasMoved && !targets.empty()) {
            std::shared_ptr<UnitOnBoard> nearest;
            for (const auto& target : targets) {
                if (!nearest ||
                    unit.position.distanceTo(target->position) < unit.position.distanceTo(nearest->position)) {
                    nearest = target;
                }
            }
            if (auto step = _findBestMoveToward(unit, nearest->position, state)) {
                // Only the nearest target is tested from the new cell. With attackRange 2, an
                // attack distance of 2 from the step gives moveAndAttack, and 3 gives a plain
                // move.
                if (mayAttack && inAttackRange(unit, *step, *nearest)) {
                    _log("  Moving to " + step->toString() + " to attack " + nearest->card->name);
                    return BerserkActionResult::moveAndAttack(*step, nearest);
                }
                _log("  Moving toward " + nearest->card->name + " to " + step->toString());
                return BerserkActionResult::move(*step);
            }
        }
    }

    // A lurker that gets no cell here ends in wait, because the wander branch below excludes
    // lurkers.
    if (!unit.hasMoved && isGrassLurker(unit)) {
        if (auto cell = _findMoveTowardGrass(unit, state)) {
            _log("  No targets visible, lurking toward grass at " + cell->toString());
            return BerserkActionResult::move(*cell);
        }
    }
    if (!unit.hasMoved && !isGrassLurker(unit)) {
        const Position goal = getWanderTarget(unit, state);
        if (auto step = _findBestMoveToward(unit, goal, state)) {
            _log("  No targets visible, moving toward " + goal.toString());
            return BerserkActionResult::move(*step);
        }
        if (auto cell = findRandomMove(unit, state)) {
            _log("  Cannot path to target, moving randomly to " + cell->toString());
            return BerserkActionResult::move(*cell);
        }
    }
    _log("  No valid action available");
    return BerserkActionResult::wait();
}

std::vector<Position> BerserkSystem::moveCandidates(const UnitOnBoard& unit, const GameState& state) {
    std::vector<Position> cells = Pathfinder(state).reachable(unit)->cells();
    // Row and column give a total order over the cells, so the result does not depend on the order
    // in which the path finder lists them.
    std::sort(cells.begin(), cells.end(),
              [](const Position& a, const Position& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    return cells;
}

std::optional<Position> BerserkSystem::_findBestMoveToward(const UnitOnBoard& unit, const Position& goal,
                                                           const GameState& state) {
    auto cells = moveCandidates(unit, state);
    if (cells.empty()) {
        return std::nullopt;
    }
    sortByDistanceTo(cells, goal);
    return cells.front();
}

std::optional<Position> BerserkSystem::findRandomMove(const UnitOnBoard& unit, const GameState& state) {
    // The empty check comes before any draw, so a unit that cannot move uses up no random number.
    auto cells = moveCandidates(unit, state);
    if (cells.empty()) {
        return std::nullopt;
    }
    // A draw of 0.7 or more costs a second draw for the index, a lower one does not. For example,
    // 0.82 picks a random cell, while 0.65 takes the reachable cell nearest the centre.
    if (m_random.nextDouble() >= 0.7) {
        return cells[static_cast<std::size_t>(m_random.nextInt(static_cast<int64_t>(cells.size())))];
    }
    const int middle = state.boardSquareSize() / 2;
    sortByDistanceTo(cells, Position(middle, middle));
    return cells.front();
}

Position BerserkSystem::getWanderTarget(const UnitOnBoard& unit, const GameState& state) {
    const int size = state.boardSquareSize();
    const int middle = size / 2;
    if (!unit.owner) {
        return {middle, middle};
    }
    // On a board of size 9, player1 heads for (0,4) and the other side for (8,4). The max keeps
    // the row from becoming -1 when the size is 0.
    return {*unit.owner == Player::player1 ? 0 : std::max(0, size - 1), middle};
}

std::optional<Position> BerserkSystem::_findMoveTowardGrass(const UnitOnBoard& unit, const GameState& state) {
    const Tile* own = state.getTile(unit.position);
    // Staying hidden is reported as no move, which decideAction turns into wait for a lurker.
    if (own != nullptr && own->blocksVision()) {
        _log("  Already hiding in grass/bush, staying put");
        return std::nullopt;
    }
    const int size = state.boardSquareSize();
    std::optional<Position> nearest;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const Position cell(row, col);
            const Tile* tile = state.getTile(cell);
            if (tile == nullptr || !isBushCell(*tile) || state.unitsByCell.contains(cell)) {
                continue;
            }
            // Rows are scanned from the top and only a strictly nearer cell replaces the choice,
            // so the first of equals stays. The bush may lie beyond this turn's reach; the step
            // returned is then the reachable cell closest to it.
            if (!nearest || unit.position.distanceTo(cell) < unit.position.distanceTo(*nearest)) {
                nearest = cell;
            }
        }
    }
    if (!nearest) {
        return findRandomMove(unit, state);
    }
    return _findBestMoveToward(unit, *nearest, state);
}

} // namespace zd
