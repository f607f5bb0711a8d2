/*
 * Estimates, cell by cell, how much damage the enemies known to one side could do, with a second
 * layer for hidden enemies alone. recompute resets both layers, gathers the sightings once and
 * spreads each unit's estimated damage around the place where it was sighted, weaker with distance
 * and with lower confidence. A layer gets its cells only when something is first spread on it;
 * until then it reads as 0 everywhere.
 */
#include "game/ai/threat_heatmap.h"

#include "game/ai/ai_personality.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"

#include <algorithm>
#include <cstdlib>

namespace zd {

namespace {

// Stealthed units (by stat or status) and invisible ones.
bool isHidden(const UnitOnBoard& unit) { return unit.hasStealth() || unit.hasStatus("Invisible"); }

// How far a unit's danger reaches: one move and one attack.
int64_t reachOf(const UnitOnBoard& unit) { return unit.effectiveMoveWithItems() + unit.attackRange; }

} // namespace

double ThreatHeatmap::estimateDamage(const UnitOnBoard& unit) {
    double damage = static_cast<double>(unit.effectiveAtkWithItems());
    if (!unit.manifestAtk.empty()) {
        int64_t strongest = 0;
        bool first = true;
        for (const auto& [type, atk] : unit.manifestAtk) {
            // The first flag lets the first entry replace the starting 0 even if it is lower. With
            // an attack of 3 and manifest values 5 and 2 the estimate is 5.
            if (first || atk > strongest) {
                strongest = atk;
                first = false;
            }
        }
        damage = std::max(damage, static_cast<double>(strongest));
    }
    return damage;
}

ThreatHeatmap ThreatHeatmap::compute(int boardSize, Player player, const AIPersonality& personality,
                                     const GameState& state) {
    ThreatHeatmap heatmap;
    heatmap.recompute(boardSize, player, personality, state);
    return heatmap;
}

void ThreatHeatmap::recompute(int boardSize, Player player, const AIPersonality& personality, const GameState& state) {
    // A negative size becomes 0, for which nothing is spread and every read gives 0.
    m_size = std::max(boardSize, 0);
    // Only the flag is cleared: the old numbers stay in the layer but cannot be read until a
    // spread has overwritten them.
    m_threat.filled = false;
    m_suspicion.filled = false;
    // Read only within this call, while the state stays as it is: the list holds no unit, and its
    // room is kept from one turn to the next.
    thread_local std::vector<AIUnitSighting> known;
    state.collectKnownEnemyUnitsForAI(player, known);

    for (const AIUnitSighting& memory : known) {
        const UnitOnBoard& unit = *memory.unit;
        if (unit.currentHp <= 0 || (unit.category == UnitCategory::building && !unit.canDeclareAttacks())) {
            continue;
        }
        const int64_t reach = reachOf(unit);
        const double damage = estimateDamage(unit);
        // Without this check a negative damage would lower the threat that other units put on the
        // same cells.
        if (reach <= 0 || damage <= 0) {
            continue;
        }
        // The position is the one in the sighting, not the unit's own. Hidden units in the list
        // count here too, and again in the suspicion layer below.
        _spread(m_threat, memory.position, reach, damage * memory.confidence);
    }

    const double stealthWeight = personality.territory.stealthAwareness;
    const double invisibilityWeight = personality.territory.invisibilityAwareness;
    if (stealthWeight <= 0 && invisibilityWeight <= 0) {
        return;
    }
    for (const AIUnitSighting& memory : known) {
        const UnitOnBoard& unit = *memory.unit;
        if (unit.currentHp <= 0 || !isHidden(unit)) {
            continue;
        }
        const int64_t reach = reachOf(unit);
        const double damage = estimateDamage(unit);
        if (reach <= 0 || damage <= 0) {
            continue;
        }
        // A unit that is both stealthed and invisible takes the invisibility weight.
        const double weight = unit.hasStatus("Invisible") ? invisibilityWeight : stealthWeight;
        _spread(m_suspicion, memory.position, reach, damage * memory.confidence * weight);
    }
}

double ThreatHeatmap::_read(const Layer& layer, const Position& cell) const {
    if (!layer.filled || cell.row < 0 || cell.col < 0 || cell.row >= m_size || cell.col >= m_size) {
        return 0.0;
    }
    // Cells lie row after row: on a board of size 15, row 2 and column 3 is index 33. The bounds
    // check above keeps a bad column from reading a cell of the next row.
    return layer.values[static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(m_size) +
                        static_cast<std::size_t>(cell.col)];
}

void ThreatHeatmap::_spread(Layer& layer, const Position& origin, int64_t reach, double amount) {
    if (m_size <= 0) {
        return;
    }
    if (!layer.filled) {
        // assign keeps the room the map had, so a map made again allocates nothing.
        layer.values.assign(static_cast<std::size_t>(m_size) * static_cast<std::size_t>(m_size), 0.0);
        layer.filled = true;
    }
    std::vector<double>& values = layer.values;
    const int64_t last = m_size - 1;
    const int64_t firstRow = std::max<int64_t>(0, origin.row - reach);
    const int64_t lastRow = std::min<int64_t>(last, origin.row + reach);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        // The area is a diamond: with a reach of 3, a row 2 away from the origin is covered 1
        // column to either side.
        const int64_t across = reach - std::abs(row - origin.row);
        const int64_t firstCol = std::max<int64_t>(0, origin.col - across);
        const int64_t lastCol = std::min<int64_t>(last, origin.col + across);
        for (int64_t col = firstCol; col <= lastCol; ++col) {
            const int64_t distance = std::abs(row - origin.row) + std::abs(col - origin.col);
            // Dividing by reach + 1 keeps the outermost cells above 0: a reach of 3 gives shares
            // of 1, 0.75, 0.5 and 0.25.
            const double share = 1.0 - static_cast<double>(distance) / static_cast<double>(reach + 1);
            // Amounts add up, so a cell within reach of several enemies shows their combined
            // threat.
            values[static_cast<std::size_t>(row * m_size + col)] += share * amount;
        }
    }
}

} // namespace zd
