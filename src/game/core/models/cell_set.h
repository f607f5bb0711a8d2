#pragma once

#include "game/core/models/position.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zd {

// A set of cells that iterates in insertion order, like OrderedHashSet<Position>, but flat: a
// slot per cell of the board square tells at once whether (and where in the order) a cell is
// held, so vision can be rebuilt many times a turn without a hash node per cell. A cell outside
// the square (a set that was never sized, or a unit pushed past the edge looking out) is kept
// as well and found by a scan of the order.
class CellSet {
public:
    using value_type = Position;
    using size_type = std::size_t;
    using const_iterator = std::vector<Position>::const_iterator;
    using iterator = const_iterator;

    CellSet() = default;
    CellSet(std::initializer_list<Position> cells) {
        for (const auto& cell : cells) {
            insert(cell);
        }
    }

    // Empties the set and gives it slots for the square 0..boardSize-1. When the size stays, a
    // set holding a good share of the square (a side's sight) has every slot cleared at once,
    // which is a few wide stores, and a set of a few cells only the slots of the cells held.
    void reset(int boardSize) {
        const int side = std::max(boardSize, 0);
        if (side != m_side) {
            m_side = side;
            m_slots.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
        } else if (m_order.size() * kCellsPerSlotClear >= m_slots.size()) {
            std::fill(m_slots.begin(), m_slots.end(), 0);
        } else {
            for (const auto& cell : m_order) {
                if (inSquare(cell)) {
                    m_slots[slotOf(cell)] = 0;
                }
            }
        }
        m_order.clear();
    }
    // Empties the set; its square stays.
    void clear() { reset(m_side); }
    // Keeps the first count cells in the order and drops the rest (nothing when it holds fewer).
    void truncate(size_type count) {
        if (count >= m_order.size()) {
            return;
        }
        for (auto cell = m_order.begin() + static_cast<std::ptrdiff_t>(count); cell != m_order.end(); ++cell) {
            if (inSquare(*cell)) {
                m_slots[slotOf(*cell)] = 0;
            }
        }
        m_order.resize(count);
    }

    // Appends a cell that is not there yet; true when it was added.
    bool insert(const Position& cell) {
        if (inSquare(cell)) {
            int32_t& slot = m_slots[slotOf(cell)];
            if (slot != 0) {
                return false;
            }
            m_order.push_back(cell);
            slot = static_cast<int32_t>(m_order.size());
            return true;
        }
        if (std::find(m_order.begin(), m_order.end(), cell) != m_order.end()) {
            return false;
        }
        m_order.push_back(cell);
        return true;
    }
    // Takes a cell out, keeping the order of the rest; the number taken out (0 or 1).
    size_type erase(const Position& cell) {
        const int index = indexOf(cell);
        if (index < 0) {
            return 0;
        }
        m_order.erase(m_order.begin() + index);
        if (inSquare(cell)) {
            m_slots[slotOf(cell)] = 0;
        }
        for (std::size_t i = static_cast<std::size_t>(index); i < m_order.size(); ++i) {
            if (inSquare(m_order[i])) {
                m_slots[slotOf(m_order[i])] = static_cast<int32_t>(i + 1);
            }
        }
        return 1;
    }

    bool contains(const Position& cell) const { return indexOf(cell) >= 0; }
    size_type count(const Position& cell) const { return contains(cell) ? 1 : 0; }
    // The cell's place in the insertion order, from 0; -1 when it is not held.
    int indexOf(const Position& cell) const {
        if (inSquare(cell)) {
            return m_slots[slotOf(cell)] - 1;
        }
        return indexOutsideSquare(cell);
    }

    size_type size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    const_iterator begin() const { return m_order.begin(); }
    const_iterator end() const { return m_order.end(); }
    // The cells in insertion order.
    const std::vector<Position>& cells() const { return m_order; }

    // The same cells; the order is not compared, as with OrderedHashSet.
    friend bool operator==(const CellSet& a, const CellSet& b) {
        return a.size() == b.size() &&
               std::all_of(a.begin(), a.end(), [&b](const Position& cell) { return b.contains(cell); });
    }

private:
    // Past one held cell in this many slots, clearing them all beats clearing them one by one.
    static constexpr std::size_t kCellsPerSlotClear = 64;

    // Kept out of line, so that the common lookup of a cell of the square stays small enough to
    // be inlined where vision asks it for every unit.
    [[gnu::noinline]] int indexOutsideSquare(const Position& cell) const {
        const auto found = std::find(m_order.begin(), m_order.end(), cell);
        return found == m_order.end() ? -1 : static_cast<int>(found - m_order.begin());
    }
    bool inSquare(const Position& cell) const {
        return cell.row >= 0 && cell.col >= 0 && cell.row < m_side && cell.col < m_side;
    }
    std::size_t slotOf(const Position& cell) const {
        return static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(m_side) +
               static_cast<std::size_t>(cell.col);
    }

    int m_side = 0;
    // Per cell of the square: its place in m_order plus 1, or 0 when not held.
    std::vector<int32_t> m_slots;
    std::vector<Position> m_order;
};

} // namespace zd
